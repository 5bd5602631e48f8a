/*
 * Shows the transfer centre's model as a tree, or a label in its place when there is nothing to
 * list. initialize() builds the widgets and subscribes to the centre; from then on a reported
 * change may add a row button and rechecks which of the two to show, while a state change just
 * repaints. The pause, resume and remove commands turn the selected rows into ids and pass these
 * to the centre, so a row button's menu selects its own row before it opens.
 */
#include "panes/TransferPane.h"

#include "kit/KitMenuBuilder.h"
#include "kit/KitWindow.h"
#include "panes/PaneServices.h"
#include "terminal/view/TerminalServices.h"
#include "terminal/view/TransferCenterAccess.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QStyle>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

TransferPane::TransferPane(QWidget* window)
    : KitPane(QStringLiteral("TransferPane"), window)
    , window_(qobject_cast<KitWindow*>(window))
{
}

QList<QWidget*> TransferPane::focusChain() const
{
    return tree_ ? QList<QWidget*>{tree_} : QList<QWidget*>();
}

bool TransferPane::wantsContextMenu(QContextMenuEvent* event) const
{
    // indexAt() takes viewport coordinates, so the position is mapped to the viewport, not to the
    // tree; a point below the last row gives an invalid index and so false.
    return tree_ && tree_->indexAt(tree_->viewport()->mapFromGlobal(event->globalPos())).isValid();
}

void TransferPane::initialize()
{
    setupLayout();
    createToolBar();
    tree_ = new QTreeView(this);
    tree_->setObjectName(QStringLiteral("TreeView"));
    tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tree_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    TransferCenterAccess* center = TerminalServices::transferCenter();
    QAbstractItemModel* model = center ? center->model() : nullptr;
    tree_->setModel(model);
    if (const auto& delegate = PaneServices::services().transferDelegate)
        tree_->setItemDelegateForColumn(0, delegate(tree_));
    tree_->setUniformRowHeights(true);
    tree_->setHeaderHidden(true);
    tree_->setIndentation(style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing));
    // Otherwise the last column would take the spare width that column 0 is to stretch into.
    tree_->header()->setStretchLastSection(false);
    // A resize mode can only be set for a section the header has, so a missing or narrower model
    // skips this.
    if (model && model->columnCount() >= 2) {
        tree_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
        tree_->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    }
    tree_->hide();
    emptyLabel_ = createInfoLabel(this, tr("No transfer available"));
    emptyLabel_->show();
    layout()->addWidget(emptyLabel_);
    layout()->addWidget(tree_);
    setFocusProxy(tree_);
    // Subscribed after the widgets are made, because the handlers use tree_ and emptyLabel_.
    if (center) {
        center->onTransferChanged(this, [this](const QString&, int action) { onTransferChanged(action); },
                                  Qt::AutoConnection);
        center->onTransferStateChanged(this, [this](const QString&, int) { tree_->viewport()->update(); },
                                       Qt::AutoConnection);
    }
    updateEmptyState();
}

void TransferPane::updateEmptyState()
{
    // A missing model counts as empty, so the label also shows when there is no transfer centre.
    const bool rows = tree_->model() && tree_->model()->hasChildren();
    if (rows == tree_->isVisible() && rows != emptyLabel_->isVisible())
        return;
    emptyLabel_->setVisible(!rows);
    tree_->setVisible(rows);
}

// Puts a menu button into column 1 of row 0, which is where a newly added transfer is taken to
// stand.
void TransferPane::addRowButton()
{
    QAbstractItemModel* model = tree_->model();
    if (!model || model->rowCount() == 0 || model->columnCount() < 2)
        return;
    auto* holder = new QWidget(this);
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    auto* button = new QToolButton(holder);
    button->setObjectName(QStringLiteral("ActionButton"));
    button->setAutoFillBackground(true);
    button->setAutoRaise(true);
    button->setArrowType(Qt::DownArrow);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    button->setPopupMode(QToolButton::InstantPopup);
    if (window_) {
        if (QMenu* menu = KitMenuBuilder::createMenu(window_->kitConfig(), "Transfer Popup", button)) {
            button->setMenu(menu);
            // A row may move after it got its button, so it is looked up by its holder widget each
            // time the menu opens. Say A got its button in row 0 and B was then inserted above:
            // A's holder is found at row 1, and that row becomes the sole selection, which is what
            // pause(), resume() and remove() read.
            connect(menu, &QMenu::aboutToShow, this, [this, holder] {
                QAbstractItemModel* rows = tree_->model();
                for (int row = 0; rows && row < rows->rowCount(); ++row) {
                    if (tree_->indexWidget(rows->index(row, 1)) == holder) {
                        tree_->selectionModel()->clearSelection();
                        tree_->selectionModel()->select(rows->index(row, 0),
                                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
                    }
                }
            });
        }
    }
    column->addWidget(button);
    tree_->setIndexWidget(model->index(0, 1), holder);
}

void TransferPane::onTransferChanged(int action)
{
    if (action == 0)
        addRowButton();
    updateEmptyState();
}

QStringList TransferPane::selectedUuids() const
{
    QStringList uuids;
    if (!tree_ || !tree_->selectionModel())
        return uuids;
    // The display text of column 0 serves as the transfer's id.
    for (const QModelIndex& index : tree_->selectionModel()->selectedRows(0))
        uuids.append(index.data(Qt::DisplayRole).toString());
    return uuids;
}

void TransferPane::callEach(void (TransferCenterAccess::*command)(const QString&))
{
    TransferCenterAccess* center = TerminalServices::transferCenter();
    // The ids are collected once, before the first command runs, so a removal that changes the
    // rows cannot upset the loop.
    for (const QString& uuid : selectedUuids()) {
        if (center)
            (center->*command)(uuid);
    }
}

void TransferPane::pause()
{
    callEach(&TransferCenterAccess::pauseTransfer);
}

void TransferPane::resume()
{
    callEach(&TransferCenterAccess::resumeTransfer);
}

void TransferPane::remove()
{
    callEach(&TransferCenterAccess::removeTransfer);
}

void TransferPane::openTargetDirectory()
{
    const QStringList uuids = selectedUuids();
    if (TransferCenterAccess* center = TerminalServices::transferCenter(); center && !uuids.isEmpty())
        center->openTargetDirectory(uuids.first());
}

bool TransferPane::canOpenTargetDirectory() const
{
    const QStringList uuids = selectedUuids();
    TransferCenterAccess* center = TerminalServices::transferCenter();
    return center && !uuids.isEmpty() && center->targetDirectoryExists(uuids.first());
}

// True as soon as one selected transfer is in state 2 or 3; without a centre the state counts as
// 0, which gives false.
bool TransferPane::isPaused() const
{
    TransferCenterAccess* center = TerminalServices::transferCenter();
    for (const QString& uuid : selectedUuids()) {
        const int state = center ? center->transferState(uuid) : 0;
        if (state == 2 || state == 3)
            return true;
    }
    return false;
}
