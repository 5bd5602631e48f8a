#pragma once

#include "app/AbstractKitWindow.h"
#include "app/KitKind.h"
#include "app/Tovik.h"
#include "text/widgets/TextViewWindow.h"

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <cstdint>
#include <memory>

class CKitConfig;
class KitDock;
class KitGroup;
struct KitLayoutRecord;
class KitPane;
class KitView;
class QDataStream;
class QMenu;
class QSplitter;
class QTimer;
class QToolButton;
class Splitter;
class StatusBar;
class TextView;
class Tool;
class ToolProcess;

// The window of one kind of work ("kit"): the terminal and editor windows
// derive from it, and a main window stacks one of each kind. Its centre holds
// view groups (KitGroup) in nested splitters, three dock areas (left, right,
// bottom) hold docks (KitDock) of side panes (KitPane); it has a menu bar, a
// status bar and the bars its subclass offers. It is made unfinished and
// builds all of that on first show or first use (initialize), restoring the
// layout record it was given in its "History" property.
//
// The implementation is spread by concern: KitWindow.cpp (set-up),
// KitWindowGroups.cpp (groups and views), KitWindowState.cpp (the record),
// KitWindowOpen.cpp (opening urls), KitWindowDocks.cpp (docks, bars and
// panes), KitWindowTools.cpp, KitWindowStatus.cpp, KitWindowOptions.cpp and
// KitWindowEvents.cpp. Scripts reach it through its invokables; views travel
// as QVariants of their own classes (kitViewToVariant). GUI thread only.
class KitWindow : public AbstractKitWindow, public TextViewWindow {
    Q_OBJECT
    Q_PROPERTY(KitGroup* activeGroup READ activeGroup)

public:
    explicit KitWindow(QWidget* parent = nullptr);
    ~KitWindow() override;

    // The kind: the object name without "Window" ("Terminal", "Editor").
    Q_INVOKABLE QString name() const;
    KitKind kind() const { return kitKindNamed(name()); }

    // ---- Set-up (KitWindow.cpp)
    // The first-use set-up; later calls do nothing.
    void initialize();
    bool isPendingInitialization() const { return pendingInitialization_; }
    bool reuseOpenViews() const { return reuseOpenViews_; }
    Q_INVOKABLE void openSettings();

    Splitter* rootSplitter() const { return rootSplitter_; }
    Splitter* middleSplitter() const { return middleSplitter_; }
    Splitter* columnSplitter() const { return columnSplitter_; }
    QSplitter* centreSplitter() const { return centreSplitter_; }
    QSplitter* leftSplitter() const { return leftSplitter_; }
    QSplitter* rightSplitter() const { return rightSplitter_; }
    QSplitter* bottomSplitter() const { return bottomSplitter_; }
    StatusBar* kitStatusBar() const { return statusBar_; }

    // ---- Overridable (the subclass's part)
    virtual QStringList barNames() const = 0;
    virtual QStringList paneNames() const = 0;
    Q_INVOKABLE virtual void toggleBar(const QString& name);
    Q_INVOKABLE virtual bool isPaneVisible(const QString& name) const;
    // Whether the pane is where the user reaches it: a tab of a dock in a
    // shown area, current or behind another tab, or shown outside the docks.
    // View > Panes ticks this; isPaneVisible asks whether the pane itself shows.
    Q_INVOKABLE bool isPaneOpen(const QString& name) const;
    Q_INVOKABLE virtual void setBarVisible(const QString& name, bool visible);
    Q_INVOKABLE virtual void setPaneVisible(const QString& name, bool visible) override;
    Q_INVOKABLE virtual void open(const QStringList& urls, KitGroup* group = nullptr);
    virtual qint64 runTool(const std::shared_ptr<Tool>& tool);
    virtual CKitConfig* kitConfig() const = 0;
    // Asked before a url is opened in a new view; may fill it in.
    virtual bool acceptUrl(QString& url);
    // The menu of a group's add-tab button; none by default.
    virtual QMenu* newTabMenu();
    // A blank view starts something the user did not ask for as it shows
    // (a terminal's opens the default shell): a group restored empty stays
    // empty instead of getting one.
    virtual bool blankViewStartsSession() const { return false; }
    virtual void buildDefaultLayout();
    virtual void onLayoutCreated() {}
    virtual void onOptionChanged(const QByteArray& key, const QVariant& value);
    virtual void refillEmptySplitter(int index);
    virtual void onToolCaptured(const QString& action, const QString& stdoutText);
    // The most characters of a tool's output that the window uses for the
    // destination, -1 for all of it: a runner keeps no more than that.
    virtual int toolOutputLimit(const QString& action) const;
    virtual void onToolErrored(const QString& error);
    virtual bool restoreExtraState(QDataStream& in, bool snapshot);
    virtual void saveExtraState(QDataStream& out);
    // The last step of initialize.
    virtual void onInitialized() = 0;

