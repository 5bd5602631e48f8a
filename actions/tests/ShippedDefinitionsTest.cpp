#include "actions/FunctionText.h"
#include "actions/KeyPatternText.h"
#include "actions/MenuBuilder.h"
#include "actions/SuperAction.h"
#include "actions/SuperKeymap.h"
#include "actions/WindowActions.h"
#include "actions/tests/ActionsTestClasses.h"
#include "app/CGlobalConfig.h"
#include "app/JsonFile.h"
#include "app/KeySequenceEncoder.h"
#include "app/SuperApplication.h"
#include "kit/KitHooks.h"
#include "testing/TestSupport.h"
#include "text/widgets/TextView.h"
#include "widgets/PopupWidget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include <QAction>
#include <QApplication>
#include <QJSValue>
#include <QKeyEvent>
#include <QMenu>
#include <QSet>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

namespace test_ShippedDefinitionsTest {

const char* const kFiles[] = {"global/orvo.actions",          "global/orvo.keymaps",
                              "global/palettes/themes.palette", "global/palettes/tools.palette",
                              "terminal/configs/menu.config",   "terminal/configs/toolbar.config",
                              "terminal/configs/statusbar.config", "editor/configs/menu.config",
                              "editor/configs/toolbar.config",  "editor/configs/statusbar.config"};

QVariant shipped(const char* relative)
{
    Json::Value root;
    EXPECT_TRUE(readJsonFile(TestSupport::shippedPath(relative), root)) << relative;
    return variantFromJson(root);
}

void collectActions(const QVariant& items, QSet<QString>& names)
{
    for (const QVariant& item : items.toList()) {
        const QVariantMap map = item.toMap();
        if (map.contains("Action"))
            names.insert(map["Action"].toString());
        collectActions(map.value("Actions"), names);
    }
}

class ShippedFixture : public testing::Test {
protected:
    static QList<QPair<QString, QByteArray>> files()
    {
        QList<QPair<QString, QByteArray>> list;
        for (const char* file : kFiles)
            list.append({file, TestSupport::readFile(TestSupport::shippedPath(file))});
        return list;
    }
    WindowActions* actions() const { return qobject_cast<WindowActions*>(fixture.window()->actionEngine()); }

