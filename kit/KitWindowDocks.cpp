/*
 * Shows, hides and moves the three dock areas with their docks and panes, and also the bars. An
 * area is a child of one of the outer splitters, a dock is a child of that area's splitter, and a
 * pane is a tab of a dock. Panes are found by normalized object name among the window's children,
 * so no list of them is kept here. setPaneVisible ties the parts together: it adds a missing pane
 * through addPane, shows its area or floating dock, and then moves the focus.
 */
#include "kit/KitWindow.h"

#include "kit/KitDock.h"
#include "kit/KitFactory.h"
#include "kit/KitPane.h"
#include "widgets/Splitter.h"

#include <QApplication>
#include <QSplitter>
#include <QVector>

#include <algorithm>

bool KitWindow::isDockAreaVisible(Tovik::DockArea dockArea) const
{
    // The splitters are null until initialize has run; until then no area counts as visible.
    if (!middleSplitter_)
        return false;
    switch (dockArea) {
    case Tovik::LeftDockArea:
        return middleSplitter_->isIndexVisible(0);
    case Tovik::RightDockArea:
        return middleSplitter_->isIndexVisible(2);
    case Tovik::BottomDockArea:
        // The bottom area is child 1 of whichever splitter holds it: the root for 1, the column
        // splitter for other values.
        return (bottomAreaSpansWidth_ == 1 ? rootSplitter_ : columnSplitter_)->isIndexVisible(1);
    default:
        return false;
    }
}

void KitWindow::setDockAreaVisible(Tovik::DockArea area, bool visible)
{
    if (!middleSplitter_)
        return;
    switch (area) {
    case Tovik::LeftDockArea:
        middleSplitter_->setIndexVisible(0, visible);
        break;
    case Tovik::RightDockArea:
        middleSplitter_->setIndexVisible(2, visible);
        break;
    case Tovik::BottomDockArea:
        (bottomAreaSpansWidth_ == 1 ? rootSplitter_ : columnSplitter_)->setIndexVisible(1, visible);
        break;
    default:
        break;
    }
}

void KitWindow::toggleDockArea(Tovik::DockArea dockArea)
{
    setDockAreaVisible(dockArea, !isDockAreaVisible(dockArea));
}

Tovik::DockArea KitWindow::dockAreaOf(const QSplitter* splitter) const
{
    if (!splitter)
        return Tovik::UnknownDockArea;
    if (splitter == leftSplitter_)
        return Tovik::LeftDockArea;
    if (splitter == rightSplitter_)
        return Tovik::RightDockArea;
    if (splitter == bottomSplitter_)
        return Tovik::BottomDockArea;
    return Tovik::UnknownDockArea;
}

QSplitter* KitWindow::dockSplitter(Tovik::DockArea area) const
{
    switch (area) {
    case Tovik::LeftDockArea:
        return leftSplitter_;
    case Tovik::RightDockArea:
        return rightSplitter_;
    case Tovik::BottomDockArea:
        return bottomSplitter_;
    default:
        return nullptr;
    }
}

QList<KitPane*> KitWindow::panes() const
{
    return findChildren<KitPane*>();
}

KitPane* KitWindow::currentPane() const
{
    if (contextPane_)
        return contextPane_;
    return findKitPane(QApplication::focusWidget());
}

KitPane* KitWindow::findPane(const QString& name) const
{
    const QString objectName = normalizePaneName(name);
    for (KitPane* pane : panes()) {
        if (pane->objectName() == objectName)
            return pane;
    }
    return nullptr;
}

QVariant KitWindow::pane(const QString& name) const
{
    return kitPaneToVariant(findPane(name));
}

