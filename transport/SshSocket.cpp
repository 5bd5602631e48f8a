#include "transport/SshSocket.h"

#include "transport/KernelPipe.h"

#include <QNetworkProxy>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QTimer>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int64_t kChunk = 128 * 1024;
constexpr int kBufferLifeMs = 180000;
// What a connection through a proxy, read through the socket's own buffer,
// may hold for a library slower than the server.
constexpr int64_t kHostReadBuffer = 1024 * 1024;
constexpr int kPairBuffer = 1024 * 1024;

void registerSocketErrorType()
{
    static const int id = qRegisterMetaType<QAbstractSocket::SocketError>();
    Q_UNUSED(id);
}

} // namespace

SshSocket::SshSocket(const QVariantMap& options)
    : options_(options)
    , bufferTimer_(new QTimer(this))
{
    registerSocketErrorType();
    bufferTimer_->setSingleShot(true);
    bufferTimer_->setInterval(kBufferLifeMs);
    connect(bufferTimer_, &QTimer::timeout, this, &SshSocket::freeBuffer);
}

SshSocket::~SshSocket()
{
    QTcpSocket* host = nullptr;
    {
        SpinLockGuard guard(lock_);
        std::swap(host, host_);
    }
    if (host) {
        // Closing here must not run the handlers, which take the lock.
        host->disconnect(this);
        host->disconnectFromHost();
        delete host;
    }
    closePair();
}

QString SshSocket::peerAddress() const
{
    SpinLockGuard guard(lock_);
    if (!host_)
        return QString();
    const QHostAddress address = host_->peerAddress();
    return address.isNull() ? QString() : address.toString();
}

QString SshSocket::peerName() const
{
    SpinLockGuard guard(lock_);
    return host_ ? host_->peerName() : QString();
}

int SshSocket::errorCode() const
{
    SpinLockGuard guard(lock_);
    const int code = host_ ? int(host_->error()) : -1;
    if (code != -1)
        return code;
    return lastError_.isEmpty() ? -1 : int(QAbstractSocket::UnknownSocketError);
}

QByteArray SshSocket::errorText() const
{
    SpinLockGuard guard(lock_);
    const QByteArray text = host_ && host_->error() != QAbstractSocket::UnknownSocketError
        ? host_->errorString().toUtf8()
        : QByteArray();
    return text.isEmpty() ? lastError_ : text;
}

QAbstractSocket::SocketState SshSocket::hostState() const
{
    SpinLockGuard guard(lock_);
    return host_ ? host_->state() : QAbstractSocket::UnconnectedState;
}

void SshSocket::setHostSocketOption(QAbstractSocket::SocketOption option, const QVariant& value)
{
    // The socket belongs to the relay thread; the option is set there.
    QMetaObject::invokeMethod(this, [this, option, value] {
        keepHostOption(option, value);
        if (host_ && host_->state() == QAbstractSocket::ConnectedState)
            host_->setSocketOption(option, value);
    }, Qt::QueuedConnection);
}

QVariant SshSocket::hostSocketOption(QAbstractSocket::SocketOption option) const
{
    SpinLockGuard guard(lock_);
    if (!host_ || host_->state() != QAbstractSocket::ConnectedState)
        return QVariant();
    return host_->socketOption(option);
}

void SshSocket::keepHostOption(QAbstractSocket::SocketOption option, const QVariant& value)
{
    for (auto& kept : hostOptions_) {
        if (kept.first == option) {
            kept.second = value;
            return;
        }
    }
    hostOptions_.emplace_back(option, value);
}

void SshSocket::shutdownLibrarySide()
{
    // Under the lock so the descriptor cannot be closed and reused meanwhile.
    SpinLockGuard guard(lock_);
    const int fd = fd_.load();
    if (fd >= 0)
        ::shutdown(fd, SHUT_RDWR);
}

