#include "actions/FunctionText.h"
#include "actions/SuperAction.h"
#include "actions/SuperKeymap.h"
#include "actions/WindowActions.h"
#include "actions/tests/ActionsTestClasses.h"
#include "app/CGlobalConfig.h"
#include "app/JsonFile.h"
#include "app/KeySequenceEncoder.h"
#include "testing/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QAction>
#include <QJSValue>
#include <QSet>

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

// Every shipped binding runs when its keys are typed in each of its modes:
// none waits behind an entry of the same mode whose shorter keys (or the same
// keys) match completely first. Each entry runs a probe of its own, and the
// conditions are taken as holding, so a conditional entry counts as well.
TEST(ShippedKeys, NoBindingIsHiddenBehindAnotherOfItsMode)
{
    ActionsWindow fixture;
    auto* engine = qobject_cast<WindowActions*>(fixture.window()->actionEngine());
    ASSERT_TRUE(engine);
    fixture.window()->evaluate("var ran = []; function probe(x) { ran.push(x); }");
    const QVariantList shippedEntries = shipped("global/orvo.keymaps").toList();
    QVariantList entries;
    QVariantMap probes;
    for (int i = 0; i < shippedEntries.size(); ++i) {
        QVariantMap entry = shippedEntries[i].toMap();
        for (const char* member : {"action", "map", "script", "when", "repeatable"})
            entry.remove(member);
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
    int tried = 0;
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
                fixture.window()->evaluate("ran = []");
                QVariant pending = QVariantMap();
                QStringList steps;
                for (QChar unit : alternative) {
                    engine->keymap()->handleKeyPress(unit.unicode(), mode, pending);
                    const QString ran = fixture.window()->evaluate("ran.join(',')").toString();
                    steps.append(ran.isEmpty() ? QStringLiteral("-") : ran);
                }
                // Nothing runs before the last key, and then this entry alone.
                QStringList expected;
                for (int unit = 1; unit < alternative.size(); ++unit)
                    expected.append(QStringLiteral("-"));
                expected.append(QString::number(i));
                EXPECT_EQ(steps.join(' ').toStdString(), expected.join(' ').toStdString())
                    << qPrintable(entry["keys"].toString()) << " in " << name << " mode (entry " << i << ")";
                ++tried;
            }
        }
    }
    EXPECT_GT(tried, entries.size());
}

} // namespace test_ShippedDefinitionsTest
