/*
 * Maps between indexes and TreeItem nodes: index() puts the node's pointer into the index, and
 * parent(), rowCount() and data() read it back. An invalid index stands for the root in index()
 * and rowCount(), and parent() returns one for top-level rows, so the root never shows.
 */
#include "widgets/TreeModel.h"

#include "widgets/TreeItem.h"

TreeModel::TreeModel(QObject* parent) : QAbstractItemModel(parent), root_(std::make_unique<TreeItem>(QString())) {}

TreeModel::~TreeModel() = default;

QModelIndex TreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    const TreeItem* parentItem = parent.isValid() ? static_cast<TreeItem*>(parent.internalPointer()) : root_.get();
    TreeItem* item = parentItem->child(row);
    return item ? createIndex(row, column, item) : QModelIndex();
}

QModelIndex TreeModel::parent(const QModelIndex& index) const
{
    if (!index.isValid())
        return QModelIndex();
    TreeItem* parentItem = static_cast<TreeItem*>(index.internalPointer())->parent();
    if (!parentItem || parentItem == root_.get())
        return QModelIndex();
    // The parent's own row comes from a search among its siblings, so wide levels make this call
    // slower.
    return createIndex(parentItem->row(), 0, parentItem);
}

int TreeModel::rowCount(const QModelIndex& parent) const
{
    // Only column 0 has children, the usual rule for Qt tree models.
    if (parent.column() > 0)
        return 0;
    const TreeItem* item = parent.isValid() ? static_cast<TreeItem*>(parent.internalPointer()) : root_.get();
    return item->childCount();
}

int TreeModel::columnCount(const QModelIndex&) const
{
    return 1;
}

QVariant TreeModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    return static_cast<TreeItem*>(index.internalPointer())->data(role);
}
