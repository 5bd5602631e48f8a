/*
 * Checks how JSON definitions become QActions that run scripts in a kit window's engine. A test
 * loads definitions with define(), gets an action by name, then refreshes its state or triggers
 * it, and reads the outcome from the action's properties, the returned variant or a global script
 * variable. Registry, engine globals and status bar belong to the window that the fixture makes
 * anew for each test, so values carry over within a test but not into the next. Counters that a
 * script increments are declared with run() first, since incrementing an undeclared variable
 * throws.
 */
#include "actions/SuperAction.h"
#include "actions/WindowActions.h"
#include "actions/tests/ActionsTestClasses.h"
#include "app/DebugLog.h"
#include "kit/ScriptEngine.h"
#include "testing/TestSupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QJSEngine>
#include <QJsonDocument>

namespace test_SuperActionTest {

class SuperActionFixture : public testing::Test {
protected:
    SuperAction* registry() const
    {
        return qobject_cast<WindowActions*>(fixture.window()->actionEngine())->registry();
    }
    QVariant run(const char* script) { return fixture.window()->evaluate(script).toVariant(); }
    void define(const QByteArray& json)
    {
        // Text that is no valid JSON parses to a null document and so to an empty map: nothing
        // would be defined, and the test would fail later, at an action without its script.
        registry()->loadActions(QJsonDocument::fromJson(json).toVariant().toMap());
    }

    QString status() const { return fixture.kit()->statusTip(); }
    QString debugLog()
    {
        const QString folder = fixture.profile().profileFolder() + "/terminal/logs/debug";
        QString text;
        for (const QString& name : QDir(folder).entryList({"*.log"}, QDir::Files))
            text += QString::fromUtf8(TestSupport::readFile(folder + '/' + name));
        return text;
    }

    ActionsWindow fixture;
};

TEST_F(SuperActionFixture, DefinitionsSetScriptTextTipIconKitsAndOnlyFunctionStates)
{
    // The blanks around the script and the tip are there to be trimmed. A.State holds an
    // expression that evaluates to a boolean, A.Kits one that evaluates to a function, and only
    // the second kind becomes a state script.
    define(R"js({"A.Plain": {"script": " (function () { return 1; }) ", "tooltip": " tip "},
               "A.NoScript": {"text": "No script"},
               "A.State": {"script": "(function () {})", "state": "true"},
               "A.Kits": {"script": "(function () {})", "kits": ["Editor"], "state": "(a) => { a.checkable = true; }"}})js");
    QAction* plain = registry()->findOrCreateAction("A.Plain");
    EXPECT_EQ(plain->text(), "");
    EXPECT_EQ(plain->toolTip(), "tip");
    EXPECT_EQ(plain->data().toString(), "(function () { return 1; })");
    EXPECT_TRUE(plain->isEnabled());
    EXPECT_FALSE(registry()->findOrCreateAction("A.NoScript")->isEnabled());
    EXPECT_FALSE(registry()->findOrCreateAction("A.State")->property("state").isValid());
    QAction* kits = registry()->findOrCreateAction("A.Kits");
    EXPECT_EQ(kits->property("kits").toStringList(), QStringList{"Editor"});
    registry()->updateActionState(kits);
    EXPECT_TRUE(kits->isCheckable());
    // Blanks around a name name the same action.
    EXPECT_EQ(registry()->findOrCreateAction("  A.Plain "), plain);
    EXPECT_EQ(registry()->nameOf(plain), "A.Plain");
}

TEST_F(SuperActionFixture, WronglyTypedDefinitionsAndMembersAreSkippedWithoutThrowing)
{
    // B.NotObject is dropped whole, whereas B.BadMembers is taken and loses its members one by
    // one: a script that is no string counts as no script, hence the disabled action below.
    define(R"js({"B.NotObject": 5, "B.BadMembers": {"script": 7, "text": ["x"], "kits": "Terminal", "icon": {}}})js");
    QAction* bad = registry()->findOrCreateAction("B.BadMembers");
    EXPECT_FALSE(bad->isEnabled());
    EXPECT_EQ(bad->text(), "");
    EXPECT_FALSE(bad->property("kits").isValid());
    // The skipped one still exists as any name does: its own name, enabled, no script.
    QAction* notObject = registry()->findOrCreateAction("B.NotObject");
    EXPECT_EQ(notObject->text(), "B.NotObject");
    EXPECT_FALSE(registry()->trigger(notObject, QJSValue()).isValid());
}

