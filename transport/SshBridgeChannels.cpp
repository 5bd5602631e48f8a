// Channels of the library session: the shell of each terminal and SFTP.
#include "transport/SshBridge.h"

#include "terminal/emulator/SuperCommander.h"
#include "transport/ForwardingHandler.h"
#include "transport/SftpHandle.h"
#include "transport/SshChannelHandle.h"
#include "transport/SshException.h"
#include "transport/SshHandle.h"

#include <QCoreApplication>
#include <QTimer>

#include <libssh/libssh.h>

#include <poll.h>

namespace {

constexpr int kForwardTickMs = 100;

// Whether bytes wait in the library's end of the relay. The library takes
// them a few kilobytes per call, while the relay announces each batch once.
bool libraryInputWaiting(ssh_session session)
{
    const socket_t fd = session ? ssh_get_fd(session) : SSH_INVALID_SOCKET;
    if (fd == SSH_INVALID_SOCKET)
        return false;
    pollfd entry {fd, POLLIN, 0};
    return ::poll(&entry, 1, 0) > 0 && (entry.revents & POLLIN);
}

} // namespace

QByteArray SshBridge::readAll(void* channel)
{
    auto* handle = static_cast<SshChannelHandle*>(channel);
    // A read announced before the session went may arrive after it.
    if (!handle || !handle->live())
        return QByteArray();
    QByteArray bytes;
    try {
        bytes = handle->readAll();
        const bool more = handle->hasData() || libraryInputWaiting(handle->session());
        if (more) {
            // Announce again what this read left behind, or the reader would
            // wait for a batch that never comes (the server waits on us).
            QMetaObject::invokeMethod(this, [this] { Q_EMIT readyRead(); }, Qt::QueuedConnection);
        } else if (shells_.contains(handle) && (handle->isEof() || handle->isClosed())) {
            noticeChannelEnd(handle);
        }
    } catch (const Ssh::Exception& e) {
        reportError(e);
    }
    return bytes;
}

void SshBridge::noticeChannelEnd(SshChannelHandle* channel)
{
    shells_.remove(channel);
    Q_EMIT channelClosed(channel);
    // The last shell gone ends the session, as the server ending the
    // connection would; the stop runs after this read has returned.
    if (shells_.isEmpty())
        QMetaObject::invokeMethod(this, &SuperBridge::stop, Qt::QueuedConnection);
}

int64_t SshBridge::write(const QByteArray& data, QObject* sender, void* channel)
{
    auto* handle = static_cast<SshChannelHandle*>(channel);
    if (!handle || !handle->channel())
        return 0;
    try {
        // A terminal's bytes are all taken: what the server's window does not
        // allow yet goes out from pollChannels, in order.
        if (shells_.contains(handle)) {
            handle->send(data);
            return data.size();
        }
        return handle->write(data.constData(), data.size());
    } catch (const Ssh::Exception& e) {
        if (auto* commander = qobject_cast<SuperCommander*>(sender)) {
            Q_EMIT commander->error(e.code(), QCoreApplication::translate("SshBridge", e.message().constData()));
        } else {
            reportError(e);
        }
        return 0;
    }
}

int64_t SshBridge::waitingBytes(void* channel) const
{
    auto* handle = static_cast<SshChannelHandle*>(channel);
    return handle && shells_.contains(handle) ? handle->waiting() : 0;
}

std::unique_ptr<SshChannelHandle> SshBridge::newChannel()
{
    if (!handle_)
        return nullptr;
    auto channel = std::make_unique<SshChannelHandle>(*handle_);
    try {
        channel->newSshChannel();
    } catch (const Ssh::Exception& e) {
        channel->close();
        reportError(e);
        return nullptr;
    }
    return channel;
}

