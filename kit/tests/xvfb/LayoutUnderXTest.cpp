// The program's windows on a real X server: a fresh profile opens a terminal
// window; its group is split, a tab is dragged to another place with the
// pointer, a dock floats as a window of its own and goes back; the program
// quits and starts again from the same profile and finds the same layout. On
// a machine without a display the runner test at the bottom starts this
// binary again under xvfb-run.

#include "app/SuperApplication.h"
#include "kit/KitDock.h"
#include "kit/KitGroup.h"
#include "kit/KitWindow.h"
#include "kit/MainWindow.h"
#include "kit/tests/KitTestClasses.h"
#include "testing/TestProfile.h"
#include "testing/TestSupport.h"
#include "widgets/TabBar.h"
#include "widgets/TabGroup.h"

#include <QProcess>
#include <QSplitter>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace test_LayoutUnderXTest {

namespace {

bool moveTo(const QPoint& global)
{
    return TestSupport::xdotool({"mousemove", "--sync", QString::number(global.x()), QString::number(global.y())});
}

// The centre tree with the urls of each group's tabs in order.
QString treeOf(const QSplitter* splitter)
{
    QStringList parts;
    for (int i = 0; i < splitter->count(); ++i) {
        QWidget* child = splitter->widget(i);
        if (auto* nested = qobject_cast<QSplitter*>(child)) {
            parts.append(treeOf(nested));
        } else if (auto* group = qobject_cast<KitGroup*>(child)) {
            QStringList urls;
            for (KitView* view : group->views(QString(), false))
                urls.append(view->url());
            parts.append(urls.join('+'));
        }
    }
    return '[' + parts.join(' ') + ']';
}

KitWindow* terminalOf(SuperApplication* app)
{
    auto* window = qobject_cast<MainWindow*>(app->windows().value(0));
    return window ? window->findKit("Terminal") : nullptr;
}

void quit(SuperApplication* app)
{
    app->exit();
    TestSupport::waitUntil([app] { return app->windows().isEmpty(); });
    app->onAboutToQuit();
    app->clearClosedWindows();
}

} // namespace

TEST(LayoutUnderX, SplitMovedTabAndDockedDockComeBackAfterARestart)
{
    if (!TestSupport::underX())
        GTEST_SKIP() << "needs an X display; LayoutUnderXRun starts one";
    ASSERT_FALSE(QStandardPaths::findExecutable("xdotool").isEmpty()) << "xdotool is not installed (scripts/setup)";
    TestProfile profile;
    SuperApplication* app = superApp();
    app->initialize();
    KitWindow* kit = terminalOf(app);
    ASSERT_NE(kit, nullptr);
    app->windows().first()->setGeometry(40, 40, 900, 600);
    app->windows().first()->activateWindow();
    ASSERT_TRUE(TestSupport::waitUntil([kit] { return kit->isVisible(); }));

    KitGroup* left = kit->activeGroup();
    for (const char* url : {"one", "two", "three"})
        kit->newView(url, true, "Last", left);
    KitGroup* right = kit->splitGroup(Tovik::Right, left, false);
    kit->newView("four", true, "Last", right);
    kit->addPane("output", Tovik::BottomDockArea);
    TestSupport::spin(200);

    // The first tab is dragged behind the third.
    TabBar* bar = left->tabGroup()->tabBar();
    const QPoint from = bar->mapToGlobal(bar->tabRect(0).center());
    const QPoint to = bar->mapToGlobal(bar->tabRect(2).center()) + QPoint(bar->tabRect(2).width() / 3, 0);
    ASSERT_TRUE(moveTo(from));
    ASSERT_TRUE(TestSupport::xdotool({"mousedown", "1"}));
    for (int step = 1; step <= 10; ++step) {
        moveTo(from + (to - from) * step / 10 + QPoint(0, 1));
        TestSupport::spin(20);
    }
    // A busy X server thins held moves out: the pointer goes to the end
    // again until the bar has followed it there.
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        if (bar->tabTitle(2).contains("one"))
            return true;
        moveTo(to + QPoint(0, 1));
        TestSupport::spin(50);
        return false;
    })) << qPrintable(bar->tabTitle(2));
    ASSERT_TRUE(TestSupport::xdotool({"mouseup", "1"}));
    ASSERT_TRUE(TestSupport::waitUntil([kit] { return treeOf(kit->centreSplitter()) == "[two+three+one four]"; }))
        << qPrintable(treeOf(kit->centreSplitter()));

    // The dock becomes a window of its own on the screen and goes back.
    auto* dock = qobject_cast<KitDock*>(kit->bottomSplitter()->widget(0));
    ASSERT_NE(dock, nullptr);
    dock->setFloating(true);
    ASSERT_TRUE(TestSupport::waitUntil([dock] { return dock->isWindow() && dock->isVisible(); }));
    EXPECT_EQ(kit->bottomSplitter()->count(), 0);
    dock->setFloating(false);
    ASSERT_EQ(kit->bottomSplitter()->indexOf(dock), 0);
    EXPECT_TRUE(kit->isDockAreaVisible(Tovik::BottomDockArea));

    quit(app);
    profile.reload();
    app->initialize();
    kit = terminalOf(app);
    ASSERT_NE(kit, nullptr);
    ASSERT_TRUE(TestSupport::waitUntil([kit] { return kit->isVisible(); }));
    EXPECT_EQ(treeOf(kit->centreSplitter()), QString("[two+three+one four]"));
    EXPECT_EQ(kit->bottomSplitter()->count(), 1);
    EXPECT_NE(findKitDock(kit->findPane("output")), nullptr);
    EXPECT_TRUE(TestSupport::waitUntil([kit] { return kit->isDockAreaVisible(Tovik::BottomDockArea); }));
    quit(app);
}

TEST(LayoutUnderXRun, TheLayoutTestPassesOnAnXServer)
{
    if (TestSupport::underX())
        GTEST_SKIP() << "already on X: the test above ran here";
    // The tools come with scripts/setup: without them this fails rather than
    // passing with nothing tested.
    ASSERT_FALSE(QStandardPaths::findExecutable("xdotool").isEmpty()) << "xdotool is not installed (scripts/setup)";
    TestSupport::expectPassUnderX("LayoutUnderX.*", 1);
}

} // namespace test_LayoutUnderXTest
