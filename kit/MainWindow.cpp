/*
 * Runs a top-level window that holds its kits in a stack and shows one at a time. It also owns
 * what the kits share: the action engine with its key bindings, the script engine, the kit bar and
 * the handling of focus. initialize() connects these after construction; the script engine and the
 * refresh timer follow when the application announces this window as added. Kits are set up on
 * demand, so the lookups take a flag that says whether to initialize what they find. Closing asks
 * the kits in turn, and the first refusal keeps the window open.
 */
#include "kit/MainWindow.h"

#include "app/AppPaths.h"
#include "app/ApplicationTheme.h"
#include "app/CGlobalConfig.h"
#include "app/ConfigDocument.h"
#include "app/LockScreen.h"
#include "app/SuperApplication.h"
#include "app/ThemeChangeEvent.h"
#include "app/Tool.h"
#include "app/Tools.h"
#include "kit/ActionEngine.h"
#include "kit/KitDock.h"
#include "kit/KitFactory.h"
#include "kit/KitGroup.h"
#include "kit/KitHooks.h"
#include "kit/KitPane.h"
#include "kit/KitPrompts.h"
#include "kit/KitSwitcher.h"
#include "kit/KitView.h"
#include "kit/KitWindow.h"
#include "kit/ScriptEngine.h"
#include "text/widgets/EditorWidget.h"
#include "text/widgets/TextView.h"
#include "widgets/Menu.h"

#include <QApplication>
#include <QCloseEvent>
#include <QJSEngine>
#include <QMenuBar>
#include <QMoveEvent>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>
#include <QWindow>

#include <mutex>

namespace {

// The types that scripts and queued calls pass, registered once per process.
void registerScriptTypes()
{
    static std::once_flag once;
    std::call_once(once, [] {
        qRegisterMetaType<TextView*>();
        qRegisterMetaType<KitPane*>();
        qRegisterMetaType<KitWindow*>();
        qRegisterMetaType<KitGroup*>();
        qRegisterMetaType<KitDock*>();
        qRegisterMetaType<Menu*>();
        qRegisterMetaType<QWidget*>();
        qRegisterMetaType<QJSValue>();
        qRegisterMetaType<Tovik::Direction>();
        qRegisterMetaType<Tovik::DockArea>();
        qRegisterMetaType<Tovik::KeyModes>();
        qRegisterMetaType<Tovik::Eol>();
        qRegisterMetaType<Tovik::TextPosition>();
        qRegisterMetaType<Tovik::MessageLevel>();
    });
}

// A script string literal that holds the text and nothing else: every
// character outside printable ASCII, and the quote and backslash, escaped.
QString jsStringLiteral(const QString& text)
{
    QString literal = QStringLiteral("\"");
    for (const QChar c : text) {
        const ushort code = c.unicode();
        if (code == '"' || code == '\\') {
            literal += QLatin1Char('\\');
            literal += c;
        } else if (code >= 0x20 && code < 0x7F) {
            literal += c;
        } else {
            literal += QStringLiteral("\\u%1").arg(code, 4, 16, QLatin1Char('0'));
        }
    }
    return literal + QLatin1Char('"');
}

} // namespace

MainWindow::MainWindow()
    : AbstractMainWindow(nullptr)
    , kitStack_(new QStackedWidget(this))
{
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QStringLiteral("Ardvane"));
    setCentralWidget(kitStack_);
    const double opacity = CGlobalConfig::setting("application.windowOpacity").toDouble();
    // An option that is not set converts to 0, which would make the window invisible. Only values
    // strictly between 0 and 1 are applied.
    if (opacity > 0 && opacity < 1)
        setWindowOpacity(opacity);
    // The window deletes itself after an accepted close, so it must be created on the heap, and
    // pointers to it have to allow for that.
    setAttribute(Qt::WA_DeleteOnClose);
}

MainWindow::~MainWindow()
{
    // No script callback may run while the window is torn down.
    for (QTimer* timer : findChildren<QTimer*>())
        timer->disconnect();
    // Deleted here while the kits still exist: child widgets go later, in the base class
    // destructor.
    delete scriptEngine_;
    scriptEngine_ = nullptr;
}

