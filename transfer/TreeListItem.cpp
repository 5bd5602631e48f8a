/*
 * Keeps a row's values and its child rows, and tells the model about changes. Values sit in short
 * per-column lists searched by role, and the child list exists only while there are children. A
 * change to an item with a model follows one order: look up the index, announce, lock, change,
 * unlock, announce the end. Lookups and signals stay outside the lock because the model's own
 * methods take it.
 */
#include "transfer/TreeListItem.h"

#include "transfer/TreeListModel.h"

TreeListItem::TreeListItem(const QString& text)
{
    if (!text.isEmpty())
        setData(text, Qt::DisplayRole, 0);
}

TreeListItem::~TreeListItem() { deleteChildren(); }

// Neither locks nor notifies; setChildren does both around it. Deleting a child frees its whole
// subtree through the destructor.
void TreeListItem::deleteChildren()
{
    if (!children_)
        return;
    for (TreeListItem* item : *children_)
        delete item;
    children_.reset();
}

TreeListItem* TreeListItem::child(int row) const
{
    if (!children_ || row < 0 || row >= children_->size())
        return nullptr;
    return children_->at(row);
}

int TreeListItem::row() const
{
    if (!parent_ || !parent_->children_)
        return -1;
    // A linear search, so the cost grows with the number of siblings.
    return parent_->children_->indexOf(const_cast<TreeListItem*>(this));
}

QVariant TreeListItem::data(int role, int column) const
{
    if (column < 0 || column >= columns_.size())
        return QVariant();
    for (const auto& pair : columns_.at(column)) {
        if (pair.first == role)
            return pair.second;
    }
    return QVariant();
}

bool TreeListItem::setData(const QVariant& value, int role, int column)
{
    if (column < 0)
        return false;
    // Readers of a text therefore get a QByteArray variant from data(), not a QString.
    const QVariant stored = value.userType() == QMetaType::QString ? QVariant(value.toString().toUtf8()) : value;
    if (model_)
        model_->lockIfEnabled();
    if (columns_.size() <= column)
        columns_.resize(column + 1);
    auto& pairs = columns_[column];
    bool found = false;
    for (int i = 0; i < pairs.size(); ++i) {
        if (pairs.at(i).first != role)
            continue;
        if (stored.isValid())
            pairs[i].second = stored;
        else
            pairs.remove(i);
        found = true;
        break;
    }
    if (!found && stored.isValid())
        pairs.append(qMakePair(role, stored));
    if (model_) {
        model_->unlockIfEnabled();
        // The root has no valid index, so setting a header text there emits nothing.
        const QModelIndex index = model_->indexOfItem(this);
        if (index.isValid())
            Q_EMIT model_->dataChanged(index, index, QVector<int>());
    }
    return true;
}

void TreeListItem::adopt(TreeListItem* item)
{
    if (!item->parent_)
        item->parent_ = this;
    item->model_ = model_;
}

void TreeListItem::insertChildren(int row, const QList<TreeListItem*>& items)
{
    if (items.isEmpty())
        return;
    // Out-of-range rows are clamped: with 3 children, row 9 becomes 3, and two new items take rows
    // 3 and 4.
    const int at = qBound(0, row, childCount());
    if (model_) {
        model_->beginInsertRows(model_->indexOfItem(this), at, at + items.size() - 1);
        model_->lockIfEnabled();
    }
    if (!children_)
        children_ = std::make_unique<QList<TreeListItem*>>();
    for (int i = 0; i < items.size(); ++i) {
        adopt(items.at(i));
        children_->insert(at + i, items.at(i));
    }
    if (model_) {
        model_->unlockIfEnabled();
        model_->endInsertRows();
    }
}

void TreeListItem::removeChildren(int row, int count)
{
    if (row < 0 || count <= 0 || row >= childCount())
        return;
    // The count is cut to what exists: with 5 children, row 3 and count 10 remove rows 3 and 4.
    const int n = qMin(count, childCount() - row);
    if (model_) {
        model_->beginRemoveRows(model_->indexOfItem(this), row, row + n - 1);
        model_->lockIfEnabled();
    }
    for (int i = 0; i < n; ++i)
        delete children_->takeAt(row);
    if (children_->isEmpty())
        children_.reset();
    if (model_) {
        model_->unlockIfEnabled();
        model_->endRemoveRows();
    }
}

void TreeListItem::setChildren(const QList<TreeListItem*>& items)
{
    // A reset invalidates the indexes views hold, so the old children can be deleted without
    // announcing their rows.
    if (model_) {
        model_->beginResetModel();
        model_->lockIfEnabled();
    }
    deleteChildren();
    if (!items.isEmpty()) {
        children_ = std::make_unique<QList<TreeListItem*>>();
        for (TreeListItem* item : items) {
            adopt(item);
            children_->append(item);
        }
    }
    if (model_) {
        model_->unlockIfEnabled();
        model_->endResetModel();
    }
}
