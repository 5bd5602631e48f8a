/*
 * Moves bytes between a non-blocking descriptor and its owner, driven by two socket notifiers.
 * Arriving data is held in incoming_ one chunk at a time, and the read notifier stays off until
 * read() has taken it. Outgoing data is sent directly when nothing is queued; the rest waits in
 * outgoing_ and flush() continues when the kernel has room. After fail() both notifiers are off
 * and the owner learns of it through failed().
 */
#include "transport/SshForwardSocket.h"

#include <QFile>
#include <QSocketNotifier>
#include <QTcpSocket>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
constexpr int64_t readChunk = 65536;
}

SshForwardSocket::SshForwardSocket(int fd, QObject* parent)
    : QObject(parent)
    , fd_(fd)
{
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
    readNotifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(readNotifier_, &QSocketNotifier::activated, this, &SshForwardSocket::onReadable);
    writeNotifier_ = new QSocketNotifier(fd_, QSocketNotifier::Write, this);
    // A socket with room is writable all the time, so the notifier would fire without pause;
    // flush() turns it on only while bytes wait.
    writeNotifier_->setEnabled(false);
    connect(writeNotifier_, &QSocketNotifier::activated, this, [this] {
        flush();
        emit activity();
    });
}

SshForwardSocket::~SshForwardSocket()
{
    // The notifiers go before the descriptor is closed, since they must not watch a number the
    // system may hand out again.
    delete readNotifier_;
    delete writeNotifier_;
    if (fd_ >= 0)
        ::close(fd_);
}

SshForwardSocket* SshForwardSocket::adopt(QTcpSocket* socket, QObject* parent)
{
    if (socket->state() != QAbstractSocket::ConnectedState || socket->socketDescriptor() < 0) {
        socket->deleteLater();
        return nullptr;
    }
    // Taken before abort(), which discards what the toolkit socket has buffered.
    const QByteArray early = socket->readAll();
    const int fd = ::fcntl(int(socket->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
    // Closing the toolkit's descriptor leaves the connection to the copy.
    socket->abort();
    socket->deleteLater();
    if (fd < 0)
        return nullptr;
    auto* adopted = new SshForwardSocket(fd, parent);
    adopted->buffered_ = early;
    return adopted;
}

int SshForwardSocket::connectUnix(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    // One byte must stay for the ending zero: where sun_path has 108 bytes, as on Linux, the
    // longest name is 107.
    if (name.size() >= int(sizeof address.sun_path))
        return -1;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void SshForwardSocket::onReadable()
{
    if (failed_ || atEnd_)
        return;
    char chunk[readChunk];
    const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n > 0) {
        incoming_.append(chunk, int(n));
        // One chunk held at a time: the next is read once this one is taken.
        readNotifier_->setEnabled(false);
    } else if (n == 0) {
        // The notifier is on only while incoming_ is empty, so the end is never seen with a chunk
        // still held; atEnd() therefore needs to check buffered_ alone.
        atEnd_ = true;
        readNotifier_->setEnabled(false);
    } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        fail();
    }
    emit activity();
}

QByteArray SshForwardSocket::read(int64_t max)
{
    QByteArray bytes;
    // Bytes from before the adoption are older than those in incoming_, so they go out first.
    if (!buffered_.isEmpty()) {
        bytes = buffered_.left(int(max));
        buffered_.remove(0, bytes.size());
        return bytes;
    }
    bytes = incoming_.left(int(max));
    incoming_.remove(0, bytes.size());
    if (incoming_.isEmpty() && reading_ && !atEnd_ && !failed_)
        readNotifier_->setEnabled(true);
    return bytes;
}

void SshForwardSocket::setReading(bool reading)
{
    // Remembered because read() consults it before turning the notifier on again.
    reading_ = reading;
    readNotifier_->setEnabled(reading && incoming_.isEmpty() && !atEnd_ && !failed_);
}

void SshForwardSocket::write(const char* data, int64_t size)
{
    if (failed_ || shutRequested_ || size <= 0)
        return;
    int64_t sent = 0;
    // With nothing queued the bytes go out from where they are: a bulk
    // transfer then copies each byte once, into the kernel.
    if (bytesToWrite() == 0) {
        while (sent < size) {
            const ssize_t n = ::send(fd_, data + sent, size_t(size - sent), MSG_NOSIGNAL);
            if (n > 0) {
                sent += n;
            } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                break;
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else {
                fail();
                return;
            }
        }
        if (sent == size)
            return;
    }
    // If the kernel took 60000 of 100000 bytes, the last 40000 are queued. The flush() that
    // follows tries once more and arms the write notifier for what remains.
    outgoing_.append(data + sent, int(size - sent));
    flush();
}

void SshForwardSocket::shutdownWrite()
{
    shutRequested_ = true;
    flush();
}

void SshForwardSocket::flush()
{
    while (bytesToWrite() > 0 && !failed_) {
        const ssize_t n = ::send(fd_, outgoing_.constData() + outgoingAt_, size_t(bytesToWrite()), MSG_NOSIGNAL);
        if (n > 0) {
            outgoingAt_ += n;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            // An interrupted send also ends the loop; the bytes stay queued and the notifier armed
            // below resumes them.
            break;
        } else {
            fail();
            return;
        }
    }
    // Sent bytes are dropped in one go once all are out, or once they are
    // most of the queue, rather than shifting the queue after every send.
    if (bytesToWrite() == 0) {
        outgoing_.clear();
        outgoingAt_ = 0;
    } else if (outgoingAt_ > outgoing_.size() / 2) {
        outgoing_.remove(0, int(outgoingAt_));
        outgoingAt_ = 0;
    }
    // The half-close waits for an empty queue, or the peer would miss its tail; shut_ keeps it
    // from being done twice.
    if (bytesToWrite() == 0 && shutRequested_ && !shut_) {
        ::shutdown(fd_, SHUT_WR);
        shut_ = true;
    }
    writeNotifier_->setEnabled(bytesToWrite() > 0 && !failed_);
}

void SshForwardSocket::fail()
{
    failed_ = true;
    // Dropping the queue brings bytesToWrite() to 0, so nothing goes on waiting for a dead
    // connection.
    outgoing_.clear();
    outgoingAt_ = 0;
    readNotifier_->setEnabled(false);
    writeNotifier_->setEnabled(false);
}