void KitWindow::addPane(const QString& name, Tovik::DockArea dockArea, int rowDock)
{
    KitPane* pane = createPane(this, name);
    if (!pane)
        return;
    if (dockArea == Tovik::UnknownDockArea)
        dockArea = pane->defaultDockArea();
    QSplitter* splitter = dockSplitter(dockArea);
    if (!splitter) {
        // The pane is already made but has no area to go to, so it must be removed again.
        pane->deleteLater();
        return;
    }
    // The bottom area gathers new panes as tabs of its first dock; the sides get a further dock
    // unless the last one is empty.
    if (rowDock == -1 && dockArea == Tovik::BottomDockArea && splitter->count() > 0)
        rowDock = 0;
    // A row past the end gives null and falls through: row 5 of a left area with two filled docks
    // adds a third, and all three get equal shares.
    KitDock* dock = rowDock >= 0 ? qobject_cast<KitDock*>(splitter->widget(rowDock)) : nullptr;
    if (!dock && splitter->count() > 0) {
        auto* last = qobject_cast<KitDock*>(splitter->widget(splitter->count() - 1));
        if (last && last->count() == 0)
            dock = last;
    }
    if (!dock) {
        dock = createKitDock(this, dockArea == Tovik::BottomDockArea);
        splitter->addWidget(dock);
        if (splitter->count() > 1)
            equalizeSplitter(splitter);
        splitter->show();
    }
    dock->insertPane(pane, -1, true);
}

KitDock* KitWindow::dockOrFocused(KitDock* dock) const
{
    // Null when the focus is in no dock; the callers then do nothing.
    return dock ? dock : findKitDock(QApplication::focusWidget());
}

void KitWindow::addPane(const QString& name, KitDock* dock)
{
    if (KitDock* target = dockOrFocused(dock))
        target->addPane(name, true);
}

void KitWindow::removePane(const QString& name, KitDock* dock)
{
    if (KitDock* target = dockOrFocused(dock))
        target->removePane(name);
}

void KitWindow::togglePane(const QString& name, KitDock* dock)
{
    if (KitDock* target = dockOrFocused(dock))
        target->togglePane(name);
}

void KitWindow::setPaneVisible(const QString& name, bool visible)
{
    KitPane* pane = findPane(name);
    if (visible && (!pane || !findKitDock(pane)))
        addPane(name, Tovik::UnknownDockArea, -1);
    // Looked up again, since addPane may have just made the pane or may have failed to.
    pane = findPane(name);
    if (KitDock* dock = pane ? findKitDock(pane) : nullptr) {
        if (!visible) {
            // Hiding takes the pane out of the dock instead of hiding the widget, and the focus
            // goes back to the active view.
            dock->removePane(dock->indexOfPane(pane));
            focusActiveView();
            return;
        }
        // A docked dock sits in an area splitter, and that area may be hidden; a floating one is
        // shown and activated by itself.
        if (auto* splitter = qobject_cast<QSplitter*>(dock->parentWidget())) {
            setDockAreaVisible(dockAreaOf(splitter), true);
        } else {
            dock->show();
            dock->activateWindow();
        }
        const int index = dock->indexOfPane(pane);
        if (index < 0)
            dock->insertPane(pane, -1, true);
        else
            dock->setCurrentIndex(index);
    } else if (pane) {
        if (!visible) {
            pane->hide();
            focusActiveView();
            return;
        }
        pane->show();
    }
    if (!visible) {
        focusActiveView();
        return;
    }
    // A kit built behind the one that shows (a script asked for it) takes no
    // focus: the toolkit gives it to hidden widgets, and keys went nowhere.
    KitPane* shown = findPane(name);
    if (shown && isVisible())
        shown->setFocus(Qt::ActiveWindowFocusReason);
}

bool KitWindow::isPaneVisible(const QString& name) const
{
    KitPane* pane = findPane(name);
    // The prefix picks the free function; without it the member of the same name would hide that
    // one.
    return pane && ::isPaneVisible(pane);
}

bool KitWindow::isPaneOpen(const QString& name) const
{
    KitPane* pane = findPane(name);
    if (!pane)
        return false;
    KitDock* dock = findKitDock(pane);
    if (!dock)
        return pane->isVisible();
    return dock->indexOfPane(pane) >= 0 && dock->isShownInWindow();
}

