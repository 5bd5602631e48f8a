// The tab list menu runs modally; each test opens it with a click on the
// group's list button and does its work from a zero-delay call that runs
// inside the menu's own event loop, then lets the menu close.

#include "widgets/CloseButtonAction.h"
#include "widgets/FilterEdit.h"
#include "widgets/FilterEditAction.h"
#include "widgets/TabBar.h"
#include "widgets/TabGroup.h"

#include "testing/TestSupport.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

namespace test_TabListMenuTest {

namespace {

// Picks the tab rows out of the menu by type and so leaves out the filter field. Menu order is
// kept, and the tests use a position in this list as a tab index.
QList<CloseButtonAction*> rowsOf(QMenu* menu)
{
    QList<CloseButtonAction*> rows;
    for (QAction* action : menu->actions()) {
        if (auto* row = dynamic_cast<CloseButtonAction*>(action))
            rows << row;
    }
    return rows;
}

FilterEditAction* filterOf(QMenu* menu)
{
    for (QAction* action : menu->actions()) {
        if (auto* filter = dynamic_cast<FilterEditAction*>(action))
            return filter;
    }
    return nullptr;
}

// Takes the rows the filter has left showing, in menu order; an empty title appears as an empty
// string.
QStringList visibleTexts(QMenu* menu)
{
    QStringList out;
    for (CloseButtonAction* row : rowsOf(menu)) {
        if (row->isVisible())
            out << row->text();
    }
    return out;
}

// Holds a shown group whose tabs are numbered, along with its list button. Numbering is on so that
// a row reading "alpha" proves the menu uses the bare title. Tests add tabs first, then do their
// checks inside runMenu.
class TabListMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        group_.setShowSequenceNumbers("All");
        listButton_ = group_.setButtons("TabListButton");
        group_.resize(500, 200);
        group_.show();
    }

    void addTabs(const QStringList& titles)
    {
        for (const QString& title : titles)
            group_.addTab(new QWidget, title);
    }

    // Clicks the list button and runs `inside` while the menu is open;
    // returns whether a tab list menu was shown at all.
    bool runMenu(const std::function<void(QMenu*)>& inside)
    {
        bool shown = false;
        // Must be queued before the click, because the click does not return until the menu has
        // closed. The call then fires inside the menu's own loop.
        QTimer::singleShot(0, &group_, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            // Without tabs there is no popup, and some other popup must not count as the list,
            // hence the check on the name.
            if (!menu || menu->objectName() != "TabListMenu")
                return;
            shown = true;
            // The callback may close the menu itself, and the menu may be gone afterwards, so it
            // is not touched through the bare pointer.
            QPointer<QMenu> guard(menu);
            inside(menu);
            // A failing ASSERT in the callback only leaves the callback, so the menu can still be
            // open here; without this the click would stay blocked until the rescue timer fires.
            if (guard && guard->isVisible())
                guard->close();
        });
        // Only against a hang when the menu is somehow left open.
        QTimer rescue;
        rescue.setSingleShot(true);
        QObject::connect(&rescue, &QTimer::timeout, [] {
            if (QWidget* popup = QApplication::activePopupWidget())
                popup->close();
        });
        // The timer is a local, so a run that ends earlier destroys it and the timeout never
        // fires.
        rescue.start(30000);
        listButton_->click();
        // When no menu opens, the click returns before the queued call has run. This lets it run
        // while the locals it holds by reference still exist.
        TestSupport::spin(0);
        return shown;
    }

    TabGroup group_;
    QToolButton* listButton_ = nullptr;
};

} // namespace

