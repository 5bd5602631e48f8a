// The shell pane on a real X server under a window manager, driven by
// xdotool: each view of the window brings back the shell tab that was in
// front while it last had the focus, and that tab's terminal takes the
// keyboard; a view without a remembered tab keeps its focus. On a machine
// without a display the runner test at the bottom starts this binary again
// under xvfb-run.

#include "panes/tests/PanesFixture.h"

#include "kit/KitGroup.h"
#include "panes/ShellPane.h"
#include "testing/TestWindowManager.h"
#include "widgets/TabBar.h"
#include "widgets/TabGroup.h"

#include <QApplication>
#include <QProcess>
#include <QStandardPaths>

namespace test_ShellPaneUnderXTest {

::testing::Environment* const windowManager =
    ::testing::AddGlobalTestEnvironment(TestSupport::newWindowManagerEnvironment());

// A synced move to where the pointer already is waits for a motion that
// never comes: a second click on the same spot lands a little beside it.
bool clickAt(QWidget* widget, const QPoint& local)
{
    static QPoint last;
    QPoint at = widget->mapToGlobal(local);
    if (at == last)
        at += QPoint(4, 2);
    last = at;
    return TestSupport::xdotool({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y())}) && TestSupport::xdotool({"click", "1"});
}

bool hasFocusIn(QWidget* widget)
{
    QWidget* focus = QApplication::focusWidget();
    return focus && (focus == widget || widget->isAncestorOf(focus));
}

class ShellPaneUnderX : public PanesFixture {
protected:
    void SetUp() override
    {
        if (!TestSupport::underX())
            GTEST_SKIP() << "needs an X display; ShellPaneUnderXRun starts one";
        ASSERT_FALSE(QStandardPaths::findExecutable("xdotool").isEmpty()) << "xdotool is not installed (scripts/setup)";
        previousShell_ = qgetenv("SHELL");
        qputenv("SHELL", "/bin/sh");
        PanesFixture::SetUp();
        KitClasses::registerPane<ShellPane>(QStringLiteral("ShellPane"));
    }

    void TearDown() override
    {
        if (!TestSupport::underX())
            return;
        PanesFixture::TearDown();
        qputenv("SHELL", previousShell_);
    }

    QByteArray previousShell_;
};

TEST_F(ShellPaneUnderX, EachViewBringsBackItsShellTabWithTheFocus)
{
    const QString shell = addShellSession(); // labelled "sh", like $SHELL
    TerminalView* a = openTab(shell);
    ASSERT_TRUE(a);
    KitGroup* right = terminal_->splitGroup(Tovik::Right, nullptr, false);
    ASSERT_TRUE(right);
    auto* b = dynamic_cast<TerminalView*>(terminal_->newView(shell, true, QStringLiteral("Last"), right));
    ASSERT_TRUE(b);
    useTestScheme(b);
    ASSERT_TRUE(TestSupport::waitUntil([b] { return b->isLoaded(); }, 10000));

    terminal_->setPaneVisible(QStringLiteral("ShellPane"), true);
    auto* pane = qobject_cast<ShellPane*>(terminal_->findPane(QStringLiteral("ShellPane")));
    ASSERT_TRUE(pane);
    pane->loadIfPending();
    ASSERT_EQ(pane->commanderCount(), 1);
    ASSERT_EQ(pane->addCommander(shell), 1);
    TabGroup* tabs = pane->tabs();
    ASSERT_TRUE(TestSupport::waitUntil([tabs] { return tabs->isVisible() && tabs->tabBar()->isVisible(); }));
    ASSERT_TRUE(TestSupport::xdotool({"windowactivate", "--sync", QString::number(window_->winId())}));
    ASSERT_TRUE(TestSupport::waitUntil([this] { return window_->isActiveWindow(); }));

    auto clickView = [](TerminalView* view) { return clickAt(view, view->rect().center()); };
    auto clickTab = [tabs](int index) { return clickAt(tabs->tabBar(), tabs->tabBar()->tabRect(index).center()); };
    auto shellFocused = [tabs](int index) {
        return TestSupport::waitUntil([tabs, index] {
            return tabs->currentIndex() == index && hasFocusIn(tabs->widget(index));
        });
    };

    ASSERT_TRUE(clickView(a));
    ASSERT_TRUE(TestSupport::waitUntil([a] { return hasFocusIn(a); }));
    ASSERT_TRUE(clickTab(0));
    ASSERT_TRUE(shellFocused(0));
    ASSERT_TRUE(clickView(b));
    ASSERT_TRUE(TestSupport::waitUntil([b] { return hasFocusIn(b); }));
    ASSERT_TRUE(clickTab(1));
    ASSERT_TRUE(shellFocused(1));

    // Back in A: the shell tab that A had in front comes back with the focus.
    ASSERT_TRUE(clickView(a));
    EXPECT_TRUE(shellFocused(0)) << "tab " << tabs->currentIndex();
    // A second click into A changes no tab, so A keeps the focus.
    ASSERT_TRUE(clickView(a));
    EXPECT_TRUE(TestSupport::waitUntil([a] { return hasFocusIn(a); }));
    TestSupport::spin(200);
    EXPECT_TRUE(hasFocusIn(a));
    EXPECT_EQ(tabs->currentIndex(), 0);
    // B brings back its own tab.
    ASSERT_TRUE(clickView(b));
    EXPECT_TRUE(shellFocused(1)) << "tab " << tabs->currentIndex();
}

TEST(ShellPaneUnderXRun, TheShellPaneTestPassesOnAnXServer)
{
    if (TestSupport::underX())
        GTEST_SKIP() << "already on X: the test above ran here";
    ASSERT_FALSE(QStandardPaths::findExecutable("xdotool").isEmpty()) << "xdotool is not installed (scripts/setup)";
    TestSupport::expectPassUnderX("ShellPaneUnderX.*", 1);
}

} // namespace test_ShellPaneUnderXTest