    // ---- Groups and views (KitWindowGroups.cpp)
    KitGroup* activeGroup() const;
    Q_INVOKABLE QVariantList groups() const;
    Q_INVOKABLE QStringList groupNames() const;
    Q_INVOKABLE QVariantList allGroups() const;
    Q_INVOKABLE QStringList allGroupNames() const;
    Q_INVOKABLE void closeGroup(KitGroup* group = nullptr);
    Q_INVOKABLE bool canCloseGroup(KitGroup* group = nullptr) const;
    Q_INVOKABLE KitGroup* splitGroup(Tovik::Direction direction, KitGroup* group = nullptr, bool newView = true);
    Q_INVOKABLE void moveGroupToGroup(const QString& groupName, KitGroup* group = nullptr);
    Q_INVOKABLE QVariant view(const QString& pattern = QString());
    Q_INVOKABLE QVariantList views(const QString& pattern = QString());
    Q_INVOKABLE QVariant activeView();
    Q_INVOKABLE void moveViewToGroup(const QString& groupName, const QVariant& view = QVariant());
    Q_INVOKABLE QVariant cloneView(const QVariant& view, bool active, KitGroup* group = nullptr);
    Q_INVOKABLE void renameView(const QVariant& view, const QString& name = QString());
    Q_INVOKABLE QVariant splitView(Tovik::Direction direction, const QVariant& view = QVariant());
    Q_INVOKABLE QVariant splitViewToGroup(Tovik::Direction direction, const QVariant& view = QVariant());
    Q_INVOKABLE void activateNextView();
    Q_INVOKABLE void activatePreviousView();
    Q_INVOKABLE void activateView(int index);
    Q_INVOKABLE void closeAllViews();
    Q_INVOKABLE void closeAllViewsButActive();
    Q_INVOKABLE void closeRightViews();
    Q_INVOKABLE void closeView(const QVariant& view = QVariant(), bool force = false);
    // Closes the view (the current one by default) as its tab's close request
    // does: the terminal kit asks first while "kit.askBeforeCloseTab" is on.
    Q_INVOKABLE void closeTab(const QVariant& view = QVariant());
    Q_INVOKABLE void setTabColor(const QVariant& view, const QColor& color = QColor());

    QList<KitGroup*> groupList() const;
    QList<KitGroup*> allGroupList() const;
    KitView* currentView() const;
    // The window's text view (a tab or a pane's terminal) that had the focus
    // last, while it shows; null otherwise. The find bar takes the focus from
    // the text it searches, which may be a pane's terminal: no view of the
    // groups, so the current view would be another tab or none at all.
    TextView* lastFocusedText() const;
    void focusActiveView();
    KitView* newView(const QString& url, bool active, const QString& position, KitGroup* group);
    KitView* cloneViewInto(KitView* view, bool active, KitGroup* group);
    KitGroup* splitGroupOf(Tovik::Direction direction, KitGroup* group, bool newView);
    void moveViewToGroupOf(const QString& groupName, KitView* view);
    KitView* splitViewOf(Tovik::Direction direction, KitView* view);
    KitGroup* splitViewToGroupOf(Tovik::Direction direction, KitView* view);
    void closeViewOf(KitView* view, bool force);
    QList<KitView*> findViews(const QString& kind, bool loadNow) const;
    QList<KitView*> viewsByPath(const QString& kind, const QString& path) const;
    KitView* findView(const QString& kind, const QString& path) const;
    KitGroup* findGroup(const QString& name) const;
    KitGroup* groupAt(const QPoint& globalPos) const;
    KitGroup* neighbourGroup(bool forward) const;
    KitView* adjacentView(bool forward) const;
    void setContextGroup(KitGroup* group) { contextGroup_ = group; }

    // ---- The saved layout (KitWindowState.cpp)
    QByteArray saveState(bool snapshot);
    // False when nothing was restored: the window is still pending or the
    // data is empty. A damaged record leaves the default layout.
    bool restoreState(const QByteArray& data, bool snapshot);

