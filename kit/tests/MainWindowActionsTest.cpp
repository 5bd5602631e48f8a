#include "kit/KitHooks.h"
#include "kit/tests/KitFixture.h"
#include "widgets/Menu.h"

#include <QAction>

namespace test_MainWindowActionsTest {

class MainWindowActionsTest : public KitFixture {
protected:
    void SetUp() override
    {
        saved = KitHooks::hooks();
        KitHooks::Hooks hooks = saved;
        hooks.actionEngine = [this](MainWindow* w) -> ActionEngine* { return engine = new TestActionEngine(w); };
        KitHooks::install(hooks);
        KitFixture::SetUp();
    }

    void TearDown() override
    {
        KitFixture::TearDown();
        KitHooks::install(saved);
    }

    KitHooks::Hooks saved;
    TestActionEngine* engine = nullptr;
};

TEST_F(MainWindowActionsTest, MenusShowExpandedTextsAndKeysOnlyWhileOpen)
{
    qputenv("ARDVANE_MENU_WORD", "Expanded");
    QAction* action = engine->findOrCreateAction("Terminal.Connect");
    action->setText("Open $(ARDVANE_MENU_WORD)");
    engine->bindings.insert({"Terminal.Connect", int(Tovik::WidgetMode)}, "Ctrl+K");
    Menu* menu = window->createMenu(nullptr, "Test");
    menu->addAction(action);
    for (int round = 0; round < 2; ++round) {
        Q_EMIT menu->aboutToShow();
        EXPECT_EQ(action->text(), QString("Open Expanded\tCtrl+K"));
        EXPECT_TRUE(engine->updated.contains(action));
        Q_EMIT menu->aboutToHide();
        EXPECT_EQ(action->text(), QString("Open $(ARDVANE_MENU_WORD)"));
    }
    qunsetenv("ARDVANE_MENU_WORD");
}

TEST_F(MainWindowActionsTest, KitMembershipByPropertyOrNamePrefix)
{
    QAction plain;
    QAction listed;
    listed.setProperty("kits", QStringList{"Editor"});
    const struct {
        const char* kit;
        const char* name;
        QAction* action;
        bool member;
    } cases[] = {{"Terminal", "Terminal.Connect", &plain, true}, {"Editor", "Terminal.Connect", &plain, false},
                 {"Editor", "Window.Split", &plain, true},       {"Terminal", "Browser", &plain, false},
                 {"Editor", "Terminal.X", &listed, true},         {"Terminal", "Window.X", &listed, false}};
    for (const auto& c : cases)
        EXPECT_EQ(MainWindow::isActionOfKit(c.kit, c.name, c.action), c.member) << c.kit << " " << c.name;
}

TEST_F(MainWindowActionsTest, TheTimedRefreshVisitsVisibleGroupsAndPanesOnly)
{
    window->show();
    KitWindow* kit = terminal();
    auto* groupAction = new QAction(kit->activeGroup());
    kit->addPane("explorer", Tovik::LeftDockArea);
    KitPane* hidden = createPane(kit, "output");
    auto* paneAction = new QAction(hidden);
    TestSupport::spin(20);
    window->refreshKitActionStates(kit);
    EXPECT_TRUE(engine->updated.contains(groupAction));
    EXPECT_FALSE(engine->updated.contains(paneAction));
}

} // namespace test_MainWindowActionsTest