void SshSocket::connectHost(const QString& host, int port)
{
    {
        SpinLockGuard guard(lock_);
        if (host_)
            host_->deleteLater();
        host_ = new QTcpSocket(this);
    }
    host_->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    keepHostOption(QAbstractSocket::LowDelayOption, 1);
    for (auto it = options_.cbegin(); it != options_.cend(); ++it) {
        // A session without a value of its own passes a null one: the
        // connection keeps its defaults (low delay on, keep-alive off).
        if (it.value().isNull())
            continue;
        if (it.key() == QLatin1String("session.tcpLowDelay")) {
            keepHostOption(QAbstractSocket::LowDelayOption, it.value().toInt());
        } else if (it.key() == QLatin1String("session.tcpKeepAlive")) {
            keepHostOption(QAbstractSocket::KeepAliveOption, it.value().toInt());
        } else if (it.key() == QLatin1String("session.proxy")) {
            QNetworkProxy proxy(QNetworkProxy::ProxyType(it.value().toInt()),
                options_.value(QStringLiteral("session.proxyHost")).toString(),
                quint16(options_.value(QStringLiteral("session.proxyPort")).toUInt()),
                options_.value(QStringLiteral("session.proxyUser")).toString(),
                options_.value(QStringLiteral("session.proxyPassword")).toString());
            if (!options_.value(QStringLiteral("session.proxyDns"), true).toBool())
                proxy.setCapabilities(proxy.capabilities() & ~QNetworkProxy::HostNameLookupCapability);
            host_->setProxy(proxy);
        }
    }
    connect(host_, &QTcpSocket::errorOccurred, this, &SshSocket::error);
    connect(host_, &QTcpSocket::connected, this, &SshSocket::onHostConnected);
    connect(host_, &QTcpSocket::disconnected, this, &SshSocket::onHostDisconnected);
    connect(host_, &QTcpSocket::readyRead, this, &SshSocket::relayToLibrary);
    connect(host_, &QTcpSocket::bytesWritten, this, &SshSocket::onHostBytesWritten);
    // A direct connection is unbuffered: the server's bytes go from the
    // kernel straight into the relay's own buffer, and writes go to the
    // kernel while nothing waits. Through the socket's buffer every read
    // would land in a block of its own, as large as what had arrived,
    // allocated and freed again each time; blocks that large are fresh pages
    // from the system, every time. A proxy's connection keeps the socket's
    // buffer, which its handshake and its framing of the stream need.
    QIODevice::OpenMode mode = QIODevice::ReadWrite;
    if (host_->proxy().type() == QNetworkProxy::NoProxy)
        mode |= QIODevice::Unbuffered;
    else
        host_->setReadBufferSize(kHostReadBuffer);
    host_->connectToHost(host, quint16(port), mode, QAbstractSocket::AnyIPProtocol);
}

void SshSocket::onHostConnected()
{
    for (const auto& kept : hostOptions_)
        host_->setSocketOption(kept.first, kept.second);
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        {
            SpinLockGuard guard(lock_);
            lastError_ = QByteArray("Cannot make the local socket pair: ") + QByteArray(std::strerror(errno));
        }
        Q_EMIT error(QAbstractSocket::UnknownSocketError);
        return;
    }
    for (int fd : pair) {
        const int size = kPairBuffer;
        ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    }
    ::fcntl(pair[0], F_SETFL, ::fcntl(pair[0], F_GETFL) | O_NONBLOCK);
    closePair();
    if (host_->proxy().type() == QNetworkProxy::NoProxy)
        pipe_ = std::make_unique<KernelPipe>();
    fd_.store(pair[0]);
    readable_ = new QSocketNotifier(pair[0], QSocketNotifier::Read, this);
    connect(readable_, &QSocketNotifier::activated, this, &SshSocket::relayToHost);
    writable_ = new QSocketNotifier(pair[0], QSocketNotifier::Write, this);
    writable_->setEnabled(false);
    connect(writable_, &QSocketNotifier::activated, this, &SshSocket::onLibraryWritable);
    Q_EMIT ready(pair[1]);
    // Bytes that came with the connection (the server's identification).
    relayToLibrary();
}

void SshSocket::onHostDisconnected()
{
    // The library sees the end of its stream and fails its call at once.
    shutdownLibrarySide();
    if (readable_)
        readable_->setEnabled(false);
    if (writable_)
        writable_->setEnabled(false);
    Q_EMIT disconnected();
}

void SshSocket::onHostFailed()
{
    // An unbuffered socket learns of the end or a failure as it reads or
    // writes, and drops the connection without a signal of its own.
    Q_EMIT error(host_->error());
    onHostDisconnected();
}

char* SshSocket::buffer(std::vector<char>& which)
{
    if (which.empty()) {
        which.resize(kChunk);
        bufferTimer_->start();
    }
    return which.data();
}

void SshSocket::freeBuffer()
{
    // Bytes still held for the library keep their buffer until they are sent.
    if (heldAt_ < heldEnd_) {
        bufferTimer_->start();
        return;
    }
    std::vector<char>().swap(fromHost_);
    std::vector<char>().swap(toHost_);
    bufferTimer_->stop();
}

