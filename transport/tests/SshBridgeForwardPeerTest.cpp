// The SSH transport's side of forwarding against a real sshd: the handler it
// keeps with its library session, remote forwards serviced by its read pass,
// handler failures reported as its own, a channel whose peer reads nothing
// holding up no other, the room the server is given ahead on a forward, and
// X11 clients on the server reaching a real X server through the swap of the
// fake cookie.
#include "BridgeRecorder.h"
#include "ThreadPeer.h"

#include "transport/ForwardingCenter.h"
#include "transport/ForwardingHandler.h"
#include "transport/SshBridge.h"
#include "transport/SshChannelHandle.h"

#include "testing/TestSshd.h"
#include "testing/TestSupport.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <sys/socket.h>
#include <unistd.h>

namespace test_SshBridgeForwardPeerTest {

using TestSupport::waitUntil;

namespace {

// One transport logged in to the server, its read pass driven as the
// session drives it: every announced read is followed by pollChannels.
struct LoggedIn {
    explicit LoggedIn(const TestSshd& server)
        : bridge(new SshBridge(&session))
        , recorder(bridge)
    {
        bridge->setSshFolder(dir.path() + QLatin1Char('/'));
        bridge->applyOption("session.connectionTimeout", 30);
        QObject::connect(bridge, &TermTransport::readyRead, bridge, [this] {
            if (shell)
                output += bridge->readAll(shell.get());
            bridge->pollChannels();
        });
        bridge->start(QStringLiteral("127.0.0.1"), server.port());
        connected = waitUntil([this] { return bridge->state() == Tovik::Connected || !recorder.errorTexts.isEmpty(); },
                        60000)
            && bridge->state() == Tovik::Connected
            && bridge->authPublicKey(server.keyPath(), QByteArray(), server.user()) == Tovik::AuthSuccess;
    }
    ~LoggedIn()
    {
        shell.reset();
        bridge->stop();
    }
    QString errors() const { return recorder.errorTexts.join(QLatin1Char('\n')); }

    QTemporaryDir dir;
    QObject session;
    SshBridge* bridge;
    BridgeRecorder recorder;
    std::unique_ptr<SshChannelHandle> shell;
    QByteArray output;
    bool connected = false;
};

class PeerSshBridgeForwarding : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server_.start()) << server_.errorString().toStdString(); }
    TestSshd server_;
};

} // namespace

TEST_F(PeerSshBridgeForwarding, RemoteForwardIsServicedByTheReadPassAndRefusalsAreReported)
{
    LoggedIn ssh(server_);
    ASSERT_TRUE(ssh.connected) << ssh.errors().toStdString();
    QTcpServer destination;
    ASSERT_TRUE(destination.listen(QHostAddress::LocalHost, 0));

    const int bound = ssh.bridge->listenForward(0, QStringLiteral("127.0.0.1"), destination.serverPort(), true);
    ASSERT_GT(bound, 0) << ssh.errors().toStdString();
    QPointer<ForwardingHandler> handler = ssh.bridge->forwardingHandler();
    ASSERT_TRUE(handler);
    EXPECT_EQ(handler->parent(), ssh.bridge);

    // The server's listener is on this machine too: a client there comes
    // back through the transport to the destination, both ways.
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, quint16(bound));
    ASSERT_TRUE(waitUntil([&] { return client.state() == QAbstractSocket::ConnectedState; }, 20000));
    client.write("ping");
    ASSERT_TRUE(waitUntil([&] { return destination.hasPendingConnections(); }, 20000));
    std::unique_ptr<QTcpSocket> far(destination.nextPendingConnection());
    QByteArray received;
    EXPECT_TRUE(waitUntil([&] {
        received += far->readAll();
        return received == "ping";
    }, 20000)) << received.constData();
    far->write("pong");
    received.clear();
    EXPECT_TRUE(waitUntil([&] {
        received += client.readAll();
        return received == "pong";
    }, 20000)) << received.constData();

    // A port taken on every address is refused; the handler's report
    // arrives as the transport's error.
    QTcpServer blocker;
    ASSERT_TRUE(blocker.listen(QHostAddress::Any, 0));
    const int errorsBefore = ssh.recorder.errorTexts.size();
    EXPECT_EQ(ssh.bridge->listenForward(blocker.serverPort(), QStringLiteral("127.0.0.1"), 1, true), 0);
    EXPECT_TRUE(waitUntil([&] { return ssh.recorder.errorTexts.size() > errorsBefore; }, 10000));

    // The handler goes with the library session, before it.
    ssh.bridge->stop();
    EXPECT_FALSE(handler);
    EXPECT_EQ(ssh.bridge->forwardingHandler(), nullptr);
}

