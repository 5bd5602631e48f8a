/*
 * Runs an SSH session with libssh over one end of a socket pair, while a relay in its own thread
 * holds the connection to the host. open starts the relay, whose ready signal brings the
 * descriptor to setupSession; that builds the handle, applies the stored options and connects.
 * Login attempts follow, and reportAuthResult turns their results into session states. Library
 * failures arrive as Ssh::Exception and leave as the error signal through reportError. Connection
 * options are read during open and setupSession, so they have to be applied before.
 */
#include "transport/SshBridge.h"

#include "terminal/emulator/SuperCommander.h"
#include "transport/ForwardingHandler.h"
#include "transport/SshChannelHandle.h"
#include "transport/SshException.h"
#include "transport/SshHandle.h"
#include "transport/SshSocket.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include <libssh/callbacks.h>
#include <libssh/libssh.h>

#include <unistd.h>

namespace {

// 60000 minutes are 3,600,000 seconds, or 3.6 billion milliseconds, which still fits an unsigned
// 32-bit number.
constexpr int kMaxRekeyMinutes = 60000;

void logCallback(ssh_session, int, const char* message, void* userdata)
{
    if (message)
        static_cast<SshBridge*>(userdata)->writeLog(QByteArray(message));
}

QString translated(const QByteArray& message)
{
    // Server and library texts are data: translated only when a catalogue
    // knows them, never read as markup.
    return QCoreApplication::translate("SshBridge", message.constData());
}

// libssh calls this when the server asks for an X11 channel; a null result refuses the request.
ssh_channel x11OpenCallback(ssh_session, const char*, int, void* userdata)
{
    return static_cast<SshBridge*>(userdata)->openX11Channel();
}

} // namespace

SshBridge::SshBridge(QObject* session)
    : SuperBridge(session)
{
}

SshBridge::~SshBridge()
{
    closeIfStarted();
    // Its channels must not outlive the library session held below.
    delete forwarding_.data();
    // A bridge never started may still own a relay thread from a failed open.
    if (relayThread_) {
        relayThread_->quit();
        // The thread object is a child of this bridge, and a QThread must not be destroyed while
        // it is still running.
        relayThread_->wait();
    }
}

QString SshBridge::peerAddress() const
{
    return relay_ ? relay_->peerAddress() : QString();
}

QString SshBridge::peerName() const
{
    return relay_ ? relay_->peerName() : QString();
}

int SshBridge::error() const
{
    // The library's code comes first when it has one; the relay's covers trouble on the host
    // connection, and -1 means there is no relay to ask.
    if (handle_ && handle_->sshErrorCode() != 0)
        return handle_->sshErrorCode();
    return relay_ ? relay_->errorCode() : -1;
}

QByteArray SshBridge::errorString() const
{
    const QByteArray text = handle_ ? handle_->sshErrorText() : QByteArray();
    if (!text.isEmpty())
        return text;
    return relay_ ? relay_->errorText() : QByteArray();
}

// The pointer is borrowed from handle_ and dies with it in freeSession, so it must not be kept
// across a reconnect.
ssh_session_struct* SshBridge::librarySession() const
{
    return handle_ ? handle_->session() : nullptr;
}

void SshBridge::applyOption(const QByteArray& key, const QVariant& value)
{
    bool ok = false;
    if (key == "session.user") {
        // A user name is not stored: without a handle it has nowhere to go, and runAuth sets the
        // name again for its own attempt.
        if (handle_) {
            try {
                handle_->setSshUser(value.toByteArray());
            } catch (const Ssh::Exception& e) {
                reportError(e);
            }
        }
        return;
    }
    if (key == "session.connectionTimeout") {
        const int seconds = value.toInt(&ok);
        if (ok && seconds >= 0)
            connectTimeout_ = seconds;
        return;
    }
    if (key == "ssh.rekeyDataLimit") {
        const qlonglong megabytes = value.toLongLong(&ok);
        // Megabytes become bytes, so 64 gives 67108864. Dividing the maximum first keeps the
        // product from overflowing; a value out of range leaves the former limit in place.
        if (ok && megabytes >= 0 && megabytes <= std::numeric_limits<int64_t>::max() / 1048576)
            rekeyDataLimit_ = int64_t(megabytes) * 1048576;
        return;
    }
    if (key == "ssh.rekeyTimeLimit") {
        const int minutes = value.toInt(&ok);
        if (ok && minutes >= 0)
            rekeyTimeLimit_ = std::min(minutes, kMaxRekeyMinutes) * 60;
        return;
    }
    if (key == "session.logType") {
        // The bit of value 4 turns the flag on for the next setupSession; a value without it does
        // not turn it off again.
        if (value.toInt() & 4)
            verboseLog_ = true;
        return;
    }
    // With a relay present these two options are passed on at once. They are stored below as well,
    // for the relay of the next open.
    if (relay_ && !value.isNull()) {
        if (key == "session.tcpLowDelay")
            relay_->setHostSocketOption(QAbstractSocket::LowDelayOption, value.toInt());
        else if (key == "session.tcpKeepAlive")
            relay_->setHostSocketOption(QAbstractSocket::KeepAliveOption, value.toInt());
    }
    options_.insert(QString::fromUtf8(key), value);
}

