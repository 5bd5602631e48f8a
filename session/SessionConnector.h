#pragma once

#include "app/Tovik.h"
#include "session/SuperSession.h"

#include <json/value.h>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class CTerminalConfig;
class JumpServer;
class LoginPane;
class QJsonObject;
class QWidget;
class SessionThread;
class SessionWatcher;

// Turns a saved session into a running connection for one or more views:
// resolves the chain of jump servers in front of it, builds one session per
// hop on a thread of its own, chains the hops through local SOCKS5 ports, and
// answers the sessions' state changes (host-key check, automatic login, the
// login pane, errors). A second view may share a running SSH connection.
//
// GUI thread only. A process-wide registry owns the running connectors; a
// connector owns its target thread and its jump servers (each owning its
// hop's thread and session).
class SessionConnector : public QObject {
    Q_OBJECT

public:
    struct HopEntry {
        QString uuid;
        QString label;
        Json::Value settings;
    };

    // The store sessions are read from; the program's when none is installed.
    static void setSessionStore(CTerminalConfig* store);
    static CTerminalConfig* sessionStore();
    // How the master key is made available (create: a first master password
    // may be chosen); true when the store holds a key afterwards. The
    // application's password request when none is installed; tests install
    // their own, so that no dialog waits for an answer.
    using MasterKeyRequest = std::function<bool(bool create)>;
    static void setMasterKeyRequest(MasterKeyRequest request);

    // With reuse, a running SSH connection to that session that has logged in
    // gets the watcher; else a new connector opens. False when nothing opened.
    static bool connectWatcher(SessionWatcher* watcher, const QString& sessionUuid, bool reuse);
    // True when the watcher was attached somewhere; the connector goes with
    // its last watcher.
    static bool disconnectWatcher(SessionWatcher* watcher);
    // Deletes every running connector (program exit, tests).
    static void closeAll();
    static int connectorCount();

    explicit SessionConnector(SessionWatcher* primary);
    ~SessionConnector() override;

    bool open(const QString& sessionUuid);
    bool isConnected() const;
    void addWatcher(SessionWatcher* watcher);
    void removeWatcher(SessionWatcher* watcher);

    // The hops still to connect, jump servers depth first, the target last.
    // False, with the user told why, when a jump server is missing or the
    // chain loops back on a session already on its path.
    bool loadJumpServers(const Json::Value& settings, QStringList path);
    const QList<HopEntry>& hops() const { return hops_; }

    SuperSession* currentSession() const { return current_.data(); }
    SessionThread* targetThread() const { return targetThread_; }
    const QList<JumpServer*>& jumpServers() const { return jumpServers_; }
    const QList<SessionWatcher*>& watchers() const { return watchers_; }

    void onSessionPrompt(Tovik::SessionState state, const QVariant& data);
    void onSessionError(int code, const QString& text);

private:
    bool connectNextHop(bool firstHop);
    void startSession(SuperSession* session, bool firstHop);
    // Hands the stored secrets of the settings that decrypt to the session,
    // which keeps them apart from its own settings. May ask for the master
    // password, and so run events.
    void decryptSessionSecrets(const Json::Value& settings, SuperSession& session) const;
    // Seals the login pane's credentials into the stored session, asking for
    // the master key when none is held yet; the user is told when it cannot.
    void storeAutoLogin(LoginPane* pane, const QJsonObject& credentials);
    void onHostVerified(const QVariant& data);
    void askAutoLoginToUnknownHost(const QVariant& data);
    void askAutoLoginToUnknownHost(const QVariant& data, const QString& sha256, const QString& sha1);
    void onHostAuthed(const QVariant& data);
    void showAuthResult(Tovik::SessionState state, const QVariant& data);
    // The pane on show, made when there is none yet.
    LoginPane* loginWizard();
    LoginPane* shownLoginPane() const;
    // Also what the login pane's cancel does.
    void closeLoginWizard();

    QList<HopEntry> hops_;
    // The pane's interface is valid while its widget lives.
    QPointer<QWidget> loginWidget_;
    LoginPane* loginPane_ = nullptr;
    QString sessionUuid_;
    QPointer<SuperSession> current_;
    SessionThread* targetThread_ = nullptr;
    QList<JumpServer*> jumpServers_;
    SessionWatcher* primary_ = nullptr;
    QList<SessionWatcher*> watchers_;
};
