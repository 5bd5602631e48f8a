/*
 * Accepts clients, takes them through an HTTP CONNECT or SOCKS5 handshake and then passes bytes
 * between them and the requested target. The base class gathers incoming bytes per client and
 * offers them to the subclass's handshake, which removes what it has understood and may be called
 * again for the rest. Once a request is complete, connectTarget takes over the client and the
 * handshake is not called for it again. The state of a client lives in properties of its socket,
 * so it disappears with the socket.
 */
#include "TestProxies.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>

namespace {

// Per client: the bytes not yet understood, the handshake stage and, once
// relaying, the target.
const char* const bufferProperty = "testProxyBuffer";
// Stage 0 is the start, 1 waits for the SOCKS5 login, 2 for the SOCKS5 request, and -1 means the
// client was given to connectTarget. An unset property reads as 0, so a new client needs no setup.
const char* const stageProperty = "testProxyStage";

// Handles one direction only; connectTarget calls it once each way. The receiver is the context
// object, so the connections end when it is destroyed.
void relay(QTcpSocket* from, QTcpSocket* to)
{
    QObject::connect(from, &QTcpSocket::readyRead, to, [from, to] { to->write(from->readAll()); });
    // A half-closed side is closed on the other once its bytes are out.
    QObject::connect(from, &QTcpSocket::disconnected, to, [from, to] {
        // Bytes still unread at the close are passed on first, and disconnectFromHost sends what
        // is waiting to be written before it closes.
        to->write(from->readAll());
        to->disconnectFromHost();
    });
}

} // namespace

TestProxy::TestProxy(const QHostAddress& address, QObject* parent)
    : QObject(parent)
    , server_(new QTcpServer(this))
{
    connect(server_, &QTcpServer::newConnection, this, &TestProxy::onNewConnection);
    server_->listen(address, 0);
}

TestProxy::~TestProxy() = default;

quint16 TestProxy::port() const
{
    return server_->isListening() ? server_->serverPort() : 0;
}

void TestProxy::onNewConnection()
{
    while (QTcpSocket* client = server_->nextPendingConnection()) {
        ++accepted_;
        // Takes the socket over from the server. It is deleted after it disconnects, or with the
        // proxy if that goes first.
        client->setParent(this);
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        connect(client, &QTcpSocket::readyRead, this, [this, client] {
            // Reading here would take bytes away from the relay. While the target is still being
            // reached they stay in the socket, and the connected handler picks them up.
            if (client->property(stageProperty).toInt() < 0)
                return; // relaying: the relay reads
            QByteArray buffer = client->property(bufferProperty).toByteArray() + client->readAll();
            handshake(client, buffer);
            // The handshake has shortened the buffer in place, and what is left waits for the next
            // read. The client is still valid even if it was just refused, since deleteLater acts
            // only from the event loop.
            client->setProperty(bufferProperty, buffer);
        });
    }
}

void TestProxy::connectTarget(QTcpSocket* client, const QString& host, quint16 port, const QByteArray& extra,
    void (*onOpen)(QTcpSocket*, bool))
{
    // Set before connecting, so that bytes arriving meanwhile are not mistaken for handshake
    // input.
    client->setProperty(stageProperty, -1);
    auto* target = new QTcpSocket(client);
    // The order matters: the client gets its success answer before any byte of the target, and the
    // target gets the extra bytes before those the client sent later.
    connect(target, &QTcpSocket::connected, client, [client, target, extra, onOpen] {
        onOpen(client, true);
        if (!extra.isEmpty())
            target->write(extra);
        relay(client, target);
        relay(target, client);
        // Bytes the client sent while the target was being reached.
        if (client->bytesAvailable() > 0)
            target->write(client->readAll());
    });
    // The flag lets the client be told the outcome once. A target that closes after relaying has
    // begun also raises an error here, and without the flag a failure answer would land in the
    // middle of the relayed data.
    connect(target, &QTcpSocket::errorOccurred, client, [client, onOpen](QAbstractSocket::SocketError) {
        if (client->property("testProxyOpened").toBool())
            return;
        client->setProperty("testProxyOpened", true);
        onOpen(client, false);
        client->disconnectFromHost();
    });
    connect(target, &QTcpSocket::connected, client, [client] { client->setProperty("testProxyOpened", true); });
    target->connectToHost(host, port);
}

void TestHttpProxy::handshake(QTcpSocket* client, QByteArray& buffer)
{
    const int end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    Request request;
    // The 4 keeps the blank line in the recorded head; what follows it already belongs to the
    // target.
    request.header = buffer.left(end + 4);
    const QByteArray extra = buffer.mid(end + 4);
    buffer.clear();
    const QList<QByteArray> first = request.header.left(request.header.indexOf("\r\n")).split(' ');
    if (first.size() < 2 || first[0] != "CONNECT") {
        client->write("HTTP/1.1 405 Method Not Allowed\r\n\r\n");
        client->disconnectFromHost();
        return;
    }
    const QByteArray target = first[1];
    // The last colon separates the port, as an IPv6 address has colons of its own: "[::1]:80"
    // gives "[::1]" and 80, and the brackets are then removed to leave "::1".
    const int colon = target.lastIndexOf(':');
    request.host = QString::fromLatin1(target.left(colon));
    if (request.host.startsWith('[') && request.host.endsWith(']'))
        request.host = request.host.mid(1, request.host.size() - 2);
    request.port = quint16(target.mid(colon + 1).toUInt());
    record(request);
    connectTarget(client, request.host, request.port, extra, [](QTcpSocket* c, bool ok) {
        c->write(ok ? "HTTP/1.1 200 Connection established\r\n\r\n" : "HTTP/1.1 502 Bad Gateway\r\n\r\n");
    });
}

