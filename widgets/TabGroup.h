/*
 * Declares a widget that owners drive by index: they insert pages, ask for header buttons by name
 * and answer the signals. Many of the per-tab calls forward to the bar, while calls that concern
 * pages go to the stack under the same index. Most signals are requests, after which nothing
 * changes until the owner calls back, for example with removeTab or setExpanded.
 */
#pragma once

#include <QFrame>
#include <QIcon>
#include <QTabBar>

class QHBoxLayout;
class QMenu;
class QStackedWidget;
class QTimer;
class QToolButton;
class TabBar;

// The program's tabbed container: a header row (a TabBar between two scroll
// buttons, then the header buttons the owner asks for) over a page stack kept
// in step with the tabs. Mouse gestures on the bar become requests according
// to the "tabbar.*ClickAction" settings; pages are closed or deleted only by
// removeTab with close, replaceWidget and closeAll. GUI thread only.
class TabGroup : public QFrame {
    Q_OBJECT
    Q_PROPERTY(TabPosition tabPosition READ tabPosition WRITE setTabPosition)
    Q_PROPERTY(TabShape tabShape READ tabShape WRITE setTabShape)

public:
    // The numbers are added into a QTabBar::Shape value by applyTabShape, so they must keep Qt's
    // order.
    enum TabPosition { North = 0, South = 1, West = 2, East = 3 };
    Q_ENUM(TabPosition)
    enum TabShape { Rounded = 0, Triangular = 1 };
    Q_ENUM(TabShape)

    explicit TabGroup(QWidget* parent = nullptr);

    int insertTab(int index, QWidget* page, const QString& text, const QIcon& icon = QIcon(),
                  const QString& toolTip = QString());
    int addTab(QWidget* page, const QString& text, const QIcon& icon = QIcon(), const QString& toolTip = QString());
    // With close false the page is taken out but not destroyed.
    void removeTab(bool close, QWidget* page);
    void replaceWidget(int index, QWidget* page);
    void closeAll();

    int indexOfTab(const QString& text) const;
    int indexOf(QWidget* page) const;
    // The result is meant as an insertion index, so it may be -1 or equal to count() and need not
    // name an existing tab.
    int indexFromPosition(const QString& position) const;

    void setCurrentIndex(int index);
    void setCurrentWidget(QWidget* page);
    int currentIndex() const;
    QWidget* currentWidget() const;
    QWidget* widget(int index) const;
    int count() const;
    TabBar* tabBar() const { return tabBar_; }
    // Removing a page directly from the stack also drops its tab, but adding one there creates no
    // tab; use insertTab for that.
    QStackedWidget* stackedWidget() const { return stack_; }
    int tabAt(const QPoint& point) const;

    void setTabTitle(int index, const QString& text);
    QString tabTitle(int index) const;
    void setTabEnabled(int index, bool enabled);
    bool isTabEnabled(int index) const;
    // The page's own tip when the page is a TabPageRole, else the tab's.
    QString tabToolTip(int index) const;
    void setTabToolTip(int index, const QString& tip);
    void setTabWhatsThis(int index, const QString& text);
    QString tabWhatsThis(int index) const;
    void setTabState(int index, const QString& state);
    QString tabState(int index) const;
    void setTabColor(int index, const QColor& color);
    QColor tabColor(int index) const;
    void setTabIcon(int index, const QIcon& icon);
    QIcon tabIcon(int index) const;
    void setTabData(int index, const QVariant& data);
    QVariant tabData(int index) const;
    void setShowSequenceNumbers(const QString& mode);
    void setShowSelectedTabCloseButtonOnly(bool on);
    bool showSelectedTabCloseButtonOnly() const;
    void setTabsClosable(bool closable);
    bool tabsClosable() const;
    void setMovable(bool movable);
    bool isMovable() const;
    void setDocumentMode(bool on);
    bool documentMode() const;
    void setElideMode(Qt::TextElideMode mode);
    Qt::TextElideMode elideMode() const;
    void setIconSize(const QSize& size);
    QSize iconSize() const;
    void setAutoHide(bool hide);
    bool autoHide() const;
    void setDrawBase(bool drawBase);
    void setExpanding(bool expanding);
    void setSelectionBehaviorOnRemove(QTabBar::SelectionBehavior behavior);
    QTabBar::SelectionBehavior selectionBehaviorOnRemove() const;
    void setUpdatesEnabled(bool on);

