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
    // Questions built from markup of the program's own keep the guess; a text
    // that holds anything from outside (paths, errors, server texts) is plain.
    Qt::TextFormat textFormat = Qt::AutoText;
    Tovik::StandardButtons buttons = Tovik::OkButton;
    Tovik::StandardButton defaultButton = Tovik::NoneButton;
};

class MessagePrompt {
public:
    // Returns the button the user chose.
    using Handler = std::function<Tovik::StandardButton(const MessagePromptRequest&)>;

    static Tovik::StandardButton show(const MessagePromptRequest& request);
    // A warning whose text is shown as plain text.
    static void warning(QWidget* parent, const QString& title, const QString& text);
    // A warning that needs no answer, in plain text: the box is shown and the
    // call returns at once, so that nothing waits on it (a headless run, a
    // start-up still under way). An installed handler takes it instead.
    static void notify(QWidget* parent, const QString& title, const QString& text);

    // Replaces the modal boxes (tests, headless runs); an empty handler restores them.
    static void setHandler(Handler handler);
};