    ActionsWindow fixture{files()};
};

TEST_F(ShippedFixture, EveryScriptStateAndListOfTheShippedActionsIsAFunction)
{
    const QVariantMap definitions = shipped("global/orvo.actions").toMap();
    ASSERT_GT(definitions.size(), 50);
    for (auto it = definitions.constBegin(); it != definitions.constEnd(); ++it) {
        const QVariantMap definition = it.value().toMap();
        for (const char* member : {"script", "state"}) {
            if (!definition.contains(member))
                continue;
            const QJSValue value = fixture.window()->evaluate(definition[member].toString());
            EXPECT_TRUE(value.isCallable()) << qPrintable(it.key()) << " " << member << " "
                                            << qPrintable(value.toString());
        }
        const QString text = definition.value("text").toString();
        if (isFunctionLike(text))
            EXPECT_TRUE(fixture.window()->evaluate(text).isCallable()) << qPrintable(it.key());
        // Every state runs in a window without views without an error.
        QAction* action = actions()->findOrCreateAction(it.key().toUtf8());
        if (definition.contains("state")) {
            const QJSValue state = fixture.window()->evaluate(definition["state"].toString());
            const QJSValue result = MainWindow::callScriptFunction(
                state, {fixture.window()->newScriptQObject(action), fixture.window()->newScriptObject()});
            EXPECT_FALSE(result.isError()) << qPrintable(it.key()) << " " << qPrintable(result.toString());
        }
    }
    // Actions whose target is missing are off, and running them does nothing.
    for (const char* name : {"Edit.Copy", "Edit.Paste", "Terminal.ClearScreen", "Terminal.Reconnect", "Editor.Save"}) {
        QAction* action = actions()->findOrCreateAction(name);
        actions()->updateActionState(action);
        EXPECT_FALSE(action->isEnabled()) << name;
        EXPECT_FALSE(actions()->trigger(action, QJSValue()).isValid()) << name;
    }
}

TEST_F(ShippedFixture, MenusToolBarsAndKeyMapsNameOnlyShippedActions)
{
    const QVariantMap definitions = shipped("global/orvo.actions").toMap();
    QSet<QString> named;
    for (const char* file : {"terminal/configs/menu.config", "terminal/configs/toolbar.config",
                             "editor/configs/menu.config", "editor/configs/toolbar.config"}) {
        const QVariantMap entries = shipped(file).toMap();
        for (const QVariant& entry : entries)
            collectActions(entry, named);
    }
    for (const QVariant& entry : shipped("global/orvo.keymaps").toList())
        named.insert(entry.toMap().value("action").toString());
    named.remove(QString());
    for (const QString& name : named)
        EXPECT_TRUE(definitions.contains(name)) << qPrintable(name);
    // The window's own needs: the focus-mode switch, the kit switches and the tool lists.
    for (const char* name : {"Window.ToggleFocusMode", "Window.ActivateTerminal", "Window.ActivateEditor",
                             "Tool.ExternalToolList", "Tool.SchemeToolList", "Editor.UndoList", "Editor.RedoList"})
        EXPECT_TRUE(definitions.contains(name)) << name;
}

TEST_F(ShippedFixture, EveryKeyBindingLoadsAndNoneOfTheRemoteModeBeginsWithAPrintableKey)
{
    const QVariantList entries = shipped("global/orvo.keymaps").toList();
    EXPECT_EQ(actions()->keymap()->entryCount(0), entries.size());
    for (const QVariant& value : entries) {
        const QVariantMap entry = value.toMap();
        const QString keys = KeySequenceEncoder::encode(entry["keys"].toString(), true);
        ASSERT_FALSE(keys.isEmpty());
        // A key name that did not become a unit would be left in angle brackets.
        EXPECT_FALSE(keys.contains('<') && keys.contains('>')) << qPrintable(entry["keys"].toString());
        const QString modes = entry.value("modes").toString().toLower();
        if (modes.isEmpty() || modes.contains("remote")) {
            const ushort first = keys.at(0).unicode();
            EXPECT_TRUE(first >= 0x100 || first < 0x20) << qPrintable(entry["keys"].toString());
        }
    }
}

// Close Tab shows its keys in the menus of both kits: each shown key closes
// the tab in every mode a view of either kit can be in, and Ctrl+Shift+W in
// all of them.
TEST_F(ShippedFixture, TheKeysShownForCloseTabCloseTheTabInEveryMode)
{
    fixture.window()->evaluate("var closed = 0;");
    actions()->registry()->applyDefinition(
        "Tab.Close", QVariantMap{{"script", "(function () { ++closed; })"}, {"state", "(function (a) { a.enabled = true; })"}});
    QAction* close = actions()->registry()->findOrCreateAction("Tab.Close");
    for (Tovik::KeyMode mode :
         {Tovik::WidgetMode, Tovik::NormalMode, Tovik::CommandMode, Tovik::RemoteMode, Tovik::LocalMode}) {
        QStringList typed{QStringLiteral("<Ctrl+Shift+W>")};
        const QString shown = actions()->keysForAction(close, Tovik::KeyModes(mode));
        if (!shown.isEmpty())
            typed.append(shown);
        for (const QString& keys : typed) {
            fixture.window()->evaluate("closed = 0");
            QVariant pending = QVariantMap();
            for (QChar unit : KeySequenceEncoder::encode(keys, true))
                actions()->keymap()->handleKeyPress(unit.unicode(), mode, pending);
            EXPECT_EQ(fixture.window()->evaluate("closed").toInt(), 1) << qPrintable(keys) << " in mode " << int(mode);
        }
    }
}

// Alt+N brings tab N to the front (the first tab is Alt+1); a number past
// the last tab leaves the current one.
TEST_F(ShippedFixture, AltAndATabsNumberSelectsThatTab)
{
    QList<KitView*> tabs;
    for (const char* url : {"ssh://one", "ssh://two", "ssh://three"})
        tabs.append(fixture.kit()->newView(QString::fromLatin1(url), true, QStringLiteral("Last"), nullptr));
    ASSERT_FALSE(tabs.contains(nullptr));
    const struct {
        const char* keys;
        int current;
    } cases[] = {{"<Alt+1>", 0}, {"<Alt+3>", 2}, {"<Alt+2>", 1}, {"<Alt+9>", 1}, {"<Alt+1>", 0}};
    for (const auto& c : cases) {
        QVariant pending = QVariantMap();
        for (QChar unit : KeySequenceEncoder::encode(QString::fromLatin1(c.keys), true))
            actions()->keymap()->handleKeyPress(unit.unicode(), Tovik::WidgetMode, pending);
        EXPECT_EQ(fixture.kit()->currentView(), tabs[c.current]) << c.keys;
    }
}

// Copy with nothing selected copies the caret's line where the text can be
// edited; a read-only view (a terminal's screen) has nothing to copy then.
TEST_F(ShippedFixture, CopyIsOffInAReadOnlyViewWithNothingSelected)
{
    StandardLayoutScope layouts;
    const struct {
        bool readOnly;
        bool selection;
        bool offered;
    } cases[] = {{false, false, true}, {false, true, true}, {true, false, false}, {true, true, true}};
    fixture.window()->show();
    for (const auto& c : cases) {
        TextView view(1, fixture.kit());
        view.setViewOnly(c.readOnly);
        view.forceAppendText(0, "text");
        if (c.selection)
            view.setSelection(0, 4);
        view.show();
        fixture.window()->activateWindow();
        view.setFocus();
        ASSERT_TRUE(TestSupport::waitUntil([&view] { return view.hasFocus(); }));
        QAction* copy = actions()->findOrCreateAction("Edit.Copy");
        actions()->updateActionState(copy);
        EXPECT_EQ(copy->isEnabled(), c.offered) << "read-only " << c.readOnly << ", selection " << c.selection;
    }
}

// The Edit menu shows the platform's keys: Ctrl+X/C/V in editor tabs and, as
// terminals on Linux have them, Ctrl+Shift+C/V in terminal tabs. The Ins
// forms still run (every alternative of every binding is typed by
// NoBindingIsHiddenBehindAnotherOfItsMode), but the menu never shows them.
TEST_F(ShippedFixture, TheEditMenuShowsThePlatformsKeys)
{
    const struct {
        const char* action;
        Tovik::KeyMode mode;
        const char* shown;
    } cases[] = {
        {"Edit.Cut", Tovik::NormalMode, "Ctrl+X"},          {"Edit.Copy", Tovik::NormalMode, "Ctrl+C"},
        {"Edit.Paste", Tovik::NormalMode, "Ctrl+V"},        {"Edit.Copy", Tovik::CommandMode, "Ctrl+C"},
        {"Edit.Paste", Tovik::CommandMode, "Ctrl+V"},       {"Editor.Undo", Tovik::NormalMode, "Ctrl+Z"},
        {"Edit.Copy", Tovik::RemoteMode, "Ctrl+Shift+C"},   {"Edit.Paste", Tovik::RemoteMode, "Ctrl+Shift+V"},
        {"Edit.Copy", Tovik::LocalMode, "Ctrl+Shift+C"},    {"Edit.Paste", Tovik::LocalMode, "Ctrl+Shift+V"},
    };
    for (const auto& c : cases) {
        QAction* action = actions()->registry()->findOrCreateAction(c.action);
        EXPECT_EQ(keyPatternDisplayText(actions()->keysForAction(action, Tovik::KeyModes(c.mode))), QString(c.shown))
            << c.action << " in mode " << int(c.mode);
    }
    // The editor's Edit menu and its context menu offer Cut beside Copy.
    for (const auto& [file, menu] : {std::pair{"editor/configs/menu.config", "Edit"},
                                     std::pair{"editor/configs/menu.config", "View Popup"}}) {
        QSet<QString> names;
        collectActions(shipped(file).toMap().value(menu), names);
        EXPECT_TRUE(names.contains("Edit.Cut")) << file << " " << menu;
    }
}

TEST_F(ShippedFixture, ThePalettesAndStatusBarItemsLoad)
{
    ASSERT_NE(globalConfig(), nullptr);
    EXPECT_EQ(globalConfig()->palettes().size(), 2u);
    for (const char* file : {"terminal/configs/statusbar.config", "editor/configs/statusbar.config"}) {
        for (const QVariant& item : shipped(file).toList()) {
            const QString type = item.toMap().value("type").toString();
            EXPECT_TRUE(type == "button" || type == "label") << file;
            EXPECT_TRUE(fixture.window()->evaluate(item.toMap().value("init").toString()).isCallable()) << file;
        }
    }
}

// The states a person's window can be in, as far as the shipped conditions
// read them: a text view focused or not, with or without a selection,
// editable or not, with either mode option on or off.
QList<QPair<QString, std::function<void()>>> conditionStates(MainWindow* window, KitWindow* kit,
                                                             std::unique_ptr<TextView>& view)
{
    QList<QPair<QString, std::function<void()>>> states;
    const QStringList views{"no text view", "a text view", "a selection", "a read-only view"};
    for (int options = 0; options < 4; ++options) {
        for (int at = 0; at < views.size(); ++at) {
            const QString name = QStringLiteral("%1, command mode option %2, local mode option %3")
                                     .arg(views[at], options & 1 ? "on" : "off", options & 2 ? "on" : "off");
            states.append({name, [=, &view] {
                               window->setOption("editor.commandModeEnabled", bool(options & 1));
                               window->setOption("terminal.localModeEnabled", bool(options & 2));
                               view.reset();
                               if (at == 0)
                                   return;
                               view = std::make_unique<TextView>(1, kit);
                               view->setViewOnly(at == 3);
                               view->forceAppendText(0, "text");
                               if (at == 2)
                                   view->setSelection(0, 4);
                               view->show();
                               window->activateWindow();
                               view->setFocus();
                               EXPECT_TRUE(TestSupport::waitUntil([&view] { return view->hasFocus(); }));
                           }});
        }
    }
    return states;
}

// Every shipped binding runs when its keys are typed in each of its modes:
// none waits behind an entry of the same mode whose shorter keys (or the same
// keys) match completely first. Each entry runs a probe of its own. First the
// condition of the entry being typed holds and every other condition fails,
// so an entry hides another only when nothing can make way for it. Then every
// condition holds, which shows the entries that take another's keys while
// their condition holds: the hidden one must have a condition of its own, and
// the two shipped conditions must never hold together in any of the states
// above (an Esc that always enters command mode hid Esc's cancel).
TEST(ShippedKeys, NoBindingIsHiddenBehindAnotherOfItsMode)
{
    StandardLayoutScope layouts;
    ActionsWindow fixture;
    auto* engine = qobject_cast<WindowActions*>(fixture.window()->actionEngine());
    ASSERT_TRUE(engine);
    fixture.window()->evaluate("var ran = []; var typing = -1; var every = false; function probe(x) { ran.push(x); }");
    const QVariantList shippedEntries = shipped("global/orvo.keymaps").toList();
    QVariantList entries;
    QVariantMap probes;
    for (int i = 0; i < shippedEntries.size(); ++i) {
        QVariantMap entry = shippedEntries[i].toMap();
        const bool conditional = entry.contains("when");
        for (const char* member : {"action", "map", "script", "when", "repeatable"})
            entry.remove(member);
        if (conditional)
            entry.insert("when", QStringLiteral("(function () { return every || typing === %1; })").arg(i));
        const QString probe = QStringLiteral("Probe.%1").arg(i);
        entry.insert("action", probe);
        probes.insert(probe, QVariantMap{{"script", QStringLiteral("(function () { probe(%1); })").arg(i)}});
        entries.append(entry);
    }
    engine->registry()->loadActions(probes);
    engine->keymap()->addKeys(entries, 0);
    ASSERT_EQ(engine->keymap()->entryCount(0), entries.size());

    const struct {
        Tovik::KeyMode mode;
        const char* name;
    } modes[] = {{Tovik::WidgetMode, "widget"},
                 {Tovik::NormalMode, "normal"},
                 {Tovik::CommandMode, "command"},
                 {Tovik::RemoteMode, "remote"},
                 {Tovik::LocalMode, "local"}};
    const QString patternSigns = QStringLiteral("()[]{}.*+?^$\\");
    // Types the keys of every plain entry in each of its modes; returns, per
    // key, what ran by then ("-" for nothing).
    const auto typeEach = [&](const std::function<void(int entry, const char* mode, const QStringList& steps)>& check) {
        for (int i = 0; i < entries.size(); ++i) {
            const QVariantMap entry = entries[i].toMap();
            const QString keys = KeySequenceEncoder::encode(entry["keys"].toString(), true);
            // Only plain sequences and their alternatives say by themselves which keys to type.
            if (std::any_of(keys.begin(), keys.end(), [&](QChar unit) { return patternSigns.contains(unit); }))
                continue;
            const QString modeText = entry.value("modes").toString().toLower();
            for (const auto& [mode, name] : modes) {
                if (!modeText.trimmed().isEmpty() && !modeText.contains(QLatin1String(name)))
                    continue;
                for (const QString& alternative : keys.split(QLatin1Char('|'))) {
                    fixture.window()->evaluate(QStringLiteral("ran = []; typing = %1").arg(i));
                    QVariant pending = QVariantMap();
                    QStringList steps;
                    for (QChar unit : alternative) {
                        engine->keymap()->handleKeyPress(unit.unicode(), mode, pending);
                        const QString ran = fixture.window()->evaluate("ran.join(',')").toString();
                        steps.append(ran.isEmpty() ? QStringLiteral("-") : ran);
                    }
                    check(i, name, steps);
                }
            }
        }
    };

    int tried = 0;
    typeEach([&](int i, const char* mode, const QStringList& steps) {
        // Nothing runs before the last key, and then this entry alone.
        QStringList expected;
        for (int unit = 1; unit < steps.size(); ++unit)
            expected.append(QStringLiteral("-"));
        expected.append(QString::number(i));
        EXPECT_EQ(steps.join(' ').toStdString(), expected.join(' ').toStdString())
            << qPrintable(entries[i].toMap()["keys"].toString()) << " in " << mode << " mode (entry " << i << ")";
        ++tried;
    });
    EXPECT_GT(tried, entries.size());

    // (hiding entry, hidden entry) while every condition holds.
    QSet<QPair<int, int>> hiding;
    fixture.window()->evaluate("every = true");
    typeEach([&](int i, const char* mode, const QStringList& steps) {
        const auto ran = std::find_if(steps.begin(), steps.end(), [](const QString& step) { return step != "-"; });
        if (ran == steps.end() || ran->toInt() == i)
            return;
        const int other = ran->toInt();
        const QVariantMap hidden = shippedEntries[i].toMap();
        EXPECT_TRUE(hidden.contains("when"))
            << qPrintable(hidden["keys"].toString()) << " in " << mode << " mode (entry " << i
            << ") has no condition, and entry " << other << " takes its keys whenever its own condition holds";
        if (hidden.contains("when"))
            hiding.insert({other, i});
    });
    EXPECT_FALSE(hiding.isEmpty()) << "Esc cancels or enters command mode, each by its condition";

    std::unique_ptr<TextView> view;
    fixture.window()->show();
    for (const auto& [state, enter] : conditionStates(fixture.window(), fixture.kit(), view)) {
        enter();
        const auto holds = [&](int entry) {
            const QJSValue when = fixture.window()->evaluate(shippedEntries[entry].toMap()["when"].toString());
            const QJSValue result = MainWindow::callScriptFunction(when);
            return result.isBool() && result.toBool();
        };
        for (const auto& [other, hidden] : hiding)
            EXPECT_FALSE(holds(other) && holds(hidden))
                << "entry " << other << " hides entry " << hidden << " ("
                << qPrintable(shippedEntries[hidden].toMap()["keys"].toString()) << ") with " << qPrintable(state);
    }
    view.reset();
    fixture.window()->unsetOption("editor.commandModeEnabled");
    fixture.window()->unsetOption("terminal.localModeEnabled");
}

// The Run Tool button of each kit's bar: a click opens the dialog and nothing
// else; its arrow offers the Tools menu.
TEST(ShippedToolBars, TheRunToolButtonRunsTheDialogAloneAndItsArrowOpensTheToolsMenu)
{
    for (const char* kit : {"terminal", "editor"}) {
        SCOPED_TRACE(kit);
        // Each kit's files stand in for the test window's kit.
        ActionsWindow fixture({{"global/orvo.actions", TestSupport::readFile(TestSupport::shippedPath("global/orvo.actions"))},
                               {"terminal/configs/menu.config",
                                TestSupport::readFile(TestSupport::shippedPath(QStringLiteral("%1/configs/menu.config").arg(kit)))},
                               {"terminal/configs/toolbar.config",
                                TestSupport::readFile(TestSupport::shippedPath(QStringLiteral("%1/configs/toolbar.config").arg(kit)))}});
        const KitHooks::Hooks previous = KitHooks::hooks();
        KitHooks::Hooks hooks = previous;
        int dialogs = 0;
        hooks.runToolDialog = [&dialogs](QWidget*) {
            ++dialogs;
            return QString();
        };
        KitHooks::install(hooks);

        auto* engine = qobject_cast<WindowActions*>(fixture.window()->actionEngine());
        QAction* runTool = engine->registry()->findOrCreateAction("Tool.RunTool");
        QWidget* parent = fixture.kit();
        QToolButton* button = nullptr;
        for (QToolBar* bar : MenuBuilder(ActionsKitConfig::instance()).createToolBars("Kit", parent)) {
            bar->setParent(parent);
            for (QToolButton* candidate : bar->findChildren<QToolButton*>()) {
                QAction* proxy = candidate->defaultAction();
                if (proxy && SuperAction::ownerOf(proxy) == runTool)
                    button = candidate;
            }
        }
        ASSERT_TRUE(button);
        fixture.window()->show();
        button->click();
        QCoreApplication::processEvents();
        EXPECT_EQ(dialogs, 1);
        EXPECT_FALSE(button->findChild<PopupWidget*>("ToolBarPopup"));
        EXPECT_FALSE(button->isChecked());
        ASSERT_TRUE(button->menu());
        EXPECT_EQ(button->popupMode(), QToolButton::MenuButtonPopup);
        QStringList entries;
        for (QAction* action : button->menu()->actions())
            entries.append(SuperAction::ownerOf(action) ? QString::fromUtf8(engine->registry()->nameOf(SuperAction::ownerOf(action))) : QString());
        EXPECT_TRUE(entries.contains("Tool.RunTool")) << qPrintable(entries.join(','));
        EXPECT_TRUE(entries.contains("Tool.StopTools")) << qPrintable(entries.join(','));
        KitHooks::install(previous);
    }
}

// A person reaches command mode in an editor and local mode in a terminal
// from the shipped keys and menus, once the settings allow them, and leaves
// them the same way.
TEST(ShippedModes, CommandModeAndLocalModeAreEnteredAndLeftFromTheirKeysAndMenus)
{
    QSet<QString> editorView;
    collectActions(shipped("editor/configs/menu.config").toMap().value("View"), editorView);
    EXPECT_TRUE(editorView.contains("Editor.ToggleCommandMode"));
    QSet<QString> terminalMenu;
    collectActions(shipped("terminal/configs/menu.config").toMap().value("Terminal"), terminalMenu);
    EXPECT_TRUE(terminalMenu.contains("Terminal.ToggleLocalMode"));

    StandardLayoutScope layouts;
    {
        ActionsWindow fixture({{"global/orvo.actions", TestSupport::readFile(TestSupport::shippedPath("global/orvo.actions"))},
                               {"global/orvo.keymaps", TestSupport::readFile(TestSupport::shippedPath("global/orvo.keymaps"))}});
        MainWindow* window = fixture.window();
        window->show();
        // The program's own key routing, which its start-up puts in place.
        qApp->installEventFilter(superApp());
        auto* engine = qobject_cast<WindowActions*>(window->actionEngine());
        const auto focus = [window](TextView* view) {
            view->show();
            window->activateWindow();
            view->setFocus();
            return TestSupport::waitUntil([view] { return view->hasFocus(); });
        };
        const auto menuEntry = [engine](const char* name) {
            QAction* action = engine->registry()->findOrCreateAction(name);
            engine->updateActionState(action);
            return action;
        };

        auto* editor = new TextView(1, fixture.kit());
        editor->forceAppendText(0, "text");
        ASSERT_TRUE(focus(editor));
        // Off by default: Esc stays the view's own key.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_EQ(editor->keyMode(), Tovik::NormalMode);
        EXPECT_FALSE(menuEntry("Editor.ToggleCommandMode")->isEnabled());
        window->setOption("editor.commandModeEnabled", true);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_EQ(editor->keyMode(), Tovik::CommandMode);
        EXPECT_TRUE(menuEntry("Editor.ToggleCommandMode")->isChecked());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_I);
        EXPECT_EQ(editor->keyMode(), Tovik::NormalMode);
        QAction* commandMode = menuEntry("Editor.ToggleCommandMode");
        EXPECT_TRUE(commandMode->isEnabled());
        EXPECT_FALSE(commandMode->isChecked());
        commandMode->trigger();
        EXPECT_EQ(editor->keyMode(), Tovik::CommandMode);
        delete editor;

        // As a keyboard gives it: Ctrl makes the text a control character.
        const auto ctrlShiftL = [] {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier, QString(QChar(0x0C)));
            QApplication::sendEvent(QApplication::focusWidget(), &press);
        };
        auto* terminal = new TextView(2, fixture.kit());
        ASSERT_TRUE(focus(terminal));
        terminal->setKeyMode(Tovik::RemoteMode);
        ASSERT_EQ(terminal->keyMode(), Tovik::RemoteMode);
        ctrlShiftL();
        EXPECT_EQ(terminal->keyMode(), Tovik::RemoteMode);
        window->setOption("terminal.localModeEnabled", true);
        ctrlShiftL();
        EXPECT_EQ(terminal->keyMode(), Tovik::LocalMode);
        EXPECT_TRUE(menuEntry("Terminal.ToggleLocalMode")->isChecked());
        ctrlShiftL();
        EXPECT_EQ(terminal->keyMode(), Tovik::RemoteMode);
        menuEntry("Terminal.ToggleLocalMode")->trigger();
        EXPECT_EQ(terminal->keyMode(), Tovik::LocalMode);
        delete terminal;
        window->unsetOption("editor.commandModeEnabled");
        window->unsetOption("terminal.localModeEnabled");
        qApp->removeEventFilter(superApp());
    }
}