    // Returns null for a name that is not in the table of known buttons. The group owns the
    // button.
    QToolButton* setButtons(const QString& objectName);
    QToolButton* button(const QString& objectName) const;
    void setButtonVisible(const QString& objectName, bool visible);
    void setExpanded(bool expanded);
    void setGroupName(const QString& name);
    QString groupName() const;
    void execMenuUnderButton(const QString& objectName, QMenu* menu);
    void showTabListMenu();

    void setCornerWidget(QWidget* widget, Qt::Corner corner = Qt::TopRightCorner,
                         Qt::Alignment alignment = Qt::Alignment());
    QWidget* cornerWidget(Qt::Corner corner = Qt::TopRightCorner) const;

    // In seconds; zero or less turns hover selection off.
    void setHoverToSelect(double seconds);
    bool isHoverToSelect() const { return hoverTimer_ != nullptr; }
    int hoverInterval() const;
    void setUsesScrollButtons(bool on);
    bool usesScrollButtons() const { return usesScrollButtons_; }

    TabPosition tabPosition() const { return tabPosition_; }
    void setTabPosition(TabPosition position);
    TabShape tabShape() const { return tabShape_; }
    void setTabShape(TabShape shape);
    void applyTabShape();

signals:
    void tabChanged(int index);
    // Comes from a press on the bar, even on the tab that is already current, and carries -1 when
    // no tab was hit. tabChanged follows the selection instead, whatever caused it.
    void tabActivated(int index);
    void tabAddRequested();
    void tabBlankRequested();
    // Sent by a configured click on a tab or by a close click in the tab list. The tab stays until
    // the owner removes it.
    void tabCloseRequested(int index);
    void tabGroupRequested();
    void tabRenameRequested(int index);
    void closeRequested();
    void configRequested();
    // Carries the state being asked for, not the present one.
    void expandRequested(bool expanding);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QToolButton* makeHeaderButton(const QString& objectName, const QString& text, const QString& iconName);
    // The mask keeps presses and double-clicks apart: eventFilter passes right and middle for a
    // press, left for a double-click.
    bool handleClickAction(QMouseEvent* event, Qt::MouseButtons allowed);
    void onCurrentChanged(int index);
    void onWidgetRemoved(int index);
    void onTabMoved(int from, int to);
    void onTabLayoutChanged();
    void updateScrollButtons();
    void onHoverTimeout();
    void onExpandClicked();

    // Set once the bar's height has been frozen and never cleared; heightFixPending_ covers the
    // time until the queued job has run.
    bool tabBarHeightFixed_ = false;
    bool heightFixPending_ = false;
    // Tab under the pointer as last seen by eventFilter, or -1 for none. Kept up to date only
    // while hoverTimer_ exists.
    int hoverIndex_ = -1;
    QTimer* hoverTimer_ = nullptr;
    TabPosition tabPosition_ = North;
    TabShape tabShape_ = Rounded;
    TabBar* tabBar_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    // What the owner asked for, whereas scrollNeeded_ records whether the tabs overflow. The
    // scroll buttons show only when both are true.
    bool usesScrollButtons_ = false;
    bool scrollNeeded_ = false;
    QToolButton* leftButton_ = nullptr;
    QToolButton* rightButton_ = nullptr;
    // The bar's own arrows, owned by the bar and null if the constructor did not recognise them,
    // so each use checks first.
    QToolButton* barLeftArrow_ = nullptr;
    QToolButton* barRightArrow_ = nullptr;
    // One slot per side, shared by the top and bottom corners of that side.
    QWidget* leftCorner_ = nullptr;
    QWidget* rightCorner_ = nullptr;
    QHBoxLayout* header_ = nullptr;
};
