#include "panes/SessionSortFilterProxyModel.h"

bool SessionSortFilterProxyModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    if (left.column() == 0 && right.column() == 0) {
        const QAbstractItemModel* model = sourceModel();
        const bool leftGroup = model->hasChildren(left);
        const bool rightGroup = model->hasChildren(right);
        if (leftGroup != rightGroup)
            return leftGroup;
    }
    return SortFilterProxyModel::lessThan(left, right);
}
