/*
 * Drives window options through the global configuration and checks that they reach the widgets. A
 * kit. key set on a kit window is stored under that kit's own prefix, so the terminal and the
 * editor hold separate values. A tabbar. option set on the application reaches the tab row of a
 * view group at once, while the pane group of a dock stays as it was.
 */
#include "app/CGlobalConfig.h"
#include "kit/tests/KitFixture.h"
#include "kit/KitDock.h"
#include "widgets/TabBar.h"
#include <QSplitter>
#include "widgets/TabGroup.h"

namespace test_KitWindowOptionsTest {

class KitWindowOptionsTest : public KitFixture {
protected:
    TabGroup* row() const { return terminal()->activeGroup()->tabGroup(); }
};

TEST_F(KitWindowOptionsTest, KitKeysAreStoredUnderTheKitsName)
{
    KitWindow* kit = terminal();
    EXPECT_TRUE(kit->setOption("kit.startupSessions", "NoSessions"));
    EXPECT_EQ(globalConfig()->value("terminal.startupSessions"), QVariant("NoSessions"));
    EXPECT_EQ(kit->option("kit.startupSessions"), QVariant("NoSessions"));
    EXPECT_EQ(editor()->option("kit.startupSessions"), QVariant("LastSessions")) << "the editor's own, at its default";
    EXPECT_FALSE(kit->setOption("kit.startupSessions", "NoSessions")) << "unchanged";
    // A key without the kit. prefix keeps its name, so the kit reads the global value directly.
    globalConfig()->setValue("text.fontSize", 14);
    EXPECT_EQ(kit->option("text.fontSize"), QVariant(14));
}

TEST_F(KitWindowOptionsTest, TabBarSettingsApplyAtOnceToViewGroupsOnly)
{
    KitWindow* kit = terminal();
    kit->addPane("output", Tovik::BottomDockArea);
    auto* dock = qobject_cast<KitDock*>(kit->bottomSplitter()->widget(0));
    // The option is in seconds and the interval in milliseconds, with a lower bound: 0.05 would be
    // 50 but becomes 100, 1.5 becomes 1500, and -1 turns hover selection off.
    superApp()->setOption("tabbar.hoverToSelect", 0.05);
    EXPECT_EQ(row()->hoverInterval(), 100);
    EXPECT_EQ(dock->paneGroup()->hoverInterval(), 0);
    superApp()->setOption("tabbar.hoverToSelect", 1.5);
    EXPECT_EQ(row()->hoverInterval(), 1500);
    superApp()->setOption("tabbar.hoverToSelect", -1);
    EXPECT_FALSE(row()->isHoverToSelect());

    // "Sideways" names no elide mode; the row then uses ElideMiddle.
    superApp()->setOption("tabbar.textElideMode", "Sideways");
    EXPECT_EQ(row()->elideMode(), Qt::ElideMiddle);
    superApp()->setOption("tabbar.textElideMode", "ElideLeft");
    EXPECT_EQ(row()->elideMode(), Qt::ElideLeft);
    superApp()->setOption("tabbar.selectionBehaviorOnRemove", "SelectRightTab");
    EXPECT_EQ(row()->tabBar()->selectionBehaviorOnRemove(), QTabBar::SelectRightTab);

    open(kit, "one");
    superApp()->setOption("tabbar.showSequenceNumbers", "None");
    EXPECT_EQ(row()->tabBar()->tabText(0), QString("one"));
    superApp()->setOption("tabbar.showSequenceNumbers", "All");
    EXPECT_EQ(row()->tabBar()->tabText(0), QString("1.one"));

    // A removed setting leaves the rows as they are.
    kit->onOptionChanged("tabbar.textElideMode", QVariant());
    EXPECT_EQ(row()->elideMode(), Qt::ElideLeft);
    // The kit's own prefix maps back to kit., which no handler takes.
    kit->onOptionChanged("terminal.hoverToSelect", 2.0);
    EXPECT_FALSE(row()->isHoverToSelect());
}

} // namespace test_KitWindowOptionsTest
