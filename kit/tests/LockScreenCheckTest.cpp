#include "app/LockScreen.h"
#include "app/SuperApplication.h"
#include "kit/KitWindow.h"
#include "kit/MainWindow.h"
#include "testing/TestProfile.h"
#include "testing/TestSupport.h"

#include <gtest/gtest.h>

TEST(LockScreenCheckTest, AWindowLocksTheScreenOnceTheIdleTimeIsPast)
{
    TestProfile profile;
    SuperApplication* app = superApp();
    int64_t clock = 1000000;
    app->setClock([&clock] { return clock; });
    app->setLockScreenTimeout(0);
    QList<AbstractMainWindow*> locked;
    LockScreen::setHandler([&](AbstractMainWindow* window) { locked.append(window); });

    AbstractMainWindow* window = app->createWindow(QByteArray());
    ASSERT_NE(window, nullptr);
    window->addKit("Terminal", true, QByteArray());
    EXPECT_NE(static_cast<MainWindow*>(window)->activeKit(), nullptr);

    // Due: the last input lies further back than the timeout.
    app->setLockScreenTimeout(1);
    clock = app->lastInputTime() + 60001;
    EXPECT_TRUE(TestSupport::waitUntil([&] { return !locked.isEmpty(); }));
    EXPECT_EQ(locked.first(), window);
    // Locked already: the window's next checks show nothing more.
    TestSupport::spin(300);
    EXPECT_EQ(locked.size(), 1);

    LockScreen::unlocked();
    LockScreen::setHandler(nullptr);
    app->setLockScreenTimeout(0);
    app->setClock(nullptr);
    delete window;
}
