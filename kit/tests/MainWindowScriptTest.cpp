/*
 * Drives a main window through its scripts, shipped actions and host requests and checks what
 * comes back. Several tests work through run(), which evaluates in the fixture window's engine, so
 * what one call defines the next can read. Tests of shipped actions take the script text from the
 * shipped JSON, evaluate it to a function and call that. Hooks, prompts and the file dialog runner
 * are installed outside the window and their lambdas refer to test locals, so each test that
 * installs one puts it back.
 */
#include "app/CGlobalConfig.h"
#include "app/JsonFile.h"
#include "app/Tools.h"
#include "kit/KitHooks.h"
#include "kit/ScriptEngine.h"
#include "kit/KitPrompts.h"
#include "kit/tests/KitFixture.h"

#include <json/value.h>

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QFileDialog>
#include <QJSEngine>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

namespace test_MainWindowScriptTest {

class MainWindowScriptTest : public KitFixture {
protected:
    void SetUp() override
    {
        KitFixture::SetUp();
        window->resetScriptEngine();
        ASSERT_NE(window->scriptEngine(), nullptr);
    }

    QJSValue run(const QString& script) { return window->evaluate(script); }
};

TEST_F(MainWindowScriptTest, TimersRunOnceOrUntilCleared)
{
    // once can end at 1 only if the first timeout ran a single time and the cleared one not at
    // all: a repeat would make it 2, a clear that failed 101.
    run("var ticks = 0; var once = 0;"
        "var id = window.setTimeout(function () { once++; }, 0);"
        "var cleared = window.setTimeout(function () { once += 100; }, 0);"
        "window.clearTimer(cleared);"
        "var every = window.setInterval(function () { ticks++; }, 5);");
    EXPECT_GT(run("id").toInt(), 0);
    ASSERT_TRUE(TestSupport::waitUntil([this] { return run("ticks").toInt() >= 3; }));
    run("window.clearTimer(every)");
    // A tick already on its way when the interval was cleared may still land in the first spin.
    // The count is taken after that, so a change during the second spin can only come from an
    // interval that still runs.
    TestSupport::spin(30);
    const int ticks = run("ticks").toInt();
    TestSupport::spin(30);
    EXPECT_EQ(run("ticks").toInt(), ticks);
    EXPECT_EQ(run("once").toInt(), 1);
    run("window.setTimeout(function () { throw new Error('dropped'); }, 0)");
    TestSupport::spin(10);
}

TEST_F(MainWindowScriptTest, OptionsOfTheCurrentKit)
{
    // Options are stored under the kit's own prefix and asked for under "kit.", which stands for
    // the current kit: with the terminal current, "kit.flag" reads and writes "terminal.flag".
    superApp()->setOption("terminal.flag", true);
    superApp()->setOption("terminal.text", "words");
    superApp()->setOption("terminal.list", QVariantList{"a", "b", "a"});
    EXPECT_TRUE(run("window.toggleOption('kit.flag')").toBool());
    EXPECT_EQ(globalConfig()->value("terminal.flag"), QVariant(false));
    EXPECT_FALSE(run("window.toggleOption('kit.text')").toBool());
    EXPECT_EQ(globalConfig()->value("terminal.text"), QVariant("words"));
    // With a second argument the option is treated as a set of words: a present word is removed
    // wherever it stands, so a, b, a becomes b, and an absent one is appended, so b becomes b, c.
    EXPECT_TRUE(run("window.toggleOption('kit.list', 'a')").toBool());
    EXPECT_EQ(globalConfig()->value("terminal.list").toStringList(), QStringList{"b"});
    run("window.toggleOption('kit.list', 'c')");
    EXPECT_EQ(globalConfig()->value("terminal.list").toStringList(), (QStringList{"b", "c"}));

    MainWindow empty;
    EXPECT_FALSE(empty.option("kit.flag", 7).isValid()) << "no kit, no default either";
    EXPECT_FALSE(empty.setOption("kit.flag", true));
}

TEST_F(MainWindowScriptTest, ScopesAreMatchedAsWildcardsWithNegations)
{
    window->show();
    auto* pane = new QWidget(window->kitStack());
    pane->setObjectName("SessionPane");
    auto* edit = new QLineEdit(pane);
    edit->setObjectName("FilterEdit");
    pane->show();
    edit->setFocus();
    ASSERT_TRUE(TestSupport::waitUntil([edit] { return edit->hasFocus(); }));
    EXPECT_EQ(window->scope(), QString("Main.Session.FilterEdit"));
    // Traced against Main.Session.FilterEdit: a word matches as part of the scope whatever its
    // case, a minus excludes, and commas list alternatives. "Session, -Filter" fails because the
    // exclusion outweighs the match, while "-Editor" alone passes because it excludes nothing
    // here. A blank pattern sets no condition and matches, but ", ," has only empty entries and
    // does not.
    const struct {
        const char* pattern;
        bool matches;
    } cases[] = {{"", true},           {"  ", true},          {"*Session*", true},    {"Editor", false},
                 {"-Editor", true},    {"-Session", false},   {"filteredit", true},   {"Session, -Filter", false},
                 {"Editor, Main", true}, {", ,", false}};
    for (const auto& c : cases)
        EXPECT_EQ(window->isScope(c.pattern), c.matches) << c.pattern;

    edit->setObjectName(QString());
    pane->setObjectName(QString());
    // This field gets no object name, so the last part of the scope comes from its class,
    // QLineEdit without the Q.
    auto* other = new QLineEdit(window->kitStack());
    other->show();
    other->setFocus();
    ASSERT_TRUE(TestSupport::waitUntil([other] { return other->hasFocus(); }));
    EXPECT_EQ(window->computeScope(true).section('.', -1), QString("LineEdit"));
}

TEST_F(MainWindowScriptTest, VariablesEvaluateTheirScriptsInStrictMode)
{
    // A string value is script, and a function it yields is called for its return value. Assigning
    // to an undeclared name throws only in strict mode, so the ReferenceError text shows which
    // mode is in force; otherwise the value would be 1. The list is not a string and is passed on
    // with its two entries.
    profile.writeShipped("global/orvo.variables", R"json({
        "Call": { "value": "(function () { return 'called'; })" },
        "Sloppy": { "value": "undeclared = 1" },
        "List": { "value": [1, 2] }
    })json");
    profile.reload();
    EXPECT_EQ(window->variable("Call"), QVariant("called"));
    EXPECT_TRUE(window->variable("Sloppy").toString().contains("ReferenceError"));
    EXPECT_EQ(window->variable("List").toList().size(), 2);
}

