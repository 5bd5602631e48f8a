/*
 * Forwards every call of the watcher interface directly to one method of the widget, on the
 * caller's thread and with unchanged arguments; the login request also returns the widget's pane
 * to the caller. It keeps no state besides the widget pointer, which is used without a null check,
 * so the watcher has to be detached from the connector before its widget goes away.
 */
#include "terminal/view/TerminalSessionWatcher.h"

#include "terminal/view/TerminalWidget.h"

LoginPane* TerminalSessionWatcher::createLoginWizard(SuperSession* session)
{
    return widget_->sessionLoginRequested(session);
}

void TerminalSessionWatcher::setSession(SuperSession* session) { widget_->sessionAttached(session); }
void TerminalSessionWatcher::sessionError(int code, const QString& text) { widget_->sessionError(code, text); }

void TerminalSessionWatcher::sessionOpened(bool createCommander, const QString& text)
{
    widget_->sessionConnected(createCommander, text);
}

void TerminalSessionWatcher::setViewState(const QString& state) { widget_->sessionStatusChanged(state); }

void TerminalSessionWatcher::sessionStateChanged(Tovik::SessionState state, const QVariant& data)
{
    widget_->sessionStateReported(state, data);
}

void TerminalSessionWatcher::sessionStarted(SuperSession* session) { widget_->sessionThreadStarted(session); }

void TerminalSessionWatcher::showSessionMessage(const QString& title, const QString& text)
{
    widget_->sessionErrorMessage(title, text);
}

void TerminalSessionWatcher::sessionCreated(SuperSession* session) { widget_->sessionLoggersRequested(session); }
