#pragma once

#include "app/SpinLock.h"
#include "app/Tovik.h"
#include "terminal/emulator/CommanderHost.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QRecursiveMutex>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <functional>
#include <memory>

class CTerminalConfig;
class ConfigDocument;
class QTimer;
class SessionLogger;
class SuperBridge;
class SuperCommander;

// One open session: the settings of one saved session, the transport that
// carries its bytes, the protocol handler of each terminal view attached to
// it, its session logs and its file-transfer back ends. The kinds (SSH, Telnet,
// TCP, serial, shell) say how the transport is opened and how keep-alives go.
//
// Built on the GUI thread, then moved to its own thread by a SessionThread,
// whose start calls start(). From then on everything but option, setOption,
// state, the secrets, configDocument, transfer and the async* posting
// operations runs on the session's thread; other threads reach it through
// asyncMessage and asyncRequest (queued; never waited for: the thread may be
// held by a server that stopped answering). The session owns its transport,
// commanders, loggers and transfers.
class SuperSession : public QObject, public CommanderHost {
    Q_OBJECT

public:
    enum SessionMessage {
        AuthAgent = 0,
        AuthGssapiWithMic = 1,
        AuthInteractive = 2,
        AuthInteractiveInstruction = 3,
        AuthInteractiveUser = 4,
        AutoLogin = 5,
        AuthNone = 6,
        AuthPassword = 7,
        AuthPublicKey = 8,
        CreateCommander = 9,
        CreateLogger = 10,
        CreateTransfer = 11,
        HostAddress = 12,
        HostName = 13,
        LoggerFilePath = 14,
        ServerBanner = 15,
        Fingerprint = 16,
        FlushLogger = 17,
        OpenDynamicForwarding = 18,
        OpenTunnels = 19,
        OpenLocalForwarding = 20,
        OpenRemoteForwarding = 21,
        PauseLogger = 22,
        RemoveCommander = 23,
        RemoveLogger = 24,
        RemoveTransfer = 25,
        ResumeLogger = 26,
        SaveConfig = 27,
        SetOption = 28,
        VerboseLog = 29,
        QuietLog = 30,
        VerifyKnownHost = 31,
        WriteKnownHost = 32,
        FingerprintSha256 = 33,
        KnownHostFingerprint = 34
    };
    Q_ENUM(SessionMessage)

    // The transfer back ends live in a layer above; the program installs how
    // one is made for a session (the session owns what it gets). Without one
    // no transfer is built.
    using TransferFactory = std::function<QObject*(SuperSession& session, const QString& uuid)>;
    static void setTransferFactory(TransferFactory factory);

    // The store whose default session settings, terminal types and log folder
    // sessions use; the program's store when none is installed. Tests install
    // their own and uninstall it (null) before destroying it.
    static void setSessionStore(const CTerminalConfig* store);
    static const CTerminalConfig* sessionStore();

    // Takes the settings document; an empty one when null.
    explicit SuperSession(std::unique_ptr<ConfigDocument> config);
    ~SuperSession() override;

    // CommanderHost; option also serves scripts, so it never answers the
    // secrets: "session.autoLogin" and "session.proxyPassword" read as empty
    // objects whatever the settings hold.
    Q_INVOKABLE QVariant option(const QByteArray& name) const override;
    TermLogSink* findLogger(const QString& name) const override;
    const TermDefinitionList* termDefinitions() const override;
    void logProtocol(const QByteArray& text) override;

