#include "app/PeriodTimer.h"
#include "testing/TestSupport.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QThread>

TEST(PeriodTimer, FiresOncePerPeriodFromCheckOrTimer)
{
    PeriodTimer timer;
    QSignalSpy fired(&timer, &PeriodTimer::timeout);

    timer.check();
    EXPECT_EQ(fired.count(), 0);

    timer.start(50);
    QThread::msleep(20);
    timer.check();
    EXPECT_EQ(fired.count(), 0);
    QThread::msleep(40);
    timer.check();
    EXPECT_EQ(fired.count(), 1);
    EXPECT_FALSE(timer.isActive());
    TestSupport::spin(100);
    EXPECT_EQ(fired.count(), 1);

    timer.start(30);
    EXPECT_TRUE(TestSupport::waitUntil([&] { return fired.count() == 2; }, 1000));
    timer.check();
    EXPECT_EQ(fired.count(), 2);
}

TEST(PeriodTimer, StartRestartsARunningPeriod)
{
    PeriodTimer timer;
    QSignalSpy fired(&timer, &PeriodTimer::timeout);
    timer.start(40);
    QThread::msleep(30);
    timer.start(40);
    QThread::msleep(20);
    timer.check();
    EXPECT_EQ(fired.count(), 0);
}
