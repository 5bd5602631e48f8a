#pragma once

#include "app/KitKind.h"
#include "kit/KitAddressBar.h"

#include <QColor>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <QString>
#include <QTabBar>
#include <QVariant>

#include <cstdint>

class CKitConfig;
class KitView;
class KitWindow;
class QAction;
class QToolBar;
class TabGroup;

// One tabbed group of document views in a kit window's centre: its tab row
// (a TabGroup named "ViewGroup") is the group's menu widget, the kit's "Kit"
// tool bars (with the address bar among them) sit below it, and the tab
// group's page stack, whose pages are the views, is the central widget. The
// group inserts, activates, moves and closes its views, records closed views
// in the kit's "recent" list, and saves and restores its tabs. The address
// bar part is in KitGroupAddress.cpp, the record in KitGroupState.cpp.
// Made by createKitGroup; deletes itself when closed. GUI thread only.
class KitGroup : public QMainWindow, public KitAddressBarListener {
    Q_OBJECT

public:
    KitGroup(const QString& name, QWidget* parent);
    ~KitGroup() override;

    Q_INVOKABLE int viewCount() const { return count(); }
    Q_INVOKABLE QString name() const { return name_; }

    TabGroup* tabGroup() const { return tabGroup_; }
    KitWindow* kitWindow() const;
    bool reuseOpenViews() const { return reuseOpenViews_; }
    void setReuseOpenViews(bool reuse) { reuseOpenViews_ = reuse; }

    // ---- Views
    int insertView(KitView* view, int index, bool activate);
    int appendView(KitView* view, bool activate) { return insertView(view, -1, activate); }
    int insertViewAt(KitView* view, const QString& position, bool activate);
    int insertViews(const QList<KitView*>& views, int activeIndex);
    void removeView(KitView* view);
    void replaceView(KitView* oldView, KitView* newView);
    int moveViewsFrom(KitGroup* other);
    // False when the view refused; a pending view is never asked.
    bool closeView(KitView* view, bool force);
    bool setCurrentView(KitView* view);
    bool setCurrentIndex(int index);
    KitView* focusCurrentView();
    KitView* currentView(bool load) const;
    KitView* viewAt(int index) const;
    int indexOfView(const KitView* view) const;
    int count() const;
    int currentIndex() const;
    // Views of the kind (compared without case; all for an empty kind).
    QList<KitView*> views(const QString& kind, bool load) const;
    // Every view whose path holds a match of the pattern, loaded first.
    QVariant findView(const QString& pattern) const;
    QVariantList findViews(const QString& pattern) const;

    // ---- Tabs
    void setTabTitle(int index, const QString& text);
    QString tabTitle(int index) const;
    void refreshTab(KitView* view);
    void setTabColor(int index, const QColor& color);
    QColor tabColor(int index) const;
    void setTabState(int index, const QString& state);
    void setTabIcon(int index, const QIcon& icon);
    QIcon tabIcon(int index) const;
    QString tabToolTip(int index) const;
    void setElideMode(Qt::TextElideMode mode);
    void setSelectionBehaviorOnRemove(QTabBar::SelectionBehavior behavior);

    // The tab row is the main window's menu widget, whose width the base
    // class leaves out of the group's minimum: a narrower group put the
    // row's scroll arrows and buttons on top of each other.
    QSize minimumSizeHint() const override;

    // ---- The saved layout
    QByteArray saveState() const;
    // Rebuilds the views of a record; opened maps the urls restored so far in
    // the whole window to their views. False for empty bytes.
    bool restoreState(uint32_t tag, const QByteArray& state, QHash<QString, KitView*>& opened);

    // ---- Address bar
    // The kind of the group's window; Other without one.
    KitKind kitKind() const;
    QList<KitAddressBar*> addressBars() const;
    void updatePathCrumbs();
    // The magic-button state of one bar, or of every bar for null.
    void updateAddressBar(KitAddressBar* bar, bool edited);
    void openAddressUrl(const QString& url);
    void focusAddressBar();

    // KitAddressBarListener
    void addressButtonClicked(KitAddressBar* bar, QObject* button, int type, const QString& text) override;
    void addressButtonHovered(KitAddressBar* bar, QObject* button, int type, const QString& text) override;
    void addressCommitted(KitAddressBar* bar, const QString& text) override;
    void addressTextEdited(KitAddressBar* bar, const QString& text) override;
    void addressFocusViewRequested(KitAddressBar* bar) override;

Q_SIGNALS:
    void tabBlankRequested(KitGroup* group);
    void tabCloseRequested(KitView* view);
    void tabRenameRequested(KitView* view);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void setUpToolBars();
    void connectAddressBars();
    void onTabChanged(int index);
    void activateTab(int index);
    void onTabAddRequested();
    void onTabGroupRequested();
    void onTabContextMenu(const QPoint& point);
    static void recordRecent(CKitConfig* config, const QString& url, const QVariantMap& entry);
    bool showToolButtonToolTip(QObject* watched, QEvent* event);
    bool showAddressButtonToolTip(QObject* watched, QEvent* event);
    void openAddressMenu(KitAddressBar* bar, QObject* button, const QString& text);
    void onAddressMenuTriggered(QAction* action);
    void focusViewFromAddressBar();
    void showPropertyPopup(QObject* button);

    QString name_;
    TabGroup* tabGroup_ = nullptr;
    bool reuseOpenViews_ = true;
};

// The nearest KitGroup among the object and its parents, or null.
KitGroup* findKitGroup(const QObject* object);
