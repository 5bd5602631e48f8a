/*
 * Carries a session's bytes over a plain TCP connection held by one QTcpSocket. The base class
 * calls open and close under its lock, and the socket's signals come back as state changes,
 * attached and error. Socket options may arrive at any time: they are remembered and set on the
 * socket once it is connected.
 */
#include "transport/TcpBridge.h"

#include <QNetworkProxy>
#include <QTcpSocket>

TcpBridge::TcpBridge(QObject* session)
    : SuperBridge(session)
    , socket_(new QTcpSocket(this))
{
    // No application-wide proxy applies unless the session names one.
    socket_->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    connect(socket_, &QTcpSocket::readyRead, this, &TcpBridge::readyRead, Qt::QueuedConnection);
    connect(socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError code) {
        onSocketError(int(code));
    });
    connect(socket_, &QTcpSocket::connected, this, &TcpBridge::onConnected);
    // A connection the host ends closes the bridge once, through the lock.
    connect(socket_, &QTcpSocket::disconnected, this, &SuperBridge::stop, Qt::QueuedConnection);
}

TcpBridge::~TcpBridge()
{
    // Done here because close is still this class's own and the socket, a child object, is deleted
    // only later by QObject's destructor.
    closeIfStarted();
}

QString TcpBridge::peerAddress() const
{
    const QHostAddress address = socket_->peerAddress();
    return address.isNull() ? QString() : address.toString();
}

QString TcpBridge::peerName() const
{
    return socket_->peerName();
}

int TcpBridge::error() const
{
    return int(socket_->error());
}

QByteArray TcpBridge::errorString() const
{
    return socket_->errorString().toUtf8();
}

QByteArray TcpBridge::readAll(void*)
{
    return socket_->readAll();
}

void TcpBridge::applyOption(const QByteArray& key, const QVariant& value)
{
    // A session without a value of its own passes a null one: the socket
    // keeps its defaults.
    if (value.isNull())
        return;
    if (key == "session.tcpLowDelay")
        lowDelay_ = value.toInt();
    else if (key == "session.tcpKeepAlive")
        keepAlive_ = value.toInt();
    else
        return;
    // Before that the value is only stored, and onConnected applies it.
    if (socket_->state() == QAbstractSocket::ConnectedState)
        applySocketOptions();
}

void TcpBridge::applySocketOptions()
{
    // A negative value leaves the socket's own setting alone, while 0 is passed on and switches
    // the option off.
    if (lowDelay_ >= 0)
        socket_->setSocketOption(QAbstractSocket::LowDelayOption, lowDelay_);
    if (keepAlive_ >= 0)
        socket_->setSocketOption(QAbstractSocket::KeepAliveOption, keepAlive_);
}

void TcpBridge::setProxy(int type, bool proxyDns, const QString& host, quint16 port, const QString& user,
    const QString& password)
{
    QNetworkProxy proxy(QNetworkProxy::ProxyType(type), host, port, user, password);
    // Without this capability Qt looks the host name up locally and gives the proxy an address.
    if (!proxyDns)
        proxy.setCapabilities(proxy.capabilities() & ~QNetworkProxy::HostNameLookupCapability);
    socket_->setProxy(proxy);
}

int64_t TcpBridge::write(const QByteArray& data, QObject*, void*)
{
    // Counts bytes taken into the socket's buffer, not bytes sent; waitingBytes tells how many are
    // still there. -1 on failure.
    return socket_->write(data);
}

int64_t TcpBridge::waitingBytes(void*) const
{
    return socket_->bytesToWrite();
}

void TcpBridge::open(const QString& host, quint16 port)
{
    // A socket still closing from an earlier connection (bytes left to send)
    // would refuse to connect again.
    if (socket_->state() != QAbstractSocket::UnconnectedState)
        socket_->abort();
    // Returns at once; the outcome arrives through onConnected or onSocketError.
    socket_->connectToHost(host, port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
}

void TcpBridge::close()
{
    Q_EMIT detaching();
    // Bytes already written are still sent before the socket closes, but the state changes below
    // do not wait for that. The stop queued by the socket's disconnected signal then finds the
    // bridge no longer started and does nothing.
    socket_->disconnectFromHost();
    setState(Tovik::Unconnected);
    Q_EMIT detached();
}

void TcpBridge::onConnected()
{
    applySocketOptions();
    // Set before attached, so that its receivers already read Connected from state().
    setState(Tovik::Connected);
    Q_EMIT attached();
}

void TcpBridge::onSocketError(int code)
{
    // An error that leaves the socket in another state does not change the bridge's state.
    if (socket_->state() == QAbstractSocket::UnconnectedState)
        setState(Tovik::Unconnected);
    Q_EMIT error(code, socket_->errorString());
}