void MainWindow::initialize()
{
    // Comes first because it creates the action engine. The two key binding steps below return
    // without doing anything when there is none.
    loadActionDefinitions();
    if (!actionEngine_ && KitHooks::hooks().actionEngine)
        actionEngine_ = KitHooks::hooks().actionEngine(this);
    loadKeymaps();
    bindToolShortcuts();
    registerScriptTypes();

    if (KitHooks::hooks().kitBar)
        kitBar_ = KitHooks::hooks().kitBar(this);
    if (kitBar_) {
        addToolBar(Qt::LeftToolBarArea, kitBar_);
        kitBar_->hide();
        connect(kitBar_, &KitSwitcher::kitActivated, this, &MainWindow::setActiveKitIndex);
    }

    if (SuperApplication* app = superApp()) {
        connect(app, &SuperApplication::windowAdded, this, &MainWindow::onWindowAdded);
        connect(app, &SuperApplication::optionChanged, this, &MainWindow::onKeyModeOptionChanged);
    }
    connect(qApp, &QApplication::focusChanged, this, &MainWindow::onFocusChanged);
    if (CGlobalConfig* config = globalConfig()) {
        if (Tools* tools = config->tools()) {
            // Queued, so that the shortcuts are rebuilt after the code that changes the tool list
            // has returned; unique, so that a repeated connect does not rebuild them twice.
            const auto queuedUnique = Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection);
            connect(tools, &Tools::toolAdded, this, &MainWindow::bindToolShortcuts, queuedUnique);
            connect(tools, &Tools::toolRemoved, this, &MainWindow::bindToolShortcuts, queuedUnique);
        }
    }
    // Queued, so that the kit bar hears of the change after the current call is done. addKit
    // relies on this: it makes the kit current first and adds it to the bar afterwards.
    connect(kitStack_, &QStackedWidget::currentChanged, this, &MainWindow::onKitChanged, Qt::QueuedConnection);
    QTimer::singleShot(0, this, &MainWindow::watchScreen);
}

void MainWindow::loadActionDefinitions()
{
    ConfigDocument actions;
    actions.setSystemPath(AppPaths::applicationFolder() + QStringLiteral("/global/orvo.actions"));
    if (globalConfig())
        actions.setUserPath(globalConfig()->userFilePath(QStringLiteral("user.actions")));
    if (!actionEngine_ && KitHooks::hooks().actionEngine)
        actionEngine_ = KitHooks::hooks().actionEngine(this);
    if (!actionEngine_)
        return;
    actionEngine_->loadActions(actions.systemRoot().toMap());
    actionEngine_->loadActions(actions.userRoot().toMap());
}

void MainWindow::loadKeymaps()
{
    if (!actionEngine_)
        return;
    ConfigDocument keymaps;
    keymaps.setSystemPath(AppPaths::applicationFolder() + QStringLiteral("/global/orvo.keymaps"));
    if (globalConfig())
        keymaps.setUserPath(globalConfig()->userFilePath(QStringLiteral("user.keymaps")));
    // The number keeps two sets of keys apart: 0 for the keymap files, 1 for the tool shortcuts.
    // Each set can be cleared and loaded again without the other.
    actionEngine_->clearKeys(0);
    actionEngine_->addKeys(keymaps.systemRoot().toList(), 0);
    actionEngine_->addKeys(keymaps.userRoot().toList(), 0);
}

