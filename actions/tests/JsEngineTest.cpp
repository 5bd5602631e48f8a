#include "actions/JsEngine.h"
#include "actions/SoundPlayer.h"
#include "actions/tests/ActionsTestClasses.h"
#include "app/SuperApplication.h"
#include "kit/KitDock.h"
#include "kit/KitGroup.h"
#include "kit/KitPane.h"
#include "kit/ScriptEngine.h"
#include "testing/TestSupport.h"
#include "text/document/DocWatcher.h"
#include "text/document/Document.h"
#include "text/widgets/EditorPlatform.h"
#include "text/widgets/TextEdit.h"
#include "text/widgets/TextView.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QEventLoop>
#include <QJSEngine>
#include <QMetaMethod>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <memory>
#include <thread>
#include <utility>

namespace test_JsEngineTest {

// The window's own engine, made as the program makes it.
JsEngine* engineOf(MainWindow* window)
{
    window->resetScriptEngine();
    return qobject_cast<JsEngine*>(window->scriptEngine());
}

TEST(JsEngineTest, ScriptsSeeFrozenEnumerationsAndReadOnlyGlobalsInStrictMode)
{
    ActionsWindow fixture;
    JsEngine* engine = engineOf(fixture.window());
    ASSERT_NE(engine, nullptr);
    // The strict directive alone: its own completion value, no error.
    EXPECT_FALSE(engine->evaluate(QString()).isError());
    EXPECT_EQ(engine->evaluate("Tovik.NormalMode").toInt(), 2);
    EXPECT_EQ(engine->evaluate("Tovik.AnyMode").toInt(), 31);
    EXPECT_EQ(engine->evaluate("Tovik.WarningMessage").toInt(), 3);
    struct Case {
        const char* script;
        const char* after;
        const char* expected;
    };
    const Case cases[] = {
        {"Tovik.NormalMode = 5", "Tovik.NormalMode", "2"},
        {"Tovik.Added = 1", "typeof Tovik.Added", "undefined"},
        {"window = null", "window === null", "false"},
        {"application = null", "typeof application.sendKeys", "function"},
        {"undeclared = 1", "typeof undeclared", "undefined"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(engine->evaluate(c.script).isError()) << c.script;
        EXPECT_EQ(engine->evaluate(c.after).toString(), c.expected) << c.script;
    }
    // Globals that scripts declare stay for the later scripts of the window.
    engine->evaluate("var kept = 7");
    EXPECT_EQ(engine->evaluate("kept").toInt(), 7);
}

TEST(JsEngineTest, FunctionExpressionsEvaluateToFunctionsAndGettersReadTheWindowAnew)
{
    ActionsWindow fixture;
    JsEngine* engine = engineOf(fixture.window());
    EXPECT_TRUE(engine->evaluate("(function (a) { return a * 2; })").isCallable());
    EXPECT_TRUE(engine->evaluate("(a) => a").isCallable());
    EXPECT_TRUE(engine->evaluate("function (a) { return a; }").isError());
    EXPECT_EQ(engine->evaluate("window.objectName").toString(), "MainWindow");
    EXPECT_EQ(engine->evaluate("terminal.name()").toString(), "Terminal");
    // No editor kit in this window: the getter asks the window each time.
    EXPECT_TRUE(engine->evaluate("editor").isNull());
    EXPECT_EQ(engine->evaluate("typeof Object.getOwnPropertyDescriptor(this, 'terminal').get").toString(), "function");
}

TEST(JsEngineTest, AResetGivesAFreshEngineAndTheOldOneGoesLater)
{
    ActionsWindow fixture;
    JsEngine* engine = engineOf(fixture.window());
    engine->evaluate("var old = 1");
    QPointer<QJSEngine> first = engine->engine();
    engine->reset();
    EXPECT_NE(engine->engine(), first.data());
    EXPECT_EQ(engine->evaluate("typeof old").toString(), "undefined");
    EXPECT_TRUE(TestSupport::waitUntil([&] { return first.isNull(); }));
    // The engine's collector never takes the program's objects.
    engine->evaluate("gc()");
    EXPECT_EQ(engine->evaluate("window.objectName").toString(), "MainWindow");
}

TEST(JsEngineTest, EveryOperationOfTheApplicationAndTheWindowsGivesATypeScriptsCanTake)
{
    ActionsWindow fixture;
    JsEngine* engine = engineOf(fixture.window());
    // An engine refuses the whole call when it cannot name the result type:
    // "New Window" did nothing at all.
    for (const QMetaObject* meta : {&SuperApplication::staticMetaObject, &MainWindow::staticMetaObject,
                                    &KitWindow::staticMetaObject, &KitGroup::staticMetaObject,
                                    &KitPane::staticMetaObject, &KitDock::staticMetaObject}) {
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            if (method.access() == QMetaMethod::Public && method.methodType() != QMetaMethod::Signal)
                EXPECT_NE(method.returnType(), int(QMetaType::UnknownType))
                    << meta->className() << "::" << method.methodSignature().constData();
        }
    }
    const QJSValue windows = engine->evaluate("application.windows()");
    EXPECT_TRUE(windows.isArray()) << qPrintable(windows.toString());
    EXPECT_EQ(windows.property("length").toInt(), superApp()->windows().size());
    EXPECT_FALSE(engine->evaluate("application.activeWindow()").isError());
}

// Stands for a dialog that a script opens: the GUI thread turns an event loop
// of its own until the user is done.
class DialogStandIn : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE QString exec(int milliseconds)
    {
        QEventLoop loop;
        QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
        loop.exec();
        return QStringLiteral("closed");
    }
};