void SshSocket::relayToLibrary()
{
    const int fd = fd_.load();
    if (!host_ || fd < 0 || heldAt_ < heldEnd_ || host_->state() != QAbstractSocket::ConnectedState)
        return;
    bool moved = false;
    if (pipe_ && pipe_->usable() && !spliceToLibrary(fd, moved)) {
        if (moved)
            announce();
        return;
    }
    // Also after the pipe: the socket's own read tells the server's end or a
    // failure apart from nothing to read, and asks for the next readyRead.
    for (;;) {
        const int64_t n = host_->read(buffer(fromHost_), kChunk);
        if (n == 0)
            break;
        if (n < 0) {
            onHostFailed();
            return;
        }
        heldAt_ = 0;
        heldEnd_ = n;
        if (!sendHeld(fd, moved))
            break;
    }
    if (moved)
        announce();
}

bool SshSocket::spliceToLibrary(int fd, bool& moved)
{
    const int hostFd = int(host_->socketDescriptor());
    for (;;) {
        const int64_t before = pipe_->held();
        const KernelPipe::Result drained = pipe_->drain(fd);
        moved = moved || pipe_->held() < before;
        if (drained == KernelPipe::Result::Blocked) {
            writable_->setEnabled(true);
            return false;
        }
        if (drained == KernelPipe::Result::Ended) {
            // The library's side is gone; nothing more can reach it.
            pipe_.reset();
            writable_->setEnabled(false);
            host_->disconnectFromHost();
            return false;
        }
        writable_->setEnabled(false);
        if (pipe_->fill(hostFd) != KernelPipe::Result::Done)
            return true;
    }
}

bool SshSocket::sendHeld(int fd, bool& moved)
{
    while (heldAt_ < heldEnd_) {
        const ssize_t sent = ::send(fd, fromHost_.data() + heldAt_, size_t(heldEnd_ - heldAt_), MSG_NOSIGNAL);
        if (sent > 0) {
            heldAt_ += sent;
            moved = true;
            continue;
        }
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The rest stays where it was read until the library makes room.
            writable_->setEnabled(true);
            return false;
        }
        // The library's side is gone; nothing more can reach it.
        heldAt_ = heldEnd_ = 0;
        writable_->setEnabled(false);
        host_->disconnectFromHost();
        return false;
    }
    heldAt_ = heldEnd_ = 0;
    writable_->setEnabled(false);
    return true;
}

void SshSocket::onLibraryWritable()
{
    const int fd = fd_.load();
    bool moved = false;
    const bool sent = fd >= 0 && host_ && sendHeld(fd, moved);
    if (moved)
        announce();
    if (sent)
        relayToLibrary();
    else if (fd < 0 || !host_)
        writable_->setEnabled(false);
}

void SshSocket::relayToHost()
{
    const int fd = fd_.load();
    if (!host_ || fd < 0 || host_->state() != QAbstractSocket::ConnectedState)
        return;
    for (;;) {
        if (host_->bytesToWrite() > 0) {
            // The connection takes no more for now: the socket holds the
            // rest of the last write and sends it when it can, and
            // onHostBytesWritten resumes once it holds nothing. Pausing on
            // the first byte held keeps what the socket holds to one read,
            // and its report of progress always comes from its own turn,
            // never from inside this relay, where it would not be repeated.
            readable_->setEnabled(false);
            return;
        }
        const ssize_t n = ::recv(fd, buffer(toHost_), size_t(kChunk), 0);
        if (n > 0) {
            if (host_->write(toHost_.data(), n) < 0) {
                onHostFailed();
                return;
            }
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return;
        // The library closed its side: end the server connection gracefully.
        readable_->setEnabled(false);
        host_->disconnectFromHost();
        return;
    }
}

void SshSocket::onHostBytesWritten()
{
    if (readable_ && !readable_->isEnabled() && host_ && host_->state() == QAbstractSocket::ConnectedState
        && host_->bytesToWrite() == 0) {
        readable_->setEnabled(true);
        relayToHost();
    }
}

void SshSocket::announce()
{
    if (!announced_->exchange(true))
        Q_EMIT libraryDataReady();
}

void SshSocket::closePair()
{
    delete readable_;
    readable_ = nullptr;
    delete writable_;
    writable_ = nullptr;
    heldAt_ = heldEnd_ = 0;
    pipe_.reset();
    SpinLockGuard guard(lock_);
    const int fd = fd_.exchange(-1);
    if (fd >= 0)
        ::close(fd);
}
