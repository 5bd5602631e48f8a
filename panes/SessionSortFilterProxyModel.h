#pragma once

#include "widgets/SortFilterProxyModel.h"
#include "widgets/SubsequencePattern.h"

#include <QString>

#include <unordered_map>
#include <vector>

class QStandardItem;
class QStandardItemModel;

// The order of the session tree: on every level the groups (rows with
// children) before the sessions, each run by text without case, stable.
//
// Every key typed into the filter sorts and filters the whole tree again,
// which with 100,000 sessions is millions of look-ups of a row's text and of
// whether it has rows. Those answers are kept here per parent row, in row
// order, and dropped whenever the source changes; the source's signals reach
// this model before the proxy's own handlers, so no handler reads an answer
// that an edit has made stale. GUI thread only.
class SessionSortFilterProxyModel : public SortFilterProxyModel {
public:
    using SortFilterProxyModel::SortFilterProxyModel;

    void setSourceModel(QAbstractItemModel* sourceModel) override;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    struct Rows {
        std::vector<QString> texts;
        std::vector<char> groups;
    };
    // The rows under the parent item, read on first need; null when the
    // answers would not be those of the source's display text.
    const Rows* rowsUnder(const QStandardItem* parent) const;
    void forgetRows() { rows_.clear(); }

    QStandardItemModel* items_ = nullptr;
    mutable std::unordered_map<const QStandardItem*, Rows> rows_;
    // The filter text as the base matches it, for the kept texts.
    mutable SubsequencePattern pattern_;
};