// Only a script that holds the GUI thread is stopped: time that a script
// spends waiting for the user in a dialog is not held against it.
TEST(JsEngineTest, AScriptWaitingInADialogPastItsBudgetIsNotStopped)
{
    ActionsWindow fixture;
    JsEngine* engine = engineOf(fixture.window());
    DialogStandIn dialog;
    engine->engine()->globalObject().setProperty("dialog", engine->wrapObject(&dialog));
    const QJSValue function = engine->evaluate("(function () { return dialog.exec(arguments[0]) + ' then done'; })");
    const int waited = int(JsEngine::budgetOf(ScriptEngine::Budget::Refresh).count()) * 2;
    const QJSValue result = engine->call(function, {QJSValue(waited)}, ScriptEngine::Budget::Refresh, "the test");
    EXPECT_EQ(result.toString(), "closed then done");
    EXPECT_FALSE(engine->lastRunStopped());
    EXPECT_TRUE(fixture.kit()->statusTip().isEmpty()) << qPrintable(fixture.kit()->statusTip());
}

// Stands for a dialog that is busy while it is open: it fills a long list
// in one go, and the GUI thread answers nothing meanwhile.
class BusyDialogStandIn : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE QString exec(int milliseconds)
    {
        QDialog dialog;
        dialog.setModal(true);
        QTimer::singleShot(0, &dialog, [&dialog, milliseconds] {
            std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
            dialog.reject();
        });
        dialog.exec();
        return QStringLiteral("closed");
    }
};

// The budget is the script's own: a long save it waits for and a dialog it
// opened, busy or not, are not its time, and were taken for a hung script
// (a 2 GiB save said "Stopped the action"). Time in its own code after them
// still counts.
TEST(JsEngineTest, NativeWorkAndDialogsAScriptWaitsForAreNotItsTime)
{
    StandardLayoutScope layouts;
    ActionsWindow fixture;
    JsEngine* engine = engineOf(fixture.window());
    QTemporaryDir dir;
    const QString path = dir.filePath("saved.txt");
    const int held = int(JsEngine::budgetOf(ScriptEngine::Budget::Refresh).count()) * 5 / 2;
    // The save's own work stands for a write that takes that long.
    TextView::setSaveFileAsker([path, held](QWidget*, const QString&, const QString&, const QString&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(held));
        return path;
    });
    auto* view = new TextView(1, fixture.kit());
    view->forceAppendText(0, "kept");
    BusyDialogStandIn dialog;
    QJSValue global = engine->engine()->globalObject();
    global.setProperty("view", engine->wrapObject(view));
    global.setProperty("dialog", engine->wrapObject(&dialog));
    global.setProperty("held", held);
    const struct {
        const char* script;
        QString result; // null: stopped
    } cases[] = {
        {"(function () { return view.save(); })", path},
        {"(function () { return dialog.exec(held); })", "closed"},
        {"(function () { dialog.exec(held); while (true) {} })", QString()},
        {"(function () { view.save(); while (true) {} })", QString()},
    };
    for (const auto& c : cases) {
        const QJSValue result =
            engine->call(engine->evaluate(c.script), {}, ScriptEngine::Budget::Refresh, "the test");
        EXPECT_EQ(engine->lastRunStopped(), c.result.isNull()) << c.script;
        if (!c.result.isNull())
            EXPECT_EQ(result.toString(), c.result) << c.script;
    }
    EXPECT_EQ(TestSupport::readFile(path), "kept");
    TextView::setSaveFileAsker(nullptr);
    delete view;
}