void MainWindow::bindToolShortcuts()
{
    if (!actionEngine_)
        return;
    QVariantList entries;
    CGlobalConfig* config = globalConfig();
    Tools* tools = config ? config->tools() : nullptr;
    if (tools) {
        for (const std::shared_ptr<Tool>& tool : tools->list()) {
            const QString keys = tool->shortcutKeys();
            if (keys.isEmpty())
                continue;
            // The name becomes part of a script, so it goes in as an escaped literal; a quote in
            // it would otherwise end the string early.
            const QString name = jsStringLiteral(withoutMnemonic(tool->name()));
            const QString scheme = tool->stringValue("scheme");
            QVariantMap entry;
            entry.insert(QStringLiteral("keys"), keys);
            if (!scheme.isEmpty()) {
                const QString schemeLiteral = jsStringLiteral(scheme);
                entry.insert(QStringLiteral("when"), QStringLiteral("window.activeView().scheme() == %1").arg(schemeLiteral));
                // A tool "Build" for the scheme "cpp" gives window.activeKit.startTool("Build",
                // "cpp"). Both texts go into one arg() call, because a second call would also
                // replace a "%2" that stands in the name.
                entry.insert(QStringLiteral("script"),
                             QStringLiteral("window.activeKit.startTool(%1, %2)").arg(name, schemeLiteral));
            } else {
                entry.insert(QStringLiteral("script"), QStringLiteral("window.activeKit.startTool(%1)").arg(name));
            }
            entries.append(entry);
        }
    }
    // The old bindings are cleared even when there are no entries, so that the shortcut of the
    // last removed tool goes too.
    actionEngine_->clearKeys(1);
    actionEngine_->addKeys(entries, 1);
}

void MainWindow::resetScriptEngine()
{
    // Deleted from the event loop rather than at once, so that a call still running inside the old
    // engine can return.
    if (scriptEngine_)
        scriptEngine_->deleteLater();
    scriptEngine_ = KitHooks::hooks().scriptEngine ? KitHooks::hooks().scriptEngine(this) : nullptr;
    if (scriptEngine_)
        scriptEngine_->reset();
}

void MainWindow::onKeyModeOptionChanged(const QByteArray& name)
{
    Tovik::KeyMode stuck = Tovik::UnknownMode;
    Tovik::KeyMode way = Tovik::UnknownMode;
    if (name == "editor.commandModeEnabled") {
        stuck = Tovik::CommandMode;
        way = Tovik::NormalMode;
    } else if (name == "terminal.localModeEnabled") {
        stuck = Tovik::LocalMode;
        way = Tovik::RemoteMode;
    } else {
        return;
    }
    // An option that was switched on needs no change to the views.
    if (CGlobalConfig::setting(name).toBool())
        return;
    // The keys that leave a mode are bound only while its option is on: a
    // view left in it when the option goes off would stay there for good.
    for (TextView* view : findChildren<TextView*>()) {
        if (view->keyMode() == stuck)
            view->setKeyMode(way);
    }
}

void MainWindow::onWindowAdded(AbstractMainWindow* window)
{
    // The application announces each window to all of them; this one acts on its own arrival only.
    if (window != this)
        return;
    resetScriptEngine();
    if (!refreshTimer_) {
        refreshTimer_ = new QTimer(this);
        connect(refreshTimer_, &QTimer::timeout, this, &MainWindow::refreshActionStates);
        refreshTimer_->start(100);
    }
}

void MainWindow::refreshActionStates()
{
    SuperApplication* app = superApp();
    const int64_t now = app ? app->now() : QDateTime::currentMSecsSinceEpoch();
    KitWindow* kit = activeKit();
    if (!kit)
        return;
    const int64_t since = now - lastActionRefresh_;
    // Undo and Redo on the bars follow the text at the next tick, not the
    // next timed refresh: a first keystroke shows Undo at once.
    const UndoState undo = undoStateOf(activeText());
    // The timer ticks every 100 ms. Without a change in the undo state, the actions are refreshed
    // about every fifth tick; with one, at the next tick.
    if (since >= 500 || undo != lastUndoState_) {
        // The refresh lets queued work run, which may close this window.
        QPointer<MainWindow> self(this);
        refreshKitActionStates(kit);
        if (!self)
            return;
        lastActionRefresh_ = now;
        lastUndoState_ = undo;
    }
    if (app && app->lockScreenTimeout() > 0 && now - app->lastInputTime() > app->lockScreenTimeout())
        lockScreen(false);
}

MainWindow::UndoState MainWindow::undoStateOf(const TextView* text)
{
    return text ? UndoState{text, text->canUndo(), text->canRedo()} : UndoState();
}

