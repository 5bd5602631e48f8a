#include "panes/SessionSortFilterProxyModel.h"

#include <QStandardItemModel>

void SessionSortFilterProxyModel::setSourceModel(QAbstractItemModel* sourceModel)
{
    if (items_)
        disconnect(items_, nullptr, this, nullptr);
    forgetRows();
    items_ = qobject_cast<QStandardItemModel*>(sourceModel);
    // Connected before the proxy connects its own handlers, so they run first.
    if (items_) {
        for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved,
                            &QAbstractItemModel::columnsInserted, &QAbstractItemModel::columnsRemoved})
            connect(items_, signal, this, &SessionSortFilterProxyModel::forgetRows);
        connect(items_, &QAbstractItemModel::rowsMoved, this, &SessionSortFilterProxyModel::forgetRows);
        connect(items_, &QAbstractItemModel::columnsMoved, this, &SessionSortFilterProxyModel::forgetRows);
        connect(items_, &QAbstractItemModel::dataChanged, this, &SessionSortFilterProxyModel::forgetRows);
        connect(items_, &QAbstractItemModel::layoutChanged, this, &SessionSortFilterProxyModel::forgetRows);
        connect(items_, &QAbstractItemModel::modelReset, this, &SessionSortFilterProxyModel::forgetRows);
    }
    SortFilterProxyModel::setSourceModel(sourceModel);
}

const SessionSortFilterProxyModel::Rows* SessionSortFilterProxyModel::rowsUnder(const QStandardItem* parent) const
{
    if (!items_ || !parent || sortRole() != Qt::DisplayRole || filterRole() != Qt::DisplayRole
        || filterKeyColumn() != 0 || items_->columnCount() != 1)
        return nullptr;
    auto known = rows_.find(parent);
    if (known != rows_.end())
        return &known->second;
    Rows& rows = rows_[parent];
    const int count = parent->rowCount();
    rows.texts.reserve(size_t(count));
    rows.groups.reserve(size_t(count));
    for (int row = 0; row < count; ++row) {
        const QStandardItem* child = parent->child(row);
        rows.texts.push_back(child ? child->data(Qt::DisplayRole).toString() : QString());
        rows.groups.push_back(child && child->hasChildren() ? 1 : 0);
    }
    return &rows;
}

bool SessionSortFilterProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    // Top rows are answered by the base before the pass; a shown root is its own.
    if (!sourceParent.isValid() || rootSourceIndex().isValid() || filterText().isEmpty())
        return SortFilterProxyModel::filterAcceptsRow(sourceRow, sourceParent);
    const Rows* rows = rowsUnder(items_ ? items_->itemFromIndex(sourceParent) : nullptr);
    if (!rows || sourceRow < 0 || size_t(sourceRow) >= rows->texts.size())
        return SortFilterProxyModel::filterAcceptsRow(sourceRow, sourceParent);
    if (pattern_.text() != filterText())
        pattern_.setPattern(filterText());
    return pattern_.matchesSubsequence(rows->texts[size_t(sourceRow)]);
}

bool SessionSortFilterProxyModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    if (left.column() == 0 && right.column() == 0 && left.internalPointer() == right.internalPointer()) {
        // A row's index of the item model holds the item it is a row of.
        const Rows* rows = rowsUnder(static_cast<const QStandardItem*>(left.internalPointer()));
        const auto l = size_t(left.row());
        const auto r = size_t(right.row());
        if (rows && l < rows->texts.size() && r < rows->texts.size()) {
            if (rows->groups[l] != rows->groups[r])
                return rows->groups[l] != 0;
            const QString& a = rows->texts[l];
            const QString& b = rows->texts[r];
            return isSortLocaleAware() ? a.localeAwareCompare(b) < 0 : a.compare(b, sortCaseSensitivity()) < 0;
        }
    }
    if (left.column() == 0 && right.column() == 0) {
        const QAbstractItemModel* model = sourceModel();
        const bool leftGroup = model->hasChildren(left);
        const bool rightGroup = model->hasChildren(right);
        if (leftGroup != rightGroup)
            return leftGroup;
    }
    return SortFilterProxyModel::lessThan(left, right);
}
