#pragma once

#include "app/AbstractMainWindow.h"
#include "app/KitKind.h"
#include "app/Tovik.h"
#include "kit/ScriptEngine.h"

#include <QByteArray>
#include <QIcon>
#include <QJSValue>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QStringList>

#include <cstdint>
#include <functional>

class ActionEngine;
class KitCommandPalette;
class KitDock;
class KitGroup;
class KitSwitcher;
class KitWindow;
class Menu;
class QAction;
class QFileDialog;
class QScreen;
class QStackedWidget;
class QTimer;
class TextView;

// The program's top-level window: one kit window per kind of work in a stack,
// with the kit bar beside it, the engines that make the interface scriptable
// (actions, key map, script engine), a refresh timer (action states, screen
// lock) and a focus timer that hands the focus back to the current kit's view.
// Scripts see it as the global `window`. The implementation is spread by
// concern: MainWindow.cpp (kits, focus, events), MainWindowState.cpp (the
// record), MainWindowScript.cpp (the script interface), MainWindowFocusMode.cpp
// (focus mode and window modes) and MainWindowActions.cpp (action states and
// menus). GUI thread only.
class MainWindow : public AbstractMainWindow {
    Q_OBJECT
    Q_PROPERTY(KitDock* activeDock READ activeDock)
    Q_PROPERTY(KitGroup* activeGroup READ activeGroup)
    Q_PROPERTY(KitWindow* activeKit READ activeKit WRITE setActiveKitWindow)
    Q_PROPERTY(TextView* activeText READ activeText)
    Q_PROPERTY(bool alwaysOnTop READ alwaysOnTop WRITE setAlwaysOnTop)
    Q_PROPERTY(KitWindow* editor READ editor)
    Q_PROPERTY(bool focusMode READ focusMode WRITE setFocusMode)
    Q_PROPERTY(bool fullScreen READ fullScreen WRITE setFullScreen)
    Q_PROPERTY(KitWindow* terminal READ terminal)

public:
    MainWindow();
    ~MainWindow() override;

    // ---- AbstractMainWindow
    void initialize() override;
    void addKit(const QString& kind, bool makeCurrent, const QByteArray& history) override;
    QByteArray saveState(bool snapshot) const override;
    bool restoreState(uint32_t tag, const QByteArray& state, bool snapshot) override;
    bool focusMode() const override { return focusMode_; }
    void setFocusMode(bool on) override;
    void setRestoringFocusMode(bool restoring) override { restoringFocusMode_ = restoring; }
    Q_INVOKABLE QVariant variable(const QString& name) override;

    // ---- Kits
    QStackedWidget* kitStack() const { return kitStack_; }
    KitSwitcher* kitBar() const { return kitBar_; }
    // The first kit whose kind equals the kind without regard to case.
    KitWindow* findKit(const QString& kind, bool initialize = true) const;
    KitWindow* kitAt(int index, bool initialize = true) const;
    QList<KitWindow*> kits(bool initialize = true) const;
    int kitCount() const;
    bool setActiveKitIndex(int index);
    // The current kit, initialised; null when the stack holds none.
    KitWindow* activeKit() const;
    KitWindow* currentKit(bool initialize) const;
    void setActiveKitWindow(KitWindow* kit);

    // ---- Focus
    void scheduleKitRefresh();
    void saveFocusWidget();
    void restoreFocus();
    void restoreFocusLater();
    QScreen* windowScreen();
    // A warning box with a "Don't show this message again" box; returns that
    // box's state and the button pressed.
    static bool askWithDontShowAgain(QWidget* parent, const QString& title, const QString& text,
                                     int buttons, int* pressedButton);

    // ---- Script interface (MainWindowScript.cpp)
    Q_INVOKABLE QVariant activeView();
    Q_INVOKABLE QString applicationDir() const;
    Q_INVOKABLE void clearTimer(int timerId);
    Q_INVOKABLE QIcon createIcon(const QString& fileName) const;
    Q_INVOKABLE Menu* createMenu(QWidget* parent = nullptr, const QString& title = QString());
    Q_INVOKABLE QStringList encodings(bool detail = false, bool separator = false) const;
    Q_INVOKABLE QAction* findAction(const QByteArray& name);
    Q_INVOKABLE bool isScope(const QString& pattern);
    Q_INVOKABLE bool isVisible(const QString& widgetName) const;
    using QWidget::isVisible;
    Q_INVOKABLE void lockScreen(bool showOptions = true);
    Q_INVOKABLE QVariant option(const QByteArray& name, const QVariant& defaultValue = QVariant()) const;
    Q_INVOKABLE QVariant runAction(const QByteArray& name, const QJSValue& argument = QJSValue());
    Q_INVOKABLE QString scope();
    Q_INVOKABLE bool setActiveKit(const QString& name);
    Q_INVOKABLE bool setOption(const QByteArray& name, const QVariant& value);
    Q_INVOKABLE int setInterval(const QJSValue& callback, int milliseconds);
    Q_INVOKABLE int setTimeout(const QJSValue& callback, int milliseconds);
    Q_INVOKABLE void showCommandPalette(const QString& trigger = QString());
    Q_INVOKABLE void showFocusModeDialog() { showFocusModeDialog(false); }
    Q_INVOKABLE bool toggleOption(const QByteArray& name);
    Q_INVOKABLE bool toggleOption(const QByteArray& name, const QVariant& value);
    Q_INVOKABLE void unsetOption(const QByteArray& name);

    KitDock* activeDock() const;
    KitGroup* activeGroup() const;
    TextView* activeText() const;
    KitWindow* editor() const { return findKit(kitNameOf(KitKind::Editor)); }
    KitWindow* terminal() const { return findKit(kitNameOf(KitKind::Terminal)); }
    // Whether the screen lock asked for last shows its options page.
    bool lockScreenShowsOptions() const { return lockScreenShowsOptions_; }

