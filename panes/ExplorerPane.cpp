/*
 * Mirrors the tabs of a kit window's groups in an ExplorerList and sends row actions back to those
 * groups. Window signals add, refresh or remove rows, and a deferred first pass picks up tabs that
 * were already open. Icons and titles are read from the tab, not the view, so an update first
 * finds the view's group and its index there. After the rows change, updateEmptyState() switches
 * between the list and a label.
 */
#include "panes/ExplorerPane.h"

#include "kit/KitFactory.h"
#include "kit/KitGroup.h"
#include "kit/KitView.h"
#include "kit/KitWindow.h"
#include "panes/ExplorerList.h"
#include "widgets/FilterEdit.h"
#include "widgets/TabBar.h"
#include "widgets/TabGroup.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QLayout>
#include <QStackedWidget>
#include <QTimer>

namespace {

KitGroup* explorerGroupOf(KitView* view)
{
    return view ? findKitGroup(view->widget()) : nullptr;
}

} // namespace

ExplorerPane::ExplorerPane(QWidget* window)
    : KitPane(QStringLiteral("ExplorerPane"), window)
    , window_(qobject_cast<KitWindow*>(window))
{
}

QList<QWidget*> ExplorerPane::focusChain() const
{
    QList<QWidget*> chain;
    if (FilterEdit* edit = filterEdit())
        chain.append(edit);
    if (list_)
        chain.append(list_);
    return chain;
}

// A menu is wanted only over a row; the empty area below the rows refuses it.
bool ExplorerPane::wantsContextMenu(QContextMenuEvent* event) const
{
    return list_ && list_->indexAt(list_->viewport()->mapFromGlobal(event->globalPos())).isValid();
}

// The order matters: createWidgets() needs the layout and the filter box, connectWindow() needs
// the list, and updateEmptyState() uses both list and label without a null test.
void ExplorerPane::initialize()
{
    setupLayout();
    createToolBar();
    createWidgets();
    connectWindow();
    updateEmptyState();
}

void ExplorerPane::createWidgets()
{
    const KitKind kit = window_ ? window_->kind() : KitKind::Other;
    const QString empty = kit == KitKind::Editor     ? tr("No file opened")
                          : kit == KitKind::Terminal ? tr("No session opened")
                                                     : tr("No item opened");
    list_ = new ExplorerList(this);
    if (FilterEdit* edit = filterEdit()) {
        list_->setFilterEdit(edit);
        connect(edit, &FilterEdit::filterChanged, list_, &ExplorerList::setHighlight);
    }
    list_->hide();
    emptyLabel_ = createInfoLabel(this, empty);
    emptyLabel_->show();
    layout()->addWidget(emptyLabel_);
    layout()->addWidget(list_);
    setFocusProxy(list_);
}

void ExplorerPane::connectWindow()
{
    if (window_) {
        connect(window_, &KitWindow::viewAdded, this, &ExplorerPane::updateView);
        connect(window_, &KitWindow::viewChanged, this, &ExplorerPane::updateView);
        connect(window_, &KitWindow::viewRemoved, this, [this](const QVariant& view) { removeView(view); });
    }
    connect(list_, &ExplorerList::viewActivateRequested, this, &ExplorerPane::activateView);
    connect(list_, &ExplorerList::viewCloseRequested, this, &ExplorerPane::closeView);
    // The fill waits for the event loop. A view that a signal adds before then gets no second row,
    // because addOrUpdateView() finds the first one.
    QTimer::singleShot(0, this, [this] { fillFromGroups(); });
}

void ExplorerPane::fillFromGroups()
{
    if (!window_)
        return;
    for (KitGroup* group : window_->groupList()) {
        for (int tab = 0; tab < group->count(); ++tab) {
            // One index serves the page, the icon and the title, so pages and tabs must stay in
            // the same order. Pages that are not a KitView are skipped.
            auto* view = dynamic_cast<KitView*>(group->tabGroup()->stackedWidget()->widget(tab));
            if (view)
                list_->addOrUpdateView(view, group->tabIcon(tab), group->tabGroup()->tabBar()->tabTitle(tab));
        }
    }
    updateEmptyState();
}

void ExplorerPane::updateView(const QVariant& value)
{
    KitView* view = kitViewFromVariant(value);
    KitGroup* group = explorerGroupOf(view);
    if (!group)
        return;
    const int tab = group->tabGroup()->stackedWidget()->indexOf(view->widget());
    if (tab < 0)
        return;
    list_->addOrUpdateView(view, group->tabIcon(tab), group->tabGroup()->tabBar()->tabTitle(tab));
    updateEmptyState();
}

void ExplorerPane::removeView(const QVariant& value)
{
    QListWidgetItem* row = list_->itemForView(kitViewFromVariant(value));
    if (!row)
        return;
    // The widget is fetched first, since the row no longer leads to it after removeItemWidget().
    // Deleting the item takes it out of the list. The controller goes through deleteLater()
    // because its own close signal may still be on the call stack.
    QWidget* controller = list_->itemWidget(row);
    list_->removeItemWidget(row);
    delete row;
    if (controller)
        controller->deleteLater();
    updateEmptyState();
}

// isVisible() is false for both widgets while the pane itself is hidden, so the early return is
// not taken then and the wanted state is still recorded. With 2 rows in a hidden pane, the list is
// marked visible and appears when the pane does.
void ExplorerPane::updateEmptyState()
{
    const bool any = list_->count() > 0;
    if (any == list_->isVisible() && any != emptyLabel_->isVisible())
        return;
    emptyLabel_->setVisible(!any);
    list_->setVisible(any);
}

void ExplorerPane::activateView(KitView* view, bool focus)
{
    KitGroup* group = explorerGroupOf(view);
    if (!group)
        return;
    group->setCurrentView(view);
    if (!focus) {
        QPointer<ExplorerList> list = list_;
        // The delay lets the focus changes set off by the view switch settle before the list takes
        // the keyboard back. The list is held weakly because it may be gone by then.
        QTimer::singleShot(100, this, [list] {
            if (list)
                list->setFocus(Qt::ActiveWindowFocusReason);
        });
    }
}

// Asks the group to close the tab, as a tab's own close request would. The row stays until
// viewRemoved arrives, so a close that does not go through leaves it in place.
void ExplorerPane::closeView(KitView* view)
{
    if (KitGroup* group = explorerGroupOf(view))
        Q_EMIT group->tabCloseRequested(view);
}

bool ExplorerPane::focusNextPrevChild(bool next)
{
    QWidget* before = focusWidget();
    // Read before the focus moves, because a Qt item view can gain a current item just by taking
    // the focus. Tabbing into a list without a current row then selects row 0, which does not
    // activate its view.
    const bool hadRow = list_ && list_->currentRow() >= 0;
    const bool result = KitPane::focusNextPrevChild(next);
    if (list_ && before != list_ && focusWidget() == list_ && !hadRow && list_->count() > 0)
        list_->setCurrentRow(0);
    return result;
}
