/*
 * Starts and quits the application object and checks which windows exist, what gets written on the
 * way out and what the next start makes of it. A start is played by initialize(). A quit is
 * exit(), a wait until the window list is empty, then onAboutToQuit(), after which the user's
 * files are read. Reloading the profile and calling initialize() again plays the next run. The
 * application object comes from superApp() and is not made here, so the fixture empties its window
 * lists after a test.
 */
#include "app/CGlobalConfig.h"
#include "app/ReopenHistory.h"
#include "app/SuperApplication.h"
#include "kit/MainWindow.h"
#include "testing/TestProfile.h"
#include "testing/TestSupport.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QStackedWidget>

namespace test_ApplicationWindowsTest {

using TestSupport::waitUntil;

namespace {

class ApplicationWindowsTest : public testing::Test {
protected:
    // exit() adds records of the windows it closes, so the closed list is cleared last; cleared
    // earlier, those records would still be there for the next test.
    void TearDown() override
    {
        app->exit();
        waitUntil([this] { return app->windows().isEmpty(); });
        app->clearClosedWindows();
    }

    // Lists the kits by object name in stack order, so an expected list checks their order too.
    // The window has to be a MainWindow, as the cast is unchecked.
    QStringList kitsOf(AbstractMainWindow* window) const
    {
        QStringList kits;
        QStackedWidget* stack = static_cast<MainWindow*>(window)->kitStack();
        for (int i = 0; i < stack->count(); ++i)
            kits.append(stack->widget(i)->objectName());
        return kits;
    }

