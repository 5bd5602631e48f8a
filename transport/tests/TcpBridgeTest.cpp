/*
 * Runs TcpBridge against real sockets on the local machine: a target server that records what
 * arrives, a port that refuses, and small HTTP and SOCKS5 proxies. Each test sets options or a
 * proxy first, then starts the bridge and runs the event loop until the recorder has seen the
 * expected signal, since connecting and data both arrive asynchronously. Bytes are compared at
 * both ends, and the recorded events show the order and number of state changes, attaches and
 * detaches.
 */
#include "BridgeRecorder.h"
#include "TestProxies.h"

#include "testing/TestSupport.h"
#include "transport/TcpBridge.h"

#include <gtest/gtest.h>

#include <QNetworkProxy>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

namespace test_TcpBridgeTest {

using TestSupport::waitUntil;

static QObject* const noSender = nullptr;

namespace {

// A target that keeps its one accepted connection and what it received.
class EchoTarget {
public:
    EchoTarget()
    {
        // Port 0 lets the system choose a free port, which the tests read back with serverPort().
        // Listening on any address accepts "localhost" whether it resolves to IPv4 or IPv6.
        server.listen(QHostAddress::Any, 0);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            peer = server.nextPendingConnection();
            ++connections;
            // The socket is captured by itself because peer moves on to the newest connection,
            // while an older socket may still deliver data.
            QObject::connect(peer, &QTcpSocket::readyRead, [this, p = peer.data()] { received += p->readAll(); });
        });
    }
    QTcpServer server;
    QPointer<QTcpSocket> peer;
    QByteArray received;
    int connections = 0;
};

// The system assigns a port that was free, and the probe stops listening when it goes out of scope
// on return, so a connection to that port is refused.
quint16 refusedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