    // Script-callable operations. Those that need an SSH transport answer the
    // fallbacks (-1, 0, empty) on other transports.
    Q_INVOKABLE virtual int authAgent(const QByteArray& user = QByteArray());
    Q_INVOKABLE virtual QStringList authMethods();
    Q_INVOKABLE virtual int authNone(const QByteArray& user = QByteArray());
    Q_INVOKABLE virtual int authGssapiWithMic(const QByteArray& user = QByteArray());
    Q_INVOKABLE virtual QVariant authInteractive(const QByteArrayList& answers = QByteArrayList(),
        const QByteArray& user = QByteArray());
    Q_INVOKABLE virtual QString authInteractiveInstruction();
    Q_INVOKABLE virtual QString authInteractiveUser();
    Q_INVOKABLE virtual int authPassword(const QByteArray& password, const QByteArray& user = QByteArray());
    Q_INVOKABLE virtual int authPublicKey(const QString& identityFilePath, const QByteArray& passphrase,
        const QByteArray& user = QByteArray());
    Q_INVOKABLE virtual bool autoLogin();
    Q_INVOKABLE void drop() {}
    Q_INVOKABLE virtual QString fingerprint(Tovik::FingerprintType type = Tovik::Sha1);
    // The host key as `ssh-keygen -l` shows it: "SHA256:" and unpadded Base64.
    Q_INVOKABLE virtual QString fingerprintSha256();
    // The same form of the key the known hosts hold for the server: the one a
    // changed key would replace. Empty when they hold none.
    Q_INVOKABLE virtual QString knownHostFingerprint();
    Q_INVOKABLE void flushLogger(const QString& loggerUuid);
    Q_INVOKABLE QString hostAddress() const;
    Q_INVOKABLE QString hostName() const;
    Q_INVOKABLE int lastError() const;
    Q_INVOKABLE QString lastErrorString() const;
    Q_INVOKABLE QString name() const;
    Q_INVOKABLE bool needVerifyServerFingerprint() const;
    Q_INVOKABLE virtual void openDynamicForwarding(const QString& serverUuid, ushort localPort, bool localHostOnly);
    Q_INVOKABLE virtual void openLocalForwarding(const QString& serverUuid, ushort localPort,
        const QString& remoteHost, ushort remotePort, bool localHostOnly);
    Q_INVOKABLE virtual void openRemoteForwarding(ushort localPort, const QString& remoteHost, ushort remotePort,
        bool localHostOnly);
    Q_INVOKABLE virtual QString opensshVersion();
    Q_INVOKABLE void pauseLogger(const QString& loggerUuid);
    Q_INVOKABLE QString protocolName() const;
    Q_INVOKABLE void removeCommander(SuperCommander* commander);
    Q_INVOKABLE void removeLogger(const QString& loggerUuid, bool waitForSessionClosed);
    Q_INVOKABLE void removeTransfer(const QString& transferUuid);
    Q_INVOKABLE void reopen();
    Q_INVOKABLE void resumeLogger(const QString& loggerUuid);
    Q_INVOKABLE virtual QString serverBanner();
    Q_INVOKABLE void setOption(const QByteArray& name, const QVariant& value = QVariant());
    Q_INVOKABLE Tovik::SessionState state() const;
    Q_INVOKABLE virtual int verifyKnownHost();
    Q_INVOKABLE virtual int writeKnownHost(Tovik::ServerKnownState knownState);

    // The tunnel rules of "ssh.tunnels": "Kind,listenPort,host:port;..."
    // where Kind is Local, Remote or Dynamic (Direct and Reverse are their
    // old names), optionally ending in "(localhost)" or "(Local)" to accept
    // connections from this machine only.
    void openTunnels(const QString& rules);

    // Connected to the session thread's start, on the session's thread.
    void start();
    bool isStarted() const { return started_.load(); }
    // From any thread: makes a blocking transport call return now, so that the
    // thread can be stopped. Nothing on transports that never block.
    void interrupt();

    void asyncRequest(int type, const QVariant& wParam = QVariant(), const QVariant& lParam = QVariant());
    // Runs the request on the session's thread after everything posted
    // before it, without the caller waiting, and gives its result to answer
    // on the application's main thread, where the receiver lives; nothing
    // when the receiver has gone by then. A null result when the thread has
    // not started or stops before serving it.
    void asyncRequest(int type, const QVariant& wParam, const QVariant& lParam, QObject* receiver,
        std::function<void(const QVariant&)> answer);

    // Factories (on the session's thread). createBridge closes and deletes
    // a transport built before.
    SuperBridge* createBridge();
    SuperCommander* createCommander(const QByteArray& term, int rows, int columns);
    SessionLogger* createLogger(const QString& uuid, const QVariantList& settings);
    QObject* createTransfer(const QString& uuid);

    SuperBridge* bridge() const { return bridge_; }
    // On the session's thread.
    const QList<SuperCommander*>& commanders() const { return commanders_; }
    // From any thread: runs use with the commander at the address that
    // CreateCommander answered, while this session still owns it, and holds
    // off its deletion until use returns. False, and use not run, when the
    // session has deleted it already (closed, reopened, removed) or never
    // made it: the address then names nothing.
    bool useCommander(quint64 address, const std::function<void(SuperCommander*)>& use) const;
    QObject* transfer(const QString& uuid);
    SessionLogger* logger(const QString& uuid) const;
    QString loggerFilePath(const QString& uuid) const;
    // Under the lock; the caller must not keep it past the session's life.
    const ConfigDocument* configDocument() const;