TEST_F(PeerSshBridgeForwarding, FreePortsAskedForHoldWhileTheShellTalks)
{
    LoggedIn ssh(server_);
    ASSERT_TRUE(ssh.connected) << ssh.errors().toStdString();
    ssh.shell = ssh.bridge->openShellChannel(false, QString(), QString(), "vt100", 24, 80);
    ASSERT_TRUE(ssh.shell) << ssh.errors().toStdString();
    // Output arriving with the server's answer must not stand in for the
    // port it chose.
    ssh.bridge->write(QByteArray("while :; do echo chat''ter; done\n"), static_cast<QObject*>(nullptr),
        ssh.shell.get());
    ASSERT_TRUE(waitUntil([&] { return ssh.output.contains("chatter"); }, 20000)) << ssh.output.constData();

    QTcpServer destination;
    ASSERT_TRUE(destination.listen(QHostAddress::LocalHost, 0));
    QSet<int> ports;
    for (int i = 0; i < 12; ++i) {
        const int bound = ssh.bridge->listenForward(0, QStringLiteral("127.0.0.1"), destination.serverPort(), true);
        ASSERT_GT(bound, 0) << "request " << i << ": " << ssh.errors().toStdString();
        ports.insert(bound);
        const int before = ssh.output.size();
        ASSERT_TRUE(waitUntil([&] { return ssh.output.size() > before; }, 20000));
    }
    EXPECT_EQ(ports.size(), 12);
    for (const int port : ports) {
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, quint16(port));
        ASSERT_TRUE(waitUntil([&] { return destination.hasPendingConnections(); }, 20000)) << port;
        delete destination.nextPendingConnection();
    }
    EXPECT_TRUE(ssh.recorder.errorTexts.isEmpty()) << ssh.errors().toStdString();
}

TEST_F(PeerSshBridgeForwarding, AFreePortTheServerWillNotGiveEndsInOneReport)
{
    server_.stop();
    server_.setRemoteForwarding(false);
    server_.setLogLevel("DEBUG1");
    ASSERT_TRUE(server_.start()) << server_.errorString().toStdString();
    LoggedIn ssh(server_);
    ASSERT_TRUE(ssh.connected) << ssh.errors().toStdString();
    EXPECT_EQ(ssh.bridge->listenForward(0, QStringLiteral("127.0.0.1"), 1, true), 0);
    EXPECT_TRUE(waitUntil([&] { return !ssh.recorder.errorTexts.isEmpty(); }, 10000));
    EXPECT_EQ(ssh.recorder.errorTexts.size(), 1) << ssh.errors().toStdString();
    // Each refusal was taken for a port in use and another asked for, a
    // bounded number of times.
    EXPECT_TRUE(waitUntil([&] { return server_.log().count("tcpip-forward listen") >= 8; }, 10000));
    EXPECT_EQ(server_.log().count("tcpip-forward listen"), 8) << server_.log().constData();
}

TEST_F(PeerSshBridgeForwarding, CheckAfterLoginKeepsTheAuthedState)
{
    LoggedIn ssh(server_);
    ASSERT_TRUE(ssh.connected) << ssh.errors().toStdString();
    EXPECT_EQ(ssh.bridge->state(), Tovik::HostAuthed);
    EXPECT_EQ(ssh.bridge->checkKnownHost(), Tovik::ServerUnknown);
    // Connection sharing looks for this state; the check must not undo it.
    EXPECT_EQ(ssh.bridge->state(), Tovik::HostAuthed);
}