TEST_F(MainWindowScriptTest, ToolShortcutsPassTheNameAsData)
{
    KitHooks::Hooks hooks = KitHooks::hooks();
    const KitHooks::Hooks saved = hooks;
    TestActionEngine* engine = nullptr;
    hooks.actionEngine = [&engine](MainWindow* w) -> ActionEngine* { return engine = new TestActionEngine(w); };
    KitHooks::install(hooks);
    // The first name is itself a piece of script. Pasted unescaped between single quotes it would
    // end the startTool call and run application.quit().
    profile.writeShipped("global/orvo.tools", R"([
        { "name": "x'); application.quit(); ('", "command": "true", "shortcut": "F7" },
        { "name": "Silent", "command": "true" }
    ])");
    // Double quotes and U+2028 try other escapes: the second is a line separator, which older
    // script standards do not allow inside a string literal. The ampersand marks the menu mnemonic
    // and is not part of the name passed on.
    profile.writeShipped("lint.tools", R"([{ "name": "&Lint \"all\"\u2028", "command": "true", "shortcut": "F8" }])");
    profile.reload();
    globalConfig()->loadSchemeTools(profile.applicationFolder() + "/lint.tools", "py'thon");
    MainWindow probe;
    probe.initialize();
    // Put back before the first assertion: a failed one returns from the test at once, and the
    // installed factory refers to a local variable.
    KitHooks::install(saved);
    ASSERT_NE(engine, nullptr);
    const QVariantList entries = engine->keys.value(1);
    ASSERT_EQ(entries.size(), 2) << "a tool without a shortcut binds nothing";

    // The scripts run against a window whose kit only records what it is asked for.
    QJSEngine js;
    // The arguments are copied into a true array so that they can be read afterwards as
    // asked[call][argument]. The fake view reports the scheme the second tool file was loaded
    // with, so a condition on that scheme holds.
    js.evaluate("var asked = []; var quit = false;"
                "var application = { quit: function () { quit = true; } };"
                "var window = { activeKit: { startTool: function () { asked.push(Array.prototype.slice.call(arguments)); } },"
                " activeView: function () { return { scheme: function () { return \"py'thon\"; } }; } };");
    for (const QVariant& entry : entries) {
        const QVariantMap map = entry.toMap();
        if (map.contains("when"))
            EXPECT_TRUE(js.evaluate(map.value("when").toString()).toBool());
        const QJSValue result = js.evaluate(map.value("script").toString());
        EXPECT_FALSE(result.isError()) << qPrintable(result.toString());
    }
    EXPECT_FALSE(js.evaluate("quit").toBool());
    EXPECT_EQ(js.evaluate("asked[0][0]").toString(), QString("x'); application.quit(); ('"));
    EXPECT_EQ(js.evaluate("asked[1][0]").toString(), QString("Lint \"all\"\u2028"));
    EXPECT_EQ(js.evaluate("asked[1][1]").toString(), QString("py'thon"));
    // The shortcut is the key F7, as the Tools menu shows it, not the letter F and the digit 7.
    EXPECT_EQ(entries[0].toMap().value("keys"), QVariant("<F7>"));

}