TEST(PeerTcpBridge, OptionsGivenBeforeTheConnectionHoldOnIt)
{
    // The socket forgets options set while it has no connection.
    struct Case {
        const char* name;
        QList<QPair<QByteArray, QVariant>> options;
        int lowDelay;
        int keepAlive;
    };
    // Without options, low delay is on and keep-alive is off. An invalid QVariant must leave these
    // defaults alone and not be read as 0, which would turn low delay off. A key of another
    // transport, such as the baud rate, has no effect.
    const Case cases[] = {
        {"fresh", {}, 1, 0},
        {"set", {{"session.tcpLowDelay", 0}, {"session.tcpKeepAlive", "1"}, {"serial.baudRate", 0}}, 0, 1},
        // What a session passes for a key it holds no value for.
        {"unset", {{"session.tcpLowDelay", QVariant()}, {"session.tcpKeepAlive", QVariant()}}, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EchoTarget target;
        TcpBridge bridge(nullptr);
        // NoProxy is set explicitly; a socket left at DefaultProxy would follow the
        // application-wide proxy.
        EXPECT_EQ(bridge.socket()->proxy().type(), QNetworkProxy::NoProxy);
        for (const auto& option : c.options)
            bridge.applyOption(option.first, option.second);
        BridgeRecorder record(&bridge);
        bridge.start("127.0.0.1", target.server.serverPort());
        ASSERT_TRUE(waitUntil([&] { return record.count("attached") == 1; }));
        EXPECT_EQ(bridge.socket()->socketOption(QAbstractSocket::LowDelayOption).toInt(), c.lowDelay);
        // Systems may report an enabled option as any nonzero number, so only on or off is
        // compared.
        EXPECT_EQ(bridge.socket()->socketOption(QAbstractSocket::KeepAliveOption).toInt() != 0, c.keepAlive != 0);
        // On an open connection an option takes effect at once; 1 - lowDelay is the opposite of
        // what the case established.
        bridge.applyOption("session.tcpLowDelay", 1 - c.lowDelay);
        EXPECT_EQ(bridge.socket()->socketOption(QAbstractSocket::LowDelayOption).toInt(), 1 - c.lowDelay);
        bridge.stop();
    }
}

TEST(PeerTcpBridge, ConnectsCarriesBytesBothWaysAndClosesOnceWhenTheHostEnds)
{
    EchoTarget target;
    TcpBridge bridge(nullptr);
    BridgeRecorder record(&bridge);
    QByteArray got;
    QObject::connect(&bridge, &SuperBridge::readyRead, [&] { got += bridge.readAll(nullptr); });

    bridge.start("localhost", target.server.serverPort());
    // The bridge may be attached before the server has handed out its side of the connection, so
    // both are awaited before peer is used.
    ASSERT_TRUE(waitUntil([&] { return record.count("attached") == 1 && target.peer; }));
    // The state is already Connected when attached is emitted, so a slot on attached can rely on
    // it.
    EXPECT_EQ(record.events, QStringList({"state 3", "attached"}));
    EXPECT_EQ(bridge.state(), Tovik::Connected);
    EXPECT_EQ(bridge.peerName(), "localhost");
    EXPECT_FALSE(bridge.peerAddress().isEmpty());

    // Every byte value is sent once, so a stop at a zero byte or a text conversion on the way
    // would show.
    const QByteArray all = [] {
        QByteArray b;
        for (int i = 0; i < 256; ++i)
            b.append(char(i));
        return b;
    }();
    EXPECT_EQ(bridge.write(all, noSender, nullptr), all.size());
    target.peer->write(all);
    ASSERT_TRUE(waitUntil([&] { return target.received.size() == all.size() && got.size() == all.size(); }));
    EXPECT_EQ(target.received, all);
    EXPECT_EQ(got, all);

    record.events.clear();
    target.peer->disconnectFromHost();
    ASSERT_TRUE(waitUntil([&] { return record.count("detached") == 1; }));
    // A second detached could arrive later through the event loop; this gives it time to show up
    // before the counts are checked.
    TestSupport::spin(50);
    EXPECT_EQ(record.count("detaching"), 1);
    EXPECT_EQ(record.count("detached"), 1);
    EXPECT_EQ(record.count("state 0"), 1);
    EXPECT_FALSE(bridge.isStarted());
    // The remote end has already closed the bridge and reset its started flag, so this stop emits
    // nothing more.
    bridge.stop();
    EXPECT_EQ(record.count("detached"), 1);
}

TEST(PeerTcpBridge, RefusedConnectionReportsTheErrorWithoutAStateChange)
{
    TcpBridge bridge(nullptr);
    BridgeRecorder record(&bridge);
    bridge.start("127.0.0.1", refusedPort());
    ASSERT_TRUE(waitUntil([&] { return !record.errorTexts.isEmpty(); }));
    // The bridge never left Unconnected, so the error is the only event: neither a state change
    // nor a detach goes with it.
    EXPECT_EQ(record.events, QStringList({QString("error %1").arg(int(QAbstractSocket::ConnectionRefusedError))}));
    EXPECT_FALSE(record.errorTexts.first().isEmpty());
    EXPECT_EQ(bridge.state(), Tovik::Unconnected);
    EXPECT_EQ(bridge.write("x", noSender, nullptr), -1);
    bridge.stop();
}

TEST(PeerTcpBridge, CloseTwiceThenOpenConnectsTheSameSocketAgain)
{
    EchoTarget target;
    TcpBridge bridge(nullptr);
    BridgeRecorder record(&bridge);
    bridge.open("127.0.0.1", target.server.serverPort());
    ASSERT_TRUE(waitUntil([&] { return record.count("attached") == 1; }));
    QTcpSocket* socket = bridge.socket();

    // Unlike stop, close does not ask whether the bridge was started: each call emits detaching
    // and detached. The state event comes once, since the second call finds the state already
    // Unconnected.
    bridge.close();
    bridge.close();
    EXPECT_EQ(record.count("detaching"), 2);
    EXPECT_EQ(record.count("detached"), 2);
    EXPECT_EQ(record.count("state 0"), 1);

    bridge.open("127.0.0.1", target.server.serverPort());
    ASSERT_TRUE(waitUntil([&] { return record.count("attached") == 2 && target.connections == 2; }));
    // Closing keeps the socket object, so a pointer taken before it still refers to the socket of
    // the new connection.
    EXPECT_EQ(bridge.socket(), socket);
    EXPECT_EQ(bridge.state(), Tovik::Connected);
    bridge.close();
}

TEST(PeerTcpBridge, ReachesTheHostThroughProxies)
{
    struct Case {
        const char* name;
        int type;
        // Whether the proxy is given the host name to resolve, or an address looked up on this
        // side.
        bool proxyDns;
        int expectedAddressType; // SOCKS5 only; -1 any but a name
        QByteArray user;
    };
    // Address type 3 is a domain name in SOCKS5. With local lookup the proxy must see an address
    // instead, and as localhost may give IPv4 or IPv6, the case only rules out the name. The HTTP
    // case expects 0, as that proxy has no address type to record.
    const Case cases[] = {
        {"http", QNetworkProxy::HttpProxy, true, 0, {}},
        {"socks5 remote names", QNetworkProxy::Socks5Proxy, true, 3, {}},
        {"socks5 local names", QNetworkProxy::Socks5Proxy, false, -1, {}},
        {"socks5 login", QNetworkProxy::Socks5Proxy, true, 3, "ann"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EchoTarget target;
        std::unique_ptr<TestProxy> proxy;
        if (c.type == QNetworkProxy::HttpProxy) {
            proxy = std::make_unique<TestHttpProxy>();
        } else {
            auto socks = std::make_unique<TestSocks5Proxy>();
            if (!c.user.isEmpty())
                socks->requireLogin(c.user, "secret");
            proxy = std::move(socks);
        }
        ASSERT_NE(proxy->port(), 0);
        TcpBridge bridge(nullptr);
        BridgeRecorder record(&bridge);
        QByteArray got;
        QObject::connect(&bridge, &SuperBridge::readyRead, [&] { got += bridge.readAll(nullptr); });
        // The proxy has to be set before start, which begins connecting. Every case passes a
        // password, but only the login case makes the proxy ask for one.
        bridge.setProxy(c.type, c.proxyDns, "127.0.0.1", proxy->port(), QString::fromLatin1(c.user), "secret");
        bridge.start("localhost", target.server.serverPort());
        ASSERT_TRUE(waitUntil([&] { return record.count("attached") == 1 && target.peer; })) << record.events.join(",").toStdString();
        bridge.write("ping", noSender, nullptr);
        target.peer->write("pong");
        ASSERT_TRUE(waitUntil([&] { return target.received == "ping" && got == "pong"; }));

        // One recorded request naming the target's port shows that the connection went through the
        // proxy and not straight to the target. The check also guards the call to first() below.
        ASSERT_EQ(proxy->requests().size(), 1);
        const TestProxy::Request& request = proxy->requests().first();
        EXPECT_EQ(request.port, target.server.serverPort());
        if (c.expectedAddressType == -1) {
            EXPECT_NE(request.addressType, 3);
            EXPECT_NE(request.host, "localhost");
        } else {
            EXPECT_EQ(request.addressType, c.expectedAddressType);
            EXPECT_EQ(request.host, "localhost");
        }
        EXPECT_EQ(request.user, c.user);
        bridge.stop();
    }
}

} // namespace test_TcpBridgeTest