    static QJSValue callScriptFunction(QJSValue function, const QJSValueList& arguments = QJSValueList());
    QJSValue evaluate(const QString& script);
    // A script run of the window's engine under a time budget; `what` names
    // it when it is stopped (ScriptEngine).
    QJSValue evaluate(const QString& script, ScriptEngine::Budget budget, const QString& what);
    QJSValue callScript(const QJSValue& function, const QJSValueList& arguments, ScriptEngine::Budget budget,
                        const QString& what);
    // Whether the last script run of the window's engine was stopped.
    bool scriptStopped() const;
    QJSValue newScriptObject();
    QJSValue newScriptQObject(QObject* object);
    QJSValue toScriptValue(const QVariant& value);
    ScriptEngine* scriptEngine() const { return scriptEngine_; }
    void resetScriptEngine();
    ActionEngine* actionEngine() const { return actionEngine_; }
    QByteArray actionName(QAction* action) const;
    QList<QByteArray> actionNames() const;
    // The computed scope of the focus widget, from object or class names.
    QString computeScope(bool classNames) const;
    QStringList askSaveFileNames(int acceptMode, int fileMode, const QString& path, const QString& filter,
                                 const QString& filters);
    // Replaces the file dialog of askSaveFileNames (tests); empty restores it.
    using FileDialogRunner = std::function<QStringList(QFileDialog* dialog)>;
    static void setFileDialogRunner(FileDialogRunner runner);

    // ---- Focus mode and window modes (MainWindowFocusMode.cpp)
    bool fullScreen() const { return isFullScreen(); }
    void setFullScreen(bool on);
    bool alwaysOnTop() const { return alwaysOnTop_; }
    void setAlwaysOnTop(bool on);
    void showFocusModeDialog(bool entering);
    bool applyFocusSettings(const QJsonObject& settings);
    void saveSnapshot(int which);
    bool restoreSnapshot(int which);
    void clearFocusSnapshot() { focusSnapshot_.clear(); }

    // ---- Window operations asked for by hosts (MainWindowHostRequests.cpp)
    // A host may move, resize, raise, lower, minimise, maximise or fill the
    // screen with the window only while "terminal.allowWindowOperations" is
    // on; it is off unless the user turns it on.
    bool allowsHostWindowOperations() const;
    // Moves the window to a point of the screen; false when not allowed.
    bool hostMoveWindow(const QPoint& point);
    // The terminal's window states: 0 full screen, 1 lower, 2 maximise
    // vertically, 3 maximise horizontally, 4 maximised, 5 minimised, 6 normal,
    // 7 raise, 8 toggle full screen. False when not allowed or unknown.
    bool hostWindowOperation(int operation);

    // ---- Action states and menus (MainWindowActions.cpp)
    void refreshWidgetActions(QWidget* widget);
    void refreshPopupActions(QWidget* popup);
    void onMenuAboutToShow();
    void onMenuAboutToHide();
    QString shortcutTextOf(QAction* action, Tovik::KeyModes modes) const;
    QString toolKeyPattern(QAction* action, const QString& scheme) const;
    static bool isDynamicAction(const QAction* action);
    static bool isActionOfKit(const QString& kit, const QByteArray& actionName, const QAction* action);
    void refreshKitActionStates(KitWindow* kit);
    void refreshActionIcons();

Q_SIGNALS:
    void focusModeChanged(bool focusMode);

protected:
    bool event(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void loadActionDefinitions();
    void loadKeymaps();
    void bindToolShortcuts();
    void onWindowAdded(AbstractMainWindow* window);
    void onKeyModeOptionChanged(const QByteArray& name);
    void refreshActionStates();
    // What a text view can undo and redo, as the bars last showed it.
    struct UndoState {
        const TextView* text = nullptr;
        bool canUndo = false;
        bool canRedo = false;
        bool operator!=(const UndoState& o) const
        {
            return text != o.text || canUndo != o.canUndo || canRedo != o.canRedo;
        }
    };
    static UndoState undoStateOf(const TextView* text);
    void refocusKit();
    void onKitChanged(int index);
    void switchToKit(KitWindow* kit);
    void onFocusChanged(QWidget* old, QWidget* now);
    Tovik::KeyModes menuKeyModes(KitWindow* kit) const;
    void watchScreen();
    int startScriptTimer(const QJSValue& callback, int milliseconds, bool singleShot);
    void onFocusModeDialogFinished(bool entering, bool accepted, bool show, const QJsonObject& settings);
    void applyAlwaysOnTop(bool on);

    bool alwaysOnTop_ = false;
    bool focusMode_ = false;
    bool restoringFocusMode_ = false;
    bool lockScreenShowsOptions_ = true;
    QByteArray focusSnapshot_;
    QByteArray normalSnapshot_;
    ScriptEngine* scriptEngine_ = nullptr;
    KitSwitcher* kitBar_ = nullptr;
    QStackedWidget* kitStack_ = nullptr;
    ActionEngine* actionEngine_ = nullptr;
    QTimer* focusTimer_ = nullptr;
    QTimer* refreshTimer_ = nullptr;
    int64_t lastActionRefresh_ = 0;
    UndoState lastUndoState_;
    QString scopeCache_;
    QPointer<QWidget> scopeWidget_;
    QScreen* screen_ = nullptr;
    QPointer<KitCommandPalette> commandPalette_;
    QPointer<QWidget> savedFocusWidget_;
    // The widget of this window that last had the keyboard, menus and the
    // menu bar aside: while a menu is open it is the one its keys are for.
    QPointer<QWidget> lastFocus_;
};
