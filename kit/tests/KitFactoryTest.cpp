/*
 * Checks the functions that name, make and wrap the parts of a kit window. The first tests need no
 * window: they cover group names, item names and titles, and the kinds of view that can be made.
 * The others use the fixture's terminal and editor kits to check that names are reused, that panes
 * are shared within a window, that variants keep the concrete type, that new groups follow the
 * settings, and that closing a tab asks first.
 */
#include "app/CGlobalConfig.h"
#include "kit/KitDock.h"
#include "kit/KitFactory.h"
#include "kit/KitPrompts.h"
#include "kit/tests/KitFixture.h"
#include "widgets/TabBar.h"
#include "widgets/TabGroup.h"

namespace test_KitFactoryTest {

// The index is written in base 26 with A as 0 and the lowest digit first. 27 is 1 + 1 * 26, so
// "BB"; 52 is 0 + 2 * 26, so "AC"; 676 is 26 * 26 and needs a third digit, so "AAB".
TEST(KitFactory, GroupNamesCountInBaseTwentySixLeastSignificantFirst)
{
    const struct {
        int index;
        const char* name;
    } cases[] = {{0, "A"}, {1, "B"}, {25, "Z"}, {26, "AB"}, {27, "BB"}, {52, "AC"}, {675, "ZZ"}, {676, "AAB"}};
    for (const auto& c : cases)
        EXPECT_EQ(groupNameOfIndex(c.index), QString(c.name)) << c.index;
}

// The first letter is raised and the suffix added unless the name already ends in it with the same
// case. That is why "menubar" becomes "MenubarBar", and an empty name becomes the bare suffix.
TEST(KitFactory, NamesAreNormalisedWithCase)
{
    const struct {
        const char* name;
        const char* suffix;
        const char* normal;
    } cases[] = {{"menu", "Bar", "MenuBar"},          {"MenuBar", "Bar", "MenuBar"},
                 {"menubar", "Bar", "MenubarBar"},    {"session", "Pane", "SessionPane"},
                 {"SessionPane", "Pane", "SessionPane"}, {"", "Pane", "Pane"}};
    for (const auto& c : cases)
        EXPECT_EQ(normalizeKitItemName(c.name, c.suffix), QString(c.normal)) << c.name;
    // A bar keeps its suffix as a word of its own, a pane loses it, and a name with neither has no
    // title.
    EXPECT_EQ(barOrPaneTitle("QuickBar"), QString("Quick Bar"));
    EXPECT_EQ(barOrPaneTitle("ExplorerPane"), QString("Explorer"));
    EXPECT_TRUE(barOrPaneTitle("Explorer").isEmpty());
    // Two leading colons mark an internal url; one is not enough.
    EXPECT_TRUE(isInternalUrl("::Find Result"));
    EXPECT_FALSE(isInternalUrl(":x"));
}

TEST(KitFactory, ViewsAreMadeOnlyWithAParentAndOnlyOfKnownKinds)
{
    QWidget parent;
    EXPECT_EQ(createView("Terminal", nullptr), nullptr);
    // Kinds are matched with their case, so the lower-case name makes nothing even with a parent.
    EXPECT_EQ(createView("terminal", &parent), nullptr);
    KitView* view = createView("Terminal", &parent);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isPending());
    EXPECT_EQ(view->state(), QString("Normal"));
    EXPECT_EQ(view->kind(), QString("Terminal"));
    // An internal url is accepted in place of a kind and picks the view made for it.
    KitView* result = createView("::Find Result", &parent);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->widget()->objectName(), QString("GrepView"));
    EXPECT_EQ(createKitWindow("Other", nullptr), nullptr);
}

class KitFactoryWindowTest : public KitFixture {
};

TEST_F(KitFactoryWindowTest, NextGroupNameFillsTheFirstGap)
{
    KitWindow* kit = terminal();
    ASSERT_EQ(kit->groupNames(), QStringList{"A"});
    KitGroup* b = kit->splitGroup(Tovik::Right, nullptr, false);
    KitGroup* c = kit->splitGroup(Tovik::Right, b, false);
    kit->splitGroup(Tovik::Right, c, false);
    ASSERT_EQ(kit->groupNames(), (QStringList{"A", "B", "C", "D"}));
    // Closing the third of four groups leaves A, B and D, so the next name is the free C and not
    // E.
    kit->closeGroup(c);
    TestSupport::spin(20);
    EXPECT_EQ(nextGroupName(kit), QString("C"));
}

