#pragma once

#include <QRect>
#include <QStringList>
#include <QTabBar>
#include <QWidget>

class KitPane;
class KitWindow;
class TabGroup;

// A dock of side panes: the panes are the tabs of one tab row (a TabGroup
// named "PaneGroup"). Docks sit in the left, right and bottom dock areas of a
// kit window, each area a splitter of docks; a dock splits, floats as a window
// of its own and goes back, asks its area to expand, and offers the kit's
// "Dock" menu with the panes it shows ticked. Panes are found or made by
// createPane; the dock only arranges them. Made by createKitDock.
// GUI thread only.
class KitDock : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool floating READ isFloating WRITE setFloating)
    Q_PROPERTY(bool splittable READ isSplittable)

public:
    KitDock(bool expandable, QWidget* parent);
    ~KitDock() override;

    Q_INVOKABLE int addPane(const QString& name, bool active = true);
    Q_INVOKABLE int addPanes(const QStringList& names, int activeIndex = -1);
    Q_INVOKABLE void removePane(const QString& name);
    Q_INVOKABLE void removePane(int index);
    Q_INVOKABLE void togglePane(const QString& name);
    Q_INVOKABLE int indexOf(const QString& name) const;
    Q_INVOKABLE KitDock* split();
    Q_INVOKABLE void close();

    bool isFloating() const { return floating_; }
    void setFloating(bool floating);
    bool isSplittable() const { return !floating_; }
    bool isExpandable() const { return expandable_; }
    QRect floatingGeometry() const { return floatingGeometry_; }

    TabGroup* paneGroup() const { return paneGroup_; }
    int insertPane(KitPane* pane, int index, bool activate);
    int addPaneAt(const QString& name, const QString& position, bool activate);
    bool setCurrentIndex(int index);
    bool setCurrentPane(KitPane* pane);
    KitPane* currentPane() const;
    QList<KitPane*> panes() const;
    KitPane* paneAt(int index) const;
    int indexOfPane(const KitPane* pane) const;
    int count() const;
    int currentIndex() const;
    KitWindow* kitWindow() const;
    void setTabState(int index, const QString& state);
    void setSelectionBehaviorOnRemove(QTabBar::SelectionBehavior behavior);
    bool isShownInWindow() const;
    void setExpandButtonState(bool expanded);
    void showConfigMenu();

    QByteArray saveState() const;
    // False for empty bytes; panes that cannot be made are skipped.
    bool restoreState(const QByteArray& state);

Q_SIGNALS:
    void expanded(bool expanding);
    void floated(bool floating);

protected:
    void changeEvent(QEvent* event) override;

private:
    void onTabChanged(int index);
    void onTabActivated(int index);
    void takeOutPage(int index);

    TabGroup* paneGroup_ = nullptr;
    bool expandable_ = false;
    bool floating_ = false;
    QRect floatingGeometry_;
    int dockArea_ = -1;
    int splitterIndex_ = -1;
};

// The nearest KitDock among the object and its parents, or null.
KitDock* findKitDock(const QObject* object);
