#include "session/SessionConnector.h"

#include "app/ConfigDocument.h"
#include "app/JsonFile.h"
#include "app/MessagePrompt.h"
#include "app/SuperApplication.h"
#include "session/CTerminalConfig.h"
#include "session/JumpServer.h"
#include "session/LoginPane.h"
#include "session/SecretCipher.h"
#include "session/SessionFactory.h"
#include "session/SessionFields.h"
#include "session/SessionQuestions.h"
#include "session/SessionThread.h"
#include "session/SessionWatcher.h"
#include "session/SuperSession.h"
#include "transport/SuperBridge.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QUuid>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace {

CTerminalConfig* installedConnectorStore = nullptr;

SessionConnector::MasterKeyRequest& installedMasterKeyRequest()
{
    static SessionConnector::MasterKeyRequest request;
    return request;
}

// May show a dialog, and so run events: callers check what they hold after.
bool requestMasterKey(bool create)
{
    if (const SessionConnector::MasterKeyRequest& request = installedMasterKeyRequest())
        return request(create);
    auto* application = qobject_cast<SuperApplication*>(QCoreApplication::instance());
    return application && application->requestMasterPassword(create);
}

// The plaintext of a stored secret as the object it holds; empty when it is none.
QJsonObject objectOf(const QByteArray& plaintext)
{
    const QJsonDocument document = QJsonDocument::fromJson(plaintext);
    return document.isObject() ? document.object() : QJsonObject();
}

QString fingerprintRow(const QString& label, const QString& fingerprint)
{
    return QStringLiteral("%1 <b>%2</b><br>").arg(label, fingerprint.toHtmlEscaped());
}

struct Registry {
    std::vector<SessionConnector*> connectors;
    ~Registry()
    {
        for (SessionConnector* connector : std::exchange(connectors, {}))
            delete connector;
    }
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

bool isSsh(const QString& protocol)
{
    return protocol.compare(QLatin1String("SSH"), Qt::CaseInsensitive) == 0;
}

// The one (method, result) pair of an authentication report, if it is one.
bool singleResult(const QVariant& data, QString* method, int* result)
{
    if (data.userType() != QMetaType::QVariantMap)
        return false;
    const QVariantMap map = data.toMap();
    if (map.size() != 1)
        return false;
    *method = map.firstKey();
    *result = map.first().toInt();
    return true;
}

} // namespace

void SessionConnector::setSessionStore(CTerminalConfig* store)
{
    installedConnectorStore = store;
}

CTerminalConfig* SessionConnector::sessionStore()
{
    return installedConnectorStore ? installedConnectorStore : CTerminalConfig::instance();
}

void SessionConnector::setMasterKeyRequest(MasterKeyRequest request)
{
    installedMasterKeyRequest() = std::move(request);
}

bool SessionConnector::connectWatcher(SessionWatcher* watcher, const QString& sessionUuid, bool reuse)
{
    if (reuse) {
        for (SessionConnector* connector : registry().connectors) {
            SuperSession* session = connector->currentSession();
            if (connector->sessionUuid_ == sessionUuid && session && isSsh(session->protocolName())
                && session->state() == Tovik::HostAuthed) {
                connector->addWatcher(watcher);
                return true;
            }
        }
    }
    auto connector = std::make_unique<SessionConnector>(watcher);
    if (!connector->open(sessionUuid))
        return false;
    registry().connectors.push_back(connector.release());
    return true;
}

bool SessionConnector::disconnectWatcher(SessionWatcher* watcher)
{
    auto& connectors = registry().connectors;
    for (auto it = connectors.rbegin(); it != connectors.rend(); ++it) {
        SessionConnector* connector = *it;
        if (!connector->watchers_.contains(watcher))
            continue;
        connector->removeWatcher(watcher);
        if (connector->watchers_.isEmpty()) {
            connectors.erase(std::next(it).base());
            delete connector;
        }
        return true;
    }
    return false;
}

void SessionConnector::closeAll()
{
    for (SessionConnector* connector : std::exchange(registry().connectors, {}))
        delete connector;
}

int SessionConnector::connectorCount()
{
    return int(registry().connectors.size());
}

SessionConnector::SessionConnector(SessionWatcher* primary)
    : primary_(primary)
{
    if (primary)
        watchers_.append(primary);
}