TEST_F(MainWindowScriptTest, KitsAreFoundByKindWithoutCase)
{
    // A kit is looked up by its kind, "Terminal" in any letter case. "TerminalWindow" is the
    // widget's object name and finds nothing.
    EXPECT_EQ(window->findKit("tErMiNaL", false), terminal());
    EXPECT_EQ(window->findKit("TerminalWindow", false), nullptr);
    EXPECT_TRUE(window->setActiveKit("editor"));
    TestSupport::spin(10);
    EXPECT_EQ(window->activeKit(), editor());
    EXPECT_FALSE(window->setActiveKit("browser"));
    EXPECT_EQ(run("window.activeKit.name()").toString(), QString("Editor"));

    MainWindow fresh;
    // QStackedWidget makes the first widget added current by itself, whatever the flag says. The
    // second kit, also added with the flag off, must not take its place.
    fresh.addKit("Editor", false, QByteArray());
    EXPECT_EQ(fresh.kitStack()->currentIndex(), 0) << "the first kit shows even when not made current";
    fresh.addKit("Terminal", false, QByteArray());
    EXPECT_EQ(fresh.kitStack()->currentIndex(), 0);
}

// Keys go to the kit that shows. A kit built behind it (a menu's state script
// asks for the editor kit) takes no focus: the toolkit hands it to hidden
// widgets. After a switch the focus is in the kit shown and not in a pane its
// first layout brought to the front (Ctrl+O typed ^O into a shell pane).
TEST_F(MainWindowScriptTest, SwitchingKitsMovesTheFocusToTheKitShown)
{
    window->show();
    window->activateWindow();
    auto* inTerminal = new QLineEdit(terminal());
    inTerminal->show();
    inTerminal->setFocus();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return QApplication::focusWidget() == inTerminal; }));
    const auto focusName = [] {
        return QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing";
    };
    // This builds the editor kit and two of its panes while the terminal shows. The line edit
    // added to the output pane is something that could take the focus, and the spin gives a
    // deferred focus change time to happen.
    editor()->setPaneVisible("output", true);
    editor()->setPaneVisible("search", true);
    KitPane* output = editor()->findPane("output");
    KitPane* search = editor()->findPane("search");
    ASSERT_TRUE(output && search);
    new QLineEdit(output);
    TestSupport::spin(50);
    EXPECT_EQ(QApplication::focusWidget(), inTerminal) << "the focus is in " << focusName();

    TestView* view = open(editor(), "/tmp/a.txt");
    ASSERT_NE(view, nullptr);
    view->setFocusPolicy(Qt::StrongFocus);
    ASSERT_TRUE(window->setActiveKit("Editor"));
    EXPECT_TRUE(TestSupport::waitUntil([&] { return QApplication::focusWidget() == view; }))
        << "the focus is in " << focusName();
    // Checked a second time after more turns of the loop, since a late layout could take the focus
    // away again.
    TestSupport::spin(50);
    EXPECT_EQ(QApplication::focusWidget(), view) << "the focus is in " << focusName();
    delete inTerminal;
}

