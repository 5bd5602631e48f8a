#pragma once

#include <QString>

#include <functional>

class QWidget;

// The two password dialogs of the master-password request. The dialogs live in
// a higher layer, so the program installs them here at start-up; tests install
// answers of their own. With nothing installed every request is cancelled, so a
// headless run never waits for a dialog.
struct PasswordPromptRequest {
    enum Kind {
        EnterPassword,        // asks for the master password chosen before
        ChooseMasterPassword, // first use: choose one, or none
    };
    Kind kind = EnterPassword;
    QWidget* parent = nullptr;
    QString title;
    QString prompt;
};

struct PasswordPromptAnswer {
    bool accepted = false;
    QString password;
    // False when no dialog could be shown: nobody chose anything.
    bool asked = true;
};

class PasswordPrompt {
public:
    using Handler = std::function<PasswordPromptAnswer(const PasswordPromptRequest&)>;

    static PasswordPromptAnswer ask(const PasswordPromptRequest& request);
    // An empty handler removes the installed one.
    static void setHandler(Handler handler);
};
