#pragma once

#include <QAbstractProxyModel>

// A proxy that a TreeView shows as it is, in place of its own
// SortFilterProxyModel, for trees too large for that proxy's remapping of
// every row on every key: the model filters and orders its rows itself, in
// one pass per filter text. GUI thread only.
class TreeViewFilterModel : public QAbstractProxyModel {
public:
    using QAbstractProxyModel::QAbstractProxyModel;

    // Shows the rows whose text holds the filter as an in-order subsequence,
    // with their ancestors, put in order afresh.
    virtual void setFilterText(const QString& text) = 0;
    // The shown row whose text scores highest for the filter text, above 0;
    // among equal scores the first in display order. Invalid when none.
    virtual QModelIndex bestMatch() const = 0;
};