TEST_F(MainWindowScriptTest, TheShippedCloseTabAsksBeforeClosingASession)
{
    Json::Value root;
    ASSERT_TRUE(readJsonFile(TestSupport::shippedPath("global/orvo.actions"), root));
    const QJSValue script = run(variantFromJson(root).toMap().value("Tab.Close").toMap().value("script").toString());
    ASSERT_TRUE(script.isCallable());
    QStringList asked;
    // Captured by reference, so the one installed asker can switch from No to Yes between the two
    // closes.
    QMessageBox::StandardButton answer = QMessageBox::No;
    KitPrompts::Askers askers;
    askers.question = [&](QWidget*, const QString&, const QString& text, QMessageBox::StandardButtons) {
        asked.append(text);
        return answer;
    };
    KitPrompts::install(askers);
    TestView* view = open(terminal(), "ssh://host");
    QPointer<QWidget> alive(view);
    const auto close = [&] {
        const QJSValue result = MainWindow::callScriptFunction(script, {window->newScriptObject()});
        EXPECT_FALSE(result.isError()) << qPrintable(result.toString());
        TestSupport::spin(20);
    };
    close();
    EXPECT_EQ(asked, QStringList{"Do you want to close the current session?"});
    EXPECT_TRUE(alive) << "No keeps the tab";
    answer = QMessageBox::Yes;
    close();
    EXPECT_EQ(asked.size(), 2);
    EXPECT_TRUE(terminal()->views().isEmpty());
    KitPrompts::install({});
}

// The tab and group operations a person reaches from the tab menus.
TEST_F(MainWindowScriptTest, TheShippedTabMenusCloneMoveAndMerge)
{
    Json::Value root;
    ASSERT_TRUE(readJsonFile(TestSupport::shippedPath("global/orvo.actions"), root));
    const QVariantMap actions = variantFromJson(root).toMap();
    // The script works on whatever view or group is current when it is called, which is why the
    // steps below choose the current view before a move or merge.
    const auto runShipped = [&](const char* name) {
        const QJSValue script = run(actions.value(name).toMap().value("script").toString());
        ASSERT_TRUE(script.isCallable()) << name;
        const QJSValue result = MainWindow::callScriptFunction(script, {window->newScriptObject()});
        EXPECT_FALSE(result.isError()) << name << ": " << qPrintable(result.toString());
        TestSupport::spin(20);
    };
    const QStringList wanted{"Tab.Rename", "Tab.SetColor", "Tab.Clone", "Tab.MoveToNextGroup", "Group.MergeIntoNext"};
    for (const char* kit : {"terminal", "editor"}) {
        Json::Value menus;
        ASSERT_TRUE(readJsonFile(TestSupport::shippedPath(QString("%1/configs/menu.config").arg(kit)), menus));
        QStringList listed;
        for (const QVariant& entry : variantFromJson(menus).toMap().value("ViewTab Popup").toList())
            listed.append(entry.toMap().value("Action").toString());
        for (const QString& name : wanted) {
            EXPECT_TRUE(listed.contains(name)) << kit << " " << name.toStdString();
            EXPECT_TRUE(actions.contains(name)) << name.toStdString();
        }
    }

    KitGroup* a = terminal()->activeGroup();
    TestView* view = open(terminal(), "ssh://one");
    runShipped("Tab.Clone");
    EXPECT_EQ(a->count(), 2);
    KitGroup* b = terminal()->splitGroup(Tovik::Right, a, false);
    ASSERT_NE(b, nullptr);
    a->setCurrentView(view);
    runShipped("Tab.MoveToNextGroup");
    EXPECT_EQ(view->kitGroup(), b);
    EXPECT_EQ(a->count(), 1);
    // b is the later of two groups, so its next one is a: the merge wraps round, brings the view
    // back and removes b.
    b->setCurrentView(view);
    runShipped("Group.MergeIntoNext");
    EXPECT_EQ(view->kitGroup(), a);
    EXPECT_EQ(terminal()->groupList().size(), 1);
}

