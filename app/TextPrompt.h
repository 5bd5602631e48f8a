#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// A modal question answered with a line of text, offering the given items to
// pick from. Goes through here so that headless runs answer it instead of
// hanging.
struct TextPromptRequest {
    QWidget* parent = nullptr;
    QString title;
    QString label; // shown as plain text
    QStringList items;
};

struct TextPromptAnswer {
    bool accepted = false;
    QString text;
};

class TextPrompt {
public:
    using Handler = std::function<TextPromptAnswer(const TextPromptRequest&)>;

    static TextPromptAnswer ask(const TextPromptRequest& request);
    // Replaces the modal box (tests); an empty handler restores it.
    static void setHandler(Handler handler);
};
