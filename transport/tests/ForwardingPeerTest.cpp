// Local, dynamic and remote forwarding through the test sshd, with curl and
// a python web server as the outside peers.
#include "transport/ForwardingCenter.h"
#include "transport/ForwardingHandler.h"
#include "transport/SshHandle.h"

#include "testing/TestSshd.h"
#include "testing/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace test_ForwardingPeerTest {

using TestSupport::waitUntil;

namespace {

// The sshd and the web server start once for the whole suite and live in static members, while
// each test gets its own connection and handler from SetUp. What goes wrong in the static set-up
// is kept in startError_, and SetUp then fails the test with that text.
class PeerForwarding : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        server_ = new TestSshd;
        if (!server_->start())
            startError_ = server_->errorString();
        web_ = new QProcess;
        const QString root = server_->folder() + QStringLiteral("web");
        QDir().mkpath(root);
        // In this 3 MiB body i % 251 runs out of step with powers of two, and the xor changes
        // every 4096 bytes: byte 4095 is 79 ^ 0 = 79, byte 4096 is 80 ^ 1 = 81. Lost, doubled or
        // swapped blocks therefore show in a plain comparison.
        QByteArray body(3 * 1024 * 1024, '\0');
        for (int i = 0; i < body.size(); ++i)
            body[i] = char((i % 251) ^ (i >> 12));
        TestSupport::writeFile(root + QStringLiteral("/file"), body);
        web_->setWorkingDirectory(root);
        // Port 0 lets the system pick a free port, which the server prints in its banner; -u keeps
        // python from holding that line back, its output being a pipe.
        web_->start(QStringLiteral("python3"),
            {QStringLiteral("-u"), QStringLiteral("-m"), QStringLiteral("http.server"), QStringLiteral("0"),
                QStringLiteral("--bind"), QStringLiteral("127.0.0.1")});
        QByteArray banner;
        const QRegularExpression portText(QStringLiteral("port (\\d+)"));
        waitUntil([&] {
            banner += web_->readAllStandardOutput();
            return portText.match(QString::fromLatin1(banner)).hasMatch();
        }, 15000);
        // Without a match the captured text is empty and converts to 0, which the next check takes
        // as the failure.
        webPort_ = quint16(portText.match(QString::fromLatin1(banner)).captured(1).toUInt());
        if (webPort_ == 0)
            startError_ += QStringLiteral(" no web server");
        body_ = body;
    }
    static void TearDownTestSuite()
    {
        web_->kill();
        web_->waitForFinished();
        delete web_;
        delete server_;
    }
    void SetUp() override
    {
        ASSERT_TRUE(startError_.isEmpty()) << startError_.toStdString();
        ssh_ = SshHandle::create();
        ssh_->setSshOption(SSH_OPTIONS_HOST, "127.0.0.1");
        ssh_->setSshIntOption(SSH_OPTIONS_PORT, server_->port());
        const QByteArray folder = QFile::encodeName(server_->folder());
        ssh_->setSshOption(SSH_OPTIONS_SSH_DIR, folder.constData());
        // Keeps libssh from reading the configuration files of the user and the system, which
        // could change the connection. It must be set before connect, which would otherwise read
        // them.
        bool no = false;
        ssh_->setSshOption(SSH_OPTIONS_PROCESS_CONFIG, &no);
        ssh_->connect();
        ASSERT_EQ(ssh_->authPublicKey(server_->keyPath(), QByteArray(), server_->user()), Tovik::AuthSuccess);
        handler_ = std::make_unique<ForwardingHandler>(*ssh_);
        // What the transport does on each read of the connection.
        notifier_ = std::make_unique<QSocketNotifier>(ssh_get_fd(ssh_->session()), QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { handler_->pollForwards(); });
        // The timer covers what the notifier cannot see: data libssh has already taken into its
        // own buffers leaves nothing on the socket to announce.
        QObject::connect(&tick_, &QTimer::timeout, [this] { handler_->pollForwards(); });
        tick_.start(20);
    }
    void TearDown() override
    {
        // The order matters: the timer and the notifier call into the handler, and the handler was
        // built on the connection, so each goes before what it uses. After a failed SetUp this
        // still runs, with some pointers null, which reset accepts.
        tick_.stop();
        notifier_.reset();
        handler_.reset();
        ssh_.reset();
    }
    ushort listen(int kind, const QString& host, ushort port)
    {
        // The spy must exist before the request, or a signal sent at once would be missed. The
        // request asks for port 0, so the caller learns the real port from the return value; 0
        // means no listener became ready in time.
        QSignalSpy ready(ForwardingCenter::instance(), &ForwardingCenter::proxyServerReady);
        handler_->requestForwardingServer(QStringLiteral("rule"), kind, 0, host, port, true);
        if (!waitUntil([&] { return ready.count() == 1; }))
            return 0;
        return ready.at(0).at(1).value<ushort>();
    }
    // Runs curl to the end, the event loop turning meanwhile.
    static QByteArray curl(const QStringList& arguments)
    {
        QProcess process;
        process.start(QStringLiteral("curl"), QStringList{QStringLiteral("-s"), QStringLiteral("--max-time"),
                                                  QStringLiteral("60")} + arguments);
        // scripts/setup installs curl: without it the tests fail, naming it.
        if (!process.waitForStarted(60000)) {
            ADD_FAILURE() << "curl did not start: " << process.errorString().toStdString();
            return {};
        }
        QByteArray out;
        // Forwards are polled in this thread, so blocking until curl ends would starve it of the
        // data it waits for. The 70 seconds outlast curl's own limit of 60, so curl gives up first
        // and its output is still collected.
        waitUntil([&] {
            out += process.readAllStandardOutput();
            return process.state() == QProcess::NotRunning;
        }, 70000);
        return out + process.readAllStandardOutput();
    }

    static TestSshd* server_;
    static QProcess* web_;
    static quint16 webPort_;
    static QString startError_;
    static QByteArray body_;
    std::unique_ptr<SshHandle> ssh_;
    std::unique_ptr<ForwardingHandler> handler_;
    std::unique_ptr<QSocketNotifier> notifier_;
    QTimer tick_;
};