TEST_F(MainWindowScriptTest, TheShippedCloseTabIsOffWhileNoTabIsOpen)
{
    Json::Value root;
    ASSERT_TRUE(readJsonFile(TestSupport::shippedPath("global/orvo.actions"), root));
    const QJSValue state = run(variantFromJson(root).toMap().value("Tab.Close").toMap().value("state").toString());
    ASSERT_TRUE(state.isCallable());
    auto* action = new QAction(window.get());
    // Flipped first, so that a state which leaves the action alone cannot pass.
    const auto enabled = [this, &state, action] {
        action->setEnabled(!action->isEnabled());
        const QJSValue result =
            MainWindow::callScriptFunction(state, {window->newScriptQObject(action), window->newScriptObject()});
        EXPECT_FALSE(result.isError()) << qPrintable(result.toString());
        return action->isEnabled();
    };
    ASSERT_TRUE(terminal()->views().isEmpty());
    EXPECT_FALSE(enabled());
    TestView* view = open(terminal(), "ssh://host");
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(enabled());
    terminal()->closeView(kitViewToVariant(view), true);
    EXPECT_FALSE(enabled());
}

TEST_F(MainWindowScriptTest, FileNamesThatNoFileCanHaveAreDropped)
{
    QString selected;
    QString folder;
    // The runner takes the place of running the dialog: it notes how the dialog was set up and
    // returns an empty list, so no name is chosen.
    MainWindow::setFileDialogRunner([&](QFileDialog* dialog) {
        selected = dialog->selectedFiles().value(0);
        folder = dialog->directory().absolutePath();
        return QStringList();
    });
    window->askSaveFileNames(QFileDialog::AcceptSave, QFileDialog::AnyFile, "/tmp/a:b.txt", QString(), QString());
    EXPECT_FALSE(selected.endsWith("a:b.txt"));
    open(editor(), profile.applicationFolder() + "/doc.txt");
    window->setActiveKit("Editor");
    window->askSaveFileNames(QFileDialog::AcceptSave, QFileDialog::AnyFile, QString(), QString(), QString());
    EXPECT_EQ(folder, QDir(profile.applicationFolder()).absolutePath());
    MainWindow::setFileDialogRunner(nullptr);
}

// A file without a suffix (Makefile, README, /etc/hostname) typed into the
// Open dialog is opened as named, not looked for with ".txt" added.
TEST_F(MainWindowScriptTest, TheOpenDialogTakesATypedNameWithoutSuffix)
{
    // In a folder of its own, away from where the dialog starts.
    QTemporaryDir elsewhere;
    const QString path = elsewhere.path() + "/Makefile";
    ASSERT_TRUE(TestSupport::writeFile(path, "all:\n"));
    bool openEnabled = false;
    MainWindow::setFileDialogRunner([&](QFileDialog* dialog) {
        auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
        auto* buttons = dialog->findChild<QDialogButtonBox*>("buttonBox");
        if (!edit || !buttons || !buttons->button(QDialogButtonBox::Open))
            return QStringList();
        dialog->show();
        // The full path is typed key by key, as the button's state follows the field. In
        // ExistingFiles mode Open is on only when the typed name is found, so an added suffix
        // would leave it off.
        QTest::keyClicks(edit, path);
        openEnabled = buttons->button(QDialogButtonBox::Open)->isEnabled();
        return QStringList();
    });
    window->askSaveFileNames(QFileDialog::AcceptOpen, QFileDialog::ExistingFiles, QString(), QString(), QString());
    MainWindow::setFileDialogRunner(nullptr);
    EXPECT_TRUE(openEnabled);
}

TEST_F(MainWindowScriptTest, HostsMoveTheWindowOnlyWhenTheUserAllowsIt)
{
    window->show();
    window->move(100, 100);
    const QPoint before = window->pos();
    EXPECT_FALSE(window->hostMoveWindow(QPoint(5, 5)));
    // Position and full-screen state are compared after the loop as well, since a request that was
    // carried out and still returned false would pass the check on the return value.
    for (int operation = 0; operation <= 8; ++operation)
        EXPECT_FALSE(window->hostWindowOperation(operation)) << operation;
    EXPECT_EQ(window->pos(), before);
    EXPECT_FALSE(window->isFullScreen());

    // The option takes effect on the window already open. Operation 8 then turns full screen on, 6
    // is accepted as well, and 9 is refused even with permission.
    globalConfig()->setValue("terminal.allowWindowOperations", true);
    EXPECT_TRUE(window->hostWindowOperation(8));
    EXPECT_TRUE(window->isFullScreen());
    EXPECT_TRUE(window->hostWindowOperation(6));
    EXPECT_FALSE(window->hostWindowOperation(9));
}

} // namespace test_MainWindowScriptTest