// ---- A stalled peer beside the others: a forward into a peer that reads
// nothing, or a shell whose program reads nothing, fills its own channel's
// window; every other channel must go on as before.

namespace {

// Past this a stalled peer starts reading on its own, so that a transport
// that waits for it is not left waiting for ever; that it had to is a failure.
constexpr int kStallLimitMs = 20000;

// Holds until released or until kStallLimitMs; gaveUp tells when the limit
// came first.
class Stall {
public:
    void hold(const std::atomic<bool>& stop)
    {
        QElapsedTimer held;
        held.start();
        while (!released_ && !stop) {
            if (held.elapsed() > kStallLimitMs) {
                gaveUp_ = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    void release() { released_ = true; }
    bool gaveUp() const { return gaveUp_; }

private:
    std::atomic<bool> released_{false};
    std::atomic<bool> gaveUp_{false};
};

// Takes one connection and reads nothing until its stall ends, then reads to
// the end, counting.
struct StalledPeer {
    Stall stall;
    std::atomic<qint64> received{0};
    ThreadPeer peer{[this](int fd, const std::atomic<bool>& stop) {
        stall.hold(stop);
        char buffer[65536];
        while (ThreadPeer::waitReadable(fd, 30000, stop)) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                return;
            received += n;
        }
    }};
};

// Sends every byte back.
ThreadPeer::Serve echoing()
{
    return [](int fd, const std::atomic<bool>& stop) {
        char buffer[4096];
        while (ThreadPeer::waitReadable(fd, -1, stop)) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0 || !ThreadPeer::sendAll(fd, buffer, n, stop))
                return;
        }
    };
}

// A local forward of the transport to 127.0.0.1:port; its listening port, or 0.
ushort localForward(SshBridge* bridge, quint16 port)
{
    const QString id = QUuid::createUuid().toString();
    ushort listening = 0;
    QObject context;
    QObject::connect(ForwardingCenter::instance(), &ForwardingCenter::proxyServerReady, &context,
        [&](const QString& serverUuid, ushort serverPort) {
            if (serverUuid == id)
                listening = serverPort;
        });
    bridge->forwardingHandler()->requestForwardingServer(id, 0, 0, QStringLiteral("127.0.0.1"), port, true);
    waitUntil([&] { return listening != 0; }, 10000);
    return listening;
}

// One round trip through a forward, from a thread of its own that starts
// once the other channels have had delayMs to stall; the test's thread turns
// the event loop in wait().
class EchoProbe {
public:
    EchoProbe(quint16 port, int delayMs)
        : thread_([this, port, delayMs] { run(port, delayMs); })
    {
    }
    ~EchoProbe() { thread_.join(); }
    // The round trip's time in milliseconds, or -1 when no answer came.
    qint64 wait()
    {
        waitUntil([this] { return done_.load(); }, 120000);
        return elapsed_.load();
    }

private:
    void run(quint16 port, int delayMs)
    {
        const std::atomic<bool> never{false};
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        const int fd = ThreadPeer::connectTo(port);
        QElapsedTimer timer;
        timer.start();
        QByteArray reply;
        if (fd >= 0 && ThreadPeer::sendAll(fd, "ping", 4, never)) {
            char buffer[4];
            while (reply.size() < 4 && ThreadPeer::waitReadable(fd, 60000, never)) {
                const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                reply.append(buffer, int(n));
            }
        }
        if (reply == "ping")
            elapsed_ = timer.elapsed();
        if (fd >= 0)
            ::close(fd);
        done_ = true;
    }

    std::atomic<bool> done_{false};
    std::atomic<qint64> elapsed_{-1};
    std::thread thread_;
};

} // namespace

