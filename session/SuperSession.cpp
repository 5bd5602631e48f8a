/*
 * Holds what sessions of all protocols share: options, secrets, the current transport, and the
 * commanders and transfers that work on it. Input runs from the transport's readyRead to the
 * commanders, with timed retries when they read nothing; state changes and errors pass through the
 * session to its listeners. The transport belongs to the session's thread, while a spin lock
 * guards the transport pointer, options, secrets and transfers against other threads, and a mutex
 * guards the list of commanders. A transport is taken down in a fixed order: stop it, delete its
 * users, clear the pointer under the lock, then delete it.
 */
#include "session/SuperSession.h"

#include "app/ConfigDocument.h"
#include "session/CTerminalConfig.h"
#include "session/SessionLogger.h"
#include "terminal/emulator/SuperCommander.h"
#include "transport/SshBridge.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QMutexLocker>
#include <QThread>
#include <QTimer>

#include <utility>

namespace {

// Not owned here. Atomic, because sessions on different threads read it whenever they look up an
// option.
std::atomic<const CTerminalConfig*> installedSessionStore{nullptr};

// The longest wait of the empty-read retries; past it the session waits for
// the transport's next readyRead.
constexpr int retryLimitMs = 10000;

void registerSessionTypes()
{
    // The initializer of a local static runs once, even if several threads build their first
    // session at the same time.
    static const bool registered = [] {
        qRegisterMetaType<Tovik::SessionState>("Tovik::SessionState");
        qRegisterMetaType<QVariant*>("QVariant*");
        return true;
    }();
    (void)registered;
}

} // namespace

// Passing null goes back to the CTerminalConfig singleton. The store must outlive the sessions
// that use it.
void SuperSession::setSessionStore(const CTerminalConfig* store)
{
    installedSessionStore.store(store);
}

const CTerminalConfig* SuperSession::sessionStore()
{
    if (const CTerminalConfig* store = installedSessionStore.load())
        return store;
    return CTerminalConfig::instance();
}

SuperSession::SuperSession(std::unique_ptr<ConfigDocument> config)
{
    // Comes before the connections below, since a queued connection can only carry argument types
    // that Qt's meta-type system knows.
    registerSessionTypes();
    connect(this, &SuperSession::asyncMessage, this, &SuperSession::onAsyncMessage, Qt::QueuedConnection);

    retryTimer_ = new QTimer(this);
    retryTimer_->setSingleShot(true);
    retryTimer_->setTimerType(Qt::PreciseTimer);
    connect(retryTimer_, &QTimer::timeout, this, &SuperSession::onBridgeReadyRead, Qt::QueuedConnection);

    SpinLockGuard guard(lock_);
    // config_ is never left null here, and option() and setOption() rely on that: they use it
    // without a test.
    config_ = config ? std::move(config) : std::make_unique<ConfigDocument>();
}

SuperSession::~SuperSession()
{
    // Goes first and is set to null, so that a read set off while the transport closes cannot
    // start another retry; the code that uses the timer tests for null.
    delete retryTimer_;
    retryTimer_ = nullptr;
    deleteBridge();
    removeAllLoggers();
}

void SuperSession::start()
{
    started_.exchange(true);
    // The keep-alive timer starts here, on the session's thread: a timer
    // started on the building thread would belong to the wrong dispatcher.
    startKeepAlive();
    open();
}

void SuperSession::startKeepAlive()
{
    // Zero, a negative number or a value that is no number turns keep-alives off and removes a
    // running timer.
    const int seconds = option("session.keepAlive").toInt();
    if (seconds <= 0) {
        if (keepAliveTimer_) {
            keepAliveTimer_->deleteLater();
            keepAliveTimer_ = nullptr;
        }
        return;
    }
    // A timer that already runs is kept with its interval, so calling this again does not add a
    // second one.
    if (keepAliveTimer_)
        return;
    keepAliveTimer_ = new QTimer(this);
    connect(keepAliveTimer_, &QTimer::timeout, this, [this] { sendKeepAlive(); });
    keepAliveTimer_->start(seconds * 1000);
}