std::unique_ptr<SshChannelHandle> SshBridge::openShellChannel(bool x11, const QString& x11Display,
    const QString& x11Protocol, const QByteArray& term, int rows, int columns)
{
    std::unique_ptr<SshChannelHandle> channel = newChannel();
    if (!channel)
        return nullptr;
    try {
        const auto check = [&](int answer) {
            if (answer != 0)
                throw Ssh::Exception(channel->session());
        };
        check(channel->openSession());
        if (x11) {
            const QByteArray protocol = x11Protocol.toUtf8();
            // The server's clients present this fake cookie; the forward
            // swaps it for the local display's real one.
            ForwardingHandler* forwarding = forwardingHandler();
            forwarding->setX11Display(x11Display);
            const QByteArray cookie = forwarding->x11FakeCookie();
            check(channel->requestX11(protocol.isEmpty() ? nullptr : protocol.constData(), cookie.constData()));
            x11Display_ = x11Display;
        }
        check(channel->requestPty(terminalDatabaseName(term), rows, columns));
        check(channel->requestShell());
    } catch (const Ssh::Exception& e) {
        channel->close();
        reportError(e);
        return nullptr;
    }
    shells_.insert(channel.get());
    return channel;
}

bool SshBridge::resizePty(SshChannelHandle* channel, int rows, int columns)
{
    if (!channel || !channel->channel())
        return false;
    try {
        return channel->changePtySize(rows, columns) == 0;
    } catch (const Ssh::Exception& e) {
        reportError(e);
        return false;
    }
}

std::unique_ptr<SftpHandle> SshBridge::openSftp()
{
    if (!handle_)
        return nullptr;
    try {
        auto sftp = std::make_unique<SftpHandle>(*handle_);
        sftp->initSftpHandle();
        if (!sftp->sftp())
            return nullptr;
        return sftp;
    } catch (const Ssh::Exception& e) {
        reportError(e);
        return nullptr;
    }
}

void SshBridge::forgetChannel(SshChannelHandle* channel)
{
    shells_.remove(channel);
}

ForwardingHandler* SshBridge::forwardingHandler()
{
    if (forwarding_)
        return forwarding_;
    if (!handle_)
        return nullptr;
    forwarding_ = new ForwardingHandler(*handle_, this);
    connect(forwarding_, &ForwardingHandler::errorReported, this,
        [this](int code, const QString& text) { Q_EMIT error(code, text); });
    connect(forwarding_, &ForwardingHandler::forwardLogged, this,
        [this](const QString& text) { writeLog(text.toUtf8()); });
    forwarding_->setX11Display(options_.value(QStringLiteral("ssh.x11Display")).toString());
    // The library takes a few kilobytes of the relay per call; what a
    // forward's own turn left there is announced again, as after a read.
    connect(forwarding_, &ForwardingHandler::servicedAlone, this, [this] {
        if (handle_ && SshHandle::inputBytes(handle_->session()) > 0)
            QMetaObject::invokeMethod(this, [this] { Q_EMIT readyRead(); }, Qt::QueuedConnection);
    });
    // Remote forwards' new connections and input the announcements missed
    // are taken up at least this often while the handler lives.
    auto* tick = new QTimer(forwarding_);
    connect(tick, &QTimer::timeout, this, &SshBridge::pollChannels);
    tick->start(kForwardTickMs);
    return forwarding_;
}

int SshBridge::listenForward(ushort listenPort, const QString& remoteHost, ushort remotePort, bool localHostOnly)
{
    ForwardingHandler* forwarding = forwardingHandler();
    return forwarding ? forwarding->listenForward(listenPort, remoteHost, remotePort, localHostOnly) : 0;
}

void SshBridge::pollChannels()
{
    if (!handle_)
        return;
    const QSet<SshChannelHandle*> shells = shells_;
    for (SshChannelHandle* shell : shells) {
        try {
            shell->flush();
        } catch (const Ssh::Exception& e) {
            reportError(e);
        }
    }
    if (!forwarding_)
        return;
    const int before = SshHandle::inputBytes(handle_->session());
    forwarding_->pollForwards();
    const int after = SshHandle::inputBytes(handle_->session());
    // The relay announces each batch once. A session with forwards and no
    // terminal has no other reader to announce what this pass left behind;
    // when every forward is held back by a slow peer nothing was taken, and
    // the forwards' own socket activity takes it up again instead of a spin.
    if (after > 0 && after < before)
        QMetaObject::invokeMethod(this, [this] { Q_EMIT readyRead(); }, Qt::QueuedConnection);
}

int64_t SshBridge::shellBytesHeld() const
{
    int64_t held = 0;
    for (SshChannelHandle* shell : shells_)
        held += shell->available();
    return held;
}

ssh_channel SshBridge::openX11Channel()
{
    ForwardingHandler* forwarding = forwardingHandler();
    return forwarding ? forwarding->openX11Channel() : nullptr;
}