TEST(CloseButtonActionTest, RowTextIsPlain)
{
    // Tab titles come from hosts and files: markup in one stays text.
    QWidget menu;
    CloseButtonAction row(&menu);
    row.setText("<img src=\"/tmp/fifo\">title");
    // QLabel's default format guesses from the text and would render this as rich text. The check
    // on text() alone would not notice, as it only returns the stored string.
    EXPECT_EQ(row.textLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(row.text(), "<img src=\"/tmp/fifo\">title");
}

TEST_F(TabListMenuTest, FilterHidesRowsAndCounts)
{
    addTabs({"alpha", "Beta", "gamma", ""});
    const bool shown = runMenu([](QMenu* menu) {
        const QList<CloseButtonAction*> rows = rowsOf(menu);
        ASSERT_EQ(rows.size(), 4);
        EXPECT_EQ(rows.at(0)->text(), "alpha") << "titles without their numbers, in tab order";
        EXPECT_EQ(rows.at(2)->text(), "gamma");
        FilterEditAction* filter = filterOf(menu);
        ASSERT_NE(filter, nullptr);
        EXPECT_EQ(menu->actions().first(), filter);
        QLabel* count = filter->countLabel();
        EXPECT_EQ(count->text(), "4");

        FilterEdit* field = filter->filterEdit();
        QSignalSpy filtered(field, &FilterEdit::filterChanged);
        // The count covers matches only, while the untitled row stays visible without matching.
        // "A" ignores case and matches alpha, Beta and gamma, so the count is 3 with four rows
        // showing; "zz" gives 0 with one row showing and none active. Before any typing the count
        // is 4, untitled row included.
        const struct {
            const char* typed;
            const char* count;
            QStringList visible;
            int active; // row index, -1 for none
        } cases[] = {
            {"A", "3", {"alpha", "Beta", "gamma", ""}, 0},
            {"et", "1", {"Beta", ""}, 1},
            {"zz", "0", {""}, -1},
        };
        for (const auto& c : cases) {
            // Taken before the text is set, so that a signal sent during setText is not missed by
            // the wait.
            const int before = filtered.count();
            field->setText(c.typed);
            EXPECT_EQ(count->text(), c.count) << c.typed << ": a quick filter follows at once";
            ASSERT_TRUE(TestSupport::waitUntil([&] { return filtered.count() > before; })) << c.typed;
            EXPECT_EQ(count->text(), c.count) << c.typed;
            EXPECT_EQ(visibleTexts(menu), c.visible) << c.typed << ": an empty title is never hidden";
            // The rows were listed before filtering, so the index is the tab's position and not
            // its place among the visible rows: "et" expects row 1, although Beta is then the
            // first one showing.
            QAction* expected = c.active < 0 ? nullptr : rows.at(c.active);
            EXPECT_EQ(menu->activeAction(), expected) << c.typed;
        }
    });
    EXPECT_TRUE(shown);
}

TEST_F(TabListMenuTest, PickingARowMakesItCurrentAfterTheMenu)
{
    addTabs({"one", "two", "three"});
    group_.setCurrentIndex(0);
    const bool shown = runMenu([](QMenu* menu) {
        const QList<CloseButtonAction*> rows = rowsOf(menu);
        ASSERT_EQ(rows.size(), 3);
        EXPECT_EQ(menu->defaultAction(), rows.at(0)) << "the current tab's row";
        EXPECT_TRUE(rows.at(0)->textLabel()->property("default").toBool());
        menu->setActiveAction(rows.at(2));
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(menu, &enter);
    });
    ASSERT_TRUE(shown);
    // Waits instead of checking at once, since the switch may come only after the menu's loop has
    // ended.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return group_.currentIndex() == 2; }));
}

TEST_F(TabListMenuTest, CloseButtonClosesMenuThenAsksToCloseTheTab)
{
    addTabs({"one", "two", "three"});
    group_.setCurrentIndex(0);
    QSignalSpy closeRequested(&group_, &TabGroup::tabCloseRequested);
    bool closedBeforeSignal = false;
    // Looks for an open popup at the moment of the signal; after runMenu returns, the menu is
    // closed whatever the order was.
    QObject::connect(&group_, &TabGroup::tabCloseRequested, [&] {
        closedBeforeSignal = QApplication::activePopupWidget() == nullptr;
    });
    const bool shown = runMenu([](QMenu* menu) {
        const QList<CloseButtonAction*> rows = rowsOf(menu);
        ASSERT_EQ(rows.size(), 3);
        menu->setActiveAction(rows.at(1));
        EXPECT_TRUE(rows.at(1)->isActive()) << "highlighting marks the row";
        EXPECT_FALSE(rows.at(0)->isActive());
        // isHidden() reads the widget's own hidden flag, so the result does not depend on whether
        // its parents are on screen.
        EXPECT_FALSE(rows.at(1)->closeButton()->isHidden());
        EXPECT_TRUE(rows.at(0)->closeButton()->isHidden()) << "only the highlighted row shows its button";
        rows.at(1)->closeButton()->click();
        EXPECT_FALSE(menu->isVisible()) << "the close button ends the run";
    });
    ASSERT_TRUE(shown);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return closeRequested.count() == 1; }));
    EXPECT_EQ(closeRequested.at(0).at(0).toInt(), 1);
    EXPECT_TRUE(closedBeforeSignal);
    // Neither highlighting row 1 nor asking to close its tab makes that tab current.
    EXPECT_EQ(group_.currentIndex(), 0);
}

TEST_F(TabListMenuTest, NoTabsNoMenu)
{
    // The fixture starts without tabs, so the click opens nothing and the callback is not run.
    EXPECT_FALSE(runMenu([](QMenu*) {}));
}

} // namespace test_TabListMenuTest