void SshBridge::setProxy(int type, bool proxyDns, const QString& host, quint16 port, const QString& user,
    const QString& password)
{
    // These go to the relay through options_, which open hands to its constructor, so the proxy is
    // to be set before open.
    options_.insert(QStringLiteral("session.proxy"), type);
    options_.insert(QStringLiteral("session.proxyDns"), proxyDns);
    options_.insert(QStringLiteral("session.proxyHost"), host);
    options_.insert(QStringLiteral("session.proxyPort"), port);
    options_.insert(QStringLiteral("session.proxyUser"), user);
    options_.insert(QStringLiteral("session.proxyPassword"), password);
}

void SshBridge::open(const QString& host, quint16 port)
{
    auto* relay = new SshSocket(options_);
    relay_ = relay;
    relayThread_ = new QThread(this);
    relay->moveToThread(relayThread_);
    // Qt cannot move an object with a parent to another thread, so the relay has none to free it;
    // the end of its thread does that instead.
    connect(relayThread_, &QThread::finished, relay, &QObject::deleteLater);
    // With the relay as context object the lambda runs in the relay's thread, which keeps the
    // connecting out of the session's thread.
    connect(relayThread_, &QThread::started, relay, [relay, host, port] { relay->connectHost(host, port); });
    // The relay's signals are queued so that their handlers run in this object's thread, where the
    // library session is used.
    connect(relay, &SshSocket::ready, this, [this, host, port](int fd) { setupSession(host, port, fd); },
        Qt::QueuedConnection);
    connect(relay, &SshSocket::libraryDataReady, this, [this, announced = relay->announcedFlag()] {
        // Cleared before the signal goes out: a flag raised again while the receivers are reading
        // then stands, instead of being wiped afterwards.
        announced->store(false);
        Q_EMIT readyRead();
    }, Qt::QueuedConnection);
    connect(relay, &SshSocket::error, this, &SshBridge::onSocketError, Qt::QueuedConnection);
    connect(relay, &SshSocket::disconnected, this, &SuperBridge::stop, Qt::QueuedConnection);
    relayThread_->start(QThread::InheritPriority);
}

void SshBridge::setupSession(const QString& host, quint16 port, int fd)
{
    // Tells the catch below whether the descriptor is still to be closed here; -1 means it is not,
    // and closing it again could hit an unrelated file.
    int ownedFd = fd;
    try {
        // Drops the session of an earlier open; without one this does nothing.
        freeSession();
        handle_ = SshHandle::create();
        const QByteArray hostText = host.toUtf8();
        handle_->setSshOption(SSH_OPTIONS_HOST, hostText.constData());
        handle_->setSshIntOption(SSH_OPTIONS_PORT, port);
        // The relay holds the real connection; the library reads and writes
        // its end of the pair and never resolves or connects by itself.
        bool processConfig = false;
        // Keeps libssh from reading the user's and the system's OpenSSH configuration, so no
        // setting from there mixes with those made here.
        handle_->setSshOption(SSH_OPTIONS_PROCESS_CONFIG, &processConfig);
        socket_t socket = fd;
        handle_->setSshOption(SSH_OPTIONS_FD, &socket);
        if (!sshFolder_.isEmpty())
            handle_->setSshOption(SSH_OPTIONS_SSH_DIR, QFile::encodeName(sshFolder_).constData());
        if (!agentSocket_.isEmpty())
            handle_->setSshOption(SSH_OPTIONS_IDENTITY_AGENT, QFile::encodeName(agentSocket_).constData());
        // Zero leaves the library's own timeout in force. The option is read through a pointer to
        // long, hence the local variable.
        if (connectTimeout_ != 0) {
            const long seconds = connectTimeout_;
            handle_->setSshOption(SSH_OPTIONS_TIMEOUT, &seconds);
        }
        // -1 stands for a limit that was not set; a zero from the options does reach the library.
        if (rekeyDataLimit_ != -1)
            handle_->setSshRekeyDataLimit(rekeyDataLimit_);
        if (rekeyTimeLimit_ != -1) {
            const uint32_t seconds = uint32_t(rekeyTimeLimit_);
            handle_->setSshOption(SSH_OPTIONS_REKEY_TIME, &seconds);
        }
        applyAlgorithms();
        // libssh keeps the pointer and makes no copy, so the struct is a member and has to outlive
        // the session.
        callbacks_ = std::make_unique<ssh_callbacks_struct>();
        *callbacks_ = {};
        callbacks_->userdata = this;
        callbacks_->log_function = &logCallback;
        callbacks_->channel_open_request_x11_function = &x11OpenCallback;
        // Fills in the size field, by which libssh tells which callbacks the struct has room for.
        ssh_callbacks_init(callbacks_.get());
        if (handle_->sshSetCallbacks(callbacks_.get()) != SSH_OK)
            throw Ssh::Exception(handle_->session());
        if (verboseLog_)
            handle_->setSshIntOption(SSH_OPTIONS_LOG_VERBOSITY, SSH_LOG_FUNCTIONS);
        setState(Tovik::Connecting);
        // From the connect call on, the library owns the descriptor and
        // closes it with its session.
        ownedFd = -1;
        handle_->connect();
        setState(Tovik::Connected);
        Q_EMIT attached();
    } catch (const Ssh::Exception& e) {
        if (ownedFd >= 0)
            ::close(ownedFd);
        // A handle already made is kept after a failure: error and errorString still read from it,
        // and the next freeSession releases it.
        reportError(e);
    }
}

