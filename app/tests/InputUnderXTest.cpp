#include "app/LockScreen.h"
#include "app/SuperApplication.h"
#include "testing/TestProfile.h"
#include "testing/TestSupport.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>

namespace test_InputUnderXTest {

// The cursor and idle-time tests of this file also run on a real X server, with
// the window system's own synthetic input: the offscreen platform fakes the
// cursor stack. On a machine without a display the runner below starts this
// binary again under a virtual X server.

namespace {

class InputUnderX : public testing::Test {
protected:
    void SetUp() override
    {
        if (!TestSupport::underX())
            GTEST_SKIP() << "needs an X display; InputUnderXRun starts one";
        app->setClock([this] { return clock; });
        app->setLockScreenTimeout(0);
        app->installEventFilter(app);
        edit.resize(200, 40);
        edit.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
    }

    void TearDown() override
    {
        app->removeEventFilter(app);
        app->setClock(nullptr);
        app->setLockScreenTimeout(0);
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
    }

    SuperApplication* app = superApp();
    TestProfile profile;
    QLineEdit edit;
    int64_t clock = 50000;
};

} // namespace

TEST_F(InputUnderX, MouseInputShowsTheHiddenCursor)
{
    app->hideCursor();
    ASSERT_EQ(QApplication::overrideCursor()->shape(), Qt::BlankCursor);
    QTest::keyClick(&edit, Qt::Key_A);
    EXPECT_TRUE(app->isCursorHidden()) << "typing keeps it hidden";
    QTest::mouseMove(&edit, QPoint(10, 10));
    QTest::mouseMove(&edit, QPoint(20, 12));
    // The moves warp the X pointer; its motion events come back from the
    // server when they come, which a loaded machine delays.
    EXPECT_TRUE(TestSupport::waitUntil([this] { return !app->isCursorHidden(); }));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(InputUnderX, KeysAndClicksPutTheLockOff)
{
    app->setLockScreenTimeout(1);
    QTest::keyClick(&edit, Qt::Key_B);
    EXPECT_EQ(app->lastInputTime(), 50000);
    EXPECT_FALSE(app->isLockScreenDue(110000));
    EXPECT_TRUE(app->isLockScreenDue(110001));
    clock = 90000;
    QTest::mouseClick(&edit, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(app->lastInputTime(), 90000);
    EXPECT_FALSE(app->isLockScreenDue(110001));
}

TEST(InputUnderXRun, CursorAndLockTestsPassOnAnXServer)
{
    if (TestSupport::underX())
        GTEST_SKIP() << "already on X: the tests above ran here";
    // Xvfb comes with scripts/setup: without it this fails rather than
    // passing with nothing tested.
    TestSupport::expectPassUnderX("InputUnderX.*", 2);
}

TEST(LockScreenTest, LocksOnceUntilUnlocked)
{
    QList<AbstractMainWindow*> shown;
    EXPECT_FALSE(LockScreen::lock(nullptr)) << "no lock dialog installed";
    EXPECT_FALSE(LockScreen::isLocked());
    LockScreen::setHandler([&](AbstractMainWindow* window) { shown.append(window); });
    EXPECT_TRUE(LockScreen::lock(nullptr));
    EXPECT_FALSE(LockScreen::lock(nullptr)) << "locked already";
    EXPECT_TRUE(LockScreen::isLocked());
    LockScreen::unlocked();
    EXPECT_TRUE(LockScreen::lock(nullptr));
    LockScreen::unlocked();
    LockScreen::setHandler(nullptr);
    EXPECT_EQ(shown.size(), 2);
}

} // namespace test_InputUnderXTest
