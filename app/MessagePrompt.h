#pragma once

#include "app/Tovik.h"

#include <QString>

#include <functional>

class QWidget;

// Modal messages and questions to the user. Everything that would open a modal
// box goes through here, so that headless runs answer it instead of hanging.
struct MessagePromptRequest {
    QWidget* parent = nullptr;
    Tovik::MessageLevel level = Tovik::NormalMessage;
    QString title;
    QString text;
    Tovik::StandardButtons buttons = Tovik::OkButton;
    Tovik::StandardButton defaultButton = Tovik::NoneButton;
};

class MessagePrompt {
public:
    // Returns the button the user chose.
    using Handler = std::function<Tovik::StandardButton(const MessagePromptRequest&)>;

    static Tovik::StandardButton show(const MessagePromptRequest& request);
    static void warning(QWidget* parent, const QString& title, const QString& text);

    // Replaces the modal boxes (tests, headless runs); an empty handler restores them.
    static void setHandler(Handler handler);
};
