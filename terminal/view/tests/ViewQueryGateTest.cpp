#include "terminal/view/ViewQueryGate.h"
#include "testing/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSemaphore>
#include <QThread>

#include <atomic>

namespace test_ViewQueryGateTest {

// A session thread's side: asks one question and notes the outcome.
class Asker : public QThread {
public:
    void run() override
    {
        answered = ViewQueryGate::ask([this] { askedOn = QThread::currentThread(); });
        done.release();
    }
    std::atomic<bool> answered{false};
    QThread* askedOn = nullptr;
    QSemaphore done;
};

TEST(ViewQueryGate, OnTheGuiThreadTheQuestionRunsAtOnce)
{
    bool ran = false;
    EXPECT_TRUE(ViewQueryGate::ask([&ran] { ran = true; }));
    EXPECT_TRUE(ran);
}

TEST(ViewQueryGate, ASessionThreadIsAnsweredByTheGuiThread)
{
    Asker asker;
    asker.start();
    EXPECT_TRUE(TestSupport::waitUntil([&asker] { return asker.done.available() > 0; }));
    asker.wait();
    EXPECT_TRUE(asker.answered);
    EXPECT_EQ(asker.askedOn, QCoreApplication::instance()->thread());
}

TEST(ViewQueryGate, AThreadBeingStoppedGivesUpAQuestionNotYetAsked)
{
    Asker asker;
    asker.start();
    asker.requestInterruption();
    // The GUI thread does not get to the question before the asker gives up.
    ASSERT_TRUE(asker.done.tryAcquire(1, 5000));
    TestSupport::spin(50);
    asker.wait();
    EXPECT_FALSE(asker.answered);
    EXPECT_EQ(asker.askedOn, nullptr);
}

} // namespace test_ViewQueryGateTest