// Esc and the mode options as a person meets them through the program's key
// routing: Esc drops a selection before it enters command mode, and a view
// left in a mode whose option is switched off leaves it.
TEST(ShippedModes, EscCancelsFirstAndSwitchingAModeOffLeavesIt)
{
    StandardLayoutScope layouts;
    {
        ActionsWindow fixture({{"global/orvo.actions", TestSupport::readFile(TestSupport::shippedPath("global/orvo.actions"))},
                               {"global/orvo.keymaps", TestSupport::readFile(TestSupport::shippedPath("global/orvo.keymaps"))}});
        MainWindow* window = fixture.window();
        window->show();
        qApp->installEventFilter(superApp());
        auto* editor = new TextView(1, fixture.kit());
        editor->setViewOnly(false);
        editor->forceAppendText(0, "text");
        editor->show();
        window->activateWindow();
        editor->setFocus();
        ASSERT_TRUE(TestSupport::waitUntil([editor] { return editor->hasFocus(); }));
        window->setOption("editor.commandModeEnabled", true);

        editor->setSelection(0, 4);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_TRUE(editor->isSelectionEmpty());
        EXPECT_EQ(editor->keyMode(), Tovik::NormalMode);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_EQ(editor->keyMode(), Tovik::CommandMode);

        window->setOption("editor.commandModeEnabled", false);
        EXPECT_EQ(editor->keyMode(), Tovik::NormalMode);
        editor->setSelection(4);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_X);
        EXPECT_EQ(editor->length(), 5);
        delete editor;

        auto* terminal = new TextView(2, fixture.kit());
        window->setOption("terminal.localModeEnabled", true);
        terminal->setKeyMode(Tovik::LocalMode);
        ASSERT_EQ(terminal->keyMode(), Tovik::LocalMode);
        window->unsetOption("terminal.localModeEnabled");
        EXPECT_EQ(terminal->keyMode(), Tovik::RemoteMode);
        delete terminal;
        window->unsetOption("editor.commandModeEnabled");
        qApp->removeEventFilter(superApp());
    }
}

} // namespace test_ShippedDefinitionsTest
