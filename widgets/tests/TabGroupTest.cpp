/*
 * Drives a tab group through its calls, its header buttons and hand-made key and mouse events, and
 * checks that the tab bar, the page stack and the emitted signals agree with it. Each test builds
 * its own group, so indexes and current tabs do not carry over from one test to the next. The
 * click test also writes global settings, which it does before it builds the group. Signals are
 * caught by spies that must exist before the step they watch.
 */
#include "widgets/TabGroup.h"

#include "app/CGlobalConfig.h"
#include "app/WidgetUtils.h"
#include "testing/TestProfile.h"
#include "testing/TestSupport.h"
#include "widgets/TabBar.h"
#include "widgets/TabPageRole.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace test_TabGroupTest {

namespace {

// Pages are titled by index from zero, so Group(3) holds "t0", "t1" and "t2"; tests rely on this
// to look a tab up by its title.
struct Group {
    TabGroup group;
    explicit Group(int tabs)
    {
        for (int i = 0; i < tabs; ++i)
            group.addTab(new QWidget, QString("t%1").arg(i));
    }
};

// Delivers the event at once, without the event loop. The button is passed both as the cause and
// as the one held down, which fits a press or a double click but not a release, where it would no
// longer be held.
void sendMouse(QWidget* target, QEvent::Type type, Qt::MouseButton button, const QPoint& pos)
{
    QMouseEvent event(type, pos, target->mapToGlobal(pos), button, button, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

} // namespace

TEST(TabGroupTest, PositionTexts)
{
    Group f(5);
    f.group.setCurrentIndex(4);
    // The result is a place to insert at, not always an existing tab: "After" at 4 of 5 tabs gives
    // 5, one past the end. "Before" is one less than the current index but stops at 0. A number
    // passes through unchanged, even -2, and "Last" or an empty text gives -1.
    struct Case {
        const char* text;
        int current;
        int expected;
    } cases[] = {
        {"After", 4, 5}, {"Before", 0, 0}, {"Before", 3, 2}, {"After", 1, 2}, {"3", 0, 3},
        {"-2", 0, -2},   {"First", 2, 0},  {"Last", 2, -1},  {"last", 2, -1}, {"", 2, -1},
    };
    for (const Case& c : cases) {
        f.group.setCurrentIndex(c.current);
        EXPECT_EQ(f.group.indexFromPosition(c.text), c.expected) << c.text << " at " << c.current;
    }
}

TEST(TabGroupTest, PagesFollowTabs)
{
    Group f(3);
    QSignalSpy changed(&f.group, &TabGroup::tabChanged);
    // A null page is refused without adding a tab; the count of 2 further down, after one removal
    // from three, depends on that.
    EXPECT_EQ(f.group.insertTab(0, nullptr, "x"), -1);
    QWidget* second = f.group.widget(1);
    f.group.setCurrentIndex(1);
    EXPECT_EQ(f.group.currentWidget(), second);
    // Drops the signal from selecting tab 1, so that whatever is recorded next comes from the
    // removal.
    changed.clear();
    // Removing the current page through the stack removes its tab too.
    f.group.stackedWidget()->removeWidget(second);
    // QStackedWidget's removeWidget only takes the page out and does not delete it, so the test
    // has to.
    delete second;
    EXPECT_EQ(f.group.count(), 2);
    EXPECT_EQ(f.group.stackedWidget()->currentIndex(), f.group.currentIndex());
    ASSERT_FALSE(changed.isEmpty());
    // Only the last signal is compared, since the removal may pass through other indexes before it
    // settles.
    EXPECT_EQ(changed.last().at(0).toInt(), f.group.currentIndex());

    // A move of the tab moves the page without a stack-driven tabChanged.
    QWidget* first = f.group.widget(0);
    changed.clear();
    f.group.tabBar()->moveTab(0, 1);
    // Compares page pointers: the page that was at 0 must now be at 1, together with its title.
    EXPECT_EQ(f.group.widget(1), first);
    EXPECT_EQ(f.group.indexOfTab("t0"), 1);
    EXPECT_EQ(f.group.indexOfTab("nope"), -1);
}

TEST(TabGroupTest, RemoveWithCloseKeepsARefusingPage)
{
    struct Stubborn : QWidget {
        // An ignored close event makes QWidget::close() return false, and this is how the page
        // refuses.
        void closeEvent(QCloseEvent* e) override { e->ignore(); }
    };
    TabGroup group;
    auto* page = new Stubborn;
    group.addTab(page, "keep");
    group.removeTab(true, page);
    EXPECT_EQ(group.count(), 1);
    group.closeAll();
    EXPECT_EQ(group.count(), 1) << "closeAll stops at a refusing page";
}

TEST(TabGroupTest, HoverDelay)
{
    TabGroup group;
    // Seconds become milliseconds with a floor of 100: 0.05 would be 50 ms but is raised to 100,
    // while 1.5 gives 1500. Zero is not raised to the floor; it turns hovering off.
    struct Case {
        double seconds;
        int ms;
    } cases[] = {{0.05, 100}, {1.5, 1500}, {0.1, 100}, {0.2, 200}};
    for (const Case& c : cases) {
        group.setHoverToSelect(c.seconds);
        EXPECT_TRUE(group.isHoverToSelect());
        EXPECT_EQ(group.hoverInterval(), c.ms) << c.seconds;
    }
    group.setHoverToSelect(0);
    EXPECT_FALSE(group.isHoverToSelect());
}

TEST(TabGroupTest, CtrlTabWrapsOverDisabledTabs)
{
    Group f(4);
    f.group.setCurrentIndex(3);
    f.group.setTabEnabled(1, false);
    QKeyEvent next(QEvent::KeyPress, Qt::Key_Tab, Qt::ControlModifier);
    // Forward from the last tab, 3, wraps to 0. The second press skips disabled tab 1 and lands on
    // 2.
    QApplication::sendEvent(&f.group, &next);
    EXPECT_EQ(f.group.currentIndex(), 0);
    QApplication::sendEvent(&f.group, &next);
    EXPECT_EQ(f.group.currentIndex(), 2) << "tab 1 is disabled";
    // Qt reports Shift+Tab as Key_Backtab, so stepping back arrives as a different key and not
    // just as Tab with another modifier.
    QKeyEvent back(QEvent::KeyPress, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    QApplication::sendEvent(&f.group, &back);
    EXPECT_EQ(f.group.currentIndex(), 0);

    f.group.setTabEnabled(2, false);
    f.group.setTabEnabled(3, false);
    QApplication::sendEvent(&f.group, &next);
    EXPECT_EQ(f.group.currentIndex(), 0) << "no other enabled tab";

    Group one(1);
    QKeyEvent lone(QEvent::KeyPress, Qt::Key_Tab, Qt::ControlModifier);
    QApplication::sendEvent(&one.group, &lone);
    // A key event starts out accepted, so a false flag means the group ignored it on purpose and a
    // parent widget may still use the key.
    EXPECT_FALSE(lone.isAccepted());
}

TEST(TabGroupTest, ClickActionsFollowSettings)
{
    TestProfile profile;
    CGlobalConfig::instance()->setValue("tabbar.doubleClickAction", "closetab");
    CGlobalConfig::instance()->setValue("tabbar.middleClickAction", "None");
    CGlobalConfig::instance()->setValue("tabbar.rightClickAction", "RenameTab");
    Group f(2);
    f.group.resize(600, 40);
    f.group.show();
    TestSupport::spin(10);
    TabBar* bar = f.group.tabBar();
    QSignalSpy close(&f.group, &TabGroup::tabCloseRequested);
    QSignalSpy rename(&f.group, &TabGroup::tabRenameRequested);
    QSignalSpy blank(&f.group, &TabGroup::tabBlankRequested);

    // Taken after the group is shown and events have run, because the tab rectangles depend on the
    // bar's layout.
    const QPoint onSecond = bar->tabRect(1).center();
    sendMouse(bar, QEvent::MouseButtonDblClick, Qt::LeftButton, onSecond);
    // Asserted, not just expected, because at(0) on an empty spy would be out of range.
    ASSERT_EQ(close.count(), 1);
    EXPECT_EQ(close.at(0).at(0).toInt(), 1);

    sendMouse(bar, QEvent::MouseButtonPress, Qt::RightButton, onSecond);
    ASSERT_EQ(rename.count(), 1);
    EXPECT_EQ(rename.at(0).at(0).toInt(), 1);

    sendMouse(bar, QEvent::MouseButtonPress, Qt::MiddleButton, onSecond);
    // The count is still 1 from the earlier double click; a middle click that closed the tab would
    // make it 2.
    EXPECT_EQ(close.count(), 1) << "None leaves the click to the bar";

    // A point just inside the right end of the bar. The group is wide enough for two short tabs to
    // leave space there, and the assertion on tabAt stops the test if they do not.
    const QPoint empty(bar->width() - 2, bar->height() / 2);
    ASSERT_EQ(bar->tabAt(empty), -1);
    sendMouse(bar, QEvent::MouseButtonDblClick, Qt::LeftButton, empty);
    EXPECT_EQ(blank.count(), 1);
}

TEST(TabGroupTest, HeaderButtonsByName)
{
    TabGroup group;
    QSignalSpy expand(&group, &TabGroup::expandRequested);
    EXPECT_EQ(group.setButtons("NoSuchButton"), nullptr);
    QToolButton* expandButton = group.setButtons("ExpandButton");
    ASSERT_NE(expandButton, nullptr);
    EXPECT_EQ(expandButton->defaultAction()->property("iconFile").toString(), "tovik::expand");
    group.setExpanded(true);
    EXPECT_EQ(expandButton->defaultAction()->property("iconFile").toString(), "tovik::shrink");
    expandButton->click();
    ASSERT_EQ(expand.count(), 1);
    // The signal carries the state being asked for: clicking while expanded requests false.
    EXPECT_FALSE(expand.at(0).at(0).toBool());

    EXPECT_EQ(group.groupName(), "");
    group.setButtons("TabGroupButton");
    group.setGroupName("Left");
    EXPECT_EQ(group.groupName(), "Left");
    EXPECT_EQ(group.button("TabGroupButton")->toolTip(), "Group Left");
    // Names come from saved layouts: one that looks like markup is not taken for it.
    group.setGroupName("<img src=x>");
    EXPECT_EQ(group.groupName(), "<img src=x>");
    EXPECT_EQ(group.button("TabGroupButton")->toolTip(), plainToolTip("Group <img src=x>"));
    // Checked apart from plainToolTip, which also builds the expected text above: if that helper
    // let the markup through, the comparison alone would still pass.
    EXPECT_FALSE(group.button("TabGroupButton")->toolTip().contains("<img"));
}

namespace {

// The override is of the virtual in TabPageRole. QWidget::toolTip() is not virtual, so a call
// through a plain QWidget pointer would miss this text and return the widget's own unset tip.
class PageWithTip : public QWidget, public TabPageRole {
public:
    QString toolTip() const override { return QStringLiteral("the page's own tip"); }
};

} // namespace

TEST(TabGroupTest, APageWithATipOfItsOwnReplacesTheTabsTip)
{
    TabGroup group;
    group.addTab(new QWidget, "plain", QIcon(), "tab tip");
    group.addTab(new PageWithTip, "view", QIcon(), "tab tip");
    EXPECT_EQ(group.tabToolTip(0), "tab tip");
    EXPECT_EQ(group.tabToolTip(1), "the page's own tip");
    // An index past the last tab yields an empty text.
    EXPECT_EQ(group.tabToolTip(7), QString());
}

TEST(TabGroupTest, BarSettingsReachTheTabBar)
{
    Group f(2);
    TabBar* bar = f.group.tabBar();
    f.group.setTabWhatsThis(1, "what");
    EXPECT_EQ(bar->tabWhatsThis(1), "what");
    EXPECT_EQ(f.group.tabWhatsThis(1), "what");
    // The sides differ so that a swapped width and height would show.
    f.group.setIconSize(QSize(11, 12));
    EXPECT_EQ(bar->iconSize(), QSize(11, 12));
    EXPECT_EQ(f.group.iconSize(), QSize(11, 12));
    f.group.setAutoHide(true);
    EXPECT_TRUE(bar->autoHide());
    EXPECT_TRUE(f.group.autoHide());
    f.group.setDrawBase(true);
    EXPECT_TRUE(bar->drawBase());
    f.group.setExpanding(true);
    EXPECT_TRUE(bar->expanding());
    // Qt's default is SelectRightTab, so reading this value back shows that the call reached the
    // bar.
    f.group.setSelectionBehaviorOnRemove(QTabBar::SelectPreviousTab);
    EXPECT_EQ(bar->selectionBehaviorOnRemove(), QTabBar::SelectPreviousTab);
    EXPECT_EQ(f.group.selectionBehaviorOnRemove(), QTabBar::SelectPreviousTab);
}

} // namespace test_TabGroupTest
