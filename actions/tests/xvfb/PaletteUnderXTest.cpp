// The shipped key maps, menus and actions on a real X server, typed and
// clicked with xdotool: the palette's key opens it, typing filters it and
// Return runs the action; a menu entry two levels deep runs its action too.
// On a machine without a display the runner test at the bottom starts this
// binary again under xvfb-run.

#include "actions/CommandPalette.h"
#include "actions/tests/ActionsTestClasses.h"
#include "app/SuperApplication.h"
#include "testing/TestSupport.h"
#include "widgets/ListView.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QStandardPaths>
#include <QStatusBar>

#include <gtest/gtest.h>

namespace test_PaletteUnderXTest {

namespace {

const char* const kShippedFiles[] = {"global/orvo.actions", "global/orvo.keymaps", "terminal/configs/menu.config",
                                     "terminal/configs/toolbar.config", "terminal/configs/statusbar.config"};

bool clickAt(const QPoint& global)
{
    return TestSupport::xdotool({"mousemove", "--sync", QString::number(global.x()), QString::number(global.y())}) &&
           TestSupport::xdotool({"click", "1"});
}

QList<QPair<QString, QByteArray>> shippedFiles()
{
    QList<QPair<QString, QByteArray>> files;
    for (const char* file : kShippedFiles)
        files.append({file, TestSupport::readFile(TestSupport::shippedPath(file))});
    return files;
}

CommandPalette* paletteOf(QWidget* kit)
{
    CommandPalette* palette = kit->findChild<CommandPalette*>();
    return palette && palette->isVisible() ? palette : nullptr;
}

QAction* actionTitled(const QWidget* menu, const QString& text)
{
    for (QAction* action : menu->actions()) {
        QString plain = action->text().section('\t', 0, 0);
        if (plain.remove('&') == text)
            return action;
    }
    return nullptr;
}

// The pop-up menu that is open now, once it has been laid out on the screen.
QMenu* openPopup(const QMenu* other = nullptr)
{
    QMenu* menu = nullptr;
    TestSupport::waitUntil([&] {
        menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        return menu && menu != other && menu->isVisible();
    });
    return menu != other ? menu : nullptr;
}

} // namespace

TEST(PaletteUnderX, ThePaletteKeyOpensItTypingFiltersAndAMenuEntryRunsItsAction)
{
    if (!TestSupport::underX())
        GTEST_SKIP() << "needs an X display; PaletteUnderXRun starts one";
    ASSERT_FALSE(QStandardPaths::findExecutable("xdotool").isEmpty()) << "xdotool is not installed (scripts/setup)";
    ActionsWindow fixture(shippedFiles());
    MainWindow* window = fixture.window();
    window->setGeometry(30, 30, 900, 600);
    window->show();
    KitWindow* kit = fixture.kit();
    ASSERT_NE(kit, nullptr);
    ASSERT_TRUE(TestSupport::waitUntil([kit] { return kit->isVisible(); }));
    auto* statusBar = kit->findChild<QStatusBar*>();
    ASSERT_NE(statusBar, nullptr);
    ASSERT_TRUE(TestSupport::waitUntil([statusBar] { return statusBar->isVisible(); }));
    // Without a window manager the keyboard follows the pointer.
    ASSERT_TRUE(clickAt(kit->mapToGlobal(kit->rect().center())));
    TestSupport::xdotool({"windowfocus", "--sync", QString::number(window->winId())});
    ASSERT_TRUE(TestSupport::waitUntil([window] { return window->isActiveWindow(); }));

    ASSERT_TRUE(TestSupport::xdotool({"key", "ctrl+shift+p"}));
    ASSERT_TRUE(TestSupport::waitUntil([kit] { return paletteOf(kit) != nullptr; })) << "the palette did not open";
    CommandPalette* palette = paletteOf(kit);
    // The key opens the palette on its actions.
    ASSERT_TRUE(TestSupport::xdotool({"type", "--delay", "30", "togglestatus"}));
    ASSERT_TRUE(TestSupport::waitUntil([palette] {
        return palette->mode() == CommandPalette::ActionsMode && palette->listView()->model() &&
               palette->listView()->model()->rowCount() == 1;
    })) << "the actions were not filtered to the one row";
    EXPECT_EQ(palette->listView()->currentIndex().data().toString(), QString("Bar: Toggle Status Bar"));
    ASSERT_TRUE(TestSupport::xdotool({"key", "Return"}));
    ASSERT_TRUE(TestSupport::waitUntil([kit, statusBar] { return !statusBar->isVisible() && !paletteOf(kit); }))
        << "Return did not run the action and close the palette";

    // View, then Bars, then Status Bar: the bar comes back.
    auto* menuBar = kit->findChild<QMenuBar*>();
    ASSERT_NE(menuBar, nullptr);
    QAction* view = actionTitled(menuBar, "View");
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(clickAt(menuBar->mapToGlobal(menuBar->actionGeometry(view).center())));
    QMenu* viewMenu = openPopup();
    ASSERT_NE(viewMenu, nullptr) << "the View menu did not open";
    QAction* bars = actionTitled(viewMenu, "Bars");
    ASSERT_NE(bars, nullptr);
    ASSERT_TRUE(clickAt(viewMenu->mapToGlobal(viewMenu->actionGeometry(bars).center())));
    QMenu* barsMenu = openPopup(viewMenu);
    ASSERT_NE(barsMenu, nullptr) << "the Bars menu did not open";
    QAction* entry = actionTitled(barsMenu, "Status Bar");
    ASSERT_NE(entry, nullptr);
    // The menu shows the state that the action's state script gave it.
    EXPECT_TRUE(entry->isCheckable());
    EXPECT_FALSE(entry->isChecked());
    ASSERT_TRUE(clickAt(barsMenu->mapToGlobal(barsMenu->actionGeometry(entry).center())));
    EXPECT_TRUE(TestSupport::waitUntil([statusBar] { return statusBar->isVisible(); }))
        << "the menu entry did not run its action";
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST(PaletteUnderXRun, ThePaletteTestPassesOnAnXServer)
{
    if (TestSupport::underX())
        GTEST_SKIP() << "already on X: the test above ran here";
    // The tools come with scripts/setup: without them this fails rather than
    // passing with nothing tested.
    ASSERT_FALSE(QStandardPaths::findExecutable("xdotool").isEmpty()) << "xdotool is not installed (scripts/setup)";
    TestSupport::expectPassUnderX("PaletteUnderX.*", 1);
}

} // namespace test_PaletteUnderXTest
