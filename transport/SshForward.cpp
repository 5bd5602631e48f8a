#include "transport/SshForward.h"

#include "transport/SshChannelHandle.h"
#include "transport/SshException.h"
#include "transport/SshForwardSocket.h"
#include "transport/X11AuthRewriter.h"

#include <libssh/libssh.h>

namespace {
constexpr int64_t chunk = 65536;
}

SshForward::SshForward(std::unique_ptr<SshChannelHandle> channel, QObject* parent)
    : QObject(parent)
    , channel_(std::move(channel))
{
}

SshForward::~SshForward() = default;

void SshForward::attach(SshForwardSocket* socket)
{
    if (!socket) {
        done_ = true;
        return;
    }
    socket_ = socket;
    socket_->setParent(this);
    connect(socket_, &SshForwardSocket::activity, this, [this] { emit activity(this); });
}

void SshForward::setRewriter(std::unique_ptr<X11AuthRewriter> rewriter)
{
    rewriter_ = std::move(rewriter);
}

void SshForward::writeToChannel(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return;
    const int64_t written = channel_->write(bytes.constData(), bytes.size());
    if (written < bytes.size())
        toChannel_.append(bytes.mid(int(written)));
}

void SshForward::socketToChannel()
{
    if (!toChannel_.isEmpty()) {
        const QByteArray waiting = toChannel_;
        toChannel_.clear();
        writeToChannel(waiting);
    }
    while (toChannel_.isEmpty() && !socket_->atEnd()) {
        QByteArray bytes = socket_->read(chunk);
        if (bytes.isEmpty())
            break;
        writeToChannel(bytes);
    }
    socket_->setReading(toChannel_.isEmpty());
    if (socket_->atEnd() && toChannel_.isEmpty() && !eofSent_ && channel_->channel()) {
        ssh_channel_send_eof(channel_->channel());
        eofSent_ = true;
    }
}

void SshForward::channelToSocket()
{
    ssh_channel channel = channel_->channel();
    if (!channel || socket_->writeShutRequested())
        return;
    char buffer[chunk];
    while (socket_->bytesToWrite() < highWater && !socket_->failed()) {
        const int n = ssh_channel_read_nonblocking(channel, buffer, sizeof buffer, 0);
        if (n == SSH_ERROR)
            throw Ssh::Exception(channel_->session());
        if (n <= 0)
            break;
        QByteArray bytes(buffer, n);
        // On an X11 forward the client is at the channel's end: its set-up
        // carries the fake cookie, which must not reach the display as is.
        if (rewriter_) {
            bytes = rewriter_->feed(bytes);
            if (rewriter_->failed()) {
                done_ = true;
                return;
            }
        }
        if (!bytes.isEmpty())
            socket_->write(bytes);
    }
    const bool drained = ssh_channel_poll(channel, 0) <= 0;
    if (drained && (channel_->isEof() || channel_->isClosed()))
        socket_->shutdownWrite();
}

void SshForward::service()
{
    if (done_ || !socket_)
        return;
    if (socket_->failed() || !channel_->channel()) {
        done_ = true;
        return;
    }
    socketToChannel();
    if (done_)
        return;
    channelToSocket();
    const bool localFinished = eofSent_ || channel_->isClosed();
    const bool remoteFinished = socket_->writeDone();
    if (socket_->failed() || (localFinished && remoteFinished))
        done_ = true;
}
