/*
 * Runs the shipped action, menu and tool-bar files against real panes in a terminal window, so
 * that an entry whose action is missing, or is on at the wrong time, fails a test. SetUp puts the
 * files in place and registers the panes. The tests then act much as a user would, through named
 * actions, tool buttons and popup menus, and read the outcome from the window, the pane or the
 * session store. The test for the editor is different: it only reads the shipped JSON and compares
 * two files with each other.
 */
#include "PanesFixture.h"

#include "actions/ActionsLayer.h"
#include "kit/KitHooks.h"
#include "app/JsonFile.h"
#include "kit/ActionEngine.h"
#include "kit/KitMenuBuilder.h"
#include "panes/ExplorerPane.h"
#include "panes/FilerPane.h"
#include "panes/OutlinePane.h"
#include "panes/QuickBar.h"
#include "panes/SearchPane.h"
#include "panes/SenderPane.h"
#include "panes/SessionPane.h"
#include "panes/SessionTreeModel.h"
#include "panes/TransferPane.h"
#include "terminal/view/TerminalServices.h"
#include "widgets/FilterEdit.h"
#include "widgets/TreeView.h"
#include "session/SessionList.h"

#include <json/value.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>

namespace test_ShippedPaneEntriesTest {

// A terminal window with the shipped actions and tool bars, run from the
// menu: the focus is in the view, not in a dock.
class ShippedPaneEntries : public PanesFixture {
protected:
    void SetUp() override
    {
        // The shipped files and the bar maker come before the base SetUp, so that they are in
        // place for whatever it builds.
        useShippedActions({"global/orvo.actions", "terminal/configs/menu.config", "terminal/configs/toolbar.config"});
        TerminalServices::setBarMaker([](QWidget* window, const QString& name) -> QWidget* {
            return name == QLatin1String("QuickBar") ? new QuickBar(window) : nullptr;
        });
        PanesFixture::SetUp();
        KitClasses::registerPane<SessionPane>(QStringLiteral("SessionPane"));
        KitClasses::registerPane<ExplorerPane>(QStringLiteral("ExplorerPane"));
        KitClasses::registerPane<SearchPane>(QStringLiteral("SearchPane"));
        KitClasses::registerPane<OutlinePane>(QStringLiteral("OutlinePane"));
        KitClasses::registerPane<FilerPane>(QStringLiteral("FilerPane"));
        // The sender and the transfers are registered with a list of windows that names the
        // terminal window alone; the panes above are registered without such a list.
        const QStringList terminalOnly{QStringLiteral("TerminalWindow")};
        KitClasses::registerPane<SenderPane>(QStringLiteral("SenderPane"), terminalOnly);
        KitClasses::registerPane<TransferPane>(QStringLiteral("TransferPane"), terminalOnly);
    }

    // The registered action behind a tool-bar button, or null.
    static QAction* shippedActionOf(QToolButton* button)
    {
        // The button holds a proxy, which carries the registered action as an object pointer in
        // its property "dynamic". Without a proxy, or without that property, the result is null.
        QAction* proxy = button->defaultAction();
        return proxy ? qobject_cast<QAction*>(proxy->property("dynamic").value<QObject*>()) : nullptr;
    }

    // Shows the pane, runs its deferred load now and turns the event loop once for work that was
    // put off until then. Null when the window finds no pane of that name, so callers assert on
    // it.
    KitPane* showPane(const QString& name)
    {
        terminal_->setPaneVisible(name, true);
        KitPane* pane = terminal_->findPane(name);
        if (pane)
            pane->loadIfPending();
        QCoreApplication::processEvents();
        return pane;
    }