void SshBridge::freeSession()
{
    // Returning before any state change makes a second call without effect.
    if (!handle_)
        return;
    setState(Tovik::Closing);
    shells_.clear();
    // Its channels belong to the library session: they go first.
    delete forwarding_.data();
    // The handle goes before the callbacks, since the library may still call them while its
    // session is being freed.
    handle_.reset();
    callbacks_.reset();
    setState(Tovik::Unconnected);
}

// Only the library's side of the socket pair is shut, through the relay. Handle and thread stay,
// so close is still needed to free them.
void SshBridge::interrupt()
{
    if (SshSocket* relay = relay_.data())
        relay->shutdownLibrarySide();
}

void SshBridge::close()
{
    // Sent while the session still exists, so that receivers can let go of it; detached follows
    // when it is gone.
    Q_EMIT detaching();
    freeSession();
    if (relayThread_) {
        if (relayThread_->isRunning()) {
            // quit ends the event loop, while the interruption request is for code that checks for
            // it outside the loop. After wait no relay code runs any more.
            relayThread_->requestInterruption();
            relayThread_->quit();
            relayThread_->wait();
        }
        relayThread_->deleteLater();
        relayThread_ = nullptr;
    }
    // freeSession sets this only when there was a handle; an open that never got as far as
    // setupSession needs it here.
    setState(Tovik::Unconnected);
    Q_EMIT detached();
}

void SshBridge::onSocketError(QAbstractSocket::SocketError socketError)
{
    // The signal is queued and may arrive after close has already ended the relay.
    if (!relay_)
        return;
    // An error on a host connection that still stands does not change the state here, though its
    // text may do so in reportError.
    if (relay_->hostState() != QAbstractSocket::ConnectedState)
        setState(Tovik::Unconnected);
    reportError(Ssh::Exception(int(socketError), relay_->errorText()));
}

// Goes by the wording of the message, and case counts except for "timeout". "Channel is closed"
// means lost, "Channel not closed" does not, and "Connection Timeout" matches through toLower.
bool SshBridge::meansConnectionLost(const QByteArray& message)
{
    return message.contains("SSH_MSG_DISCONNECT") || message.contains("no error")
        || message.contains("disconnected") || (message.contains("closed") && !message.contains("not closed"))
        || message.toLower().contains("timeout");
}

void SshBridge::reportError(const Ssh::Exception& exception)
{
    // Tested on the raw text, as a translated one need not contain the words looked for. The state
    // is set first, so a receiver of error finds it up to date.
    if (meansConnectionLost(exception.message()))
        setState(Tovik::Unconnected);
    Q_EMIT error(exception.code(), translated(exception.message()));
}

