#include "app/LockScreen.h"
#include "app/SuperApplication.h"
#include "kit/KitWindow.h"
#include "kit/MainWindow.h"
#include "testing/TestProfile.h"
#include "testing/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace test_LockScreenCheckTest {

namespace {

class LockScreenCheckTest : public testing::Test {
protected:
    void TearDown() override
    {
        LockScreen::unlocked();
        LockScreen::setHandler(nullptr);
        app->setLockScreenTimeout(0);
        app->setClock(nullptr);
        window.reset();
    }

    SuperApplication* app = superApp();
    TestProfile profile;
    std::unique_ptr<AbstractMainWindow> window;
};

} // namespace

TEST_F(LockScreenCheckTest, AWindowLocksTheScreenOnceTheIdleTimeIsPast)
{
    int64_t clock = 1000000;
    app->setClock([&clock] { return clock; });
    app->setLockScreenTimeout(0);
    QList<AbstractMainWindow*> locked;
    LockScreen::setHandler([&](AbstractMainWindow* asking) {
        // Only this test's window counts: one that some other test left behind
        // (the test main names such tests) must not take the one lock first.
        if (asking != window.get()) {
            LockScreen::unlocked();
            return;
        }
        locked.append(asking);
    });

    window.reset(app->createWindow(QByteArray()));
    ASSERT_NE(window, nullptr);
    window->addKit("Terminal", true, QByteArray());
    // The refresh timer runs from the window's own announcement on.
    Q_EMIT app->windowAdded(window.get());
    EXPECT_NE(static_cast<MainWindow*>(window.get())->activeKit(), nullptr);

    // Due: the last input lies further back than the timeout.
    app->setLockScreenTimeout(1);
    clock = app->lastInputTime() + 60001;
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !locked.isEmpty(); }));
    // Locked already: the window's next checks show nothing more.
    TestSupport::spin(300);
    EXPECT_EQ(locked.size(), 1);
}

} // namespace test_LockScreenCheckTest