void MainWindow::scheduleKitRefresh()
{
    // An inactive window must not pull the focus to itself. The activation event calls this again.
    if (!isActiveWindow())
        return;
    if (!focusTimer_) {
        focusTimer_ = new QTimer(this);
        focusTimer_->setSingleShot(true);
        connect(focusTimer_, &QTimer::timeout, this, &MainWindow::refocusKit);
    }
    // Starting a running timer sets it back, so several calls in a row lead to one refocus, 100 ms
    // after the last.
    focusTimer_->start(100);
}

void MainWindow::refocusKit()
{
    KitWindow* kit = activeKit();
    if (!kit || LockScreen::isLocked())
        return;
    QWidget* focus = kit->focusWidget();
    // A widget that takes text input keeps the focus, so that typing in a search field, say, is
    // not interrupted. In other cases the active view gets it.
    if (!focus || !focus->testAttribute(Qt::WA_InputMethodEnabled))
        kit->focusActiveView();
}

void MainWindow::saveFocusWidget()
{
    savedFocusWidget_ = QApplication::focusWidget();
}

void MainWindow::restoreFocus()
{
    if (savedFocusWidget_) {
        if (!savedFocusWidget_->hasFocus())
            savedFocusWidget_->setFocus(Qt::ActiveWindowFocusReason);
        return;
    }
    scheduleKitRefresh();
}

void MainWindow::restoreFocusLater()
{
    QTimer::singleShot(0, this, &MainWindow::restoreFocus);
}

bool MainWindow::askWithDontShowAgain(QWidget* parent, const QString& title, const QString& text, int buttons,
                                      int* pressedButton)
{
    bool dontShowAgain = false;
    const QMessageBox::StandardButton pressed = KitPrompts::questionWithDontShowAgain(
        parent, title, text, QMessageBox::StandardButtons(buttons), &dontShowAgain);
    // The result tells whether the box was ticked, not what was answered. The answer goes out
    // through the pointer, which may be null.
    if (pressedButton)
        *pressedButton = pressed;
    return dontShowAgain;
}

QScreen* MainWindow::windowScreen()
{
    if (!screen_) {
        // winId() makes the native window; before that windowHandle() is null. The screen is then
        // kept, and the handler in watchScreen replaces it when the window moves to another one.
        winId();
        screen_ = windowHandle() ? windowHandle()->screen() : QGuiApplication::primaryScreen();
    }
    return screen_;
}

void MainWindow::watchScreen()
{
    winId();
    QWindow* handle = windowHandle();
    if (!handle)
        return;
    connect(handle, &QWindow::screenChanged, this, [this](QScreen* screen) {
        screen_ = screen;
        if (ApplicationTheme* theme = ApplicationTheme::instance()) {
            theme->saveGuiThemeOption();
            theme->saveTextThemeOption();
        }
    });
}

void MainWindow::onKitChanged(int index)
{
    if (kitBar_)
        kitBar_->setCurrentKit(index);
    // A view's title stands in the window's while it has the focus; a kit
    // with none shows no other kit's.
    KitWindow* kit = kitAt(index, false);
    // The kit is looked up without initializing it. An emptied stack reports index -1, for which
    // kitAt gives null, and the title stays.
    if (kit && !kit->currentView())
        setWindowTitle(QApplication::applicationName());
    scheduleKitRefresh();
}

void MainWindow::onFocusChanged(QWidget*, QWidget* now)
{
    // Opening the menu bar must not count as leaving the widget that had the focus before it, so
    // lastFocus_ still points there.
    if (now && now->window() == this && !qobject_cast<QMenuBar*>(now))
        lastFocus_ = now;
    // The cached scopes belong to one widget and are dropped when another takes the focus. Losing
    // the focus altogether keeps them.
    if (now && now != scopeWidget_) {
        scopeCache_.clear();
        scopeWidget_ = now;
    }
}

KitWindow* MainWindow::currentKit(bool initialize) const
{
    auto* kit = qobject_cast<KitWindow*>(kitStack_->currentWidget());
    // activeKit() comes through here on each refresh tick, so initialize() is called many times on
    // the same kit and has to be cheap once its work is done.
    if (kit && initialize)
        kit->initialize();
    return kit;
}

KitWindow* MainWindow::activeKit() const
{
    return currentKit(true);
}

