/*
 * Builds menus, tool bars, a pop-up grid and a status bar from JSON definitions and checks the
 * widgets that come out. The definitions are byte arrays that the fixture hands to its test window
 * as config files, and the tests ask the builders for them by entry name. Several definitions hold
 * entries that must be left out, so the expected counts are smaller than the lists. Pop-ups going
 * away and the filling of the status bar depend on the event loop, which is why those checks wait.
 */
#include "actions/MenuBuilder.h"
#include "actions/tests/ActionsTestClasses.h"
#include "kit/KitMenuBuilder.h"
#include "testing/TestSupport.h"
#include "widgets/PopupWidget.h"
#include "widgets/StatusBar.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>

namespace test_MenuBuilderTest {

// The action directly in "Kit" and the bare 5 at the end of "File" must leave no trace: the bar
// gets two menus, and "File" three entries.
const QByteArray kMenus = R"js({
    "Kit": [{"Menu": "&File"}, {"Action": "A.Skipped"}, {"Menu": "&Open..."}],
    "File": [{"Action": "A.One"}, {"Separator": true}, {"Menu": "&Sub", "Actions": [{"Action": "A.Two"}]}, 5],
    "Open": [{"Action": "A.Two"}]
})js";
// "Grid" is laid out three columns wide by "A.Pop" in "Main". "Second" holds only a separator and
// a label but still counts as a bar, while "Empty" gives none.
const QByteArray kToolBars = R"js({
    "Main": [{"Action": "A.One"}, {"ToolBar": "Second"}, {"Label": "Hello"}, {"Action": "A.Two", "Menu": "File"},
             {"Action": "A.Pop", "Popup": "Grid", "Columns": 3}, {"FilterEdit": true}],
    "Second": [{"Separator": true}, {"Label": "Only labels"}],
    "Empty": [],
    "Grid": [{"Action": "A.One", "Columns": 1}, {"Action": "A.Two", "Columns": 1}, {"Action": "A.One", "Columns": 2},
             {"Separator": "Heading"}, {"Action": "A.Two"}]
})js";
// Two items are expected from these four entries, and one init script throws on purpose.
const QByteArray kStatusBar = R"js([{"type": "label", "init": "(function (label) { label.text = 'from init'; })"},
                                  {"type": "slider"}, 3, {"type": "button", "init": "(function () { throw new Error('x'); })"}])js";
// Only "A.One" has a script, and the tool bar test relies on "A.Two" having none.
const QByteArray kActions = R"js({"A.One": {"text": "One", "script": "(function () {})"},
                                 "A.Two": {"text": "Two"},
                                 "A.Pop": {"text": "Pop"}})js";

class MenuFixture : public testing::Test {
protected:
    // The files go in through the window's constructor, so they are in place before a test body
    // asks for a builder.
    MenuFixture()
        : fixture({{"terminal/configs/menu.config", kMenus},
                   {"terminal/configs/toolbar.config", kToolBars},
                   {"terminal/configs/statusbar.config", kStatusBar},
                   {"global/orvo.actions", kActions}})
    {
    }
    MenuBuilder builder() const { return MenuBuilder(ActionsKitConfig::instance()); }
    // Reads one level only: a submenu shows up by its title and is not entered, so "File" reads
    // One, -, &Sub.
    static QStringList texts(QMenu* menu)
    {
        QStringList list;
        for (QAction* action : menu->actions())
            list.append(action->isSeparator() ? QStringLiteral("-") : action->text());
        return list;
    }

    ActionsWindow fixture;
};

TEST_F(MenuFixture, MenusTakeTheRegisteredActionsAndReferencesFindTheirEntry)
{
    std::unique_ptr<QMenuBar> bar(builder().createMenuBar("Kit", fixture.kit()));
    ASSERT_EQ(bar->actions().size(), 2);
    QMenu* file = bar->actions()[0]->menu();
    EXPECT_EQ(file->title(), "&File");
    EXPECT_EQ(texts(file), QStringList({"One", "-", "&Sub"}));
    EXPECT_EQ(texts(file->actions()[2]->menu()), QStringList{"Two"});
    // "&Open..." finds "Open" and keeps its own title.
    QMenu* open = bar->actions()[1]->menu();
    EXPECT_EQ(open->title(), "&Open...");
    EXPECT_EQ(texts(open), QStringList{"Two"});
    // The same action object in every menu, the registry's.
    EXPECT_EQ(open->actions()[0], file->actions()[2]->menu()->actions()[0]);
    // An unknown name still gives a menu, an empty one, whereas an empty name gives null.
    std::unique_ptr<QMenu> missing(builder().createMenu("Nowhere", fixture.kit()));
    EXPECT_TRUE(missing->isEmpty());
    EXPECT_EQ(builder().createMenu("", fixture.kit()), nullptr);
    // Blanks, the bracketed shortcut letter and the dots are all dropped from the name.
    EXPECT_EQ(normalizeMenuName(" Save (&S)..."), "Save");
}

