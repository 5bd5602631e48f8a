#pragma once

#include "app/CKitConfig.h"
#include "kit/ActionEngine.h"
#include "kit/KitPane.h"
#include "kit/KitView.h"
#include "kit/KitWindow.h"
#include "kit/ScriptEngine.h"
#include "kit/ToolProcess.h"

#include <QHash>
#include <QJSEngine>
#include <QList>
#include <QPointer>
#include <QProcess>
#include <QWidget>

// The window framework's parts as the kits would make them, with only as much
// behaviour as the framework's tests look at: kit configurations in memory,
// kit windows, document views that load at once, side panes, and engines for
// actions, key maps, scripts and tools.

class TestKitConfig : public CKitConfig {
public:
    explicit TestKitConfig(const char* name) : name_(name) {}
    const char* kitName() const override { return name_; }
    bool loadData() override { return true; }
    bool writeHistory() override
    {
        ++historyWrites;
        return true;
    }
    QStringList recentUrls() override { return CKitConfig::recentUrls(); }

    int historyWrites = 0;

    static TestKitConfig* terminal();
    static TestKitConfig* editor();

private:
    const char* name_;
};

class TestTerminalWindow : public KitWindow {
    Q_OBJECT
public:
    explicit TestTerminalWindow(QWidget* parent = nullptr);
    QStringList barNames() const override { return {"MenuBar", "StatusBar"}; }
    QStringList paneNames() const override { return {"ExplorerPane", "SessionPane", "OutputPane"}; }
    CKitConfig* kitConfig() const override { return TestKitConfig::terminal(); }
    bool blankViewStartsSession() const override { return true; }
    void onInitialized() override {}
};

class TestEditorWindow : public KitWindow {
    Q_OBJECT
public:
    explicit TestEditorWindow(QWidget* parent = nullptr);
    QStringList barNames() const override { return {"MenuBar", "StatusBar"}; }
    QStringList paneNames() const override { return {"ExplorerPane", "OutputPane"}; }
    CKitConfig* kitConfig() const override { return TestKitConfig::editor(); }
    void onInitialized() override {}
};

// A document view: prepareUrl refuses urls that begin with "bad:", load
// marks the view loaded at once, clones share the configuration.
class TestView : public QWidget, public KitView {
    Q_OBJECT
public:
    TestView(const QString& objectName, QWidget* parent);

    Q_INVOKABLE bool activate() { return KitView::activate(); }
    Q_INVOKABLE bool close(bool force) { return closeView(force); }
    Q_INVOKABLE bool close() { return closeView(false); }
    Q_INVOKABLE QString url() const { return KitView::url(); }
    Q_INVOKABLE QString groupName() const { return KitView::groupName(); }

    // Both bases have a tool tip; the tab's is the one asked for.
    QString toolTip() const override { return KitView::toolTip(); }
    bool load(const QString& url) override;
    bool prepareUrl(const QString& url) override;
    void shareFrom(KitView* source) override;
    CKitConfig* kitConfig() const override;
    QString title() const override;
    void updateWindowFilePath() override;
    QWidget* createPropertyWidget() override { return new QWidget; }
    void initialize() override { ++initializeCount; }
    bool confirmClose() override
    {
        ++confirmCount;
        return !refuseClose;
    }
    QByteArray saveState() const override { return savedState; }
    bool restoreState(const QByteArray& state, bool) override
    {
        restoredStates.append(state);
        return true;
    }
    void onMagicButton(int state) override { magicStates.append(state); }
    MessageBar* createMessageBar(const QVariantMap& message) override;
    void emitReady() override { Q_EMIT ready(); }

    bool refuseClose = false;
    bool refuseWidgetClose = false;
    int confirmCount = 0;
    int initializeCount = 0;
    QByteArray savedState;
    QList<QByteArray> restoredStates;
    QList<int> magicStates;

Q_SIGNALS:
    void ready();

protected:
    void closeEvent(QCloseEvent* event) override;
};

class TestTerminalView : public TestView {
    Q_OBJECT
public:
    explicit TestTerminalView(QWidget* parent) : TestView(QStringLiteral("TerminalView"), parent) {}
};

class TestEditorView : public TestView {
    Q_OBJECT
public:
    explicit TestEditorView(QWidget* parent) : TestView(QStringLiteral("EditorView"), parent) {}
};

