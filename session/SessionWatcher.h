#pragma once

#include "app/Tovik.h"

#include <QString>
#include <QVariant>

class LoginPane;
class SuperSession;

// How a view follows a connection that the connection set-up makes for it.
// The terminal view implements it; every call comes on the GUI thread.
//
class SessionWatcher {
public:
    virtual ~SessionWatcher() = default;

    // The view's login pane for that session.
    virtual LoginPane* createLoginWizard(SuperSession* session) = 0;
    // The view's session from now on; null announces a new connection.
    virtual void setSession(SuperSession* session) = 0;
    virtual void sessionError(int code, const QString& text) = 0;
    // Ready for terminal traffic; with the flag set the view makes its
    // protocol handler on the session.
    virtual void sessionOpened(bool createCommander, const QString& text) = 0;
    // "Normal" or "Error".
    virtual void setViewState(const QString& state) = 0;
    virtual void sessionStateChanged(Tovik::SessionState state, const QVariant& data) = 0;
    // The target session's thread has started.
    virtual void sessionStarted(SuperSession* session) = 0;
    virtual void showSessionMessage(const QString& title, const QString& text) = 0;
    // A hop's session exists and is about to start: the view attaches its
    // loggers to it.
    virtual void sessionCreated(SuperSession* session) = 0;
};
