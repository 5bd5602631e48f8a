/*
 * Builds what a session owns: its transport, a protocol handler for each view, its loggers and its
 * transfers. The protocol name picks the transport class and the matching commander class, so
 * createBridge has to succeed before createCommander can return anything. Loggers and transfers
 * are filed by uuid: a second logger replaces the first, while a second transfer request gets the
 * first object back. Pointers and maps change under a lock because other threads may look at them,
 * though the building itself belongs to the session's thread.
 */
#include "session/SuperSession.h"

#include "app/CGlobalConfig.h"
#include "session/CTerminalConfig.h"
#include "session/SessionLogger.h"
#include "transport/SerialBridge.h"
#include "transport/SerialCommander.h"
#include "transport/ShellBridge.h"
#include "transport/ShellCommander.h"
#include "transport/SshBridge.h"
#include "transport/SshChannelHandle.h"
#include "transport/SshCommander.h"
#include "transport/TcpBridge.h"
#include "transport/TcpCommander.h"
#include "transport/TelnetCommander.h"

#include <QMetaObject>
#include <QMutexLocker>

namespace {

// One factory shared by all sessions, constructed on first use. Access takes no lock and
// createTransfer reads it on a session's thread, so install it before sessions run.
SuperSession::TransferFactory& transferFactorySlot()
{
    static SuperSession::TransferFactory factory;
    return factory;
}

bool is(const QString& protocol, const char* name)
{
    return protocol.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// The toolkit's proxy types: 1 SOCKS5, 2 none, 3 HTTP.
int proxyType(const QString& proxy)
{
    // Matching ignores case, so "http" gives 3. Other names, the empty one included, end as 2, and
    // createBridge then sets no proxy.
    if (is(proxy, "Http"))
        return 3;
    if (is(proxy, "Socks5"))
        return 1;
    return 2;
}

} // namespace

void SuperSession::setTransferFactory(TransferFactory factory)
{
    transferFactorySlot() = std::move(factory);
}

// Returns a configured transport that is not yet started; openBridge starts it afterwards, so the
// proxy and options are in place first. An unknown protocol leaves bridge_ null, and
// createCommander then refuses.
SuperBridge* SuperSession::createBridge()
{
    // A reopen starts over on a new transport; the old one is closed and
    // gone first, so that no commander or signal of it outlives it.
    deleteBridge();

    const QString protocol = protocolName();
    SuperBridge* bridge = nullptr;
    // Telnet runs over the plain TCP transport; its protocol bytes are the business of
    // TelnetCommander.
    if (is(protocol, "Tcp") || is(protocol, "Telnet")) {
        bridge = new TcpBridge(this);
    } else if (is(protocol, "SSH")) {
        auto* ssh = new SshBridge(this);
        if (CGlobalConfig* global = globalConfig())
            ssh->setSshFolder(global->userFilePath(QStringLiteral("ssh/")));
        bridge = ssh;
    } else if (is(protocol, "Serial")) {
        bridge = new SerialBridge(this);
    } else if (is(protocol, "Shell")) {
        bridge = new ShellBridge(this);
    }
    {
        SpinLockGuard guard(lock_);
        bridge_ = bridge;
    }
    if (!bridge)
        return nullptr;

    wireBridge(bridge);

    const int type = proxyType(option("session.proxy").toString());
    if (type != 2) {
        QString password;
        {
            // option() answers this secret as empty, so the member is read directly, under the
            // lock because setSecrets may come from another thread.
            SpinLockGuard guard(lock_);
            password = proxyPassword_;
        }
        bridge->setProxy(type, option("session.proxyDns").toBool(), option("session.proxyHost").toString(),
            quint16(option("session.proxyPort").toInt()), option("session.proxyUser").toString(), password);
    }

    QList<const char*> keys;
    if (qobject_cast<SshBridge*>(bridge))
        keys = {"session.connectionTimeout", "ssh.rekeyDataLimit", "ssh.rekeyTimeLimit", "ssh.x11Display",
            "ssh.ciphers", "ssh.keyExchange", "ssh.macHashes", "ssh.publicKeys"};
    else if (qobject_cast<ShellBridge*>(bridge))
        keys = {"process.arguments", "process.environment", "process.workingDirectory"};
    // Appended for all kinds: SSH gets 8 + 3 = 11 options, a shell 3 + 3 = 6, TCP and serial just
    // these 3.
    keys += {"session.tcpLowDelay", "session.tcpKeepAlive", "session.logType"};
    for (const char* key : keys)
        bridge->applyOption(key, option(key));
    return bridge;
}

SuperCommander* SuperSession::createTelnetCommander()
{
    auto* telnet = new TelnetCommander(this, bridge_);
    // The store's definition says which received bytes are Telnet's own.
    const CTerminalConfig* store = sessionStore();
    telnet->setProtocol(store ? store->telnetProtocol() : nullptr);
    return telnet;
}

// Null without a transport, for an unknown protocol, or when the SSH channel cannot be opened. The
// commander joins commanders_ only once it is set up, so useCommander cannot hand out a half-built
// one.
SuperCommander* SuperSession::createCommander(const QByteArray& term, int rows, int columns)
{
    if (!bridge_)
        return nullptr;
    const QString protocol = protocolName();
    SuperCommander* commander = nullptr;
    if (is(protocol, "Tcp"))
        commander = new TcpCommander(this, bridge_);
    else if (is(protocol, "Telnet"))
        commander = createTelnetCommander();
    else if (is(protocol, "SSH"))
        commander = new SshCommander(this, bridge_);
    else if (is(protocol, "Serial"))
        commander = new SerialCommander(this, bridge_);
    else if (is(protocol, "Shell"))
        commander = new ShellCommander(this, bridge_);
    if (!commander)
        return nullptr;

    auto* ssh = qobject_cast<SshBridge*>(bridge_);
    auto* sshCommander = qobject_cast<SshCommander*>(commander);
    if (ssh && sshCommander) {
        const QByteArray type = term.isEmpty() ? option("session.term").toByteArray() : term;
        // Rows below 2 and columns below 8 count as unknown, each judged alone: the commander's
        // own size is tried, then the option. With rows 0, columns 120, no commander size yet and
        // "window.rows" 24, the channel opens at 24 by 120.
        int channelRows = rows;
        if (channelRows < 2)
            channelRows = commander->windowRows() >= 2 ? commander->windowRows() : option("window.rows").toInt();
        int channelColumns = columns;
        if (channelColumns < 8)
            channelColumns =
                commander->windowColumns() >= 8 ? commander->windowColumns() : option("window.columns").toInt();
        std::unique_ptr<SshChannelHandle> channel = ssh->openShellChannel(option("ssh.x11").toBool(),
            option("ssh.x11Display").toString(), option("ssh.x11Protocol").toString(), type, channelRows,
            channelColumns);
        if (!channel) {
            // Not in commanders_ yet, so a plain delete is enough and needs no commandersLock_.
            delete commander;
            return nullptr;
        }
        sshCommander->setShellChannel(std::move(channel));
    } else {
        if (!term.isEmpty())
            commander->setTerm(term);
        // The view's size, so that the program behind a pseudo terminal
        // starts with the screen it is shown on.
        if (rows > 0 && columns > 0)
            commander->setWindowSize(rows, columns);
    }
    {
        QMutexLocker guard(&commandersLock_);
        commanders_.append(commander);
    }
    // Bytes that arrived before the view asked are read now, not at the
    // transport's next news.
    QMetaObject::invokeMethod(this, &SuperSession::onBridgeReadyRead, Qt::QueuedConnection);
    return commander;
}

SessionLogger* SuperSession::createLogger(const QString& uuid, const QVariantList& settings)
{
    if (settings.size() != 5)
        return nullptr;
    // Only the low byte of type and option counts: 257 becomes 1.
    const int logType = settings[0].toInt() & 0xff;
    const int logOption = settings[1].toInt() & 0xff;
    const int64_t fileSize = settings[2].toLongLong();
    const QString filePattern = settings[3].toString();
    const QString linePattern = settings[4].toString();

    const CTerminalConfig* store = sessionStore();
    const QString logFolder = store ? store->sessionLogFolder() : QString();
    auto logger = std::make_unique<SessionLogger>();
    // Connected before open(), so that a failure reported while opening still reaches
    // loggerFailed.
    connect(logger.get(), &SessionLogger::error, this,
        [this, uuid](int, const QString& text) { Q_EMIT loggerFailed(uuid, text); });
    if (!logger->open(name(), hostAddress(), logType, logOption, fileSize, filePattern, linePattern, logFolder))
        return nullptr;

    SessionLogger* created = logger.release();
    SessionLogger* previous = nullptr;
    {
        // The new logger takes the slot before the old one is deleted, so a lookup by uuid never
        // finds a dead logger.
        SpinLockGuard guard(lock_);
        previous = loggers_.value(uuid, nullptr);
        loggers_.insert(uuid, created);
    }
    if (previous) {
        // Commanders may still hold the old pointer and must drop it before the delete below.
        for (SuperCommander* commander : commanders_)
            commander->removeLogger(previous);
        previous->close();
        delete previous;
    }
    Q_EMIT loggerCreated(uuid);
    return created;
}

QObject* SuperSession::createTransfer(const QString& uuid)
{
    if (QObject* existing = transfer(uuid))
        return existing;
    QObject* created = nullptr;
    if (const TransferFactory& factory = transferFactorySlot())
        created = factory(*this, uuid);
    if (created) {
        // The map governs the lifetime. A parent set by the factory could delete the object early
        // and leave a dangling entry.
        created->setParent(nullptr);
        QObject* previous = nullptr;
        {
            // The factory ran without the lock, so the slot is looked at again. Whatever it held
            // is deleted after the lock is released, as a destructor may reach back into the
            // session.
            SpinLockGuard guard(lock_);
            previous = transfers_.value(uuid, nullptr);
            transfers_.insert(uuid, created);
        }
        delete previous;
    }
    Q_EMIT transferCreated(uuid);
    return created;
}
