// The relay's connection to the server: the socket options reach the real
// socket, which drops any set before it has a descriptor, and the server's
// bytes reach the library's side with one announcement per reading of it.
#include "transport/SshSocket.h"

#include "testing/TestSupport.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <memory>

#include <sys/ioctl.h>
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

} // namespace test_SshSocketTest
