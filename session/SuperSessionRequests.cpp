/*
 * Carries requests from other threads to the session's thread and serves them there. A request
 * without an answer goes out as the asyncMessage signal and is served by onAsyncMessage; one with
 * an answer is queued to onSyncMessage, whose result travels back to the main thread. The two
 * switches serve different request types, so a type sent the wrong way is silently ignored or
 * answered with a null result. The second half looks after the loggers, which commanders also
 * point to, so pausing and removing must reach both.
 */
#include "session/SuperSession.h"

#include "app/ConfigDocument.h"
#include "session/SessionLogger.h"
#include "terminal/emulator/SuperCommander.h"
#include "transport/SshBridge.h"


#include <QCoreApplication>
#include <QPointer>
#include <QThread>

#include <memory>

namespace {

// A list argument of exactly that length; else none (the request is ignored).
bool listOf(const QVariant& value, int count, QVariantList* list)
{
    // A string list passes too, and its items convert later: {"id", "1080", "true"} with count 3
    // yields port 1080 and true. On a wrong length the list is filled but the answer is false, so
    // callers must not use it.
    if (value.userType() != QMetaType::QVariantList && value.userType() != QMetaType::QStringList)
        return false;
    *list = value.toList();
    return list->size() == count;
}

} // namespace

void SuperSession::asyncRequest(int type, const QVariant& wParam, const QVariant& lParam)
{
    Q_EMIT asyncMessage(type, wParam, lParam);
}

// Two events can settle the request, the posted result or the end of the thread, and whichever
// reaches the main thread first wins. A result posted just before the thread ends is ahead in the
// queue, so it is the one given.
void SuperSession::asyncRequest(int type, const QVariant& wParam, const QVariant& lParam, QObject* receiver,
    std::function<void(const QVariant&)> answer)
{
    // One answer, on the main thread: the result, or the null one when the
    // session's thread has stopped (or never started) and so will never
    // serve the request; a pane waiting for it would otherwise wait for good.
    struct Pending {
        QPointer<QObject> target;
        std::function<void(const QVariant&)> answer;
        QMetaObject::Connection ended;
        bool answered = false;
    };
    auto pending = std::make_shared<Pending>();
    pending->target = receiver;
    pending->answer = std::move(answer);
    const auto give = [pending](const QVariant& result) {
        // Runs on the main thread whichever event comes first, so a plain flag is enough to drop
        // the second.
        if (pending->answered)
            return;
        pending->answered = true;
        // The connection's lambda keeps pending alive; cutting it releases the answer and what it
        // captured, instead of holding them until the thread ends.
        QObject::disconnect(pending->ended);
        // The receiver may have been destroyed while the request was under way; the QPointer is
        // then null and the answer is dropped.
        if (pending->target)
            pending->answer(result);
    };
    const auto post = [give](const QVariant& result) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [give, result] { give(result); },
            Qt::QueuedConnection);
    };
    // Watched before the look below, so that a thread ending in between
    // still answers.
    QThread* own = thread();
    if (own)
        pending->ended = connect(own, &QThread::finished, QCoreApplication::instance(), [give] { give(QVariant()); });
    // The refusal is posted as well, so the answer never runs inside this call, and the caller can
    // finish its own set-up first.
    if (!started_.load() || !own || !own->isRunning() || own->isInterruptionRequested()) {
        post(QVariant());
        return;
    }
    // Posted like the messages above, so it runs in order with them.
    QMetaObject::invokeMethod(
        this,
        [this, type, wParam, lParam, post] {
            QVariant result;
            onSyncMessage(type, wParam, lParam, result);
            post(result);
        },
        Qt::QueuedConnection);
}