QVariant SuperSession::option(const QByteArray& name) const
{
    // These two are kept apart from the options, see setSecrets(). Whoever asks for them by name
    // gets an empty object, whatever the configuration holds.
    if (name == "session.autoLogin" || name == "session.proxyPassword")
        return QVariant(QJsonObject());
    QVariant value;
    {
        SpinLockGuard guard(lock_);
        value = config_->value(name.constData());
    }
    // Only a null value falls back to the store's defaults; a false or 0 set for this session is
    // not null and stands. The lock is already released when the store is asked.
    if (value.isNull()) {
        const CTerminalConfig* store = sessionStore();
        if (store && store->sessionDefaults())
            value = store->sessionDefaults()->value(name.constData());
    }
    return value;
}

void SuperSession::setOption(const QByteArray& name, const QVariant& value)
{
    {
        SpinLockGuard guard(lock_);
        config_->setValue(name.constData(), value);
    }
    // Outside the lock: a transport may read other options while it applies
    // this one, and the lock is not recursive. The transport belongs to the
    // session's thread; a change from elsewhere reaches it there.
    if (QThread::currentThread() == thread()) {
        if (bridge_)
            bridge_->applyOption(name, value);
        return;
    }
    QMetaObject::invokeMethod(
        this,
        [this, name, value] {
            // Tested when the call runs, not when it was queued: the transport may have been
            // replaced or deleted in between. The new value is in config_ by then in either case.
            if (bridge_)
                bridge_->applyOption(name, value);
        },
        Qt::QueuedConnection);
}

const ConfigDocument* SuperSession::configDocument() const
{
    SpinLockGuard guard(lock_);
    // The session keeps ownership; the lock covers only the reading of the pointer.
    return config_.get();
}

const TermDefinitionList* SuperSession::termDefinitions() const
{
    const CTerminalConfig* store = sessionStore();
    return store ? store->termDefinitions() : nullptr;
}

QString SuperSession::hostAddress() const
{
    return bridge_ ? bridge_->peerAddress() : QString();
}

QString SuperSession::hostName() const
{
    // Without a transport the configured target stands in for the peer's name.
    return bridge_ ? bridge_->peerName() : option("session.target").toString();
}

int SuperSession::lastError() const
{
    return bridge_ ? bridge_->error() : -1;
}

QString SuperSession::lastErrorString() const
{
    return bridge_ ? QString::fromUtf8(bridge_->errorString()) : QString();
}

QString SuperSession::name() const
{
    const QString label = option("session.label").toString();
    return label.isEmpty() ? option("session.target").toString() : label;
}

bool SuperSession::needVerifyServerFingerprint() const
{
    return option("ssh.verifyServerFingerprint").toBool();
}

QString SuperSession::protocolName() const
{
    return option("session.protocol").toString();
}

Tovik::SessionState SuperSession::state() const
{
    // Other threads ask too: a reopen deletes the transport only after it has
    // left bridge_ under the lock, so the one seen here lives for the call.
    SpinLockGuard guard(lock_);
    return bridge_ ? bridge_->state() : Tovik::Unconnected;
}

void SuperSession::setSecrets(const QJsonObject& autoLogin, const QString& proxyPassword)
{
    SpinLockGuard guard(lock_);
    autoLogin_ = autoLogin;
    proxyPassword_ = proxyPassword;
}

QJsonObject SuperSession::takeAutoLogin()
{
    SpinLockGuard guard(lock_);
    // Reading and clearing are one step under the lock, so of two callers only one gets the
    // credentials.
    return std::exchange(autoLogin_, QJsonObject());
}

QString SuperSession::storedServerFingerprint() const
{
    SpinLockGuard guard(lock_);
    // Kept among the login secrets, so it is empty once takeAutoLogin() has run.
    return autoLogin_.value(QStringLiteral("ssh.serverFingerprint")).toString();
}

