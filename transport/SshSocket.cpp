#include "transport/SshSocket.h"

#include <QNetworkProxy>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int64_t kChunk = 128 * 1024;
constexpr int kBufferLifeMs = 180000;
// Bounds what is held for a reader that is slower than its writer: the host
// socket's read buffer, and how much may wait to go to the server before the
// library's side is read again.
constexpr int64_t kHostReadBuffer = 1024 * 1024;
constexpr int64_t kHostWriteLimit = 4 * 1024 * 1024;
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
        directHost_ = -1;
    }
    host_->setReadBufferSize(kHostReadBuffer);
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
    host_->connectToHost(host, quint16(port), QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
}

void SshSocket::onHostConnected()
{
    for (const auto& kept : hostOptions_)
        host_->setSocketOption(kept.first, kept.second);
    if (host_->proxy().type() == QNetworkProxy::NoProxy)
        directHost_ = int(host_->socketDescriptor());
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
    directHost_ = -1;
    // The library sees the end of its stream and fails its call at once.
    shutdownLibrarySide();
    if (readable_)
        readable_->setEnabled(false);
    if (writable_)
        writable_->setEnabled(false);
    Q_EMIT disconnected();
}

char* SshSocket::buffer()
{
    if (buffer_.empty()) {
        buffer_.resize(kChunk);
        bufferTimer_->start();
    }
    return buffer_.data();
}

void SshSocket::freeBuffer()
{
    std::vector<char>().swap(buffer_);
    bufferTimer_->stop();
}

void SshSocket::relayToLibrary()
{
    const int fd = fd_.load();
    if (!host_ || fd < 0 || !pending_.isEmpty())
        return;
    bool moved = false;
    for (;;) {
        const int64_t n = host_->read(buffer(), kChunk);
        if (n == 0)
            break;
        if (n < 0) {
            Q_EMIT error(host_->error());
            return;
        }
        const ssize_t sent = ::send(fd, buffer_.data(), size_t(n), MSG_NOSIGNAL);
        if (sent > 0)
            moved = true;
        if (sent == n)
            continue;
        if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            // The library's side is gone; nothing more can reach it.
            host_->disconnectFromHost();
            break;
        }
        const int64_t kept = sent < 0 ? 0 : int64_t(sent);
        pending_ = QByteArray(buffer_.data() + kept, int(n - kept));
        writable_->setEnabled(true);
        break;
    }
    if (moved)
        announce();
}

void SshSocket::onLibraryWritable()
{
    const int fd = fd_.load();
    if (fd < 0 || pending_.isEmpty()) {
        writable_->setEnabled(false);
        return;
    }
    const ssize_t sent = ::send(fd, pending_.constData(), size_t(pending_.size()), MSG_NOSIGNAL);
    if (sent < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return;
        pending_.clear();
        writable_->setEnabled(false);
        if (host_)
            host_->disconnectFromHost();
        return;
    }
    pending_.remove(0, int(sent));
    announce();
    if (pending_.isEmpty()) {
        writable_->setEnabled(false);
        relayToLibrary();
    }
}

void SshSocket::relayToHost()
{
    const int fd = fd_.load();
    if (!host_ || fd < 0)
        return;
    for (;;) {
        if (host_->bytesToWrite() >= kHostWriteLimit) {
            // Resumed by onHostBytesWritten once the server has taken some.
            readable_->setEnabled(false);
            break;
        }
        const ssize_t n = ::recv(fd, buffer(), size_t(kChunk), 0);
        if (n > 0) {
            writeToHost(buffer_.data(), n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            break;
        // The library closed its side: end the server connection gracefully.
        readable_->setEnabled(false);
        host_->disconnectFromHost();
        break;
    }
    host_->flush();
}

void SshSocket::writeToHost(const char* data, int64_t size)
{
    // While nothing waits in the socket's own buffer the bytes go straight to
    // the connection: through the buffer every byte of an upload would be
    // copied once more. What the connection does not take now, and any
    // failure, is left to the socket, which sends it later or reports it.
    int64_t sent = 0;
    if (directHost_ >= 0 && host_->bytesToWrite() == 0)
        sent = std::max<int64_t>(0, ::send(directHost_, data, size_t(size), MSG_NOSIGNAL | MSG_DONTWAIT));
    if (sent < size)
        host_->write(data + sent, size - sent);
}

void SshSocket::onHostBytesWritten()
{
    if (readable_ && !readable_->isEnabled() && host_ && host_->state() == QAbstractSocket::ConnectedState
        && host_->bytesToWrite() < kHostWriteLimit / 2) {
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
    pending_.clear();
    SpinLockGuard guard(lock_);
    const int fd = fd_.exchange(-1);
    if (fd >= 0)
        ::close(fd);
}