// Serves requests whose sender wants no answer, so what the operations return is dropped here.
// List arguments of the wrong length and unlisted types do nothing.
void SuperSession::onAsyncMessage(int type, const QVariant& wParam, const QVariant& lParam)
{
    QVariantList list;
    switch (type) {
    case AuthAgent:
        authAgent(wParam.toByteArray());
        break;
    case AuthGssapiWithMic:
        authGssapiWithMic(wParam.toByteArray());
        break;
    case AutoLogin:
        autoLogin();
        break;
    case AuthNone:
        authNone(wParam.toByteArray());
        break;
    case AuthPassword:
        // The user set earlier on the connection stays in force.
        authPassword(wParam.toByteArray(), QByteArray());
        break;
    case AuthPublicKey:
        // Identity file path, passphrase and user, in that order; the last two travel as text and
        // become UTF-8 bytes here.
        if (listOf(wParam, 3, &list))
            authPublicKey(list[0].toString(), list[1].toString().toUtf8(), list[2].toString().toUtf8());
        break;
    case CreateLogger:
        if (listOf(lParam, 5, &list))
            createLogger(wParam.toString(), list);
        break;
    case CreateTransfer:
        createTransfer(wParam.toString());
        break;
    case FlushLogger:
        flushLogger(wParam.toString());
        break;
    case OpenDynamicForwarding:
        if (listOf(wParam, 3, &list))
            openDynamicForwarding(list[0].toString(), ushort(list[1].toUInt()), list[2].toBool());
        break;
    case OpenTunnels:
        openTunnels(wParam.toString());
        break;
    case OpenLocalForwarding:
        if (listOf(wParam, 5, &list))
            openLocalForwarding(list[0].toString(), ushort(list[1].toUInt()), list[2].toString(),
                ushort(list[3].toUInt()), list[4].toBool());
        break;
    case OpenRemoteForwarding:
        if (listOf(wParam, 4, &list))
            openRemoteForwarding(ushort(list[0].toUInt()), list[1].toString(), ushort(list[2].toUInt()),
                list[3].toBool());
        break;
    case PauseLogger:
        pauseLogger(wParam.toString());
        break;
    case RemoveCommander: {
        // Only a commander this session made may be deleted through an address.
        auto* commander = reinterpret_cast<SuperCommander*>(quintptr(wParam.toULongLong()));
        // The lookup only compares addresses and reads nothing behind them, so one that is not in
        // the list is ignored.
        if (commanders_.contains(commander))
            removeCommander(commander);
        break;
    }
    case RemoveLogger:
        removeLogger(wParam.toString(), lParam.toBool());
        break;
    case RemoveTransfer:
        removeTransfer(wParam.toString());
        break;
    case ResumeLogger:
        resumeLogger(wParam.toString());
        break;
    case SaveConfig:
        // The documents the connection set-up builds have no file of their
        // own; one that has a user file is written when changed.
        {
            // Held through the save because setOption may change the settings from another thread.
            SpinLockGuard guard(lock_);
            if (config_->isModified() && !config_->userPath().isEmpty())
                config_->save();
        }
        break;
    case SetOption:
        setOption(wParam.toByteArray(), lParam);
        break;
    case VerboseLog:
        // The cast gives null before a transport exists and on other kinds, so the request is then
        // ignored. Nothing may be thrown past this handler, since Qt's event loop does not support
        // exceptions passing through it.
        if (auto* ssh = qobject_cast<SshBridge*>(bridge_)) {
            try {
                ssh->setVerboseLog(true);
            } catch (...) {
                // The transport reports library refusals itself.
            }
        }
        break;
    case QuietLog:
        if (auto* ssh = qobject_cast<SshBridge*>(bridge_)) {
            try {
                ssh->setVerboseLog(false);
            } catch (...) {
            }
        }
        break;
    default:
        break;
    }
}