QWidget* KitWindow::barWidget(const QString& name) const
{
    for (QWidget* widget : findChildren<QWidget*>()) {
        if (widget->objectName() == name)
            return widget;
    }
    // The kit bar belongs to the main window, beside every kit window.
    if (name == QLatin1String("KitBar") && window() != this)
        return window()->findChild<QWidget*>(name, Qt::FindDirectChildrenOnly);
    return nullptr;
}

void KitWindow::toggleBar(const QString& name)
{
    const QString bar = normalizeBarName(name);
    if (bar == QLatin1String("MenuBar") || bar == QLatin1String("StatusBar") || bar == QLatin1String("KitBar")) {
        // isHidden tells the bar's own state. isVisible would be false for each bar of a hidden
        // window, and toggling would then show a bar already switched on.
        if (QWidget* widget = barWidget(bar))
            widget->setVisible(widget->isHidden());
    }
}

void KitWindow::setBarVisible(const QString& name, bool visible)
{
    const QString bar = normalizeBarName(name);
    if (bar == QLatin1String("MenuBar") || bar == QLatin1String("StatusBar") || bar == QLatin1String("KitBar")) {
        if (QWidget* widget = barWidget(bar))
            widget->setVisible(visible);
    }
}

bool KitWindow::isHidden(const QString& name) const
{
    // A bar that is not found is neither hidden nor visible, so isHidden and isVisible are not
    // opposites.
    QWidget* widget = barWidget(name);
    return widget && widget->isHidden();
}

bool KitWindow::isVisible(const QString& name) const
{
    QWidget* widget = barWidget(name);
    return widget && widget->isVisible();
}

void KitWindow::onDockExpanded(bool expanding)
{
    Splitter* holder = bottomAreaSpansWidth_ == 1 ? rootSplitter_ : columnSplitter_;
    if (!holder)
        return;
    // Child 0 is what lies above the bottom area, so hiding it hands the whole holder to the
    // bottom docks.
    if (expanding)
        holder->hideIndex(0);
    else
        holder->showIndex(0);
    for (KitDock* dock : bottomSplitter_->findChildren<KitDock*>())
        dock->setExpandButtonState(expanding);
}

void KitWindow::onDockFloated(bool floating)
{
    // Works only as a slot: called directly, outside any signal, sender() is null and nothing
    // happens.
    auto* dock = qobject_cast<KitDock*>(sender());
    if (floating || !dock)
        return;
    auto* splitter = qobject_cast<QSplitter*>(dock->parentWidget());
    const Tovik::DockArea area = dockAreaOf(splitter);
    if (area != Tovik::UnknownDockArea)
        setDockAreaVisible(area, true);
}

void KitWindow::setBottomAreaSpansWidth(int8_t flag)
{
    // Before the layout exists the flag is dropped, not stored for later.
    if (flag == bottomAreaSpansWidth_ || !rootSplitter_)
        return;
    Splitter* oldHolder = flag != 1 ? rootSplitter_ : columnSplitter_;
    Splitter* newHolder = flag != 1 ? columnSplitter_ : rootSplitter_;
    // Read before the move: inserting the bottom splitter elsewhere takes it out of the old
    // holder, whose list then has one size less.
    const QList<int> sizes = oldHolder->sizes();
    if (QWidget* occupant = newHolder->widget(1)) {
        if (occupant != bottomSplitter_)
            occupant->deleteLater();
    }
    newHolder->insertWidget(1, bottomSplitter_);
    // With 1 changing to 0, root sizes of 600 and 300 become the column splitter's, so the bottom
    // area keeps its height of 300.
    newHolder->setSizes(sizes);
    newHolder->setProperty("ratio", oldHolder->property("ratio"));
    bottomAreaSpansWidth_ = flag;
}