SessionConnector::~SessionConnector()
{
    closeLoginWizard();
    // Each thread stops its session (bounded) as it goes, in the order the
    // hops were built. They go here, before this object's connections are cut:
    // the toolkit loses its hold on a handler whose connection is cut while a
    // session thread is queueing a report to it, and never frees it.
    qDeleteAll(std::exchange(jumpServers_, {}));
    delete std::exchange(targetThread_, nullptr);
}

void SessionConnector::addWatcher(SessionWatcher* watcher)
{
    watcher->setSession(currentSession());
    watcher->sessionCreated(currentSession());
    watcher->sessionOpened(true, QString());
    watchers_.append(watcher);
}

void SessionConnector::removeWatcher(SessionWatcher* watcher)
{
    watchers_.removeAll(watcher);
    if (primary_ == watcher)
        primary_ = nullptr;
}

bool SessionConnector::isConnected() const
{
    SuperSession* session = currentSession();
    if (!session)
        return false;
    const Tovik::SessionState wanted = isSsh(session->protocolName()) ? Tovik::HostAuthed : Tovik::Connected;
    // The session's own answer: its thread may replace the transport meanwhile.
    return session->state() == wanted;
}

// ---- opening

bool SessionConnector::open(const QString& sessionUuid)
{
    sessionUuid_ = sessionUuid;
    hops_.clear();
    CTerminalConfig* store = sessionStore();
    const Json::Value* settings = store ? store->findSession(sessionUuid) : nullptr;
    if (settings && loadJumpServers(*settings, QStringList{sessionUuid}))
        hops_.append(HopEntry{sessionUuid, SessionFields::text(*settings, "session.label"), *settings});
    else
        hops_.clear();
    return connectNextHop(true);
}

bool SessionConnector::loadJumpServers(const Json::Value& settings, QStringList path)
{
    if (SessionFields::text(settings, "session.proxy").compare(QLatin1String("JumpServers"), Qt::CaseInsensitive) != 0)
        return true;
    CTerminalConfig* store = sessionStore();
    static const char* const keys[] = {"session.proxyJumpServer1", "session.proxyJumpServer2",
        "session.proxyJumpServer3", "session.proxyJumpServer4"};
    for (const char* key : keys) {
        const QString value = SessionFields::text(settings, key);
        const int comma = value.indexOf(QLatin1Char(','));
        if (comma <= 0)
            continue;
        const QString uuid = value.left(comma);
        const QString label = value.mid(comma + 1);
        if (QUuid(uuid).isNull())
            continue;
        // A session that is already on the way to this one would have to be
        // reached through itself: a loop, which can never connect.
        if (path.contains(uuid)) {
            if (primary_)
                primary_->showSessionMessage(QString(),
                    tr("Connection failed, jump server \"%1\" leads back to itself.").arg(label));
            return false;
        }
        const bool known = std::any_of(hops_.begin(), hops_.end(), [&uuid](const HopEntry& hop) {
            return hop.uuid == uuid;
        });
        if (known)
            continue;
        const Json::Value* jump = store ? store->findSession(uuid) : nullptr;
        if (!jump) {
            if (primary_)
                primary_->showSessionMessage(QString(),
                    tr("Connection failed, jump server \"%1\" does not exist.").arg(label));
            return false;
        }
        // A hop hands the next one a forwarding of its SSH connection; any
        // other kind would connect and then leave the chain waiting for good.
        if (SessionFields::text(*jump, "session.protocol").compare(QLatin1String("SSH"), Qt::CaseInsensitive) != 0) {
            if (primary_)
                primary_->showSessionMessage(QString(),
                    tr("Connection failed, jump server \"%1\" is not an SSH session.").arg(label));
            return false;
        }
        hops_.append(HopEntry{uuid, label, *jump});
        if (!loadJumpServers(*jump, path + QStringList{uuid}))
            return false;
    }
    return true;
}

bool SessionConnector::connectNextHop(bool firstHop)
{
    if (hops_.isEmpty())
        return false;
    HopEntry entry = hops_.takeFirst();
    if (!jumpServers_.isEmpty()) {
        entry.settings["session.proxy"] = "Socks5";
        entry.settings["session.proxyHost"] = QHostAddress(QHostAddress::LocalHost).toString().toStdString();
        entry.settings["session.proxyPort"] = int(jumpServers_.last()->port());
    }
    // The secrets never enter the session's settings, which scripts, logs and
    // dumps may read.
    Json::Value visible = entry.settings;
    visible.removeMember("session.autoLogin");
    visible.removeMember("session.proxyPassword");
    std::unique_ptr<SuperSession> session = SessionFactory::createSession(SessionFactory::settingsDocument(visible));
    if (!session)
        return false;
    const QPointer<SessionConnector> self(this);
    decryptSessionSecrets(entry.settings, *session);
    if (!self)
        return false;
    startSession(session.release(), firstHop);
    return true;
}

