#pragma once

#include "session/SessionWatcher.h"

class TerminalWidget;

// How the connection set-up reaches a terminal widget: each call of the
// connector is passed on to the widget's session notification of the same
// meaning, which a terminal tab may override. Owned by its widget.
class TerminalSessionWatcher : public SessionWatcher {
public:
    explicit TerminalSessionWatcher(TerminalWidget* widget)
        : widget_(widget)
    {
    }

    LoginPane* createLoginWizard(SuperSession* session) override;
    void setSession(SuperSession* session) override;
    void sessionError(int code, const QString& text) override;
    void sessionOpened(bool createCommander, const QString& text) override;
    void setViewState(const QString& state) override;
    void sessionStateChanged(Tovik::SessionState state, const QVariant& data) override;
    void sessionStarted(SuperSession* session) override;
    void showSessionMessage(const QString& title, const QString& text) override;
    void sessionCreated(SuperSession* session) override;

private:
    TerminalWidget* widget_;
};