// The result stays a null variant for an unlisted type or a malformed list, which the receiver can
// tell from a real answer such as an empty string.
void SuperSession::onSyncMessage(int type, const QVariant& wParam, const QVariant& lParam, QVariant& result)
{
    QVariantList list;
    switch (type) {
    case AuthInteractive:
        // An unset wParam becomes an empty list of answers.
        result = authInteractive(wParam.value<QByteArrayList>(), lParam.toByteArray());
        break;
    case AuthInteractiveInstruction:
        result = authInteractiveInstruction();
        break;
    case AuthInteractiveUser:
        result = authInteractiveUser();
        break;
    case CreateCommander:
        if (listOf(wParam, 3, &list)) {
            SuperCommander* commander = createCommander(list[0].toByteArray(), list[1].toInt(), list[2].toInt());
            // The commander travels as a number: 0 when creation failed, else an address to be
            // used through useCommander, since the session may delete the commander before the
            // answer arrives.
            result = quint64(quintptr(commander));
        }
        break;
    case HostAddress:
        result = hostAddress();
        break;
    case HostName:
        result = hostName();
        break;
    case LoggerFilePath:
        result = loggerFilePath(wParam.toString());
        break;
    case ServerBanner:
        result = serverBanner();
        break;
    case Fingerprint:
        result = fingerprint(Tovik::FingerprintType(wParam.toInt()));
        break;
    case FingerprintSha256:
        result = fingerprintSha256();
        break;
    case KnownHostFingerprint:
        result = knownHostFingerprint();
        break;
    case VerifyKnownHost:
        result = verifyKnownHost();
        break;
    case WriteKnownHost:
        result = writeKnownHost(Tovik::ServerKnownState(wParam.toInt()));
        break;
    default:
        break;
    }
}

// ---- loggers

TermLogSink* SuperSession::findLogger(const QString& name) const
{
    // The name is the logger's uuid, the key of the map. The session keeps ownership; null when
    // there is none.
    return loggers_.value(name, nullptr);
}

SessionLogger* SuperSession::logger(const QString& uuid) const
{
    return loggers_.value(uuid, nullptr);
}

QString SuperSession::loggerFilePath(const QString& uuid) const
{
    SessionLogger* logger = loggers_.value(uuid, nullptr);
    return logger ? logger->filePath() : QString();
}

void SuperSession::logProtocol(const QByteArray& text)
{
    // Includes loggers that removeLogger left in the map to wait for the session's end.
    for (SessionLogger* logger : loggers_) {
        if (logger->kinds() & Tovik::eLogProtocol)
            logger->write(text, Tovik::eLogProtocol, false);
    }
}

void SuperSession::flushLogger(const QString& loggerUuid)
{
    if (SessionLogger* logger = loggers_.value(loggerUuid, nullptr))
        logger->flush();
}

void SuperSession::pauseLogger(const QString& loggerUuid)
{
    SessionLogger* logger = loggers_.value(loggerUuid, nullptr);
    if (!logger)
        return;
    // Flushed before the pause, so that what was recorded so far does not sit in a buffer while
    // the logger rests.
    logger->flush();
    logger->setPaused(true);
    // The commanders are told too, as they feed the logger themselves.
    for (SuperCommander* commander : commanders_)
        commander->setLoggerPaused(logger, true);
}

void SuperSession::resumeLogger(const QString& loggerUuid)
{
    SessionLogger* logger = loggers_.value(loggerUuid, nullptr);
    if (!logger)
        return;
    logger->setPaused(false);
    for (SuperCommander* commander : commanders_)
        commander->setLoggerPaused(logger, false);
}

// Detaches the logger from the commanders, then closes and deletes it. With waitForSessionClosed a
// protocol logger stops at the detaching: it stays in the map, logProtocol goes on writing to it,
// and loggerRemoved is not emitted yet.
void SuperSession::removeLogger(const QString& loggerUuid, bool waitForSessionClosed)
{
    SessionLogger* logger = loggers_.value(loggerUuid, nullptr);
    if (!logger)
        return;
    // Has to come before the delete, or a commander would be left with a dangling pointer.
    for (SuperCommander* commander : commanders_)
        commander->removeLogger(logger);
    logger->flush();
    // A protocol log keeps recording the connection until it ends.
    if (waitForSessionClosed && (logger->kinds() & Tovik::eLogProtocol))
        return;
    logger->close();
    {
        // The entry goes before the object does, so a lookup cannot return a deleted logger.
        SpinLockGuard guard(lock_);
        loggers_.remove(loggerUuid);
    }
    delete logger;
    // Sent last and with the uuid alone, since the logger no longer exists.
    Q_EMIT loggerRemoved(loggerUuid);
}

void SuperSession::removeAllLoggers()
{
    // A copy of the keys, because removeLogger changes the map during the loop. Passing false also
    // closes the protocol loggers that were kept waiting.
    const QStringList uuids = loggers_.keys();
    for (const QString& uuid : uuids)
        removeLogger(uuid, false);
}