TEST_F(SuperActionFixture, AFunctionScriptIsCompiledOnceAndTheContextKeepsValuesBetweenRuns)
{
    run("var compiled = 0");
    // The comma expression yields the function but bumps the counter on the way, so compiled
    // counts evaluations of the source and not calls of the function.
    define(R"js({"C.Count": {"script": "compiled += 1, (function (action, context) { context.n = (context.n || 0) + 1; return context.n; })"}})js");
    QAction* action = registry()->findOrCreateAction("C.Count");
    EXPECT_EQ(registry()->trigger(action, QJSValue()).toInt(), 1);
    EXPECT_EQ(registry()->trigger(action, QJSValue()).toInt(), 2);
    EXPECT_EQ(run("compiled").toInt(), 1);
    // A caller's argument takes the context's place.
    QJSValue argument = fixture.window()->newScriptObject();
    argument.setProperty("n", 40);
    // 40 + 1 = 41: the count comes from the argument's own n, not from the 2 left in the kept
    // context.
    EXPECT_EQ(registry()->trigger(action, argument).toInt(), 41);
    // A plain statement is the run itself and gives nothing.
    define(R"js({"C.Statement": {"script": "compiled = 100"}})js");
    EXPECT_FALSE(registry()->triggerByName("C.Statement", QJSValue()).isValid());
    EXPECT_EQ(run("compiled").toInt(), 100);
}

TEST_F(SuperActionFixture, ADisabledActionDoesNotRunAndAThrowingScriptGivesNothing)
{
    run("var ran = 0");
    // Nothing here refreshes D.Off, so the trigger itself has to bring the state up to date before
    // it looks at enabled; otherwise the script would run once and ran would be 1.
    define(R"js({"D.Off": {"script": "(function () { ran += 1; })", "state": "(a) => { a.enabled = false; }"},
               "D.Throw": {"script": "(function () { throw new Error('no'); })"}})js");
    EXPECT_FALSE(registry()->triggerByName("D.Off", QJSValue()).isValid());
    EXPECT_EQ(run("ran").toInt(), 0);
    EXPECT_FALSE(registry()->triggerByName("D.Throw", QJSValue()).isValid());
}

TEST_F(SuperActionFixture, DynamicListsGiveEntriesSeparatorsAndDataThatTheHolderScriptSees)
{
    run("var seen = ''");
    // A text that is a function makes the action a list. Each string it returns is one entry: a
    // plain one is the label, an empty one a separator, and a JSON object gives label and data
    // apart.
    define(R"js({"E.List": {"text": "() => ['One', '', JSON.stringify({text: 'Two', data: '2'})]",
                          "script": "(function (action) { seen = action.text; })"}})js");
    QAction* holder = registry()->findOrCreateAction("E.List");
    EXPECT_TRUE(SuperAction::isDynamicList(holder));
    EXPECT_FALSE(holder->isVisible());
    const QList<QAction*> entries = registry()->createDynamicActions(holder);
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0]->text(), "One");
    EXPECT_TRUE(entries[1]->isSeparator());
    EXPECT_EQ(entries[2]->text(), "Two");
    // Every entry points at its list, separators too, so whoever drops the
    // entries of a closed menu drops them all.
    for (QAction* entry : entries)
        EXPECT_EQ(entry->property("dynamic").value<QObject*>(), holder);
    // Triggering an entry runs the holder's script, and for that run action.text reads as the
    // entry's data, 2, while the label seen afterwards is still Two.
    entries[2]->trigger();
    EXPECT_EQ(run("seen").toString(), "2");
    EXPECT_EQ(entries[2]->text(), "Two");
    // The caller owns the entries and has to delete them; the holder outlives them and can make a
    // new set.
    qDeleteAll(entries);

    define(R"js({"E.Broken": {"text": "() => { throw new Error('bad list'); }"}})js");
    const QList<QAction*> broken = registry()->createDynamicActions(registry()->findOrCreateAction("E.Broken"));
    ASSERT_EQ(broken.size(), 1);
    EXPECT_TRUE(broken[0]->text().startsWith("E.Broken [Error: bad list"));
    qDeleteAll(broken);
}

TEST_F(SuperActionFixture, EntriesOfAListShownAgainAndAgainAreNotKeptAfterTheyGo)
{
    define(R"js({"E.Grow": {"text": "() => ['One', 'Two', 'Three']", "state": "(a) => { a.checkable = true; }",
                          "script": "(function () {})"}})js");
    QAction* holder = registry()->findOrCreateAction("E.Grow");
    // 200 openings of three entries each make 600 actions, all refreshed and deleted again.
    // Compiled functions kept for each entry would pile up here and show in compiledCount() below.
    for (int opening = 0; opening < 200; ++opening) {
        const QList<QAction*> entries = registry()->createDynamicActions(holder);
        ASSERT_EQ(entries.size(), 3);
        for (QAction* entry : entries) {
            registry()->updateActionState(entry);
            EXPECT_TRUE(entry->isCheckable());
        }
        qDeleteAll(entries);
    }
    QAction* proxy = registry()->createProxyAction(holder, nullptr);
    registry()->updateActionState(proxy);
    const int withProxy = registry()->compiledCount();
    EXPECT_LE(withProxy, 2);
    delete proxy;
    EXPECT_EQ(registry()->compiledCount(), withProxy - 1);
}