TEST_F(PeerSshBridgeForwarding, ForwardIntoAPeerThatNeverReadsHoldsUpNoOtherChannel)
{
    LoggedIn ssh(server_);
    ASSERT_TRUE(ssh.connected) << ssh.errors().toStdString();
    StalledPeer stalled;
    ThreadPeer echo(echoing());
    const ushort stalledForward = localForward(ssh.bridge, stalled.peer.port());
    const ushort echoForward = localForward(ssh.bridge, echo.port());
    ASSERT_NE(stalledForward, 0);
    ASSERT_NE(echoForward, 0);

    // Far more than the channel's window and every socket buffer on the way.
    constexpr qint64 total = 32 << 20;
    std::atomic<bool> stopSending{false};
    std::thread sender([&] {
        const QByteArray bulk(int(total), 'x');
        const int fd = ThreadPeer::connectTo(stalledForward);
        if (fd >= 0 && ThreadPeer::sendAll(fd, bulk.constData(), bulk.size(), stopSending))
            ::shutdown(fd, SHUT_WR);
        // Kept open until the peer has had everything.
        while (fd >= 0 && !stopSending)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (fd >= 0)
            ::close(fd);
    });
    const qint64 echoMs = EchoProbe(echoForward, 1500).wait();
    EXPECT_GE(echoMs, 0) << "no echo";
    EXPECT_FALSE(stalled.stall.gaveUp()) << "the echo waited for the stalled peer: " << echoMs << " ms";

    // Nothing was lost while held back.
    stalled.stall.release();
    EXPECT_TRUE(waitUntil([&] { return stalled.received.load() == total; }, 120000)) << stalled.received.load();
    stopSending = true;
    sender.join();
    EXPECT_EQ(ssh.bridge->state(), Tovik::HostAuthed) << ssh.errors().toStdString();
}

TEST(PeerSshBridgeForwardWindow, TheServerMaySendTwoMegabytesAheadOnAForward)
{
    // The relay holds a megabyte or two on the way: with less room than that
    // the server would wait on every forward while the bytes are in transit.
    TestSshd server;
    server.setLogLevel("DEBUG2");
    ASSERT_TRUE(server.start()) << server.errorString().toStdString();
    LoggedIn ssh(server);
    ASSERT_TRUE(ssh.connected) << ssh.errors().toStdString();
    constexpr qint64 total = 8 << 20;
    ThreadPeer source([](int fd, const std::atomic<bool>& stop) {
        const QByteArray bulk(int(total), 'z');
        ThreadPeer::sendAll(fd, bulk.constData(), bulk.size(), stop);
    });
    const ushort forward = localForward(ssh.bridge, source.port());
    ASSERT_NE(forward, 0);
    std::atomic<qint64> received{0};
    std::thread reader([&] {
        const std::atomic<bool> never{false};
        const int fd = ThreadPeer::connectTo(forward);
        char buffer[65536];
        while (fd >= 0 && ThreadPeer::waitReadable(fd, 60000, never)) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            received += n;
        }
        if (fd >= 0)
            ::close(fd);
    });
    EXPECT_TRUE(waitUntil([&] { return received.load() == total; }, 120000)) << received.load();
    reader.join();

    // sshd's own account of the room it was given, "channel N: rcvd adjust
    // BYTES". Its session process logs through its monitor, so the lines can
    // come after the bytes they tell of.
    qint64 widest = 0;
    const QRegularExpression adjust(QStringLiteral("rcvd adjust (\\d+)"));
    waitUntil([&] {
        for (auto it = adjust.globalMatch(QString::fromUtf8(server.log())); it.hasNext();)
            widest = std::max(widest, it.next().captured(1).toLongLong());
        return widest >= 1900000;
    }, 30000);
    EXPECT_GE(widest, 1900000) << "the widest single widening the server saw";
}

