#pragma once

#include "widgets/SortFilterProxyModel.h"

// The order of the session tree: on every level the groups (rows with
// children) before the sessions, each run by text without case, stable.
class SessionSortFilterProxyModel : public SortFilterProxyModel {
public:
    using SortFilterProxyModel::SortFilterProxyModel;

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
};