class TestGrepView : public TestView {
    Q_OBJECT
public:
    explicit TestGrepView(QWidget* parent) : TestView(QStringLiteral("GrepView"), parent) {}
    bool isResultView() const override { return true; }
};

class TestPane : public KitPane {
    Q_OBJECT
public:
    TestPane(const QString& name, Tovik::DockArea area, QWidget* parent) : KitPane(name, parent), area_(area) {}
    Tovik::DockArea defaultDockArea() const override { return area_; }
    void initialize() override { ++initializeCount; }
    QByteArray saveState() const override { return state; }
    bool restoreState(const QByteArray& bytes) override
    {
        state = bytes;
        return true;
    }

    int initializeCount = 0;
    QByteArray state;

private:
    Tovik::DockArea area_;
};

class TestExplorerPane : public TestPane {
    Q_OBJECT
public:
    explicit TestExplorerPane(QWidget* parent) : TestPane("ExplorerPane", Tovik::LeftDockArea, parent) {}
};

class TestSessionPane : public TestPane {
    Q_OBJECT
public:
    explicit TestSessionPane(QWidget* parent) : TestPane("SessionPane", Tovik::RightDockArea, parent) {}
};

class TestOutputPane : public TestPane {
    Q_OBJECT
public:
    explicit TestOutputPane(QWidget* parent) : TestPane("OutputPane", Tovik::BottomDockArea, parent) {}
};

class TestSearchPane : public TestPane {
    Q_OBJECT
public:
    explicit TestSearchPane(QWidget* parent) : TestPane("SearchPane", Tovik::BottomDockArea, parent) {}
    int escapeAction() const override { return 0; }
};

// A script engine with the window's globals, on a real QJSEngine.
class TestScriptEngine : public ScriptEngine {
    Q_OBJECT
public:
    explicit TestScriptEngine(QObject* window) : ScriptEngine(window), window_(window) {}
    void reset() override;
    QJSValue evaluate(const QString& script) override;
    QJSEngine* jsEngine() const override { return engine_; }

private:
    QObject* window_;
    QJSEngine* engine_ = nullptr;
};

// Actions by name and key bindings as plain tables; a key unit is taken when
// a binding of group 0 or 1 has that unit as its "keys".
class TestActionEngine : public ActionEngine {
    Q_OBJECT
public:
    using ActionEngine::ActionEngine;
    void loadActions(const QVariantMap& definitions) override { loaded.append(definitions); }
    QAction* findOrCreateAction(const QByteArray& name) override;
    QVariant trigger(QAction*, const QJSValue&) override { return QVariant(); }
    void updateActionState(QAction* action) override { updated.append(action); }
    QList<QAction*> createDynamicActions(QAction*) override { return {}; }
    QAction* createProxyAction(QAction*, QObject*) override { return nullptr; }
    bool isScripted(QAction*) const override { return false; }
    QByteArray actionName(QAction* action) const override { return actions.key(action); }
    QList<QByteArray> actionNames() const override { return actions.keys(); }
    void clearKeys(int group) override { keys[group].clear(); }
    void addKeys(const QVariantList& entries, int group) override { keys[group].append(entries); }
    QString keysForAction(QAction* action, Tovik::KeyModes modes) const override;
    bool handleKeyPress(uint16_t unit, Tovik::KeyModes modes, QVariant& pending) override;
    QString keyPatternDisplayText(const QString& pattern) const override { return pattern; }
    QString encodeKeySequence(const QString& keys) const override { return keys; }

    QHash<QByteArray, QAction*> actions;
    QHash<int, QVariantList> keys;
    // action name and key modes → key text
    QHash<QPair<QByteArray, int>, QString> bindings;
    QList<QVariantMap> loaded;
    QList<QAction*> updated;
    QList<uint16_t> pressed;
    QList<uint16_t> taken;
};

// A tool run as a real process: the tool's "command" split at blanks;
// "detached" in the tool makes a detached start.
class TestToolProcess : public ToolProcess {
    Q_OBJECT
public:
    TestToolProcess(std::shared_ptr<Tool> tool, QObject* parent);
    ~TestToolProcess() override;
    qint64 start() override;
    qint64 processId() const override { return process_->processId(); }
    bool isDetached() const override { return detached_; }
    QProcess* process() const { return process_; }

private:
    QProcess* process_;
    bool detached_ = false;
};

// Registers the test windows, views and panes, and installs the test engines.
void installTestKitClasses();
