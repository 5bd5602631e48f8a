#include "kit/KitHooks.h"
#include "kit/tests/KitFixture.h"
#include "text/layout/StandardLayoutFactory.h"
#include "text/widgets/TextView.h"
#include "widgets/Menu.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>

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

// A menu takes the keyboard from the text view while it is open (a submenu
// from its parent menu, a menu-bar menu opened with the keyboard): its key
// texts are still those of the view the person was typing in.
TEST_F(MainWindowActionsTest, MenusShowTheKeysOfTheTextViewThatHadTheFocus)
{
    StandardLayoutFactory layouts;
    LayoutFactory* previous = LayoutFactory::installed();
    LayoutFactory::install(&layouts);
    window->show();
    TestView* view = open(terminal(), "a");
    auto* text = new TextView(0, view);
    text->resize(200, 100);
    text->show();
    QAction* action = engine->findOrCreateAction("Terminal.Connect");
    action->setText("Connect");
    engine->bindings.insert({"Terminal.Connect", int(text->keyMode())}, "Ctrl+K");
    engine->bindings.insert({"Terminal.Connect", int(Tovik::WidgetMode)}, "Alt+K");
    text->setFocus();
    ASSERT_TRUE(TestSupport::waitUntil([text] { return text->hasFocus(); }));

    QMenu outer;
    Menu* menu = window->createMenu(nullptr, "Test");
    menu->addAction(action);
    outer.addMenu(menu);
    outer.popup(view->mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(TestSupport::waitUntil([&outer] { return outer.isVisible(); }));
    outer.setFocus();
    ASSERT_TRUE(TestSupport::waitUntil([text] { return !text->hasFocus(); }));
    menu->popup(outer.mapToGlobal(QPoint(outer.width(), 0)));
    EXPECT_EQ(action->text(), QString("Connect\tCtrl+K"));
    menu->close();
    outer.close();

    // Typing in a widget that is no text view gives the widget keys.
    auto* field = new QLineEdit(view);
    field->show();
    field->setFocus();
    ASSERT_TRUE(TestSupport::waitUntil([field] { return field->hasFocus(); }));
    Q_EMIT menu->aboutToShow();
    EXPECT_EQ(action->text(), QString("Connect\tAlt+K"));
    Q_EMIT menu->aboutToHide();
    LayoutFactory::install(previous);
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