TEST_F(PeerSshBridgeForwarding, ShellWhoseProgramNeverReadsHoldsUpNoOtherChannel)
{
    LoggedIn ssh(server_);
    ASSERT_TRUE(ssh.connected) << ssh.errors().toStdString();
    ThreadPeer echo(echoing());
    const ushort echoForward = localForward(ssh.bridge, echo.port());
    ASSERT_NE(echoForward, 0);

    // The program reads its terminal only once a file appears; the file
    // appears when the test releases it, or at the stall limit.
    constexpr qint64 total = 8 << 20;
    const QString flag = ssh.dir.path() + QStringLiteral("/go");
    ssh.shell = ssh.bridge->openShellChannel(false, QString(), QString(), "xterm", 24, 80);
    ASSERT_TRUE(ssh.shell) << ssh.errors().toStdString();
    const QByteArray script = QStringLiteral("stty raw -echo; echo RE''ADY; while [ ! -e '%1' ]; do sleep 0.1; done;"
                                             " head -c %2 >/dev/null; echo GOT''ALL\n")
                                  .arg(flag)
                                  .arg(total)
                                  .toUtf8();
    ssh.bridge->write(script, static_cast<QObject*>(nullptr), ssh.shell.get());
    ASSERT_TRUE(waitUntil([&] { return ssh.output.contains("READY"); }, 20000)) << ssh.output.constData();

    Stall stall;
    std::atomic<bool> stop{false};
    std::thread releaser([&] {
        stall.hold(stop);
        TestSupport::writeFile(flag, QByteArray());
    });
    // The paste goes out as one write and must not hold the session's thread.
    EchoProbe probe(echoForward, 1500);
    QElapsedTimer writing;
    writing.start();
    EXPECT_EQ(ssh.bridge->write(QByteArray(int(total), 'y'), static_cast<QObject*>(nullptr), ssh.shell.get()), total);
    const qint64 writeMs = writing.elapsed();
    const qint64 echoMs = probe.wait();
    EXPECT_GE(echoMs, 0) << "no echo";
    EXPECT_FALSE(stall.gaveUp()) << "the write took " << writeMs << " ms, the echo " << echoMs << " ms";

    stall.release();
    EXPECT_TRUE(waitUntil([&] { return ssh.output.contains("GOTALL"); }, 120000)) << ssh.output.right(200).constData();
    stop = true;
    releaser.join();
    EXPECT_EQ(ssh.bridge->state(), Tovik::HostAuthed) << ssh.errors().toStdString();
}

// ---- X11, on a real X server. The run below starts this binary again under
// xvfb-run, which gives the X server a cookie of its own: a client that got
// through had its fake cookie replaced by the real one.

namespace {

class PeerX11ForwardUnderX : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!TestSupport::underX())
            GTEST_SKIP() << "needs an X display; PeerX11ForwardRun starts one";
        server_.setX11Forwarding(true);
        ASSERT_TRUE(server_.start()) << server_.errorString().toStdString();
    }
    TestSshd server_;
};

} // namespace

TEST_F(PeerX11ForwardUnderX, ServerClientReachesTheDisplayThroughTheCookieSwap)
{
    const QString display = QString::fromLocal8Bit(qgetenv("DISPLAY"));
    ForwardingCenter::instance()->setLocalX11Display(display);

    LoggedIn ssh(server_);
    ASSERT_TRUE(ssh.connected) << ssh.errors().toStdString();
    ssh.shell = ssh.bridge->openShellChannel(true, display, QString(), "xterm", 24, 80);
    ASSERT_TRUE(ssh.shell) << ssh.errors().toStdString();
    ssh.bridge->write(QByteArray("xdpyinfo | grep -c 'screen #'; echo X=$?; exit\n"), static_cast<QObject*>(nullptr),
        ssh.shell.get());
    EXPECT_TRUE(waitUntil([&] { return ssh.output.contains("X=0"); }, 60000))
        << ssh.output.constData() << "\n" << ssh.errors().toStdString();
    EXPECT_TRUE(ssh.output.contains("1\r\nX=0")) << ssh.output.constData();
    // The fake cookie went to the server's private file, not the user's own.
    EXPECT_TRUE(QFileInfo(server_.x11AuthorityPath()).size() > 0);
}

TEST(PeerX11ForwardRun, RunsOnAnXServer)
{
    if (TestSupport::underX())
        GTEST_SKIP() << "already on X: the test above ran here";
    TestSupport::expectPassUnderX("PeerX11ForwardUnderX.*", 1);
}

} // namespace test_SshBridgeForwardPeerTest
