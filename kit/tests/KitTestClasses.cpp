/*
 * Implements the test kits: configurations, windows, views, script and action engines, and a
 * runner for real processes. installTestKitClasses registers the classes by name and hooks in the
 * script engine and the tool runner, after which the framework creates these in place of a kit's
 * own. Views load at once and obey the flags a test sets on them, while the action engine keeps
 * its calls in public lists. The two configurations are single static objects, so their contents
 * carry over from one test to the next unless cleared.
 */
#include "kit/tests/KitTestClasses.h"

#include "app/SuperApplication.h"
#include "app/Tool.h"
#include "kit/KitClasses.h"
#include "kit/KitHooks.h"
#include "kit/MainWindow.h"
#include "text/widgets/TextViewBars.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileInfo>
#include <QQmlEngine>
#include <QVBoxLayout>

TestKitConfig* TestKitConfig::terminal()
{
    static TestKitConfig config("Terminal");
    return &config;
}

TestKitConfig* TestKitConfig::editor()
{
    static TestKitConfig config("Editor");
    return &config;
}

TestTerminalWindow::TestTerminalWindow(QWidget* parent)
    : KitWindow(parent)
{
    setObjectName(QStringLiteral("TerminalWindow"));
    // Here the same url may be open in several views; the editor window leaves the setting alone.
    setReuseOpenViews(false);
}

TestEditorWindow::TestEditorWindow(QWidget* parent)
    : KitWindow(parent)
{
    setObjectName(QStringLiteral("EditorWindow"));
}

TestView::TestView(const QString& objectName, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(objectName);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addStretch();
    setFocusPolicy(Qt::StrongFocus);
    // Each view starts with a configuration of its own; shareFrom swaps it for the source's when
    // the view is a clone.
    setSharedConfig(new SharedConfig(this));
}

bool TestView::load(const QString& url)
{
    setUrl(url);
    setLoaded(true);
    return true;
}

bool TestView::prepareUrl(const QString& url)
{
    // The url is set even when it is refused, so a view for "bad:x" still reports that url.
    setUrl(url);
    return !url.startsWith(QLatin1String("bad:"));
}

void TestView::shareFrom(KitView* source)
{
    // Only a source of exactly the same class is shared from; an editor view takes nothing from a
    // result view.
    if (source && source->widget() && source->widget()->metaObject() == metaObject())
        shareConfig(source->sharedConfig());
}

CKitConfig* TestView::kitConfig() const
{
    // The object name decides, so result views, named "GrepView", use the terminal's
    // configuration.
    if (objectName() == QLatin1String("EditorView"))
        return TestKitConfig::editor();
    return TestKitConfig::terminal();
}

QString TestView::title() const
{
    // Depends on updateWindowFilePath having run: "/tmp/doc.txt" gives "doc.txt".
    return QFileInfo(windowFilePath()).fileName();
}

void TestView::updateWindowFilePath()
{
    setWindowFilePath(url());
}

MessageBar* TestView::createMessageBar(const QVariantMap& message)
{
    return TextViewBars::createMessageBar(this, message);
}

void TestView::closeEvent(QCloseEvent* event)
{
    if (refuseWidgetClose)
        event->ignore();
    else
        event->accept();
}

void TestScriptEngine::reset()
{
    // Script values from the old engine lose their meaning here, so callers must not keep them
    // across a reset. On the first call the pointer is null and the delete does nothing.
    delete engine_;
    engine_ = new QJSEngine(this);
    QJSValue global = engine_->globalObject();
    // Without a parent the engine would take the window over and delete it.
    QQmlEngine::setObjectOwnership(window_, QQmlEngine::CppOwnership);
    global.setProperty(QStringLiteral("window"), engine_->newQObject(window_));
    if (superApp()) {
        QQmlEngine::setObjectOwnership(superApp(), QQmlEngine::CppOwnership);
        global.setProperty(QStringLiteral("application"), engine_->newQObject(superApp()));
    }
}

QJSValue TestScriptEngine::evaluate(const QString& script)
{
    // The engine is made on first use. The strict directive must come before the script to take
    // effect, and its own line shifts the script's line numbers by one.
    if (!engine_)
        reset();
    return engine_->evaluate(QStringLiteral("'use strict';\n") + script);
}