TEST_F(MenuFixture, ToolBarsPutNestedBarsFirstAndDropEmptyOnes)
{
    QWidget parent(fixture.kit());
    const QList<QToolBar*> bars = builder().createToolBars("Main", &parent);
    ASSERT_EQ(bars.size(), 2);
    // "Second" is named inside "Main" yet comes out before it; its label identifies it.
    EXPECT_EQ(bars[0]->findChildren<QLabel*>().value(0)->text(), "Only labels");
    QToolBar* main = bars[1];
    EXPECT_EQ(main->windowTitle(), "Main");
    EXPECT_EQ(main->objectName(), "ToolBar");
    // A QToolBar also has an extension button of Qt's own, so only buttons whose default action
    // carries the "dynamic" property are collected.
    QList<QToolButton*> buttons;
    for (QToolButton* button : main->findChildren<QToolButton*>()) {
        if (button->defaultAction() && button->defaultAction()->property("dynamic").isValid())
            buttons.append(button);
    }
    ASSERT_GE(buttons.size(), 3);
    QToolButton* withMenu = nullptr;
    for (QToolButton* button : buttons) {
        if (button->menu())
            withMenu = button;
    }
    ASSERT_NE(withMenu, nullptr);
    // A2 has no script: its button opens the menu at once.
    EXPECT_EQ(withMenu->popupMode(), QToolButton::InstantPopup);
    EXPECT_TRUE(builder().createToolBars("Empty", &parent).isEmpty());
    EXPECT_TRUE(builder().createToolBars("Unknown", &parent).isEmpty());
}

TEST_F(MenuFixture, APopUpLaysItsButtonsOutInTheGridAndGoesWhenUnchecked)
{
    fixture.window()->show();
    QWidget* parent = fixture.kit();
    const QList<QToolBar*> bars = builder().createToolBars("Main", parent);
    QToolButton* pop = nullptr;
    for (QToolButton* button : bars.last()->findChildren<QToolButton*>()) {
        // The action keeps the name of its pop-up entry as a property, which tells this button
        // from the others.
        if (button->defaultAction() && button->defaultAction()->property("Popup").toString() == "Grid")
            pop = button;
    }
    ASSERT_NE(pop, nullptr);
    EXPECT_TRUE(pop->defaultAction()->isCheckable());
    // The first trigger checks the action and creates the pop-up at once, so it can be looked up
    // without waiting.
    pop->defaultAction()->trigger();
    auto* popup = pop->findChild<PopupWidget*>("ToolBarPopup");
    ASSERT_NE(popup, nullptr);
    auto* grid = popup->findChild<QGridLayout*>();
    ASSERT_NE(grid, nullptr);
    struct Place {
        int row, column, span;
    };
    QList<Place> places;
    for (int i = 0; i < grid->count(); ++i) {
        int row, column, rows, span;
        grid->getItemPosition(i, &row, &column, &rows, &span);
        places.append({row, column, span});
    }
    ASSERT_EQ(places.size(), 5);
    // Row, column and span with three columns: two single buttons fill columns 0 and 1, the button
    // of width 2 no longer fits (2 + 2 > 3) and starts row 1, the heading takes all of row 2, and
    // the last button starts row 3.
    const Place expected[] = {{0, 0, 1}, {0, 1, 1}, {1, 0, 2}, {2, 0, 3}, {3, 0, 1}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(places[i].row, expected[i].row) << i;
        EXPECT_EQ(places[i].column, expected[i].column) << i;
        EXPECT_EQ(places[i].span, expected[i].span) << i;
    }
    // The second trigger unchecks the action, and the pop-up may be deleted only in a later turn
    // of the event loop, so a guarded pointer watches for it.
    QPointer<PopupWidget> guarded(popup);
    pop->defaultAction()->trigger();
    EXPECT_TRUE(TestSupport::waitUntil([&] { return guarded.isNull(); }));
    EXPECT_FALSE(pop->defaultAction()->isChecked());
    qDeleteAll(bars);
}

TEST_F(MenuFixture, TheStatusBarIsFilledOnTheNextTurnAndInitScriptsRunWithTheirWidget)
{
    StatusBar* bar = KitMenuBuilder::createStatusBar(ActionsKitConfig::instance(), fixture.kit());
    EXPECT_EQ(bar->objectName(), "StatusBar");
    // This must be checked before the event loop turns, since the items arrive only then.
    EXPECT_EQ(bar->itemCount(), 0);
    ASSERT_TRUE(TestSupport::waitUntil([bar] { return bar->itemCount() == 2; }));
    bool found = false;
    // The text can come only from the init script, which shows that the script was given the label
    // itself as its argument.
    for (QLabel* label : bar->findChildren<QLabel*>())
        found = found || label->text() == "from init";
    EXPECT_TRUE(found);
    delete bar;
}

} // namespace test_MenuBuilderTest
