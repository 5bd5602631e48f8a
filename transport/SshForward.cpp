#include "transport/SshForward.h"

#include "transport/SshChannelHandle.h"
#include "transport/SshException.h"
#include "transport/SshForwardSocket.h"
#include "transport/SshHandle.h"
#include "transport/X11AuthRewriter.h"

#include <libssh/libssh.h>

#include <vector>

namespace {
constexpr int64_t chunk = 65536;
constexpr int64_t batchSize = 2048 * 1024;
constexpr int64_t widenStep = 256 * 1024;
constexpr int maxIdleReads = 64;
// What the library reads of its connection per call.
constexpr int64_t librarySlice = 4096;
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
    // Packets are read into one batch and the batch goes out in one send:
    // a packet per send would wake the reader for every 32 kilobytes. The
    // forwards of a session are serviced one at a time on its thread.
    thread_local std::vector<char> batch(static_cast<size_t>(batchSize));
    int idleReads = 0;
    int64_t waiting = 0; // what the library has yet to take of its input, as last counted
    bool more = true;
    while (more && socket_->bytesToWrite() < highWater && !socket_->failed()) {
        int64_t filled = 0;
        while (filled < batchSize) {
            // The library widens the channel's window to what a read asks
            // for, and by itself keeps it at little more than a megabyte,
            // which the relay's buffers can hold whole: the server would wait
            // for room while bytes are on their way. So once a step has been
            // read a batch starts by asking for a whole batch, and the server
            // may send that much ahead; other reads ask no more, since every
            // widening is a message of its own.
            char* const into = batch.data() + filled;
            const uint32_t room = uint32_t(batchSize - filled);
            const bool widen = filled == 0 && sinceWidened_ >= widenStep;
            const int n = widen ? ssh_channel_read_timeout(channel, into, room, 0, 0)
                                : ssh_channel_read_nonblocking(channel, into, room, 0);
            if (n > 0)
                sinceWidened_ = widen ? n : sinceWidened_ + n;
            if (n == SSH_ERROR)
                throw Ssh::Exception(channel_->session());
            // The library takes its input a slice per call, less than a
            // packet: while bytes wait the next call may complete one, and
            // leaving now would cost a turn of the event loop per slice. The
            // count is taken again only once the slices since cover it. The
            // bound keeps input that never stops coming for other channels
            // from holding this pass.
            if (n == 0 && idleReads < maxIdleReads) {
                if (waiting <= 0)
                    waiting = SshHandle::inputBytes(channel_->session());
                if (waiting > 0) {
                    waiting -= librarySlice;
                    ++idleReads;
                    continue;
                }
            }
            if (n <= 0) {
                more = false;
                break;
            }
            idleReads = 0;
            filled += n;
        }
        if (filled == 0)
            break;
        // On an X11 forward the client is at the channel's end: its set-up
        // carries the fake cookie, which must not reach the display as is.
        if (rewriter_) {
            const QByteArray bytes = rewriter_->feed(QByteArray(batch.data(), int(filled)));
            if (rewriter_->failed()) {
                done_ = true;
                return;
            }
            socket_->write(bytes);
        } else {
            socket_->write(batch.data(), filled);
        }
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