    // ---- Opening urls (KitWindowOpen.cpp)
    Q_INVOKABLE QVariant open(const QString& url = QString(), bool active = true,
                              const QString& index = QStringLiteral("Last"), KitGroup* group = nullptr);
    Q_INVOKABLE QVariant reopen(const QString& url = QString(), bool active = true);
    Q_INVOKABLE QStringList openedUrls() const;
    Q_INVOKABLE QStringList recentUrls(bool longFormat = false) const;
    Q_INVOKABLE void clearRecentUrls();
    KitView* openView(QString url, bool active, const QString& index, KitGroup* group);

    // ---- Docks, bars and panes (KitWindowDocks.cpp)
    Q_INVOKABLE bool isDockAreaVisible(Tovik::DockArea dockArea) const;
    Q_INVOKABLE void toggleDockArea(Tovik::DockArea dockArea);
    Q_INVOKABLE QVariant pane(const QString& name) const;
    Q_INVOKABLE void addPane(const QString& name, Tovik::DockArea dockArea, int rowDock = -1);
    Q_INVOKABLE void addPane(const QString& name, KitDock* dock = nullptr);
    Q_INVOKABLE void removePane(const QString& name, KitDock* dock = nullptr);
    Q_INVOKABLE void togglePane(const QString& name, KitDock* dock = nullptr);
    Q_INVOKABLE void showPane(const QString& name) { setPaneVisible(name, true); }
    Q_INVOKABLE void hidePane(const QString& name) { setPaneVisible(name, false); }
    Q_INVOKABLE void showBar(const QString& name) { setBarVisible(name, true); }
    Q_INVOKABLE void hideBar(const QString& name) { setBarVisible(name, false); }
    Q_INVOKABLE bool isHidden(const QString& name) const;
    Q_INVOKABLE bool isVisible(const QString& name) const;
    using QWidget::isHidden;
    using QWidget::isVisible;

    KitPane* findPane(const QString& name) const;
    void setDockAreaVisible(Tovik::DockArea area, bool visible);
    Tovik::DockArea dockAreaOf(const QSplitter* splitter) const;
    QSplitter* dockSplitter(Tovik::DockArea area) const;
    QList<KitPane*> panes() const;
    KitPane* currentPane() const;
    void setContextPane(KitPane* pane) { contextPane_ = pane; }
    void onDockExpanded(bool expanding);
    void onDockFloated(bool floating);
    int8_t bottomAreaSpansWidth() const { return bottomAreaSpansWidth_; }
    void setBottomAreaSpansWidth(int8_t flag);

    // ---- Tools (KitWindowTools.cpp)
    Q_INVOKABLE QStringList tools(const QString& name = QString(), const QString& scheme = QString()) const;
    Q_INVOKABLE qlonglong startTool(const QString& name);
    Q_INVOKABLE qlonglong startTool(const QString& name, const QString& scheme);
    Q_INVOKABLE qlonglong startExternalTool(const QString& config);
    Q_INVOKABLE qlonglong runToolDialog();
    Q_INVOKABLE QVariantList runningTools(const QString& name = QString()) const;
    Q_INVOKABLE qlonglong processId(const QString& name) const;
    Q_INVOKABLE void stopTool(qlonglong processId);
    Q_INVOKABLE void stopTool(const QString& name = QString());
    const QList<QPointer<ToolProcess>>& toolRunners() const { return toolRunners_; }
    void removeToolRunner(ToolProcess* runner);

    // ---- Status messages (KitWindowStatus.cpp)
    Q_INVOKABLE void gotoAddressBar();
    Q_INVOKABLE QVariant addStatusIndicator(const QVariantMap& indicator, int index = -1);
    Q_INVOKABLE void setStatusMessage(const QString& message, Tovik::MessageLevel level = Tovik::NormalMessage,
                                      int timeout = 0);
    void showStatusMessage(QWidget* widget, const QString& text, Tovik::MessageLevel level, int delay, int timeout);
    // TextViewWindow: a message without delay.
    void showStatusMessage(QWidget* widget, const QString& text, Tovik::MessageLevel level, int timeoutMs) override;
    void refreshStatusMessage(const QString& text, Tovik::MessageLevel level);
    void applyStatusBarMessage(const QString& text, Tovik::MessageLevel level, int timeout);
    void expireStatusMessages();

    // ---- Kit settings (KitWindowOptions.cpp)
    QVariant option(const QByteArray& key, const QVariant& defaultValue = QVariant()) const;
    bool setOption(const QByteArray& key, const QVariant& value);