    // Right-clicks at the point of the widget and runs `inside` with the
    // popup menu while it is open; the texts of its entries, or nothing when
    // no menu opened.
    static QStringList rightClick(QWidget* widget, const QPoint& point, const std::function<void(QMenu*)>& inside)
    {
        QStringList texts;
        bool shown = false;
        // Asked again until the menu shows: the pane may turn the event loop
        // while it builds the menu, and a busy machine lets a first look come
        // before it.
        QTimer look;
        look.setInterval(5);
        // The menu is inspected from a timer because a popup that runs its own event loop keeps
        // sendEvent below from returning until it closes. The captures by reference hold because
        // the timer lives in this same frame.
        QObject::connect(&look, &QTimer::timeout, widget, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu || !menu->isVisible())
                return;
            // Stopped before anything else: `inside` may turn the event loop, and a further
            // timeout would then collect the texts twice and choose an entry again.
            look.stop();
            shown = true;
            for (QAction* action : menu->actions()) {
                // A shortcut follows the entry's text after a tab, and the first section drops it:
                // "&Connect\tEnter" would be kept as "&Connect". Mnemonics stay in.
                if (!action->isSeparator())
                    texts.append(action->text().section(QLatin1Char('\t'), 0, 0));
            }
            // Choosing an entry in `inside` can close the menu and even delete it, so it is
            // touched afterwards only through the guard. A menu that is still open is closed here,
            // or a popup with its own loop would hold up the test.
            QPointer<QMenu> guard(menu);
            inside(menu);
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
        rescue.start(30000);
        // Both timers have to be running before the event goes out, since no line after sendEvent
        // gets its turn while a popup's loop is running.
        look.start();
        QContextMenuEvent event(QContextMenuEvent::Mouse, point, widget->mapToGlobal(point));
        QApplication::sendEvent(widget, &event);
        QCoreApplication::processEvents();
        return shown ? texts : QStringList();
    }