bool SuperSession::hasAutoLogin() const
{
    bool stored = false;
    {
        SpinLockGuard guard(lock_);
        stored = !autoLogin_.isEmpty();
    }
    // A failed attempt counts against the stored login until onBridgeStateChanged sees HostAuthed
    // and clears the flag.
    return stored && !autoLoginFailed_.load();
}

bool SuperSession::agentAuthEnabled() const
{
    return option("ssh.authAgent").toBool();
}

bool SuperSession::publicKeyAuthEnabled() const
{
    return option("ssh.authPublicKey").toBool();
}

void SuperSession::interrupt()
{
    // The transport is replaced and deleted only after it left bridge_ under
    // the lock, so the one seen here is alive for the call.
    SpinLockGuard guard(lock_);
    // Runs with the lock held, so SshBridge::interrupt() must not call back into option(), state()
    // or anything else that takes this lock. Other kinds of transport fail the cast and are left
    // alone.
    if (auto* ssh = qobject_cast<SshBridge*>(bridge_))
        ssh->interrupt();
}

void SuperSession::reopen()
{
    beforeReopen();
    open();
}

// ---- the SSH operations' fallbacks; SshSession answers them for real.

int SuperSession::authAgent(const QByteArray&) { return -1; }
QStringList SuperSession::authMethods() { return {}; }
int SuperSession::authNone(const QByteArray&) { return -1; }
int SuperSession::authGssapiWithMic(const QByteArray&) { return -1; }
// The -1 is a number and not a list of prompts, so callers read it as a failed attempt.
QVariant SuperSession::authInteractive(const QByteArrayList&, const QByteArray&) { return -1; }
QString SuperSession::authInteractiveInstruction() { return {}; }
QString SuperSession::authInteractiveUser() { return {}; }
int SuperSession::authPassword(const QByteArray&, const QByteArray&) { return -1; }
int SuperSession::authPublicKey(const QString&, const QByteArray&, const QByteArray&) { return -1; }
QString SuperSession::fingerprint(Tovik::FingerprintType) { return {}; }
QString SuperSession::fingerprintSha256() { return {}; }
QString SuperSession::knownHostFingerprint() { return {}; }
void SuperSession::openDynamicForwarding(const QString&, ushort, bool) {}
void SuperSession::openLocalForwarding(const QString&, ushort, const QString&, ushort, bool) {}
void SuperSession::openRemoteForwarding(ushort, const QString&, ushort, bool) {}
QString SuperSession::opensshVersion() { return {}; }
QString SuperSession::serverBanner() { return {}; }
int SuperSession::verifyKnownHost() { return 0; }
int SuperSession::writeKnownHost(Tovik::ServerKnownState) { return 0; }

bool SuperSession::autoLogin()
{
    // Only SSH logs in by itself; elsewhere the stored credentials are
    // dropped and the attempt counts as failed.
    takeAutoLogin();
    // Set before the new connection opens, so that the failure is on record by the time its state
    // changes arrive.
    markAutoLoginFailed(true);
    beforeReopen();
    open();
    Q_EMIT error(-1, QCoreApplication::translate("SuperSession", "Auto login failed, please try again."));
    return false;
}

// ---- reading the transport

void SuperSession::onBridgeReadyRead()
{
    int64_t total = 0;
    // A commander may be removed while it reads (a request handled inside);
    // walk a copy.
    const QList<SuperCommander*> readers = commanders_;
    for (SuperCommander* commander : readers) {
        // Checked against the live list before each call, because an earlier reader may have
        // deleted this one and the copy would still hold its pointer.
        if (commanders_.contains(commander))
            total += commander->bridgeRead();
    }
    // The sum over all commanders decides: one that read something is enough to end the retries.
    if (total > 0) {
        stopRetryTimer();
    } else if (retryTimer_ && !retryTimer_->isActive()) {
        // Each wait is the sum of the two before it. From the reset values 0 and 1 the waits are
        // 1, 1, 2, 3, 5 and so on up to 6765 ms; the next would be 10946, which is past the limit,
        // so the retries stop. An empty read while the timer is still waiting does not lengthen
        // the wait.
        if (retryInterval_ < retryLimitMs) {
            const int interval = retryInterval_;
            retryTimer_->start(interval);
            retryInterval_ = interval + lastRetryInterval_;
            lastRetryInterval_ = interval;
        } else {
            stopRetryTimer();
        }
    }
    pollBridge();
}

