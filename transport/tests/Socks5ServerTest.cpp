// The SOCKS 5 listener against a raw client socket: messages split over
// reads, early data kept, invalid messages answered and closed (and reported
// once for a stream of them), stalled clients closed, the success reply left to
// whoever opens the channel.
#include "transport/Socks5Server.h"
#include "transport/Socks5ServerParser.h"

#include "testing/TestSupport.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace test_Socks5ServerTest {

using TestSupport::waitUntil;

namespace {

// QSignalSpy reads the socket argument only once its type is registered,
// which nothing else here does when this suite runs first.
struct Registered {
    Registered() { qRegisterMetaType<QTcpSocket*>(); }
};

// Registration sits in a base class because bases are built before members, so the type is known
// by the time the spies attach. The server is declared ahead of the spies and the client: the
// spies are built on it, and it is destroyed last. In these tests kind 1 makes it speak SOCKS 5,
// and kind 0 announces connections without any handshake.
struct Listener : Registered {
    explicit Listener(int kind)
        : server(QStringLiteral("id"), kind, true)
        , announced(&server, &Socks5Server::newTcpSocket)
        , errors(&server, &Socks5Server::proxyError)
    {
        // Port 0 lets the system pick a free port, so the client must ask for serverPort() after
        // this call.
        server.listen(QHostAddress::LocalHost, 0);
        client.connectToHost(QHostAddress::LocalHost, server.serverPort());
        // The system completes the connection without the server's event loop turning. The server
        // therefore accepts it only at the next wait or spin, and a test can still set options or
        // connect to signals first.
        client.waitForConnected(5000);
    }
    void send(const QByteArray& bytes)
    {
        client.write(bytes);
        // Without the flush, bytes would sit in Qt's write buffer until the event loop turns, and
        // successive sends could merge into one.
        client.flush();
    }
    // Waits for count bytes or for the connection to end, then returns all there is. The result
    // can be longer or shorter than count, so comparing it with an exact array also catches
    // surplus bytes.
    QByteArray receive(int count)
    {
        waitUntil([&] { return client.bytesAvailable() >= count || client.state() != QAbstractSocket::ConnectedState; });
        return client.readAll();
    }
    Socks5Server server;
    QSignalSpy announced;
    QSignalSpy errors;
    QTcpSocket client;
};

// Version 5, one method offered, method 0 (no authentication). The length is given because the
// array ends in a NUL, which would otherwise cut it to two bytes.
const QByteArray greeting("\x05\x01\x00", 3);

} // namespace

TEST(Socks5Server, AcceptedRequestsAnnounceTheirDestinationWithoutReplying)
{
    const QByteArray name = "example.org";
    // Requests are version, command 1 (connect), a reserved zero, address type, address and a
    // big-endian port: 01 bb is 1 * 256 + 187 = 443. Names carry a length byte first, and ff makes
    // the 255-byte case the longest that byte can state.
    const struct {
        const char* what;
        QByteArray request;
        QString host;
        ushort port;
    } cases[] = {
        {"ipv4", QByteArray("\x05\x01\x00\x01\x7f\x00\x00\x01\x00\x50", 10), QStringLiteral("127.0.0.1"), 80},
        {"name", QByteArray("\x05\x01\x00\x03", 4) + char(name.size()) + name + QByteArray("\x01\xbb", 2),
            QStringLiteral("example.org"), 443},
        {"long name", QByteArray("\x05\x01\x00\x03\xff", 5) + QByteArray(255, 'a') + QByteArray("\x00\x16", 2),
            QString(255, QLatin1Char('a')), 22},
        {"ipv6", QByteArray("\x05\x01\x00\x04", 4) + QByteArray(15, '\0') + QByteArray("\x01\x00\x50", 3),
            QStringLiteral("::1"), 80},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Listener l(1);
        l.send(QByteArray("\x05\x02\x02\x00", 4)); // methods are scanned, not just the first
        EXPECT_EQ(l.receive(2), QByteArray("\x05\x00", 2));
        l.send(c.request);
        ASSERT_TRUE(waitUntil([&] { return l.announced.count() == 1; }));
        // The signal carries the socket, the host and the port, in that order.
        EXPECT_EQ(l.announced.at(0).at(1).toString(), c.host);
        EXPECT_EQ(l.announced.at(0).at(2).value<ushort>(), c.port);
        auto* socket = l.announced.at(0).at(0).value<QTcpSocket*>();
        // The property tells the receiver that the client still awaits its success reply, which
        // the check below shows has not been sent.
        EXPECT_TRUE(socket->property(Socks5Server::replyOwedProperty).toBool());
        // The success reply waits for the channel.
        TestSupport::spin(50);
        EXPECT_EQ(l.client.bytesAvailable(), 0);
    }
}