void SessionConnector::decryptSessionSecrets(const Json::Value& settings, SuperSession& session) const
{
    const QString autoLogin = SessionFields::text(settings, "session.autoLogin");
    QString proxy = SessionFields::text(settings, "session.proxy");
    if (proxy.isEmpty())
        proxy = QStringLiteral("None");
    const QString proxyPassword = SessionFields::text(settings, "session.proxyPassword");
    const bool proxySecret = proxy != QLatin1String("None") && !proxyPassword.isEmpty();
    CTerminalConfig* store = sessionStore();
    if (!store || (autoLogin.isEmpty() && !proxySecret))
        return;
    if (store->masterKey().isEmpty())
        requestMasterKey(false);
    const QByteArray key = store->masterKey();
    if (key.isEmpty())
        return;
    QJsonObject login;
    QString password;
    QByteArray plain;
    if (!autoLogin.isEmpty() && SecretCipher::decryptSecret(autoLogin, key, &plain))
        login = objectOf(plain);
    if (proxySecret && SecretCipher::decryptSecret(proxyPassword, key, &plain))
        password = objectOf(plain).value(QStringLiteral("session.proxyPassword")).toString();
    plain.fill('\0');
    session.setSecrets(login, password);
}

void SessionConnector::startSession(SuperSession* session, bool firstHop)
{
    current_ = session;
    if (!session)
        return;
    const bool target = hops_.isEmpty();
    if (primary_) {
        if (firstHop)
            primary_->setSession(nullptr);
        if (target)
            primary_->setSession(session);
        primary_->sessionCreated(session);
    }
    auto* thread = new SessionThread(this);
    if (target) {
        targetThread_ = thread;
    } else {
        auto* jump = new JumpServer(this);
        jump->setThread(thread);
        jumpServers_.append(jump);
        // Each jump hop announces its port once per start; the next hop is
        // built then.
        connect(jump, &JumpServer::serverPortReady, this, [this] { connectNextHop(false); });
    }
    thread->setWorker(session);

    // Only the hop built last speaks to the connector: a late report of an
    // earlier hop would be taken for the current one's.
    QPointer<SuperSession> guarded(session);
    connect(session, &SuperSession::error, this, [this, guarded](int code, const QString& text) {
        if (guarded && guarded == current_)
            onSessionError(code, text);
    });
    connect(session, &SuperSession::stateChanged, this,
        [this, guarded](Tovik::SessionState state, const QVariant& data) {
            if (guarded && guarded == current_)
                onSessionPrompt(state, data);
        });
    connect(thread, &SessionThread::started, this, [this, guarded] {
        if (hops_.isEmpty() && primary_ && guarded)
            primary_->sessionStarted(guarded);
    });
    QPointer<SessionThread> guardedThread(thread);
    QTimer::singleShot(0, this, [guardedThread] {
        if (guardedThread)
            guardedThread->start();
    });
}

// ---- answering the session

void SessionConnector::onSessionPrompt(Tovik::SessionState state, const QVariant& data)
{
    SuperSession* session = currentSession();
    if (!session)
        return;
    // A question box runs events: the view may close and take this
    // connector (and its sessions) with it before the answer comes back.
    const QPointer<SessionConnector> self(this);
    switch (state) {
    case Tovik::Connected:
        if (!isSsh(session->protocolName())) {
            if (primary_)
                primary_->sessionOpened(true, QString());
        } else {
            // The check reports itself (HostVerified); asked without waiting,
            // so that a session thread still busy takes the login on when it
            // gets to it instead of the window waiting, or giving up on it.
            session->asyncRequest(SuperSession::VerifyKnownHost, QVariant(), QVariant(), this, [](const QVariant&) {});
        }
        break;
    case Tovik::HostAuthed:
        onHostAuthed(data);
        break;
    case Tovik::HostAuthing:
    case Tovik::HostDenied:
        showAuthResult(state, data);
        break;
    case Tovik::HostVerified:
        onHostVerified(data);
        break;
    default:
        break;
    }
    if (!self)
        return;
    const QList<SessionWatcher*> watchers = watchers_;
    for (SessionWatcher* watcher : watchers) {
        if (!self || !watchers_.contains(watcher))
            return;
        watcher->sessionStateChanged(state, data);
    }
}