void SuperSession::stopRetryTimer()
{
    // Zero means that no retry has started since the last reset, so there is nothing to stop. This
    // is the usual case while data flows.
    if (lastRetryInterval_ == 0)
        return;
    if (retryTimer_)
        retryTimer_->stop();
    lastRetryInterval_ = 0;
    retryInterval_ = 1;
}

void SuperSession::onBridgeStateChanged(Tovik::SessionState state, const QVariant& info)
{
    // Any successful login clears the failure, one typed by hand included.
    if (state == Tovik::HostAuthed)
        autoLoginFailed_.exchange(false);
    if (state == Tovik::Connected) {
        // The loggers get the address before stateChanged goes out, so listeners find them ready.
        // It is only known now, since it comes from the connected peer.
        const QString address = hostAddress();
        for (SessionLogger* logger : loggers_)
            logger->setHostAddress(address);
    }
    Q_EMIT stateChanged(state, info);
}

void SuperSession::wireBridge(SuperBridge* bridge)
{
    connect(bridge, &SuperBridge::attached, this, [this] { onBridgeAttached(); }, Qt::QueuedConnection);
    connect(bridge, &SuperBridge::detached, this, &SuperSession::removeAllLoggers);
    // Not queued, unlike attached: on the session's thread the commanders and transfers are gone
    // before the transport goes on with closing.
    connect(bridge, &SuperBridge::detaching, this, [this] {
        deleteCommanders();
        deleteTransfers();
    });
    // The overload has to be named because error() without arguments is the getter that
    // lastError() uses. Being queued, the signal reaches listeners only after the transport's
    // current call has returned.
    connect(bridge, QOverload<int, QString>::of(&SuperBridge::error), this, &SuperSession::error,
        Qt::QueuedConnection);
    // Every transport announces its input from this thread's loop already
    // (queued from where it came): read at once, not one more turn of the
    // loop later, behind whatever else waits there (a transfer's next
    // chunk).
    connect(bridge, &TermTransport::readyRead, this, &SuperSession::onBridgeReadyRead,
        Qt::ConnectionType(Qt::AutoConnection | Qt::UniqueConnection));
    connect(bridge, &SuperBridge::stateChanged, this, &SuperSession::onBridgeStateChanged, Qt::QueuedConnection);
}

void SuperSession::deleteBridge()
{
    if (!bridge_)
        return;
    releaseBridge();
    SuperBridge* old = bridge_;
    // Closing announces detaching, which takes the commanders and transfers
    // that still point at this transport; then nothing refers to it.
    old->stop();
    // For a transport that stops without announcing detaching. After an announcement both lists
    // are already empty and these calls do nothing.
    deleteCommanders();
    deleteTransfers();
    {
        // Taking the lock waits for a state() or interrupt() running on another thread. Once the
        // pointer is null no new call can reach the transport, and it can be deleted outside the
        // lock.
        SpinLockGuard guard(lock_);
        bridge_ = nullptr;
    }
    delete old;
}

// ---- commanders and transfers

void SuperSession::removeCommander(SuperCommander* commander)
{
    if (!commander)
        return;
    QMutexLocker guard(&commandersLock_);
    commanders_.removeAll(commander);
    // Deleted with the mutex still held, so a useCommander() call on another thread has either
    // finished with it or no longer finds it.
    delete commander;
}

void SuperSession::deleteCommanders()
{
    QMutexLocker guard(&commandersLock_);
    // The member list is emptied first, so a destructor that leads back to the session finds no
    // half-deleted commanders in it.
    const QList<SuperCommander*> commanders = std::exchange(commanders_, {});
    for (SuperCommander* commander : commanders)
        delete commander;
}

