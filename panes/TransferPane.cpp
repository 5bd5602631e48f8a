#include "panes/TransferPane.h"

#include "kit/KitMenuBuilder.h"
#include "kit/KitWindow.h"
#include "panes/PaneServices.h"
#include "terminal/view/TerminalServices.h"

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
    return tree_ && tree_->indexAt(tree_->viewport()->mapFromGlobal(event->globalPos())).isValid();
}

void TransferPane::initialize()
{
    setupLayout();
    createToolBar();
    center_ = TerminalServices::transferCenter();
    tree_ = new QTreeView(this);
    tree_->setObjectName(QStringLiteral("TreeView"));
    tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tree_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    QAbstractItemModel* model = nullptr;
    if (center_)
        QMetaObject::invokeMethod(center_, "model", Qt::DirectConnection, Q_RETURN_ARG(QAbstractItemModel*, model));
    tree_->setModel(model);
    if (const auto& delegate = PaneServices::services().transferDelegate)
        tree_->setItemDelegateForColumn(0, delegate(tree_));
    tree_->setUniformRowHeights(true);
    tree_->setHeaderHidden(true);
    tree_->setIndentation(style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing));
    tree_->header()->setStretchLastSection(false);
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
    if (center_) {
        connect(center_, SIGNAL(transferChanged(QString,int)), this, SLOT(onTransferChanged(QString,int)));
        connect(center_, SIGNAL(transferStateChanged(QString,int)), this, SLOT(onTransferStateChanged(QString,int)));
    }
    updateEmptyState();
}

void TransferPane::updateEmptyState()
{
    const bool rows = tree_->model() && tree_->model()->hasChildren();
    if (rows == tree_->isVisible() && rows != emptyLabel_->isVisible())
        return;
    emptyLabel_->setVisible(!rows);
    tree_->setVisible(rows);
}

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

void TransferPane::onTransferChanged(const QString&, int action)
{
    if (action == 0)
        addRowButton();
    updateEmptyState();
}

void TransferPane::onTransferStateChanged(const QString&, int)
{
    tree_->viewport()->update();
}

QStringList TransferPane::selectedUuids() const
{
    QStringList uuids;
    if (!tree_ || !tree_->selectionModel())
        return uuids;
    for (const QModelIndex& index : tree_->selectionModel()->selectedRows(0))
        uuids.append(index.data(Qt::DisplayRole).toString());
    return uuids;
}

void TransferPane::callEach(const char* method)
{
    for (const QString& uuid : selectedUuids()) {
        if (center_)
            QMetaObject::invokeMethod(center_, method, Qt::DirectConnection, Q_ARG(QString, uuid));
    }
}

void TransferPane::pause()
{
    callEach("pauseTransfer");
}

void TransferPane::resume()
{
    callEach("resumeTransfer");
}

void TransferPane::remove()
{
    callEach("removeTransfer");
}

void TransferPane::openTargetDirectory()
{
    const QStringList uuids = selectedUuids();
    if (!uuids.isEmpty() && center_)
        QMetaObject::invokeMethod(center_, "openTargetDirectory", Qt::DirectConnection, Q_ARG(QString, uuids.first()));
}

bool TransferPane::canOpenTargetDirectory() const
{
    const QStringList uuids = selectedUuids();
    bool exists = false;
    if (!uuids.isEmpty() && center_)
        QMetaObject::invokeMethod(center_, "targetDirectoryExists", Qt::DirectConnection, Q_RETURN_ARG(bool, exists),
                                  Q_ARG(QString, uuids.first()));
    return exists;
}

bool TransferPane::isPaused() const
{
    for (const QString& uuid : selectedUuids()) {
        int state = 0;
        if (center_)
            QMetaObject::invokeMethod(center_, "transferState", Qt::DirectConnection, Q_RETURN_ARG(int, state),
                                      Q_ARG(QString, uuid));
        if (state == 2 || state == 3)
            return true;
    }
    return false;
}