TEST(Socks5Server, MessagesSplitAcrossReadsAreBufferedAndEarlyDataIsKept)
{
    Listener l(1);
    const QByteArray request("\x05\x01\x00\x01\x7f\x00\x00\x01\x00\x50", 10);
    // Byte by byte, then the whole greeting + request + payload in one piece.
    for (char byte : greeting) {
        l.send(QByteArray(1, byte));
        // Turning the event loop after each byte lets the server read it alone, so it sees an
        // incomplete greeting twice before the third byte completes it.
        TestSupport::spin(20);
    }
    EXPECT_EQ(l.receive(2), QByteArray("\x05\x00", 2));
    // The cut falls after the reserved byte, before the address type, so the length of the whole
    // request cannot yet be known.
    l.send(request.left(3));
    TestSupport::spin(20);
    // The payload shares a write with the end of the request. The parser must take exactly the
    // request's ten bytes and leave these five in the socket for its next owner.
    l.send(request.mid(3) + "GET /");
    ASSERT_TRUE(waitUntil([&] { return l.announced.count() == 1; }));
    EXPECT_TRUE(l.errors.isEmpty());
    auto* socket = l.announced.at(0).at(0).value<QTcpSocket*>();
    ASSERT_TRUE(waitUntil([&] { return socket->bytesAvailable() >= 5; }));
    EXPECT_EQ(socket->readAll(), QByteArray("GET /"));

    Listener together(1);
    together.send(greeting + request + "early");
    ASSERT_TRUE(waitUntil([&] { return together.announced.count() == 1; }));
    // The client did not wait for the method reply before sending its request, yet gets it all the
    // same, and nothing after it.
    EXPECT_EQ(together.receive(2), QByteArray("\x05\x00", 2));
    socket = together.announced.at(0).at(0).value<QTcpSocket*>();
    ASSERT_TRUE(waitUntil([&] { return socket->bytesAvailable() >= 5; }));
    EXPECT_EQ(socket->readAll(), QByteArray("early"));
}

