#include "transport/SuperBridge.h"

#include "terminal/emulator/CommanderHost.h"
#include "terminal/emulator/SuperCommander.h"

#include <QMetaType>

namespace {

void registerBridgeTypes()
{
    // The session follows stateChanged and error through queued connections.
    static const bool registered = [] {
        qRegisterMetaType<Tovik::SessionState>("Tovik::SessionState");
        return true;
    }();
    (void)registered;
}

} // namespace

SuperBridge::SuperBridge(QObject* session)
    : TermTransport(session)
    , session_(session)
{
    registerBridgeTypes();
}

SuperBridge::~SuperBridge()
{
    // The subclass's destructor has already closed a started transport; the
    // subclass's close cannot be reached from here any more.
    Q_ASSERT(!started_);
}

void SuperBridge::closeIfStarted()
{
    SpinLockGuard guard(lock_);
    if (started_) {
        close();
        started_ = false;
    }
}

// Type names are matched without regard to case, but the database's names
// are its lower-case file names: an upper-case TERM is an unknown terminal.
QByteArray SuperBridge::terminalDatabaseName(const QByteArray& type) { return type.toLower(); }

void SuperBridge::setProxy(int, bool, const QString&, quint16, const QString&, const QString&)
{
}

void SuperBridge::setState(Tovik::SessionState state, const QVariant& info)
{
    if (state_.load() == int(state))
        return;
    state_.exchange(int(state));
    Q_EMIT stateChanged(state, info);
}

void SuperBridge::start(const QString& host, quint16 port)
{
    SpinLockGuard guard(lock_);
    open(host, port);
    started_ = true;
}

void SuperBridge::stop()
{
    closeIfStarted();
}

void SuperBridge::writeLog(const QByteArray& text)
{
    // The session implements the commander's host; a transport whose owner is
    // something else (a test, a tool) has no protocol log.
    if (auto* host = dynamic_cast<CommanderHost*>(session_.data()))
        host->logProtocol(text);
}

QByteArray SuperBridge::read(void* channel)
{
    return readAll(channel);
}

int64_t SuperBridge::write(const QByteArray& bytes, SuperCommander* commander, void* channel)
{
    return write(bytes, static_cast<QObject*>(commander), channel);
}