TestSocks5Proxy::TestSocks5Proxy(const QHostAddress& address, QObject* parent)
    : TestProxy(address, parent)
{
}

void TestSocks5Proxy::requireLogin(const QByteArray& user, const QByteArray& password)
{
    user_ = user;
    password_ = password;
    login_ = true;
}

void TestSocks5Proxy::handshake(QTcpSocket* client, QByteArray& buffer)
{
    // The cast to uchar matters for lengths of 128 and more, which a signed char would make
    // negative. The caller must have checked that the index is within the buffer.
    auto byte = [&buffer](int i) { return uchar(buffer[i]); };
    const int stage = client->property(stageProperty).toInt();
    if (stage == 0) { // greeting
        // A greeting is the version, a count and that many methods: 05 02 00 02 is complete at 2 +
        // 2 = 4 bytes.
        if (buffer.size() < 2 || buffer.size() < 2 + byte(1))
            return;
        const QByteArray methods = buffer.mid(2, byte(1));
        buffer.remove(0, 2 + byte(1));
        // Without a login of its own the proxy takes any user name and
        // password a client insists on sending.
        const char wanted = login_ || !methods.contains(char(0)) ? 2 : 0;
        // With a login required, a client that offers only method 0 is answered 05 ff, meaning no
        // acceptable method, and is disconnected.
        if (!methods.contains(wanted)) {
            client->write(QByteArray("\x05\xff", 2));
            client->disconnectFromHost();
            return;
        }
        client->write(QByteArray("\x05", 1) + wanted);
        client->setProperty(stageProperty, wanted == 2 ? 1 : 2);
        // Later stages may have arrived in the same read, and no further readyRead need come for
        // them, so the rest is handled at once.
        if (!buffer.isEmpty())
            handshake(client, buffer);
        return;
    }
    if (stage == 1) { // user name and password
        // The tests run from left to right so that each length byte is read only once it has
        // arrived. User "ab" with password "xyz" takes 3 + 2 + 3 = 8 bytes.
        if (buffer.size() < 2 || buffer.size() < 3 + byte(1) || buffer.size() < 3 + byte(1) + byte(2 + byte(1)))
            return;
        const int userLength = byte(1);
        const QByteArray user = buffer.mid(2, userLength);
        const int passwordLength = byte(2 + userLength);
        const QByteArray password = buffer.mid(3 + userLength, passwordLength);
        buffer.remove(0, 3 + userLength + passwordLength);
        // Kept on the socket because the request that records them may be handled in a later call.
        client->setProperty("testProxyUser", user);
        client->setProperty("testProxyPassword", password);
        const bool ok = !login_ || (user == user_ && password == password_);
        client->write(QByteArray("\x01", 1) + char(ok ? 0 : 1));
        if (!ok) {
            client->disconnectFromHost();
            return;
        }
        client->setProperty(stageProperty, 2);
        if (!buffer.isEmpty())
            handshake(client, buffer);
        return;
    }
    // The request: VER CMD RSV ATYP address port.
    if (buffer.size() < 5)
        return;
    int addressLength = 0;
    // A domain name carries its own length byte: a name of 9 letters makes addressLength 10, and
    // the whole request 4 + 10 + 2 = 16 bytes.
    switch (byte(3)) {
    case 1: addressLength = 4; break;
    case 3: addressLength = 1 + byte(4); break;
    case 4: addressLength = 16; break;
    default:
        client->write(QByteArray("\x05\x08\x00\x01\0\0\0\0\0\0", 10));
        client->disconnectFromHost();
        return;
    }
    if (buffer.size() < 4 + addressLength + 2)
        return;
    Request request;
    request.addressType = byte(3);
    if (request.addressType == 1)
        request.host = QHostAddress(qFromBigEndian<quint32>(buffer.constData() + 4)).toString();
    else if (request.addressType == 3)
        request.host = QString::fromLatin1(buffer.mid(5, byte(4)));
    else
        request.host = QHostAddress(reinterpret_cast<const quint8*>(buffer.constData() + 4)).toString();
    request.port = qFromBigEndian<quint16>(buffer.constData() + 4 + addressLength);
    request.user = client->property("testProxyUser").toByteArray();
    request.password = client->property("testProxyPassword").toByteArray();
    const bool connectCommand = byte(1) == 1;
    const QByteArray extra = buffer.mid(4 + addressLength + 2);
    buffer.clear();
    // Recorded before the command is checked, so a test also sees requests that are refused with
    // reply 7, command not supported.
    record(request);
    if (!connectCommand) {
        client->write(QByteArray("\x05\x07\x00\x01\0\0\0\0\0\0", 10));
        client->disconnectFromHost();
        return;
    }
    connectTarget(client, request.host, request.port, extra, [](QTcpSocket* c, bool ok) {
        c->write(ok ? QByteArray("\x05\x00\x00\x01\0\0\0\0\0\0", 10) : QByteArray("\x05\x05\x00\x01\0\0\0\0\0\0", 10));
    });
}
