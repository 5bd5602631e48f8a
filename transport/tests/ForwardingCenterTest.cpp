// The forwarding centre's listeners, without an SSH server: creation,
// sharing, failure, and their end with the last handler.
#include "transport/ForwardingCenter.h"
#include "transport/ForwardingHandler.h"
#include "transport/SshHandle.h"

#include "testing/TestSupport.h"

#include <QSignalSpy>
#include <QTcpServer>

#include <gtest/gtest.h>

namespace test_ForwardingCenterTest {

using TestSupport::waitUntil;

TEST(ForwardingCenter, FailedListenerIsReportedAndNeverReused)
{
    ForwardingCenter* center = ForwardingCenter::instance();
    // No session is ever connected on this handle: the rules below only listen, and nothing
    // connects to their ports.
    SshHandle none;
    auto handler = std::make_unique<ForwardingHandler>(none);
    QSignalSpy ready(center, &ForwardingCenter::proxyServerReady);
    QSignalSpy failed(center, &ForwardingCenter::proxyServerFailed);
    QSignalSpy errors(handler.get(), &ForwardingHandler::errorReported);

    // The blocker holds a port picked by the system, so the first rule, which asks for that same
    // port, must fail.
    auto blocker = std::make_unique<QTcpServer>();
    ASSERT_TRUE(blocker->listen(QHostAddress::LocalHost, 0));
    const ushort port = blocker->serverPort();
    handler->requestForwardingServer(QStringLiteral("first"), 1, port, QString(), 0, true);
    ASSERT_TRUE(waitUntil([&] { return failed.count() == 1; }));
    EXPECT_EQ(failed.at(0).at(0).toString(), QStringLiteral("first"));
    EXPECT_EQ(errors.count(), 1);
    EXPECT_EQ(ready.count(), 0);
    // The failed listener must not stay in the centre's count, where the next rule for this port
    // could be taken for a second user of it.
    EXPECT_EQ(center->serverCount(), 0);

    // Once the port is free, the next rule listens on it.
    blocker.reset();
    handler->requestForwardingServer(QStringLiteral("second"), 1, port, QString(), 0, true);
    ASSERT_TRUE(waitUntil([&] { return ready.count() == 1; }));
    EXPECT_EQ(ready.at(0).at(0).toString(), QStringLiteral("second"));
    EXPECT_EQ(ready.at(0).at(1).value<ushort>(), port);
    handler.reset();
    EXPECT_EQ(center->serverCount(), 0);
}

TEST(ForwardingCenter, HandlersShareAPortUntilTheLastLeaves)
{
    ForwardingCenter* center = ForwardingCenter::instance();
    SshHandle none;
    auto first = std::make_unique<ForwardingHandler>(none);
    auto second = std::make_unique<ForwardingHandler>(none);
    QSignalSpy ready(center, &ForwardingCenter::proxyServerReady);
    // Port 0 leaves the choice to the system; the port really bound is the second argument of the
    // ready signal.
    first->requestForwardingServer(QStringLiteral("a"), 0, 0, QStringLiteral("h"), 1, true);
    ASSERT_TRUE(waitUntil([&] { return ready.count() == 1; }));
    const ushort port = ready.at(0).at(1).value<ushort>();
    // Rule b joins the listener of a although its destination differs (h:2, not h:1). It brings
    // neither a ready signal nor a server of its own, so the two counted below belong to a and c.
    second->requestForwardingServer(QStringLiteral("b"), 0, port, QStringLiteral("h"), 2, true);
    // A second dynamic request for port 0 gets a listener of its own.
    second->requestForwardingServer(QStringLiteral("c"), 1, 0, QString(), 0, true);
    ASSERT_TRUE(waitUntil([&] { return ready.count() == 2; }));
    EXPECT_EQ(ready.at(1).at(0).toString(), QStringLiteral("c"));
    EXPECT_EQ(center->serverCount(), 2);
    first.reset();
    // The second handler still holds a's port through rule b, besides the listener of c, so the
    // first one's end closes nothing.
    EXPECT_EQ(center->serverCount(), 2);
    second.reset();
    EXPECT_EQ(center->serverCount(), 0);
}

} // namespace test_ForwardingCenterTest