TEST_F(SuperActionFixture, ProxiesRunTheirActionAndCompileItsStateOntoThemselves)
{
    run("var by = ''");
    define(R"js({"F.Act": {"text": "Act", "script": "(function (action) { by = action.text; })",
                         "state": "(a) => { a.checked = true; }"}})js");
    QAction* action = registry()->findOrCreateAction("F.Act");
    QAction* proxy = registry()->createProxyAction(action, nullptr);
    // Has to come before the refresh: Qt checks only checkable actions, so the state script's
    // checked = true would otherwise have no effect.
    proxy->setCheckable(true);
    proxy->setText("Proxy");
    registry()->updateActionState(proxy);
    EXPECT_TRUE(proxy->isChecked());
    EXPECT_TRUE(registry()->isScripted(proxy));
    proxy->trigger();
    EXPECT_EQ(run("by").toString(), "Proxy");
}

TEST_F(SuperActionFixture, FunctionsOfAReplacedEngineAreMadeAgainInTheNewOne)
{
    // typeof on an undeclared name gives undefined instead of throwing, which lets one script tell
    // which engine it runs in.
    define(R"js({"G.Act": {"script": "(function () { return typeof marker; })", "state": "(a) => { a.checkable = true; }"}})js");
    QAction* action = registry()->findOrCreateAction("G.Act");
    EXPECT_EQ(registry()->trigger(action, QJSValue()).toString(), "undefined");
    // A new engine: the compiled function of the old one must not be called.
    fixture.window()->resetScriptEngine();
    TestSupport::spin(50);
    run("var marker = 1");
    EXPECT_EQ(registry()->trigger(action, QJSValue()).toString(), "number");
}

// A script that never ends held the GUI thread for good: menus and keys were
// dead until the process was killed.
TEST_F(SuperActionFixture, ALoopingActionIsStoppedAndTheUserToldWhichItWas)
{
    define(R"js({"Audit.Loop": {"script": "(function () { while (true) {} })"},
                 "Audit.Sum": {"script": "(function () { var n = 0; for (var i = 0; i < 1000; ++i) n += i; return n; })"}})js");
    setDebugLogEnabled(true);
    EXPECT_FALSE(registry()->triggerByName("Audit.Loop", QJSValue()).isValid());
    setDebugLogEnabled(false);
    // Only the start is compared, because the message goes on with the time limit.
    EXPECT_TRUE(status().startsWith("Stopped the action \"Audit.Loop\": it ran longer than")) << qPrintable(status());
    EXPECT_EQ(fixture.kit()->property("messageLevel").toString(), "ErrorMessage");
    EXPECT_TRUE(debugLog().contains("Scripts: Stopped the action \"Audit.Loop\"")) << qPrintable(debugLog());
    // The engine runs scripts again at once, and a script that ends in time
    // is never cut short.
    EXPECT_EQ(registry()->triggerByName("Audit.Sum", QJSValue()).toInt(), 499500);
    EXPECT_FALSE(fixture.window()->scriptStopped());
    EXPECT_EQ(run("1 + 1").toInt(), 2);
}

// State scripts run on every refresh of the menus and bars that show their
// action: a looping one would hold the program up on each.
TEST_F(SuperActionFixture, ALoopingStateScriptIsStoppedOnceAndLeftOutOfLaterRefreshes)
{
    run("var stateRuns = 0");
    // The counter goes up before the loop starts, so it counts attempts even though no attempt
    // returns.
    define(R"js({"Audit.State": {"script": "(function () { return 'ran'; })",
                                 "state": "(function () { stateRuns++; while (true) {} })"}})js");
    QAction* action = registry()->findOrCreateAction("Audit.State");
    registry()->updateActionState(action);
    EXPECT_EQ(run("stateRuns").toInt(), 1);
    EXPECT_TRUE(status().startsWith("Stopped the state script of \"Audit.State\"")) << qPrintable(status());
    QAction* proxy = registry()->createProxyAction(action, nullptr);
    registry()->updateActionState(action);
    // A proxy compiles the state onto itself, as the proxy test shows, yet the stop has to hold
    // for it too; otherwise each menu showing the action would wait out the limit again.
    registry()->updateActionState(proxy);
    EXPECT_EQ(run("stateRuns").toInt(), 1) << "a stopped state script ran again on a refresh";
    delete proxy;
    // Running the action is the user asking: the state is tried again, and
    // the action still runs.
    EXPECT_EQ(registry()->trigger(action, QJSValue()).toString(), "ran");
    EXPECT_EQ(run("stateRuns").toInt(), 2);
    // So is a new definition.
    define(R"js({"Audit.State": {"script": "(function () { return 'ran'; })",
                                 "state": "(function (a) { stateRuns += 10; a.checkable = true; })"}})js");
    registry()->updateActionState(action);
    // 2 + 10 = 12 shows that the new function ran once; the old source would have made it 3.
    EXPECT_EQ(run("stateRuns").toInt(), 12);
    EXPECT_TRUE(action->isCheckable());
}

} // namespace test_SuperActionTest