    // ---- Events (KitWindowEvents.cpp)
    Tovik::KeyModes keyModes(bool focusForm) const;
    // The key unit of a key press, 0 when the key makes none.
    static uint16_t keyUnit(int key, Qt::KeyboardModifiers modifiers, const QString& text);
    // A key that only modifies others (Shift, Control, Alt, the lock keys):
    // its press binds no action and its release is nobody's keystroke.
    static bool isModifierKey(int key);
    QVariant& pendingKeys() { return pendingKeys_; }
    void updateActiveView();
    void closeGroupIfEmpty(KitGroup* group);

    // TextViewWindow
    void requestSearch(bool forward, const QString& findText) override;
    bool isActiveView(const QWidget* view) const override;

    bool eventFilter(QObject* watched, QEvent* event) override;
    void setVisible(bool visible) override;

Q_SIGNALS:
    void doSearch(bool forward, const QString& findText);
    void viewActivated(const QVariant& view);
    void viewAdded(const QVariant& view);
    void viewChanged(const QVariant& view);
    void viewClosing(const QVariant& view);
    void viewClosed(const QVariant& view);
    void viewGotFocus(const QVariant& view);
    void viewLostFocus(const QVariant& view);
    void viewRemoved(const QVariant& view, const QVariant& group);

protected:
    void closeEvent(QCloseEvent* event) override;
    // The first show of a kit that became visible with its window.
    void showEvent(QShowEvent* event) override;
    void setReuseOpenViews(bool reuse) { reuseOpenViews_ = reuse; }
    // Remembers the text view that holds the focus widget, when it is one of this window's.
    void noteFocusedText(QWidget* focus);
    // Remembers the text a find bar opened now searches: the one holding the
    // keys; the one it searches already while the keys are in the bar; else,
    // with the keys in a tree or a filter box, the tab in front.
    void noteSearchTarget(const QWidget* bar);

private:
    // KitWindow.cpp
    QWidget* createCornerWidget();
    QToolButton* createCornerButton(QWidget* parent, const QString& objectName, const QString& text,
                                    const QString& iconName);
    void createLayout();
    // KitWindowGroups.cpp
    void tidyCentreLater();
    // KitWindowState.cpp
    void saveDockBlock(QDataStream& out);
    void saveCentreBlock(QDataStream& out, bool snapshot);
    bool restoreOlderForm(const QByteArray& data);
    void emptyDockArea(QSplitter* splitter);
    void rebuildCentre(const KitLayoutRecord& layout, uint32_t groupTag, const QString& mode, bool notCollapsible);
    void openStartupSessions(KitGroup* group, const QString& mode);
    // KitWindowDocks.cpp
    QWidget* barWidget(const QString& name) const;
    KitDock* dockOrFocused(KitDock* dock) const;
    // KitWindowEvents.cpp
    bool filterKeyPress(QObject* watched, QKeyEvent* event);
    bool filterShortcutOverride(QObject* watched, QKeyEvent* event);
    void showFocusModeToolTip(QObject* watched);
    void onFocusChanged(QWidget* old, QWidget* now);
    void onViewRemoved(const QVariant& view, const QVariant& group);

    bool pendingInitialization_ = true;
    bool reuseOpenViews_ = true;
    QSplitter* leftSplitter_ = nullptr;
    QSplitter* rightSplitter_ = nullptr;
    QSplitter* centreSplitter_ = nullptr;
    QSplitter* bottomSplitter_ = nullptr;
    Splitter* middleSplitter_ = nullptr;
    Splitter* columnSplitter_ = nullptr;
    Splitter* rootSplitter_ = nullptr;
    int8_t bottomAreaSpansWidth_ = 1;
    // Set only while the main window refreshes their action states.
    KitPane* contextPane_ = nullptr;
    KitGroup* contextGroup_ = nullptr;
    // Compared only, never followed: the view may be gone.
    const KitView* lastActivatedView_ = nullptr;
    QPointer<TextView> lastFocusedText_;
    QList<QPointer<ToolProcess>> toolRunners_;
    QVariant pendingKeys_;
    QTimer* statusCountdownTimer_ = nullptr;
    QTimer* statusRefreshTimer_ = nullptr;
    StatusBar* statusBar_ = nullptr;
};

// The nearest KitWindow among the object and its parents, or null.
KitWindow* findKitWindow(const QObject* object);
// The nearest TextView among the object and its parents, or null.
TextView* findTextView(const QObject* object);
// Gives every widget of a splitter the same share of its extent (at least 1).
void equalizeSplitter(QSplitter* splitter);
