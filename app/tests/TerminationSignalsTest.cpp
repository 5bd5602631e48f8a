#include "app/TerminationSignals.h"
#include "testing/TestSupport.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>

#include <sys/socket.h>

namespace test_TerminationSignalsTest {

TEST(TerminationSignals, HandlerLeavesErrnoAsItFoundIt)
{
    TerminationSignals handler;
    QSignalSpy requested(&handler, &TerminationSignals::terminationRequested);
    auto* notifier = handler.findChild<QSocketNotifier*>();
    ASSERT_NE(notifier, nullptr);

    struct Case {
        const char* what;
        bool writeFails;
    };
    // A handler's failing write sets errno under the feet of whatever code it
    // interrupted; one that succeeds must not touch it either.
    const Case cases[] = {{"write succeeds", false}, {"write fails", true}};
    const auto previousPipeAction = std::signal(SIGPIPE, SIG_IGN);
    for (const Case& c : cases) {
        if (c.writeFails)
            ::shutdown(int(notifier->socket()), SHUT_RD);
        errno = EDOM;
        std::raise(SIGHUP);
        EXPECT_EQ(errno, EDOM) << c.what;
    }
    std::signal(SIGPIPE, previousPipeAction);
    EXPECT_TRUE(TestSupport::waitUntil([&] { return requested.count() >= 1; }));
}

} // namespace test_TerminationSignalsTest