void SshBridge::reportAuthResult(const QString& method, int result)
{
    QVariantMap map;
    map.insert(method, result);
    // After a refusal or a partial login the server may accept other methods than before, so the
    // current list is told ahead of the result.
    if (result == Tovik::AuthDenied || result == Tovik::AuthPartial)
        Q_EMIT stateChanged(Tovik::HostAuthing, authMethods());
    // SSH clients use the "none" method to learn which methods the server offers. Its refusal is
    // the usual answer, so the list above is all that is told.
    if (result == Tovik::AuthDenied && method == QLatin1String("None"))
        return;
    // Every attempt's result is told, also one equal to the last (a second
    // password refused, or one refused after a stored login that was
    // tried with the reports held back): the login pane says it for the
    // attempt just made.
    const auto report = [this, &map](Tovik::SessionState reached) {
        if (state() == reached)
            Q_EMIT stateChanged(reached, map);
        else
            setState(reached, map);
    };
    switch (result) {
    case Tovik::AuthSuccess:
        // This state is what runAuth and authKeyboardInteractive check to hold back attempts that
        // come after the login.
        setState(Tovik::HostAuthed, map);
        break;
    case Tovik::AuthDenied:
        report(Tovik::HostDenied);
        break;
    // None of these settles the login: a partial success, for instance, means the server wants a
    // further method.
    case Tovik::AuthError:
    case Tovik::AuthPartial:
    case Tovik::AuthAgain:
        report(Tovik::HostAuthing);
        break;
    default:
        break;
    }
}

int SshBridge::runAuth(const char* method, const std::function<int()>& call, const QByteArray& user)
{
    // The server takes no authentication request after a login: it ends the
    // connection as a protocol error. An attempt queued behind the one that
    // logged in goes no further.
    if (state() == Tovik::HostAuthed)
        return Tovik::AuthSuccess;
    int result = Tovik::AuthError;
    // call uses handle_ unchecked and relies on this test. Without a handle the attempt still gets
    // reported, as AuthError.
    if (handle_) {
        try {
            handle_->setSshUser(user);
            result = call();
        } catch (const Ssh::Exception& e) {
            reportError(e);
            result = Tovik::AuthError;
        }
    }
    reportAuthResult(QString::fromLatin1(method), result);
    return result;
}

int SshBridge::authNone(const QByteArray& user)
{
    return runAuth("None", [&] { return int(handle_->authNone(user)); }, user);
}

int SshBridge::authPassword(const QByteArray& password, const QByteArray& user)
{
    return runAuth("Password", [&] { return int(handle_->authPassword(password, user)); }, user);
}

int SshBridge::authPublicKey(const QString& identityFilePath, const QByteArray& passphrase, const QByteArray& user)
{
    return runAuth(
        "Public Key", [&] { return int(handle_->authPublicKey(identityFilePath, passphrase, user)); }, user);
}

int SshBridge::authAgent(const QByteArray& user)
{
    // The agent call takes no user name; it depends on runAuth having set it on the handle just
    // before.
    return runAuth("Agent", [&] { return int(handle_->authAgent()); }, user);
}

int SshBridge::authGssapiWithMic(const QByteArray& user)
{
    return runAuth("Gssapi With Mic", [&] { return int(handle_->authGssapiWithMic()); }, user);
}

QVariant SshBridge::authKeyboardInteractive(const QList<QByteArray>& answers, const QByteArray& user)
{
    if (!handle_)
        return QVariant(int(Tovik::AuthError));
    // The same stop as in runAuth, repeated because this method does not go through it: its result
    // can be something other than a code.
    if (state() == Tovik::HostAuthed)
        return QVariant(int(Tovik::AuthSuccess));
    QVariant result;
    try {
        result = handle_->authInteractive(answers, user);
    } catch (const Ssh::Exception& e) {
        reportError(e);
        result = QVariant(int(Tovik::AuthError));
    }
    // An int is an outcome and gets reported; any other type goes back to the caller unreported.
    // The casts to int above keep failures on the reported side.
    if (result.type() == QVariant::Int)
        reportAuthResult(QStringLiteral("Keyboard Interactive"), result.toInt());
    return result;
}

QStringList SshBridge::authMethods() const
{
    return handle_ ? handle_->listAuthMethods() : QStringList();
}

QByteArray SshBridge::interactiveInstruction() const
{
    return handle_ ? handle_->kbdintInstruction() : QByteArray();
}

QByteArray SshBridge::interactiveName() const
{
    return handle_ ? handle_->kbdintName() : QByteArray();
}

QByteArray SshBridge::serverBanner() const
{
    return handle_ ? handle_->sshServerBanner() : QByteArray();
}

QByteArray SshBridge::opensshVersion() const
{
    return handle_ ? handle_->openSshVersionText() : QByteArray();
}

void SshBridge::sendIgnore()
{
    // The SSH protocol has the receiver discard an ignore message, so this puts traffic on the
    // connection without any other effect.
    if (handle_)
        handle_->sshSendIgnore();
}

void SshBridge::setVerboseLog(bool on)
{
    // Acts on the present handle only. verboseLog_ keeps its value, so the next setupSession again
    // follows the applied options.
    if (handle_)
        handle_->setSshIntOption(SSH_OPTIONS_LOG_VERBOSITY, on ? SSH_LOG_FUNCTIONS : SSH_LOG_NOLOG);
}