void SessionConnector::onHostAuthed(const QVariant& data)
{
    const QPointer<SessionConnector> self(this);
    QPointer<SuperSession> session(currentSession());
    if (LoginPane* pane = shownLoginPane()) {
        if (pane->widget()->isVisible()) {
            QString method;
            int result = -1;
            if (singleResult(data, &method, &result) && result == 0)
                pane->keepCredentials(method);
            const bool keep = pane->isAutoLoginChecked();
            const QJsonObject credentials = pane->credentials();
            if (keep && !credentials.isEmpty()) {
                storeAutoLogin(pane, credentials);
                if (!self)
                    return;
            } else if (!keep && session && session->hasAutoLogin()) {
                pane->setSessionValue("session.autoLogin", QVariant());
            }
        }
        closeLoginWizard();
    }
    if (primary_)
        primary_->setViewState(QStringLiteral("Normal"));
    if (hops_.isEmpty()) {
        const QString tunnels = session ? session->option("ssh.tunnels").toString() : QString();
        if (!tunnels.isEmpty())
            session->asyncRequest(SuperSession::OpenTunnels, tunnels);
        if (primary_)
            primary_->sessionOpened(true, QString());
    } else if (!jumpServers_.isEmpty()) {
        jumpServers_.last()->start();
    }
}

void SessionConnector::storeAutoLogin(LoginPane* pane, const QJsonObject& credentials)
{
    CTerminalConfig* store = sessionStore();
    if (!store)
        return;
    const QPointer<QWidget> guardedPane(pane->widget());
    const QPointer<SessionConnector> self(this);
    // A fresh profile has no key yet: this is the moment to choose one. A key
    // that only opens what an earlier version stored seals nothing.
    const bool sealable = (!store->masterKey().isEmpty() && !store->masterKeyIsReadOnly()) || requestMasterKey(true);
    if (!self || !guardedPane)
        return;
    QString secret;
    const QByteArray key = sealable ? store->masterKey() : QByteArray();
    if (!key.isEmpty()) {
        Json::Value object(Json::objectValue);
        for (auto it = credentials.begin(); it != credentials.end(); ++it)
            object[it.key().toStdString()] = jsonFromVariant(it.value().toVariant());
        secret = SecretCipher::encryptJsonObject(object, key);
    }
    if (!secret.isEmpty()) {
        pane->setSessionValue("session.autoLogin", secret);
        return;
    }
    if (primary_)
        primary_->showSessionMessage(tr("Auto login"),
            tr("The login was not remembered for next time: without a master key it cannot be stored encrypted."));
}

void SessionConnector::showAuthResult(Tovik::SessionState state, const QVariant& data)
{
    LoginPane* pane = loginWizard();
    if (!pane)
        return;
    if (state == Tovik::HostAuthing && data.canConvert<QStringList>() && data.userType() != QMetaType::QVariantMap) {
        pane->showPrompt(1, data);
        return;
    }
    QString method;
    int result = 0;
    if (!singleResult(data, &method, &result))
        return;
    QString text;
    if (method == QLatin1String("Agent")) {
        text = tr("Agent authentication failed, please try another method");
    } else if (state == Tovik::HostDenied) {
        text = method.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0
            ? tr("No supported authentication methods available.")
            : tr("Authentication denied, please try again.");
    } else if (result == -1) {
        text = tr("Authentication failed, please try again.");
    } else if (result == 1) {
        text = tr("Authentication denied, please try again.");
    } else if (result == 2) {
        text = tr("Authenticated with partial success, please try another method.");
        pane->keepCredentials(method);
    }
    if (!text.isEmpty())
        pane->showError(text);
}

void SessionConnector::onHostVerified(const QVariant& data)
{
    SuperSession* session = currentSession();
    const int known = data.toInt();
    // A key that changed since it was trusted may be someone else's: nothing
    // stored goes to it. The pane warns about it and the user logs in by hand.
    const bool changed = known == Tovik::ServerChanged || known == Tovik::ServerMismatched;
    if (session && session->hasAutoLogin() && !changed) {
        // Stored credentials go only to a host whose key is known, or whose
        // key the user has just accepted; nobody to ask means no.
        if (known == Tovik::ServerKnown) {
            session->asyncRequest(SuperSession::AutoLogin);
            return;
        }
        if (primary_) {
            askAutoLoginToUnknownHost(data);
            return;
        }
    }
    if (LoginPane* pane = loginWizard())
        pane->showPrompt(0, data);
}

