/*
 * Serves the item tree to Qt views through indexes that carry the parent item, not the item
 * itself; the row then picks the child. Lookups hold the lock just long enough to read the tree.
 * Writers find their item under the lock, release it, and let the item lock again and notify.
 */
#include "transfer/TreeListModel.h"

#include "transfer/FileSystemItem.h"
#include "transfer/TreeListItem.h"

TreeListModel::TreeListModel(QObject* parent)
    : TreeListModel(7, parent)
{
}

TreeListModel::TreeListModel(int columns, QObject* parent)
    : QAbstractItemModel(parent)
    , root_(std::make_unique<TreeListItem>())
    , columns_(columns)
{
    // Set by hand because the root is never adopted; children inserted under it take their model
    // from here.
    root_->model_ = this;
}

TreeListModel::~TreeListModel() = default;

void TreeListModel::lockIfEnabled() const
{
    if (lockEnabled_)
        lock_.lock();
}

void TreeListModel::unlockIfEnabled() const
{
    if (lockEnabled_)
        lock_.unlock();
}

TreeListItem* TreeListModel::itemOf(const QModelIndex& index) const
{
    if (!index.isValid())
        return nullptr;
    // A row beyond the parent's present children gives null, which callers must handle.
    auto* parentItem = static_cast<TreeListItem*>(index.internalPointer());
    return parentItem ? parentItem->child(index.row()) : nullptr;
}

QModelIndex TreeListModel::indexOfItem(TreeListItem* item) const
{
    // The invalid index stands for the root, as Qt expects of a top-level parent.
    if (!item || item == root_.get())
        return QModelIndex();
    lockIfEnabled();
    TreeListItem* parentItem = item->parent();
    const int row = item->row();
    unlockIfEnabled();
    if (!parentItem || row < 0)
        return QModelIndex();
    return createIndex(row, 0, parentItem);
}

QModelIndex TreeListModel::index(int row, int column, const QModelIndex& parent) const
{
    // Must come before the lock: hasIndex calls rowCount, which takes it too.
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    lockIfEnabled();
    TreeListItem* parentItem = parent.isValid() ? itemOf(parent) : root_.get();
    unlockIfEnabled();
    if (!parentItem)
        return QModelIndex();
    return createIndex(row, column, parentItem);
}

QModelIndex TreeListModel::parent(const QModelIndex& index) const
{
    if (!index.isValid())
        return QModelIndex();
    // The pointer is already the parent, so only its own place is looked up: a parent at row 2
    // under the root gives row 2, column 0, with the root as pointer.
    auto* parentItem = static_cast<TreeListItem*>(index.internalPointer());
    if (!parentItem || parentItem == root_.get())
        return QModelIndex();
    lockIfEnabled();
    TreeListItem* grandParent = parentItem->parent();
    const int row = parentItem->row();
    unlockIfEnabled();
    if (!grandParent || row < 0)
        return QModelIndex();
    return createIndex(row, 0, grandParent);
}

int TreeListModel::rowCount(const QModelIndex& parent) const
{
    // Only column 0 has children, the usual Qt convention for trees.
    if (parent.isValid() && parent.column() != 0)
        return 0;
    lockIfEnabled();
    TreeListItem* item = parent.isValid() ? itemOf(parent) : root_.get();
    const int count = item ? item->childCount() : 0;
    unlockIfEnabled();
    return count;
}

int TreeListModel::columnCount(const QModelIndex&) const { return columns_; }

QVariant TreeListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    lockIfEnabled();
    TreeListItem* item = itemOf(index);
    const QVariant value = item ? item->data(role, index.column()) : QVariant();
    unlockIfEnabled();
    return value;
}

bool TreeListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    lockIfEnabled();
    TreeListItem* item = itemOf(index);
    unlockIfEnabled();
    return item ? item->setData(value, role, index.column()) : false;
}

QVariant TreeListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    lockIfEnabled();
    // Column titles are the root item's display values, so they are set through rootItem().
    const QVariant value = root_->data(Qt::DisplayRole, section);
    unlockIfEnabled();
    return value;
}

bool TreeListModel::removeRows(int row, int count, const QModelIndex& parent)
{
    lockIfEnabled();
    TreeListItem* item = parent.isValid() ? itemOf(parent) : root_.get();
    const int children = item ? item->childCount() : 0;
    unlockIfEnabled();
    // Stricter than removeChildren, which trims: with 5 children, row 3 and count 3 are refused
    // here, as 6 exceeds 5.
    if (!item || row < 0 || count <= 0 || row + count > children)
        return false;
    item->removeChildren(row, count);
    return true;
}

FileSystemItem TreeListModel::fileSystemItem(const QModelIndex& index) const
{
    if (!index.isValid())
        return FileSystemItem();
    lockIfEnabled();
    TreeListItem* item = itemOf(index);
    // The entry is kept in column 0, so an index in another column of the row finds it too.
    const QVariant value = item ? item->data(Qt::UserRole, 0) : QVariant();
    unlockIfEnabled();
    return FileSystemItem::fromVariant(value);
}
