// The SSH transport's side of forwarding against a real sshd: the handler it
// keeps with its library session, remote forwards serviced by its read pass,
// handler failures reported as its own, and X11 clients on the server
// reaching a real X server through the swap of the fake cookie.
#include "BridgeRecorder.h"

#include "transport/ForwardingCenter.h"
#include "transport/ForwardingHandler.h"
#include "transport/SshBridge.h"
#include "transport/SshChannelHandle.h"

#include "testing/TestSshd.h"
#include "testing/TestSupport.h"

#include <QFileInfo>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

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
    void SetUp() override
    {
        if (!server_.start())
            GTEST_SKIP() << "no sshd: " << server_.errorString().toStdString();
    }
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

TEST_F(PeerSshBridgeForwarding, CheckAfterLoginKeepsTheAuthedState)
{
    LoggedIn ssh(server_);
    ASSERT_TRUE(ssh.connected) << ssh.errors().toStdString();
    EXPECT_EQ(ssh.bridge->state(), Tovik::HostAuthed);
    EXPECT_EQ(ssh.bridge->checkKnownHost(), Tovik::ServerUnknown);
    // Connection sharing looks for this state; the check must not undo it.
    EXPECT_EQ(ssh.bridge->state(), Tovik::HostAuthed);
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
        if (!server_.start())
            GTEST_SKIP() << "no sshd: " << server_.errorString().toStdString();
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
    const TestSupport::XRun run = TestSupport::runUnderX("PeerX11ForwardUnderX.*");
    if (!run.skipped.isEmpty())
        GTEST_SKIP() << qPrintable(run.skipped);
    ASSERT_TRUE(run.finished) << "the run on X did not end";
    EXPECT_EQ(run.exitCode, 0) << qPrintable(run.output);
    EXPECT_TRUE(run.output.contains("[  PASSED  ] 1 test.")) << qPrintable(run.output);
}