void SessionConnector::askAutoLoginToUnknownHost(const QVariant& data)
{
    // The fingerprints come from the session's thread; the question waits
    // for them without holding the window, however long that thread is busy.
    QPointer<SuperSession> session(currentSession());
    SessionQuestions::ask(session, this,
        {{SuperSession::FingerprintSha256, QVariant()}, {SuperSession::Fingerprint, int(Tovik::Sha1)}},
        [this, session, data](const QVariantList& answers) {
            if (session && session == current_)
                askAutoLoginToUnknownHost(data, answers.at(0).toString(), answers.at(1).toString());
        });
}

void SessionConnector::askAutoLoginToUnknownHost(const QVariant& data, const QString& sha256, const QString& sha1)
{
    const QPointer<SessionConnector> self(this);
    const QPointer<SuperSession> session(currentSession());
    MessagePromptRequest request;
    request.level = Tovik::WarningMessage;
    request.title = tr("Auto login");
    request.text = tr("<Pre>This server is unknown or fingerprint has been changed:<br><br>Server: "
                      "<font color=\"red\">%1</font><br>%2<br>Do you still want to automatically log "
                      "in to this server?")
                       .arg(tr("Unknown"),
                           fingerprintRow(tr("Fingerprint:"), sha256) + fingerprintRow(QStringLiteral("SHA1:"), sha1));
    request.buttons = Tovik::StandardButtons(Tovik::YesButton | Tovik::NoButton);
    request.defaultButton = Tovik::NoButton;
    // Each yes accepts this key only; checking stays on.
    const bool accepted = MessagePrompt::show(request) == Tovik::YesButton;
    // The box ran events: the view may have closed, taking this
    // connector or its session, or a reconnect may have replaced it.
    if (!self || !session || session != current_)
        return;
    if (!accepted) {
        if (LoginPane* pane = loginWizard())
            pane->showPrompt(0, data);
        return;
    }
    // Any state other than the one found makes the transport write the
    // server's key. The login goes on either way: the user accepted the key
    // for this connection; a key left unwritten is only said.
    session->asyncRequest(SuperSession::WriteKnownHost, int(Tovik::ServerKnown), QVariant(), this,
        [this](const QVariant& result) {
            if ((!result.isValid() || result.toInt() != 0) && primary_)
                primary_->showSessionMessage(tr("Auto login"),
                    tr("The host key could not be stored among the known hosts."));
        });
    session->asyncRequest(SuperSession::AutoLogin);
}

void SessionConnector::onSessionError(int code, const QString& text)
{
    QString shown = text;
    if (shown.endsWith(QLatin1String("###")))
        shown.chop(3);
    if (LoginPane* pane = shownLoginPane()) {
        pane->showMessage(shown, QStringLiteral("red"));
        if (primary_)
            primary_->setViewState(QStringLiteral("Error"));
        return;
    }
    const QList<SessionWatcher*> watchers = watchers_;
    for (SessionWatcher* watcher : watchers)
        watcher->sessionError(code, shown);
}

LoginPane* SessionConnector::shownLoginPane() const
{
    return loginWidget_ ? loginPane_ : nullptr;
}

LoginPane* SessionConnector::loginWizard()
{
    if (!loginWidget_ && primary_) {
        SuperSession* session = currentSession();
        LoginPane* pane = primary_->createLoginWizard(session);
        if (pane) {
            loginPane_ = pane;
            loginWidget_ = pane->widget();
            // Every pane of a jump hop says which hop it is for, also one
            // made again for a later attempt.
            if (!hops_.isEmpty() && session) {
                QString name = session->option("session.label").toString();
                if (name.isEmpty())
                    name = session->option("session.target").toString();
                pane->setJumpServerName(name);
            }
            pane->onCanceled(this, [this] {
                QMetaObject::invokeMethod(this, &SessionConnector::closeLoginWizard, Qt::QueuedConnection);
            });
        }
    }
    return shownLoginPane();
}

void SessionConnector::closeLoginWizard()
{
    if (QWidget* pane = loginWidget_.data())
        pane->deleteLater();
    loginWidget_ = nullptr;
    loginPane_ = nullptr;
}