// Stands for an editing command whose own work takes its time: the first
// change of the document waits that long.
class SlowEdit final : public DocWatcher {
public:
    SlowEdit(Document* document, int ms) : document_(document), ms_(ms) { document_->addWatcher(this); }
    ~SlowEdit() override { document_->removeWatcher(this); }

    bool isActive() const override { return false; }
    void editGroupStarted() override {}
    void documentDestroyed(Document*) override {}
    void documentEvent(const QSharedPointer<QEvent>&) override {}
    void rangeEvent(const QSharedPointer<QEvent>&) override {}
    void modified(const ChangeRecord&) override
    {
        if (!std::exchange(slept, true))
            std::this_thread::sleep_for(std::chrono::milliseconds(ms_));
    }
    void changed(const ChangeRecord&) override {}
    void restoreSelectionAfter(const QByteArray&) override {}
    void restoreSelectionBefore(const QByteArray&) override {}
    void restoreSelectionResetX(const QByteArray&) override {}

    bool slept = false;

private:
    Document* document_;
    int ms_;
};

// An editing command a script gives (a sort of a big file) is native work
// too: it was reported as a stopped action after it had run to its end.
TEST(JsEngineTest, AnEditingCommandAScriptGivesIsNotItsTime)
{
    StandardLayoutScope layouts;
    ActionsWindow fixture;
    JsEngine* engine = engineOf(fixture.window());
    const int held = int(JsEngine::budgetOf(ScriptEngine::Budget::Refresh).count()) * 5 / 2;
    auto* edit = new TextEdit(fixture.kit());
    edit->replace(0, edit->length(), QStringLiteral("b\na\n"));
    auto slow = std::make_unique<SlowEdit>(edit->edit()->editor()->document(), held);
    engine->engine()->globalObject().setProperty("edit", engine->wrapObject(edit));
    const QJSValue result = engine->call(
        engine->evaluate("(function () { edit.selectAll(); edit.sortLines(1); return 'sorted'; })"), {},
        ScriptEngine::Budget::Refresh, "the test");
    EXPECT_TRUE(slow->slept);
    EXPECT_FALSE(engine->lastRunStopped());
    EXPECT_EQ(result.toString(), QStringLiteral("sorted"));
    EXPECT_EQ(edit->subString(0, -1), QStringLiteral("a\nb\n"));
    slow.reset();
    delete edit;
}

// Edits a script makes, whether or not through the editor's command frame
// (a join of lines did not), are native work as well.
TEST(JsEngineTest, EveryEditAScriptMakesIsNotItsTime)
{
    StandardLayoutScope layouts;
    ActionsWindow fixture;
    JsEngine* engine = engineOf(fixture.window());
    const int held = int(JsEngine::budgetOf(ScriptEngine::Budget::Refresh).count()) * 5 / 2;
    struct Case {
        const char* script;
        const char* text;
        const char* after;
    };
    const Case cases[] = {
        {"edit.selectAll(); edit.joinLines();", "b\na\n", "b a\n"},
        {"edit.replace(0, 4, 'c');", "b\na\n", "c"},
        {"edit.selectAll(); edit.untabify();", "\tb\n", "    b\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        auto* edit = new TextEdit(fixture.kit());
        edit->replace(0, edit->length(), QString::fromUtf8(c.text));
        auto slow = std::make_unique<SlowEdit>(edit->edit()->editor()->document(), held);
        engine->engine()->globalObject().setProperty("edit", engine->wrapObject(edit));
        const QJSValue result = engine->call(
            engine->evaluate(QStringLiteral("(function () { %1 return 'done'; })").arg(QLatin1String(c.script))), {},
            ScriptEngine::Budget::Refresh, "the test");
        EXPECT_TRUE(slow->slept);
        EXPECT_FALSE(engine->lastRunStopped());
        EXPECT_EQ(result.toString(), QStringLiteral("done"));
        EXPECT_EQ(edit->subString(0, -1), QString::fromUtf8(c.after));
        slow.reset();
        delete edit;
    }
}

TEST(SoundPlayerTest, APlayerThatCannotPlayDeletesItself)
{
    QObject owner;
    QPointer<SoundPlayer> player = SoundPlayer::play("/nonexistent/sound.wav", &owner);
    EXPECT_TRUE(TestSupport::waitUntil([&] { return player.isNull(); }, 10000));
}

} // namespace test_JsEngineTest

#include "JsEngineTest.moc"