    void TearDown() override
    {
        // The reverse of SetUp: the fixture is taken down first, then the maker is cleared,
        // because it is static state that would otherwise reach the tests that follow in this
        // process.
        PanesFixture::TearDown();
        TerminalServices::setBarMaker({});
    }
};

TEST_F(ShippedPaneEntries, EachPaneAndTheQuickBarShowAndHideFromTheirActions)
{
    TerminalView* view = openTab(addShellSession());
    ASSERT_TRUE(view);
    view->setFocus();
    struct Case {
        const char* action;
        const char* pane;
    };
    const Case cases[] = {{"Pane.ToggleSession", "SessionPane"},
                          {"Pane.ToggleExplorer", "ExplorerPane"},
                          {"Pane.ToggleSearch", "SearchPane"}};
    for (const Case& c : cases) {
        // Each pane is compared with its own state before the first run and not with a fixed
        // value, as it may start shown or hidden. The first run must flip the state and the second
        // must bring it back.
        const bool before = terminal_->isPaneVisible(QLatin1String(c.pane));
        window_->runAction(c.action);
        QCoreApplication::processEvents();
        EXPECT_NE(terminal_->isPaneVisible(QLatin1String(c.pane)), before) << c.action;
        window_->runAction(c.action);
        QCoreApplication::processEvents();
        EXPECT_EQ(terminal_->isPaneVisible(QLatin1String(c.pane)), before) << c.action;
    }
    const bool quickBefore = terminal_->isVisible(QStringLiteral("QuickBar"));
    window_->runAction("Bar.ToggleQuickBar");
    EXPECT_NE(terminal_->isVisible(QStringLiteral("QuickBar")), quickBefore);

    // The panes' filters come from their shipped tool bars.
    terminal_->setPaneVisible(QStringLiteral("SessionPane"), true);
    auto* sessions = terminal_->findChild<SessionPane*>();
    ASSERT_TRUE(sessions);
    sessions->loadIfPending();
    // The pane's tool bar is built once the pane shows, on a later turn of
    // the loop.
    EXPECT_TRUE(TestSupport::waitUntil([sessions] { return sessions->filterEdit() != nullptr; }));
}

// Every pane of a terminal window that has a context menu finds its menu in
// the shipped files, made of shipped actions that are on exactly when their
// pane can act: nothing is selected and no tab has a file system yet.
TEST_F(ShippedPaneEntries, EachPanePopupAndTheSenderBarHoldShippedActionsOnWhenThePaneCanAct)
{
    ASSERT_TRUE(openTab(addShellSession()));
    ActionEngine* engine = window_->actionEngine();
    ASSERT_TRUE(engine);
    // The expected state by action name. An action that is not in this table must still be
    // scripted, but its state is not checked.
    const QHash<QString, bool> enabled{
        {"Session.Connect", true},          {"Session.Duplicate", true},
        {"Session.Remove", true},           {"Session.Properties", true},
        {"Session.ImportOpenSsh", true},    {"Session.ImportPutty", true},
        {"Session.ImportShells", true},
        {"Outline.GotoSymbol", false},      {"Outline.Copy", false},
        {"Outline.CopyOutput", false},      {"Outline.CopyToTerminal", false},
        {"Outline.Execute", false},         {"Outline.ExecuteRepeatedly", false},
        {"Filer.Open", false},              {"Filer.Download", false},
        {"Filer.Upload", false},            {"Filer.Rename", false},
        {"Filer.Remove", false},            {"Filer.NewFolder", false},
        {"Filer.NewFile", false},           {"Filer.CopyNamesToTerminal", false},
        {"Filer.CopyPathsToTerminal", false}, {"Filer.Refresh", false},
        {"Filer.Properties", false},        {"Transfer.Pause", true},
        {"Transfer.Resume", false},         {"Transfer.Remove", true},
        {"Transfer.OpenTargetFolder", false}, {"Tab.Close", true},
        {"Sender.New", true},               {"Sender.Start", true},
        {"Sender.Stop", false},             {"Sender.Remove", false}};
    // A std::function and not auto, because the lambda calls itself for submenus. `where` grows by
    // each submenu's text, such as " > &Import Sessions", so a failure names the path to the
    // entry.
    std::function<void(const QList<QAction*>&, const QString&)> check = [&](const QList<QAction*>& actions,
                                                                          const QString& where) {
        int entries = 0;
        for (QAction* action : actions) {
            if (action->isSeparator())
                continue;
            // A submenu counts as an entry and a separator does not, so a menu made up of
            // separators alone fails the check at the end.
            ++entries;
            if (action->menu()) {
                check(action->menu()->actions(), where + QStringLiteral(" > ") + action->text());
                continue;
            }
            const QString name = QString::fromUtf8(engine->actionName(action));
            EXPECT_TRUE(engine->isScripted(action)) << qPrintable(where) << " " << qPrintable(name);
            // These menus are built but never opened, so the engine is asked to bring the action
            // up to date before its state is read.
            engine->updateActionState(action);
            const auto expected = enabled.constFind(name);
            if (expected != enabled.constEnd()) {
                EXPECT_EQ(action->isEnabled(), *expected) << qPrintable(where) << " " << qPrintable(name);
            }
        }
        EXPECT_GT(entries, 0) << qPrintable(where);
    };
    for (const char* name : {"SessionPane", "ExplorerPane", "OutlinePane", "FilerPane", "TransferPane"}) {
        KitPane* pane = showPane(QLatin1String(name));
        ASSERT_TRUE(pane) << name;
        // The popup is found by the pane's kind followed by " Popup". When the menu cannot be made
        // under that name, the assertion stops the test and prints the name.
        const QString menuName = pane->kind() + QStringLiteral(" Popup");
        std::unique_ptr<QMenu> menu(KitMenuBuilder::createMenu(terminal_->kitConfig(), menuName.toUtf8(), pane));
        ASSERT_TRUE(menu) << qPrintable(menuName);
        check(menu->actions(), menuName);
    }
    // The sender's bar: its buttons' actions stand for shipped ones.
    KitPane* sender = showPane(QStringLiteral("SenderPane"));
    ASSERT_TRUE(sender);
    QList<QAction*> barActions;
    // Buttons with no registered action behind them are left out here.
    for (QToolButton* button : sender->findChildren<QToolButton*>()) {
        if (QAction* action = shippedActionOf(button))
            barActions.append(action);
    }
    check(barActions, QStringLiteral("SenderPane bar"));
    // check() would accept a bar that had lost a button, so the number is pinned too: New, Start,
    // Stop and Remove.
    EXPECT_EQ(barActions.size(), 4);
}

// View > Panes ticks every pane the window holds, also one whose tab stands
// behind another in its dock, and calls each pane by its name.
TEST_F(ShippedPaneEntries, ThePanesMenuTicksThePanesDockedBehindAnotherTab)
{
    // Both panes share a dock and the one shown last is in front. The sender is then open but not
    // visible, which is the difference between isPaneOpen and isPaneVisible that this test rests
    // on.
    ASSERT_TRUE(showPane(QStringLiteral("SenderPane")));
    ASSERT_TRUE(showPane(QStringLiteral("TransferPane")));
    ASSERT_FALSE(terminal_->isPaneVisible(QStringLiteral("SenderPane"))) << "the sender's tab is behind the transfers'";
    // Builds the menu afresh on each call and emits aboutToShow by hand, in place of really
    // opening it, so that the ticks are current when read. Without a menu the list is empty and
    // the comparison fails.
    const auto ticked = [this] {
        std::unique_ptr<QMenu> menu(KitMenuBuilder::createMenu(terminal_->kitConfig(), "Panes", terminal_));
        QStringList texts;
        if (!menu)
            return texts;
        Q_EMIT menu->aboutToShow();
        for (QAction* action : menu->actions())
            texts.append(action->text() + (action->isChecked() ? " [x]" : ""));
        Q_EMIT menu->aboutToHide();
        return texts;
    };
    EXPECT_EQ(ticked(), (QStringList{"&Session", "E&xplorer", "&Filer", "&Outline", "Se&nder [x]", "S&hell",
                                     "&Transfer [x]", "O&utput", "Sea&rch"}));
    // The tick says what the entry does: the pane behind goes, the other stays.
    window_->runAction("Pane.ToggleSender");
    EXPECT_FALSE(terminal_->isPaneOpen(QStringLiteral("SenderPane")));
    EXPECT_TRUE(terminal_->isPaneOpen(QStringLiteral("TransferPane")));
    // Opened again, the pane comes to the front: it has to be visible now, not just open behind
    // the transfers.
    window_->runAction("Pane.ToggleSender");
    EXPECT_TRUE(terminal_->isPaneVisible(QStringLiteral("SenderPane")));
}

// The editor kit docks the explorer and the outline too: their menus are
// there and name only actions that an editor window offers.
TEST_F(ShippedPaneEntries, TheEditorsPanePopupsNameShippedActionsOfTheEditor)
{
    Json::Value actions;
    Json::Value menus;
    ASSERT_TRUE(readJsonFile(TestSupport::shippedPath(QStringLiteral("global/orvo.actions")), actions));
    ASSERT_TRUE(readJsonFile(TestSupport::shippedPath(QStringLiteral("editor/configs/menu.config")), menus));
    for (const char* menu : {"Explorer Popup", "Outline Popup"}) {
        const Json::Value& items = menus[menu];
        ASSERT_TRUE(items.isArray() && !items.empty()) << menu;
        for (const Json::Value& item : items) {
            // Items without an "Action" name nothing that could be looked up in the action file.
            if (!item.isMember("Action"))
                continue;
            const std::string name = item["Action"].asString();
            // On a name that is not in the file, operator[] gives a null value, which has no
            // members. A missing action therefore fails the "script" check below instead of
            // raising an error.
            const Json::Value& definition = actions[name];
            EXPECT_TRUE(definition.isMember("script")) << menu << " " << name;
            // An action without a "kits" list passes as it is; one that has the list must name
            // "Editor" in it.
            if (definition.isMember("kits")) {
                bool editor = false;
                for (const Json::Value& kit : definition["kits"])
                    editor = editor || kit.asString() == "Editor";
                EXPECT_TRUE(editor) << menu << " " << name;
            }
        }
    }
}

// A right click on a session opens the shipped popup; its Connect opens the
// session in a tab and its Duplicate stores a copy. Empty space opens nothing.
TEST_F(ShippedPaneEntries, TheSessionPopupConnectsAndDuplicatesTheSessionUnderThePointer)
{
    const QString web = addSession(QStringLiteral("web"), QStringLiteral("G"));
    addSession(QStringLiteral("db"), QStringLiteral("G"));
    auto* pane = qobject_cast<SessionPane*>(showPane(QStringLiteral("SessionPane")));
    ASSERT_TRUE(pane);
    // The tree may get its model only on a later turn of the loop, and both expandAll and rowOf
    // need it.
    ASSERT_TRUE(TestSupport::waitUntil([pane] { return pane->tree()->itemModel() != nullptr; }));
    TreeView* tree = pane->tree();
    // A row under a closed group has an empty visualRect, so the groups are opened before the
    // centre of a row is used as the point to click.
    tree->expandAll();
    // Searches the tree's own model at every depth, so the index fits its selection and
    // visualRect. The match is exact: "web" does not find "web(1)". The index is invalid when
    // there is no such row.
    auto rowOf = [tree](const QString& text) {
        const QModelIndexList found = tree->model()->match(tree->model()->index(0, 0), Qt::DisplayRole, text, 1,
                                                           Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? QModelIndex() : found.first();
    };
    // Makes a callback for rightClick that picks an entry by keyboard, as a user would: highlight
    // it, then Return. It leaves at once after that, since the menu may be gone. A missing entry
    // is reported as a failure.
    auto choose = [](const QString& text) {
        return [text](QMenu* menu) {
            for (QAction* action : menu->actions()) {
                if (action->text().section(QLatin1Char('\t'), 0, 0) == text) {
                    menu->setActiveAction(action);
                    QTest::keyClick(menu, Qt::Key_Return);
                    return;
                }
            }
            ADD_FAILURE() << "no entry " << qPrintable(text);
        };
    };
    auto rightClickRow = [&](const QString& text, const std::function<void(QMenu*)>& inside) {
        const QModelIndex row = rowOf(text);
        // No mouse press comes with the sent context-menu event, so the row is selected by hand
        // first.
        tree->selectionModel()->select(row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        return rightClick(tree->viewport(), tree->visualRect(row).center(), inside);
    };

    const QStringList entries = rightClickRow(QStringLiteral("web"), choose(QStringLiteral("&Connect")));
    // The texts were gathered before the entry was chosen. The import submenu stands for one
    // entry, and what it holds is not listed.
    EXPECT_EQ(entries, (QStringList{"&Connect", "&Duplicate", "&Remove...", "&Import Sessions", "&Properties..."}));
    // The tab may open on a later turn of the loop, so the views are polled. The right one is
    // known by its url, which equals the id that addSession returned.
    EXPECT_TRUE(TestSupport::waitUntil([&] {
        for (KitView* view : terminal_->findViews(QStringLiteral("Terminal"), false)) {
            if (view->url() == web)
                return true;
        }
        return false;
    }));

    rightClickRow(QStringLiteral("web"), choose(QStringLiteral("&Duplicate")));
    EXPECT_TRUE(rowOf(QStringLiteral("web(1)")).isValid());
    // The tree has shown the copy; the store is asked as well. Copies are counted and not merely
    // found, so that one stored twice fails.
    int copies = 0;
    for (int i = 0; i < store_->userSessions()->size(); ++i)
        copies += store_->userSessions()->text(i, "session.label") == "web(1)";
    EXPECT_EQ(copies, 1);

    // A point three pixels above the lower edge of the viewport. That no row lies there is
    // asserted first, since the empty result below would otherwise say nothing about empty space.
    const QPoint below(5, tree->viewport()->height() - 3);
    ASSERT_FALSE(tree->indexAt(below).isValid());
    EXPECT_TRUE(rightClick(tree->viewport(), below, [](QMenu*) {}).isEmpty());
}

// The sender's bar adds and removes senders through its shipped actions.
TEST_F(ShippedPaneEntries, TheSenderBarAddsAndRemovesSenders)
{
    auto* pane = qobject_cast<SenderPane*>(showPane(QStringLiteral("SenderPane")));
    ASSERT_TRUE(pane);
    ActionEngine* engine = window_->actionEngine();
    // Finds a button by the engine's name for the action behind it, so the test does not depend on
    // the button's text or place. Null when the bar has no such button.
    auto button = [pane, engine](const QByteArray& name) -> QToolButton* {
        for (QToolButton* b : pane->findChildren<QToolButton*>()) {
            if (engine->actionName(shippedActionOf(b)) == name)
                return b;
        }
        return nullptr;
    };
    QToolButton* add = button("Sender.New");
    QToolButton* remove = button("Sender.Remove");
    ASSERT_TRUE(add && remove);
    const int before = pane->senderCount();
    // Triggers the button's own proxy and not the registered action, so the link between the two
    // is tested as well.
    add->defaultAction()->trigger();
    EXPECT_EQ(pane->senderCount(), before + 1);
    // Sender.Remove is expected to be off in a fresh pane, as the table in the popup test has it,
    // so the removal comes after the add, when there is a sender to take away.
    remove->defaultAction()->trigger();
    EXPECT_EQ(pane->senderCount(), before);
}

} // namespace test_ShippedPaneEntriesTest
