#include "app/PeriodTimer.h"
#include "testing/TestSupport.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace test_PeriodTimerTest {

// check() reads a clock of the test's own; the toolkit timer cannot fire while
// the test does not run the event loop, so what check() does is all there is.
TEST(PeriodTimer, FiresOncePerPeriodFromCheckOrTimer)
{
    PeriodTimer timer;
    int64_t now = 1000000;
    timer.setClock([&now] { return now; });
    QSignalSpy fired(&timer, &PeriodTimer::timeout);

    timer.check();
    EXPECT_EQ(fired.count(), 0);

    timer.start(50);
    now += 49;
    timer.check();
    EXPECT_EQ(fired.count(), 0);
    now += 1;
    timer.check();
    EXPECT_EQ(fired.count(), 1);
    EXPECT_FALSE(timer.isActive());
    // The period that check() ended gives the toolkit timer nothing left to fire.
    TestSupport::spin(100);
    EXPECT_EQ(fired.count(), 1);

    timer.start(30);
    EXPECT_TRUE(TestSupport::waitUntil([&] { return fired.count() == 2; }));
    now += 1000;
    timer.check();
    EXPECT_EQ(fired.count(), 2);
}

TEST(PeriodTimer, StartRestartsARunningPeriod)
{
    PeriodTimer timer;
    int64_t now = 1000000;
    timer.setClock([&now] { return now; });
    QSignalSpy fired(&timer, &PeriodTimer::timeout);
    timer.start(40);
    now += 30;
    timer.start(40);
    now += 20;
    timer.check();
    EXPECT_EQ(fired.count(), 0);
    now += 20;
    timer.check();
    EXPECT_EQ(fired.count(), 1);
}

} // namespace test_PeriodTimerTest