TestSshd* PeerForwarding::server_ = nullptr;
QProcess* PeerForwarding::web_ = nullptr;
quint16 PeerForwarding::webPort_ = 0;
QString PeerForwarding::startError_;
QByteArray PeerForwarding::body_;

} // namespace

TEST_F(PeerForwarding, DynamicForwardCarriesCurlThroughSocks5)
{
    const ushort port = listen(1, QString(), 0);
    ASSERT_NE(port, 0);
    const QString url = QStringLiteral("http://localhost:%1/file").arg(webPort_);
    // Two fetches: connections one after another on the same listener.
    for (int round = 0; round < 2; ++round)
        EXPECT_TRUE(curl({QStringLiteral("--socks5-hostname"), QStringLiteral("127.0.0.1:%1").arg(port), url}) == body_);
    // A destination the server cannot reach: curl hears a refusal, not silence.
    const QByteArray refused = curl({QStringLiteral("--socks5-hostname"), QStringLiteral("127.0.0.1:%1").arg(port),
        QStringLiteral("-w"), QStringLiteral("%{exitcode}"), QStringLiteral("http://localhost:1/")});
    // 97 is curl's exit code for a failed proxy handshake; a proxy that never answered would give
    // 28, the timeout.
    EXPECT_EQ(refused, QByteArray("97"));
    EXPECT_TRUE(waitUntil([&] { return handler_->forwardCount() == 0; }));
    // The refusal ended that one channel: the connection carries the next fetch.
    EXPECT_TRUE(curl({QStringLiteral("--socks5-hostname"), QStringLiteral("127.0.0.1:%1").arg(port), url}) == body_);
    EXPECT_EQ(ssh_is_connected(ssh_->session()), 1);
}

TEST_F(PeerForwarding, LocalForwardReachesItsFixedDestination)
{
    const ushort port = listen(0, QStringLiteral("127.0.0.1"), webPort_);
    ASSERT_NE(port, 0);
    EXPECT_TRUE(curl({QStringLiteral("http://127.0.0.1:%1/file").arg(port)}) == body_);
}

namespace {

// Accepts one connection, reads to its end, answers and closes: it only
// answers if the client's half-close came through.
void answerAfterEof(int listener, std::atomic<bool>& answered)
{
    // When the test shuts the listener down, accept fails and returns -1; recv then fails on it as
    // well, so the thread runs to its end instead of hanging.
    const int fd = ::accept(listener, nullptr, nullptr);
    QByteArray got;
    char buffer[4096];
    ssize_t n;
    while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
        got.append(buffer, int(n));
    const QByteArray reply = "got:" + got;
    ::send(fd, reply.constData(), size_t(reply.size()), MSG_NOSIGNAL);
    ::close(fd);
    answered = true;
}

// Binds to port 0 and reads the chosen port back with getsockname. The kernel queues connections
// from listen on, so a client may come before accept is called. The caller closes the returned
// descriptor.
int loopbackListener(quint16* port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd, 8);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    *port = ntohs(address.sin_port);
    return fd;
}

} // namespace

TEST_F(PeerForwarding, RemoteForwardPassesHalfClosesBothWays)
{
    quint16 targetPort = 0;
    const int target = loopbackListener(&targetPort);
    std::atomic<bool> answered{false};
    std::thread targetThread(answerAfterEof, target, std::ref(answered));

    const int bound = handler_->listenForward(0, QStringLiteral("127.0.0.1"), targetPort, true);
    ASSERT_GT(bound, 0);
    std::atomic<bool> done{false};
    QByteArray reply;
    // The client's socket calls block, so they need a thread of their own: this one must keep
    // turning the event loop that carries the bytes.
    std::thread client([&] {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(quint16(bound));
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            ::send(fd, "hello", 5, MSG_NOSIGNAL);
            ::shutdown(fd, SHUT_WR);
            char buffer[4096];
            ssize_t n;
            while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
                reply.append(buffer, int(n));
        }
        ::close(fd);
        done = true;
    });
    const bool finished = waitUntil([&] { return done.load(); }, 30000);
    if (!finished)
        ::shutdown(target, SHUT_RDWR);
    // The join also makes reply, which has no lock, readable from this thread.
    client.join();
    // A target that no connection reached still waits in accept, and the shutdown wakes it so that
    // the join can return. The flag is set just after the close the client waits for, so it may
    // lag; the shutdown then does no harm, accept having returned already.
    if (!answered)
        ::shutdown(target, SHUT_RDWR);
    targetThread.join();
    ::close(target);
    EXPECT_EQ(reply, QByteArray("got:hello"));
}

} // namespace test_ForwardingPeerTest
