// The relay's connection to the server: the socket options reach the real
// socket, which drops any set before it has a descriptor, the server's bytes
// reach the library's side with one announcement per reading of it, with no
// fresh memory for each read, direct or through a proxy, and a long burst passes both ways at once exactly.
#include "transport/SshSocket.h"

#include "app/ProcessSetup.h"
#include "testing/TestSupport.h"

#include "TestProxies.h"

#include <QEventLoop>
#include <QNetworkProxy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace test_SshSocketTest {

using TestSupport::waitUntil;

TEST(SshSocket, HostSocketOptionsAreOnTheConnectedSocket)
{
    struct Case {
        const char* name;
        QVariantMap options;
        QVariant laterLowDelay; // set through setHostSocketOption once connected
        int lowDelay;
        int keepAlive;
    };
    const Case cases[] = {
        {"low delay by default", {}, QVariant(), 1, 0},
        {"session options", {{"session.tcpLowDelay", 0}, {"session.tcpKeepAlive", 1}}, QVariant(), 0, 1},
        // What a session passes for a key it holds no value for.
        {"options the session leaves unset", {{"session.tcpLowDelay", QVariant()}, {"session.tcpKeepAlive", QVariant()}},
            QVariant(), 1, 0},
        {"changed while connected", {}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTcpServer server;
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        SshSocket relay(c.options);
        int libraryFd = -1;
        QObject::connect(&relay, &SshSocket::ready, [&](int fd) { libraryFd = fd; });
        EXPECT_FALSE(relay.hostSocketOption(QAbstractSocket::LowDelayOption).isValid());
        relay.connectHost(QStringLiteral("127.0.0.1"), server.serverPort());
        ASSERT_TRUE(waitUntil([&] { return libraryFd >= 0; }, 10000));
        if (c.laterLowDelay.isValid()) {
            relay.setHostSocketOption(QAbstractSocket::LowDelayOption, c.laterLowDelay);
            EXPECT_TRUE(waitUntil([&] {
                return relay.hostSocketOption(QAbstractSocket::LowDelayOption).toInt() == c.lowDelay;
            }));
        }
        EXPECT_EQ(relay.hostSocketOption(QAbstractSocket::LowDelayOption).toInt(), c.lowDelay);
        EXPECT_EQ(relay.hostSocketOption(QAbstractSocket::KeepAliveOption).toInt(), c.keepAlive);
        ::close(libraryFd);
    }
}

TEST(SshSocket, BytesArrivingBeforeTheReaderTookUpTheLastAnnouncementRaiseNoOther)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    SshSocket relay{QVariantMap()};
    int libraryFd = -1;
    int announcements = 0;
    QObject::connect(&relay, &SshSocket::ready, [&](int fd) { libraryFd = fd; });
    QObject::connect(&relay, &SshSocket::libraryDataReady, [&] { ++announcements; });
    relay.connectHost(QStringLiteral("127.0.0.1"), server.serverPort());
    ASSERT_TRUE(waitUntil([&] { return libraryFd >= 0 && server.hasPendingConnections(); }, 10000));
    std::unique_ptr<QTcpSocket> host(server.nextPendingConnection());
    const auto waiting = [&] {
        int count = 0;
        ::ioctl(libraryFd, FIONREAD, &count);
        return count;
    };

    host->write("a");
    ASSERT_TRUE(waitUntil([&] { return waiting() == 1; }));
    EXPECT_EQ(announcements, 1);
    host->write("b");
    ASSERT_TRUE(waitUntil([&] { return waiting() == 2; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(announcements, 1) << "the reader will take both bytes";

    relay.announcedFlag()->store(false);
    host->write("c");
    ASSERT_TRUE(waitUntil([&] { return announcements == 2; }));
    char bytes[4] = {};
    EXPECT_EQ(::read(libraryFd, bytes, sizeof bytes), 3);
    EXPECT_STREQ(bytes, "abc");
    ::close(libraryFd);
}

namespace {

// The byte at a position of the burst: it differs from its neighbours, so a
// byte lost, doubled or moved shows.
char burstByte(int64_t at)
{
    return char((uint64_t(at) * 2654435761u) >> 13);
}

// Writes count bytes of the burst to fd, in writes of uneven sizes.
bool writeBurst(int fd, int64_t count)
{
    std::vector<char> block(300007);
    for (int64_t at = 0; at < count;) {
        const int64_t size = std::min<int64_t>(int64_t(block.size()) - at % 7919, count - at);
        for (int64_t i = 0; i < size; ++i)
            block[size_t(i)] = burstByte(at + i);
        for (int64_t sent = 0; sent < size;) {
            const ssize_t n = ::send(fd, block.data() + sent, size_t(size - sent), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += n;
        }
        at += size;
    }
    return true;
}

// Reads count bytes from fd; how many came as the burst has them, up to the
// first that differs or the end.
int64_t readBurst(int fd, int64_t count)
{
    std::vector<char> block(65536);
    int64_t at = 0;
    while (at < count) {
        const ssize_t n = ::read(fd, block.data(), size_t(std::min<int64_t>(int64_t(block.size()), count - at)));
        if (n <= 0)
            return at;
        for (ssize_t i = 0; i < n; ++i, ++at) {
            if (block[size_t(i)] != burstByte(at))
                return at;
        }
    }
    return at;
}

long minorFaultsOfThisThread()
{
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

// A relay connected to a server of the test's own: the server's end and the
// library's end, both blocking sockets the test drives from threads of its
// own while this thread runs the relay.
struct RelayEnds {
    explicit RelayEnds(const QVariantMap& options = QVariantMap())
        : relay(options)
    {
    }
    SshSocket relay;
    int server = -1;
    int library = -1;

    ~RelayEnds()
    {
        for (int fd : {server, library}) {
            if (fd >= 0)
                ::close(fd);
        }
    }

    bool open()
    {
        const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        const bool listening = listener >= 0 && ::bind(listener, reinterpret_cast<sockaddr*>(&address), length) == 0
            && ::listen(listener, 1) == 0
            && ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0;
        if (listening) {
            QObject::connect(&relay, &SshSocket::ready, [this](int fd) { library = fd; });
            relay.connectHost(QStringLiteral("127.0.0.1"), ntohs(address.sin_port));
            if (waitUntil([this] { return library >= 0; }, 10000))
                server = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        }
        if (listener >= 0)
            ::close(listener);
        return server >= 0 && library >= 0;
    }

    // Runs the jobs on threads of their own while the relay runs here, until
    // all are done; a relay that stops passing bytes fails the wait, and the
    // ends are then shut so that the jobs return.
    bool runUntilDone(const std::vector<std::function<void()>>& jobs)
    {
        std::atomic<size_t> finished{0};
        std::vector<std::thread> threads;
        for (const auto& job : jobs) {
            threads.emplace_back([&job, &finished] {
                job();
                ++finished;
            });
        }
        const bool ended = waitUntil([&] { return finished == jobs.size(); }, 300000);
        if (!ended) {
            ::shutdown(server, SHUT_RDWR);
            ::shutdown(library, SHUT_RDWR);
        }
        for (std::thread& thread : threads)
            thread.join();
        return ended;
    }
};

constexpr int64_t kBurst = 64 * 1024 * 1024;

#if defined(__SANITIZE_ADDRESS__)
// The address checker holds freed blocks back a long while before it hands
// them out again: every block is fresh memory there.
constexpr bool kFreedBlocksComeBack = false;
#else
constexpr bool kFreedBlocksComeBack = true;
#endif

// A SOCKS5 proxy served by a thread of its own, so that the pages its
// sockets touch are not counted as the relay's.
class ProxyOnItsOwnThread {
public:
    ProxyOnItsOwnThread()
        : thread_(QThread::create([this] { serve(); }))
    {
        thread_->start();
        while (!started_)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~ProxyOnItsOwnThread()
    {
        stop_ = true;
        thread_->wait();
    }
    quint16 port() const { return port_; }

private:
    void serve()
    {
        TestSocks5Proxy proxy;
        port_ = proxy.port();
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (stop_)
                loop.quit();
        });
        poll.start(10);
        started_ = true;
        loop.exec();
    }

    std::unique_ptr<QThread> thread_;
    std::atomic<quint16> port_{0};
    std::atomic<bool> started_{false};
    std::atomic<bool> stop_{false};
};

} // namespace

TEST(SshSocket, AServerBurstReachesTheLibraryWithoutFreshPagesForEachRead)
{
    // As the program runs: large blocks are mapped for each allocation and
    // unmapped when freed, so a relay whose reads land in fresh memory
    // touches new pages all the time.
    setUpProcess();
    ProxyOnItsOwnThread proxy;
    ASSERT_NE(proxy.port(), 0);
    struct Case {
        const char* name;
        QVariantMap options;
        // Qt's proxy engine reads each arrival into a block of its own,
        // which the program's allocator hands out again once freed.
        bool allocatesPerRead;
    };
    const Case cases[] = {
        {"direct: the kernel moves the bytes", {}, false},
        {"through a proxy: the bytes pass the relay's memory",
            {{"session.proxy", int(QNetworkProxy::Socks5Proxy)}, {"session.proxyHost", "127.0.0.1"},
                {"session.proxyPort", int(proxy.port())}},
            true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RelayEnds ends(c.options);
        ASSERT_TRUE(ends.open());
        bool serverWrote = false;
        int64_t libraryRead = 0;
        const long faultsBefore = minorFaultsOfThisThread();
        ASSERT_TRUE(ends.runUntilDone({
            [&] { serverWrote = writeBurst(ends.server, kBurst); },
            [&] { libraryRead = readBurst(ends.library, kBurst); },
        }));
        const long faults = minorFaultsOfThisThread() - faultsBefore;
        EXPECT_TRUE(serverWrote);
        EXPECT_EQ(libraryRead, kBurst) << "the server's bytes reach the library whole and in order";
        // Memory the relay reuses is touched once; reads into fresh memory
        // would touch each of the 16384 pages passed.
        if (!c.allocatesPerRead || kFreedBlocksComeBack)
            EXPECT_LT(faults, 2000) << "minor page faults of the relay's thread over 64 MiB relayed";
    }
}

TEST(SshSocket, WhatTheServerSentBeforeItClosedReachesTheLibraryFirst)
{
    // The library reads only once the server has written everything and
    // closed: the relay holds what the pair has no room for while the
    // server's end already waits behind it, and must pass every byte on
    // before the library hears the end. (Should the buffers on the way hold
    // less than the burst, the library starts reading after a while anyway.)
    RelayEnds ends;
    ASSERT_TRUE(ends.open());
    constexpr int64_t total = 4 * 1024 * 1024;
    std::atomic<bool> serverDone{false};
    bool serverWrote = false;
    int64_t libraryRead = 0;
    char after = 'x';
    ssize_t afterEnd = -1;
    ASSERT_TRUE(ends.runUntilDone({
        [&] {
            serverWrote = writeBurst(ends.server, total);
            ::shutdown(ends.server, SHUT_WR);
            serverDone = true;
        },
        [&] {
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(3);
            while (!serverDone && std::chrono::steady_clock::now() < giveUp)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            libraryRead = readBurst(ends.library, total);
            afterEnd = ::read(ends.library, &after, 1);
        },
    }));
    EXPECT_TRUE(serverWrote);
    EXPECT_EQ(libraryRead, total) << "the server's bytes reach the library whole and in order";
    EXPECT_EQ(afterEnd, 0) << "then the library hears the end";
}

TEST(SshSocket, ALongBurstPassesExactlyBothWaysAtOnce)
{
    // Both ways full at once: the relay waits on the server for one way and
    // on the library for the other, and must resume each as room comes.
    RelayEnds ends;
    ASSERT_TRUE(ends.open());
    bool serverWrote = false;
    bool libraryWrote = false;
    int64_t libraryRead = 0;
    int64_t serverRead = 0;
    ASSERT_TRUE(ends.runUntilDone({
        [&] { serverWrote = writeBurst(ends.server, kBurst); },
        [&] { libraryRead = readBurst(ends.library, kBurst); },
        [&] { libraryWrote = writeBurst(ends.library, kBurst); },
        [&] { serverRead = readBurst(ends.server, kBurst); },
    })) << "the relay stopped passing bytes";
    EXPECT_TRUE(serverWrote);
    EXPECT_TRUE(libraryWrote);
    EXPECT_EQ(libraryRead, kBurst) << "the server's bytes reach the library whole and in order";
    EXPECT_EQ(serverRead, kBurst) << "the library's bytes reach the server whole and in order";
}

} // namespace test_SshSocketTest