TEST(Socks5Server, InvalidMessagesGetAnErrorReplyAndTheConnectionCloses)
{
    const struct {
        const char* what;
        QByteArray greeting;
        // Empty where the greeting alone ends the connection.
        QByteArray request;
        QByteArray reply; // after the greeting's 05 00, when the greeting is valid
        // Empty where no proxyError is expected: a well-formed greeting that offers only
        // unsupported methods is refused with 05 ff but not reported.
        QString error;
    } cases[] = {
        {"socks 4", QByteArray("\x04\x01\x00\x50", 4), {}, QByteArray("\x05\xff", 2),
            QStringLiteral("SOCKS 5 handshake request is invalid.")},
        {"no methods", QByteArray("\x05\x00", 2), {}, QByteArray("\x05\xff", 2),
            QStringLiteral("SOCKS 5 handshake request is invalid.")},
        {"no acceptable method", QByteArray("\x05\x01\x02", 3), {}, QByteArray("\x05\xff", 2), QString()},
        {"bind", greeting, QByteArray("\x05\x02\x00\x01\x7f\x00\x00\x01\x00\x50", 10),
            Socks5ServerParser::failureReply(7), QStringLiteral("SOCKS 5 request is invalid.")},
        {"udp", greeting, QByteArray("\x05\x03\x00\x01\x7f\x00\x00\x01\x00\x50", 10),
            Socks5ServerParser::failureReply(7), QStringLiteral("SOCKS 5 request is invalid.")},
        {"address type", greeting, QByteArray("\x05\x01\x00\x02\x7f\x00\x00\x01\x00\x50", 10),
            Socks5ServerParser::failureReply(8), QStringLiteral("SOCKS 5 request is invalid.")},
        {"version", greeting, QByteArray("\x04\x01\x00\x01\x7f\x00\x00\x01\x00\x50", 10),
            Socks5ServerParser::failureReply(1), QStringLiteral("SOCKS 5 request is invalid.")},
        {"empty name", greeting, QByteArray("\x05\x01\x00\x03\x00\x00\x50", 7), Socks5ServerParser::failureReply(1),
            QStringLiteral("SOCKS 5 address length is invalid.")},
        // Cut at the NUL the name would lead somewhere else than it says.
        {"name with a NUL", greeting, QByteArray("\x05\x01\x00\x03\x0d" "127.0.0.1\0xyz" "\x00\x50", 20),
            Socks5ServerParser::failureReply(1), QStringLiteral("SOCKS 5 destination name is invalid.")},
        {"name that is no UTF-8", greeting, QByteArray("\x05\x01\x00\x03\x04" "ab\xff\xfe" "\x00\x50", 11),
            Socks5ServerParser::failureReply(1), QStringLiteral("SOCKS 5 destination name is invalid.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Listener l(1);
        l.send(c.greeting);
        if (!c.request.isEmpty()) {
            // Taking the method reply out here leaves only the failure reply for the comparison
            // after the close.
            ASSERT_EQ(l.receive(2), QByteArray("\x05\x00", 2));
            l.send(c.request);
        }
        ASSERT_TRUE(waitUntil([&] { return l.client.state() == QAbstractSocket::UnconnectedState; }));
        // Bytes that arrived before the close stay readable in the disconnected socket.
        EXPECT_EQ(l.client.readAll(), c.reply);
        EXPECT_EQ(l.errors.count(), c.error.isEmpty() ? 0 : 1);
        if (!c.error.isEmpty()) {
            EXPECT_EQ(l.errors.at(0).at(0).toString(), c.error);
        }
        EXPECT_EQ(l.announced.count(), 0);
    }
}

TEST(Socks5Server, ABadClientRaisesOneErrorNotOnePerMessage)
{
    Listener l(1);
    // The clients come one after another, each turned away before the next connects, so the single
    // report has to hold across connections. The fixture's own client stays silent and adds no
    // error.
    for (int i = 0; i < 20; ++i) {
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, l.server.serverPort());
        ASSERT_TRUE(client.waitForConnected(5000));
        client.write(QByteArray("\x04\x01\x00\x50", 4));
        ASSERT_TRUE(waitUntil([&] { return client.state() == QAbstractSocket::UnconnectedState; })) << i;
    }
    EXPECT_EQ(l.errors.count(), 1);
}

TEST(Socks5Server, ClientsThatStallBeforeTheirRequestAreClosed)
{
    // The last case announces a name of 0b = 11 bytes and sends four of them, so the request stays
    // incomplete.
    const struct {
        const char* what;
        QByteArray sent;
    } cases[] = {
        {"nothing sent", {}},
        {"half a greeting", QByteArray("\x05\x02", 2)},
        {"greeting only", greeting},
        {"half a request", greeting + QByteArray("\x05\x01\x00\x03\x0b" "exam", 9)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Listener l(1);
        // The server has not accepted the client yet, so the short limit is in place before it
        // does.
        l.server.setIdleTimeout(200);
        l.send(c.sent);
        EXPECT_TRUE(waitUntil([&] { return l.client.state() == QAbstractSocket::UnconnectedState; }));
        EXPECT_EQ(l.announced.count(), 0);
        EXPECT_EQ(l.errors.count(), 0) << "a slow client is no error of the session";
    }
    // A client that asked in time is handed over and stays.
    Listener l(1);
    l.server.setIdleTimeout(200);
    l.send(greeting + QByteArray("\x05\x01\x00\x01\x7f\x00\x00\x01\x00\x50", 10));
    ASSERT_TRUE(waitUntil([&] { return l.announced.count() == 1; }));
    // Well past the 200 ms limit: a timer still running after the hand-over would have closed the
    // client by now.
    TestSupport::spin(500);
    EXPECT_EQ(l.client.state(), QAbstractSocket::ConnectedState);
}

TEST(Socks5Server, ASocketIsHandedOverOnlyOnceItsOwnSignalHasReturned)
{
    // The receiver takes the socket to its own thread and may free it there
    // at once: handed over from inside the socket's readyRead, the listener's
    // thread would run on in a freed socket.
    Listener l(1);
    QTcpSocket* accepted = nullptr;
    int readyReads = 0; // of the accepted socket, counted after the listener's own handler
    QObject::connect(&l.server, &QTcpServer::newConnection, [&] {
        // Qt makes accepted sockets children of their server, which is how the test reaches this
        // one before it is announced.
        const auto sockets = l.server.findChildren<QTcpSocket*>();
        if (accepted || sockets.isEmpty())
            return;
        accepted = sockets.first();
        // Qt calls slots in the order they were connected, so this count rises only after the
        // listener's handler for the same readyRead has returned.
        QObject::connect(accepted, &QTcpSocket::readyRead, [&] { ++readyReads; });
    });
    int atHandOver = -1;
    QObject::connect(&l.server, &Socks5Server::newTcpSocket, [&] { atHandOver = readyReads; });
    // The counter must be attached before anything is sent, or the first readyRead would go
    // uncounted.
    ASSERT_TRUE(waitUntil([&] { return accepted != nullptr; }));
    l.send(greeting + QByteArray("\x05\x01\x00\x01\x7f\x00\x00\x01\x00\x50", 10));
    ASSERT_TRUE(waitUntil([&] { return atHandOver >= 0; }));
    TestSupport::spin(50);
    // Handed over from within the first readyRead, atHandOver would be 0 and the count would then
    // rise to 1. Handed over after it returned, both are 1.
    EXPECT_EQ(readyReads, atHandOver) << "the socket's readyRead was still running when it was handed over";
}

// With kind 0 the client sends nothing, and the announcement carries an empty host and port 0
// because no request named a destination.
TEST(Socks5Server, PlainListenerAnnouncesEachConnectionAtOnce)
{
    Listener l(0);
    ASSERT_TRUE(waitUntil([&] { return l.announced.count() == 1; }));
    EXPECT_EQ(l.announced.at(0).at(1).toString(), QString());
    EXPECT_EQ(l.announced.at(0).at(2).value<ushort>(), 0);
}

} // namespace test_Socks5ServerTest