void MainWindow::setActiveKitWindow(KitWindow* kit)
{
    if (kit && kitStack_->indexOf(kit) >= 0)
        switchToKit(kit);
}

void MainWindow::switchToKit(KitWindow* kit)
{
    if (kitStack_->currentWidget() == kit)
        return;
    kitStack_->setCurrentWidget(kit);
    // Keys typed next belong to the kit that now shows: left where the
    // toolkit let it fall (the first pane of this kit), the focus handed the
    // kit's shortcuts to a shell.
    if (isActiveWindow()) {
        // The kit must be set up before the focus is given, as a kit shown for the first time may
        // have no view yet.
        kit->initialize();
        kit->focusActiveView();
    }
}

KitWindow* MainWindow::findKit(const QString& kind, bool initialize) const
{
    const QString wanted = kind.toLower();
    for (int i = 0; i < kitStack_->count(); ++i) {
        auto* kit = qobject_cast<KitWindow*>(kitStack_->widget(i));
        if (kit && kit->name().toLower() == wanted) {
            if (initialize)
                kit->initialize();
            return kit;
        }
    }
    return nullptr;
}

KitWindow* MainWindow::kitAt(int index, bool initialize) const
{
    auto* kit = qobject_cast<KitWindow*>(kitStack_->widget(index));
    if (kit && initialize)
        kit->initialize();
    return kit;
}

QList<KitWindow*> MainWindow::kits(bool initialize) const
{
    QList<KitWindow*> result;
    // Positions in the list match the stack indexes; a widget that is no kit would stand in it as
    // null.
    for (int i = 0; i < kitStack_->count(); ++i)
        result.append(kitAt(i, initialize));
    return result;
}

int MainWindow::kitCount() const
{
    return kitStack_->count();
}

bool MainWindow::setActiveKitIndex(int index)
{
    auto* kit = qobject_cast<KitWindow*>(kitStack_->widget(index));
    if (!kit)
        return false;
    switchToKit(kit);
    return true;
}

void MainWindow::addKit(const QString& kind, bool makeCurrent, const QByteArray& history)
{
    if (kitKindNamed(kind) == KitKind::Other)
        return;
    KitWindow* kit = createKitWindow(kind, this);
    if (!kit)
        return;
    // Set before the kit joins the stack, so that a save before its first use finds the record to
    // hand back.
    if (!history.isEmpty())
        kit->setProperty("History", history);
    const int index = kitStack_->addWidget(kit);
    if (makeCurrent)
        kitStack_->setCurrentIndex(index);
    // The bar gets the stack index, which comes back through kitActivated to setActiveKitIndex.
    if (kitBar_)
        kitBar_->addKit(index, kind, QString());
}

bool MainWindow::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate) {
        scheduleKitRefresh();
    } else if (event->type() == ThemeChangeEvent::Type) {
        refreshActionIcons();
        event->accept();
    }
    return AbstractMainWindow::event(event);
}

void MainWindow::moveEvent(QMoveEvent*)
{
    KitWindow* kit = activeKit();
    KitView* view = kit ? kit->currentView() : nullptr;
    // Child widgets get no move event when the top-level window moves, so the editor is told here.
    if (auto* text = view ? qobject_cast<TextView*>(view->widget()) : nullptr)
        text->edit()->onWindowMoved();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    SuperApplication* app = superApp();
    // Recording the window leaves focus mode; a close that is refused goes back.
    const bool inFocusMode = focusMode();
    if (app)
        app->closeWindow(this, false);
    for (int i = 0; i < kitStack_->count(); ++i) {
        // Each kit may refuse, for instance to keep unsaved work. The loop then stops, and the
        // record made by closeWindow above is cleared again.
        if (!kitStack_->widget(i)->close()) {
            event->ignore();
            if (app)
                app->clearClosedWindows();
            if (inFocusMode && !focusMode()) {
                setRestoringFocusMode(true);
                setFocusMode(true);
            }
            return;
        }
    }
    event->accept();
    // Reached only when each kit has agreed, so a refused close leaves the window registered with
    // the application.
    if (app)
        app->removeWindow(this);
}
