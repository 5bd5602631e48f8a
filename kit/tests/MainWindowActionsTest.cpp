#include "app/SuperApplication.h"
#include "kit/KitHooks.h"
#include "kit/tests/KitFixture.h"
#include "text/layout/StandardLayoutFactory.h"
#include "text/widgets/TextEdit.h"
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

// The bars' Undo and Redo show what the text in front can do at the next
// tick of the refresh timer once that changes, not at the next timed refresh
// (the clock stands still here, so no timed refresh comes at all).
TEST_F(MainWindowActionsTest, UndoBecomingPossibleRefreshesTheBarsAtTheNextTick)
{
    int64_t clock = 1000000;
    superApp()->setClock([&clock] { return clock; });
    StandardLayoutFactory layouts;
    LayoutFactory* previous = LayoutFactory::installed();
    LayoutFactory::install(&layouts);
    // As the application announces a new window: its refresh timer starts.
    Q_EMIT superApp()->windowAdded(window.get());
    window->show();
    KitWindow* kit = window->activeKit();
    ASSERT_NE(kit, nullptr);
    TestView* view = open(kit, "a");
    // The new tab takes the focus at the next turn of the event loop: the
    // text below takes it after that.
    ASSERT_TRUE(TestSupport::waitUntil([view] { return view->hasFocus(); }));
    auto* barAction = new QAction(kit->activeGroup());
    auto* text = new TextEdit(view);
    text->resize(200, 100);
    text->show();
    text->setFocus();
    ASSERT_TRUE(TestSupport::waitUntil([text] { return text->hasFocus(); }));
    // The first refresh, then none while nothing changes.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return engine->updated.contains(barAction); }));
    engine->updated.clear();
    TestSupport::spin(300);
    EXPECT_FALSE(engine->updated.contains(barAction));

    text->insert(0, QString(20000, QLatin1Char('a')) + "x");
    ASSERT_TRUE(text->canUndo());
    EXPECT_TRUE(TestSupport::waitUntil([&] { return engine->updated.contains(barAction); })) << "Undo is possible";
    engine->updated.clear();
    text->undo();
    EXPECT_TRUE(TestSupport::waitUntil([&] { return engine->updated.contains(barAction); })) << "Redo is possible";
    LayoutFactory::install(previous);
    superApp()->setClock(nullptr);
}

} // namespace test_MainWindowActionsTest