QAction* TestActionEngine::findOrCreateAction(const QByteArray& name)
{
    const QByteArray key = name.trimmed();
    // The reference points into the hash, so storing the new action fills the entry just added.
    // Blanks around a name don't make a second action.
    QAction*& action = actions[key];
    if (!action) {
        action = new QAction(QString::fromUtf8(key), this);
    }
    return action;
}

QString TestActionEngine::keysForAction(QAction* action, Tovik::KeyModes modes) const
{
    // An action missing from the table has an empty name, which yields empty text unless a binding
    // exists for that name.
    return bindings.value({actions.key(action), int(modes)});
}

bool TestActionEngine::handleKeyPress(uint16_t unit, Tovik::KeyModes, QVariant& pending)
{
    pressed.append(unit);
    // The pending value is the number of presses so far, whether or not the key is taken. A unit
    // matches by its decimal text: 65 matches a binding with "65".
    pending = pressed.size();
    for (const int group : {0, 1}) {
        for (const QVariant& entry : keys.value(group)) {
            if (entry.toMap().value(QStringLiteral("keys")).toString() == QString::number(unit)) {
                taken.append(unit);
                return true;
            }
        }
    }
    return false;
}

TestToolProcess::TestToolProcess(std::shared_ptr<Tool> tool, QObject* parent)
    : ToolProcess(std::move(tool), parent)
    , process_(new QProcess(this))
{
    connect(process_, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this, [this] {
        Q_EMIT captured(this->tool()->stringValue("stdout"), QString::fromUtf8(process_->readAllStandardOutput()));
    });
    // A program that fails to start doesn't emit finished, so this failure is reported on its own.
    connect(process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            Q_EMIT errored(QStringLiteral("\"%1\" - %2").arg(this->tool()->name(), process_->errorString()));
    });
}

TestToolProcess::~TestToolProcess()
{
    // Disconnecting comes first, because the kill below would otherwise deliver finished to an
    // object that is being destroyed.
    process_->disconnect(this);
    if (process_->state() != QProcess::NotRunning) {
        process_->kill();
        process_->waitForFinished(5000);
    }
}

// Returns the process id, or 0 for an empty command or a failed start. The command splits at every
// blank, so quotes don't hold words together.
qint64 TestToolProcess::start()
{
    QStringList words = tool()->stringValue("command").split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return 0;
    const QString program = words.takeFirst();
    // A detached program doesn't run in process_, so its output isn't captured and the destructor
    // doesn't end it.
    if (tool()->stringValue("detached") == QLatin1String("yes")) {
        detached_ = true;
        qint64 pid = 0;
        return QProcess::startDetached(program, words, QString(), &pid) ? pid : 0;
    }
    process_->start(program, words);
    // The process id is known only once the program has started.
    process_->waitForStarted(5000);
    return process_->processId();
}

void installTestKitClasses()
{
    // Earlier registrations are dropped, so only the test classes remain.
    KitClasses::clear();
    KitClasses::registerWindow<TestEditorWindow>(QStringLiteral("Editor"));
    KitClasses::registerWindow<TestTerminalWindow>(QStringLiteral("Terminal"));
    KitClasses::registerView<TestEditorView>(QStringLiteral("Editor"));
    KitClasses::registerView<TestGrepView>(QStringLiteral("::"));
    KitClasses::registerView<TestTerminalView>(QStringLiteral("Terminal"));
    KitClasses::registerPane<TestExplorerPane>(QStringLiteral("ExplorerPane"));
    KitClasses::registerPane<TestOutputPane>(QStringLiteral("OutputPane"));
    KitClasses::registerPane<TestSearchPane>(QStringLiteral("SearchPane"));
    KitClasses::registerPane<TestSessionPane>(QStringLiteral("SessionPane"), {QStringLiteral("TerminalWindow")});
    KitHooks::Hooks hooks;
    hooks.scriptEngine = [](MainWindow* window) -> ScriptEngine* {
        return new TestScriptEngine(window);
    };
    hooks.toolRunner = [](const std::shared_ptr<Tool>& tool, QObject* parent) -> ToolProcess* {
        return new TestToolProcess(tool, parent);
    };
    KitHooks::install(hooks);
}