    // The saved session's decrypted secrets, handed over by the connection
    // set-up before the session starts (any thread). They live apart from the
    // settings, so that no script, log or settings dump can read them; the
    // stored login goes with the automatic login that uses it.
    void setSecrets(const QJsonObject& autoLogin, const QString& proxyPassword);
    // The "ssh.serverFingerprint" that the stored login was made with.
    QString storedServerFingerprint() const;

    bool hasAutoLogin() const;
    bool agentAuthEnabled() const;
    bool publicKeyAuthEnabled() const;
    bool autoLoginFailed() const { return autoLoginFailed_.load(); }

    static QString describeLogFileNamePlaceholders();

    // The pending empty-read retry, for the tests: 0 when none is pending.
    int lastRetryInterval() const { return lastRetryInterval_; }
    int retryInterval() const { return retryInterval_; }
    void stopRetryTimer();
    void onBridgeReadyRead();

Q_SIGNALS:
    void asyncMessage(int sessionMessage, QVariant wParam, QVariant lParam);
    void error(int code, QString info);
    void loggerCreated(QString loggerUuid);
    void loggerRemoved(QString loggerUuid);
    // A logger's failure (a name refused, a file that cannot be made or
    // written): news for the user, not a failure of the session.
    void loggerFailed(QString loggerUuid, QString info);
    void stateChanged(Tovik::SessionState state, QVariant info);
    void transferCreated(QString transferUuid);

protected:
    virtual void beforeReopen() {}
    virtual void onBridgeAttached() {}
    virtual void sendKeepAlive() {}
    virtual void open() = 0;
    // After every read pass: SSH moves its forwarding channels here.
    virtual void pollBridge() {}
    // Before the transport goes: what was built on it goes first.
    virtual void releaseBridge() {}

    // Opens the transport the kind needs at "session.target" and
    // "session.port"; nothing when createBridge built another class.
    template <class Bridge>
    Bridge* openBridge(bool withPort);
    void markAutoLoginFailed(bool failed) { autoLoginFailed_.exchange(failed); }
    // The stored login's credentials, handed out once: the session keeps no
    // copy once a login has run with them.
    QJsonObject takeAutoLogin();

private:
    void onAsyncMessage(int type, const QVariant& wParam, const QVariant& lParam);
    void onSyncMessage(int type, const QVariant& wParam, const QVariant& lParam, QVariant& result);
    void onBridgeStateChanged(Tovik::SessionState state, const QVariant& info);
    void wireBridge(SuperBridge* bridge);
    void deleteBridge();
    SuperCommander* createTelnetCommander();
    void deleteCommanders();
    void deleteTransfers();
    void removeAllLoggers();
    void startKeepAlive();

    SuperBridge* bridge_ = nullptr;
    QList<SuperCommander*> commanders_;
    // Changes to commanders_ and the deletion of a commander happen under
    // it; a view on another thread binds a commander under it. Recursive:
    // a commander's destruction may reach the session again.
    mutable QRecursiveMutex commandersLock_;
    QMap<QString, QObject*> transfers_;
    std::unique_ptr<ConfigDocument> config_;
    std::atomic<bool> autoLoginFailed_{false};
    // Under lock_, like the settings.
    QJsonObject autoLogin_;
    QString proxyPassword_;
    QMap<QString, SessionLogger*> loggers_;
    QTimer* keepAliveTimer_ = nullptr;
    QTimer* retryTimer_ = nullptr;
    int retryInterval_ = 1;
    int lastRetryInterval_ = 0;
    std::atomic<bool> started_{false};
    mutable SpinLock lock_;
};

template <class Bridge>
Bridge* SuperSession::openBridge(bool withPort)
{
    auto* bridge = qobject_cast<Bridge*>(createBridge());
    if (!bridge)
        return nullptr;
    const quint16 port = withPort ? quint16(option("session.port").toUInt()) : quint16(0);
    bridge->start(option("session.target").toString(), port);
    return bridge;
}