TEST_F(KitFactoryWindowTest, PanesAreOneObjectPerWindowAndOnlyWhereTheyBelong)
{
    KitPane* explorer = createPane(terminal(), "explorer");
    ASSERT_NE(explorer, nullptr);
    EXPECT_EQ(explorer->objectName(), QString("ExplorerPane"));
    EXPECT_TRUE(explorer->isHidden());
    // Both forms of the name give the pane made first, so a window holds one object per pane.
    EXPECT_EQ(createPane(terminal(), "ExplorerPane"), explorer);
    EXPECT_NE(createPane(terminal(), "SessionPane"), nullptr);
    // The session pane belongs to the terminal kit, so the editor kit gets null, just as for an
    // unknown name.
    EXPECT_EQ(createPane(editor(), "SessionPane"), nullptr);
    EXPECT_EQ(createPane(terminal(), "NoSuchPane"), nullptr);
}

TEST_F(KitFactoryWindowTest, VariantsCarryTheObjectsOwnClass)
{
    TestView* view = open(terminal(), "ssh://host");
    const QVariant value = kitViewToVariant(view);
    // The variant holds a pointer of the concrete class, not of the KitView base, so code that
    // reads it by type sees the real object.
    EXPECT_EQ(value.userType(), qMetaTypeId<TestTerminalView*>());
    EXPECT_EQ(kitViewFromVariant(value), view);
    KitGroup* group = terminal()->activeGroup();
    // Unpacking as the wrong kind gives null, as do an empty variant and a number further down.
    EXPECT_EQ(kitViewFromVariant(kitGroupToVariant(group)), nullptr);
    EXPECT_EQ(kitGroupFromVariant(kitGroupToVariant(group)), group);
    EXPECT_EQ(kitWindowFromVariant(kitWindowToVariant(terminal())), terminal());
    EXPECT_EQ(kitWindowToVariant(terminal()).userType(), qMetaTypeId<TestTerminalWindow*>());
    KitPane* pane = createPane(terminal(), "output");
    EXPECT_EQ(kitPaneToVariant(pane).userType(), qMetaTypeId<TestOutputPane*>());
    EXPECT_EQ(kitPaneFromVariant(kitPaneToVariant(pane)), pane);
    EXPECT_FALSE(kitViewToVariant(nullptr).isValid());
    EXPECT_EQ(kitViewFromVariant(QVariant()), nullptr);
    EXPECT_EQ(kitViewFromVariant(QVariant(42)), nullptr);
}

TEST_F(KitFactoryWindowTest, TabBarSettingsOfNewGroups)
{
    const struct {
        const char* elide;
        // "Right" is not a name of the enum, so it falls back to ElideMiddle.
        Qt::TextElideMode mode;
    } cases[] = {{"ElideRight", Qt::ElideRight}, {"Right", Qt::ElideMiddle}, {"ElideNone", Qt::ElideNone}};
    for (const auto& c : cases) {
        globalConfig()->setValue("tabbar.textElideMode", QString(c.elide));
        // The settings are read when a group is made, so each case needs a new group after the
        // value is set.
        KitGroup* group = createKitGroup(terminal(), false);
        EXPECT_EQ(group->tabGroup()->elideMode(), c.mode) << c.elide;
        delete group;
    }
    globalConfig()->setValue("tabbar.selectionBehaviorOnRemove", QString("SelectLeftTab"));
    KitGroup* group = createKitGroup(terminal(), false);
    EXPECT_EQ(group->tabGroup()->tabBar()->selectionBehaviorOnRemove(), QTabBar::SelectLeftTab);
    delete group;
}

TEST_F(KitFactoryWindowTest, YesToAllClosesAndStopsAskingInTheTerminalKit)
{
    int asked = 0;
    KitPrompts::Askers askers;
    askers.question = [&](QWidget*, const QString&, const QString& text, QMessageBox::StandardButtons) {
        ++asked;
        EXPECT_EQ(text, QString("Do you want to close the current session?"));
        // The first question gets No and any later one YesToAll, so the same tab is first kept and
        // then closed.
        return asked == 1 ? QMessageBox::No : QMessageBox::YesToAll;
    };
    KitPrompts::install(askers);
    TestView* first = open(terminal(), "ssh://one");
    TestView* second = open(terminal(), "ssh://two");
    QPointer<QWidget> firstWidget(first);

    closeTabWithConfirmation(terminal(), first);
    EXPECT_EQ(terminal()->findViews(QString(), false).size(), 2) << "No keeps the tab";
    closeTabWithConfirmation(terminal(), first);
    EXPECT_EQ(terminal()->findViews(QString(), false).size(), 1);
    EXPECT_EQ(globalConfig()->value("terminal.askBeforeCloseTab"), QVariant(false));
    // YesToAll has turned the setting off, so the second tab closes unasked and the count stays at
    // 2.
    closeTabWithConfirmation(terminal(), second);
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(terminal()->findViews(QString(), false).isEmpty());
    // The asker refers to the local counter and is removed before that goes out of scope.
    KitPrompts::install({});
}

} // namespace test_KitFactoryTest