bool SuperSession::useCommander(quint64 address, const std::function<void(SuperCommander*)>& use) const
{
    QMutexLocker guard(&commandersLock_);
    // Compared as addresses: the one asked about may have been freed.
    for (SuperCommander* commander : commanders_) {
        if (quint64(quintptr(commander)) == address) {
            // The mutex stays locked during the call, which keeps other threads from deleting the
            // commander; use should therefore be short.
            use(commander);
            return true;
        }
    }
    return false;
}

QObject* SuperSession::transfer(const QString& uuid)
{
    SpinLockGuard guard(lock_);
    // Null for an unknown uuid. The session keeps ownership of the object.
    return transfers_.value(uuid, nullptr);
}

void SuperSession::removeTransfer(const QString& transferUuid)
{
    QObject* transfer = nullptr;
    {
        SpinLockGuard guard(lock_);
        // Only the removal needs the lock. The deletion comes after it, since a destructor that
        // asks the session for an option would otherwise wait for the lock forever. An unknown
        // uuid gives null, which delete ignores.
        transfer = transfers_.take(transferUuid);
    }
    delete transfer;
}

void SuperSession::deleteTransfers()
{
    QMap<QString, QObject*> transfers;
    {
        SpinLockGuard guard(lock_);
        // Swapped out for the same reason as in removeTransfer(): the destructors run without the
        // lock.
        transfers.swap(transfers_);
    }
    qDeleteAll(transfers);
}

QString SuperSession::describeLogFileNamePlaceholders()
{
    // One table row shows two placeholders side by side. The texts are only marked for translation
    // here and looked up on each call, so a change of language takes effect.
    struct Row {
        const char* first;
        const char* firstText;
        const char* second;
        const char* secondText;
    };
    static const Row rows[] = {
        {"%a", QT_TRANSLATE_NOOP("SuperSession", "Abbreviated weekday name"), "%A",
            QT_TRANSLATE_NOOP("SuperSession", "Full weekday name")},
        {"%b", QT_TRANSLATE_NOOP("SuperSession", "Abbreviated month name"), "%B",
            QT_TRANSLATE_NOOP("SuperSession", "Full month name")},
        {"%C", QT_TRANSLATE_NOOP("SuperSession", "Year in 2 digits"), "%d",
            QT_TRANSLATE_NOOP("SuperSession", "Day of month 01-31")},
        {"%e", QT_TRANSLATE_NOOP("SuperSession", "Milliseconds 000-999"), "%H",
            QT_TRANSLATE_NOOP("SuperSession", "Hours in 24 format 00-23")},
        {"%h", QT_TRANSLATE_NOOP("SuperSession", "Host address"), "%I",
            QT_TRANSLATE_NOOP("SuperSession", "Hours in 12 format 01-12")},
        {"%M", QT_TRANSLATE_NOOP("SuperSession", "Minutes 00-59"), "%m",
            QT_TRANSLATE_NOOP("SuperSession", "Month 01-12")},
        {"%n", QT_TRANSLATE_NOOP("SuperSession", "Session name"), "%p", QT_TRANSLATE_NOOP("SuperSession", "AM/PM")},
        {"%S", QT_TRANSLATE_NOOP("SuperSession", "Seconds 00-59"), "%Y",
            QT_TRANSLATE_NOOP("SuperSession", "Year in 4 digits")},
    };
    QString text;
    for (const Row& row : rows) {
        // The four values go in with one arg() call, which fills all markers in one pass; with
        // chained calls, a "%" in an inserted text could be taken for a marker.
        text += QStringLiteral("<tr><td>%1: %2</td><td>%3: %4</td></tr>")
                    .arg(QLatin1String(row.first), QCoreApplication::translate("SuperSession", row.firstText),
                        QLatin1String(row.second), QCoreApplication::translate("SuperSession", row.secondText));
    }
    text += QStringLiteral("<tr><td colspan='2'>%1: %2</td></tr>")
                .arg(QStringLiteral("%%"), QCoreApplication::translate("SuperSession", "The % sign"));
    return text;
}