    SuperApplication* app = superApp();
    TestProfile profile;
};

} // namespace

TEST_F(ApplicationWindowsTest, FirstRunOpensOneCentredTerminalWindow)
{
    app->initialize();
    EXPECT_TRUE(globalConfig()->isFirstStart());
    ASSERT_EQ(app->windows().size(), 1);
    AbstractMainWindow* window = app->windows().first();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(kitsOf(window), QStringList{"TerminalWindow"});

    const QRect area = window->screen()->availableGeometry();
    EXPECT_EQ(window->width(), qRound(area.width() * 0.8));
    EXPECT_EQ(window->height(), qRound(area.height() * 0.8));
    // QRect::center() gives whole pixels, so rounding can leave the two centres one pixel apart.
    EXPECT_LE(std::abs(window->geometry().center().x() - area.center().x()), 1);
    EXPECT_LE(std::abs(window->geometry().center().y() - area.center().y()), 1);
}

// Panes that raise the minimum size after the window shows grow it down from
// where it was centred; it moves up so its bottom (the status bar) stays on
// the screen.
TEST_F(ApplicationWindowsTest, FirstRunWindowGrowingPastTheScreenEdgeMovesBackInside)
{
    app->initialize();
    ASSERT_EQ(app->windows().size(), 1);
    auto* window = static_cast<MainWindow*>(app->windows().first());
    ASSERT_TRUE(window->isVisible());
    const QRect area = window->screen()->availableGeometry();
    // The first window takes 0.8 of the height, centred. On an area 1000 high it spans 100 to 900;
    // growing down to 950 high would end at 1050, so without a move it would leave the screen.
    const int tall = area.height() * 19 / 20;
    window->kitStack()->setMinimumSize(area.width() * 19 / 20, tall);
    ASSERT_TRUE(waitUntil([window, tall] { return window->height() >= tall; }));
    EXPECT_TRUE(area.contains(window->frameGeometry()))
        << window->frameGeometry().y() << " + " << window->frameGeometry().height() << " in " << area.height();
}

TEST_F(ApplicationWindowsTest, QuitSavesMinimalSettingsAndTheNextStartReopensTheWindows)
{
    // A language of its own: "auto" would store the one found.
    profile.writeShipped("global/orvo.config",
                         R"({ "application.themeGui": "default", "application.language": "en", "a.kept": 1 })");
    profile.reload();
    app->initialize();
    ASSERT_EQ(app->windows().size(), 1);
    AbstractMainWindow* first = app->windows().first();
    first->addKit("Editor", false, QByteArray("editor history"));
    first->setGeometry(40, 50, 600, 400);
    AbstractMainWindow* second = app->openWindow();
    second->setGeometry(100, 120, 500, 300);

    // An option changed and then set back to its shipped value must not be stored: user.config
    // below holds a.changed alone, with neither the theme nor the shipped a.kept.
    app->setOption("application.themeGui", "dark");
    app->setOption("application.themeGui", "default");
    app->setOption("a.changed", true);
    app->exit();
    // The windows have to be gone before onAboutToQuit(), and the files are read after it.
    ASSERT_TRUE(waitUntil([this] { return app->windows().isEmpty(); }));
    app->onAboutToQuit();

    EXPECT_EQ(profile.readUser("user.config"), QByteArray("{\n    \"a.changed\" : true\n}\n"));
    uint32_t tag = 0;
    QList<ReopenRecord> records;
    ASSERT_TRUE(ReopenHistory::decode(profile.readUser("global/reopen.history"), &tag, &records));
    ASSERT_EQ(records.size(), 2);

    profile.reload();
    app->initialize();
    ASSERT_EQ(app->windows().size(), 2);
    EXPECT_EQ(app->windows()[0]->geometry(), QRect(40, 50, 600, 400));
    EXPECT_EQ(app->windows()[1]->geometry(), QRect(100, 120, 500, 300));
    EXPECT_EQ(kitsOf(app->windows()[0]), (QStringList{"TerminalWindow", "EditorWindow"}));
    EXPECT_EQ(kitsOf(app->windows()[1]), QStringList{"TerminalWindow"});
    auto* restored = static_cast<MainWindow*>(app->windows()[0]);
    // The editor was added without being made current, so the terminal at index 0 is in front
    // again, while the editor's history waits in a property of its stack page.
    EXPECT_EQ(restored->kitStack()->currentIndex(), 0);
    EXPECT_EQ(restored->kitStack()->widget(1)->property("History").toByteArray(), QByteArray("editor history"));
}

TEST_F(ApplicationWindowsTest, DamagedReopenHistoryOpensANewWindow)
{
    // Nine bytes cut from a valid encoding of one record, so the file exists but cannot be decoded
    // whole.
    profile.writeUser("global/reopen.history", ReopenHistory::encode({{"g", "s", false}}).left(9));
    app->initialize();
    ASSERT_EQ(app->windows().size(), 1);
    EXPECT_EQ(kitsOf(app->windows().first()), QStringList{"TerminalWindow"});
}

TEST_F(ApplicationWindowsTest, ClosingByHandRecordsOnlyTheLastWindowAndExitRecordsAll)
{
    AbstractMainWindow* a = app->openWindow();
    AbstractMainWindow* b = app->openWindow();
    // Another window is still open when the first closes, so it leaves no record; the second is
    // the last one and does.
    a->close();
    b->close();
    ASSERT_EQ(app->closedWindows().size(), 1);
    EXPECT_EQ(app->closedWindows().first().window, b);
    waitUntil([this] { return app->windows().isEmpty(); });

    QList<AbstractMainWindow*> three{app->openWindow(), app->openWindow(), app->openWindow()};
    // Three records are expected in total, so the one left by the earlier hand-closed window must
    // no longer count, and the order is that of opening.
    app->exit();
    ASSERT_EQ(app->closedWindows().size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(app->closedWindows()[i].window, three[i]);
}

TEST_F(ApplicationWindowsTest, FocusModeWindowIsRecordedWithItsNormalLayout)
{
    AbstractMainWindow* window = app->openWindow();
    window->setFocusMode(true);
    window->close();
    ASSERT_EQ(app->closedWindows().size(), 1);
    // The record remembers focus mode, yet the window itself has left it by then, so that the
    // layout saved is the normal one.
    EXPECT_TRUE(app->closedWindows().first().record.focusMode);
    EXPECT_FALSE(window->focusMode());
}

TEST_F(ApplicationWindowsTest, NewWindowsTakeTheConfiguredOpacity)
{
    struct Case {
        double setting;
        double opacity;
    };
    // A setting of 0.0 gives a fully opaque window, since taking it literally would make the
    // window invisible; 0.8 is used as it is.
    const Case cases[] = {{1.0, 1.0}, {0.0, 1.0}, {0.8, 0.8}};
    for (const Case& c : cases) {
        app->setOption("application.windowOpacity", c.setting);
        AbstractMainWindow* window = app->createWindow(QByteArray());
        EXPECT_NEAR(window->windowOpacity(), c.opacity, 0.01) << c.setting;
        window->close();
    }
}

} // namespace test_ApplicationWindowsTest
