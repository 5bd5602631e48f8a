#pragma once

#include <cstdint>
#include <vector>

#include <QString>

class QAbstractItemModel;

// What the ranking of a flat list knows of each row's display text between
// keystrokes: its place in text order (compared without regard to case) and
// its weight for the score's tie-break. Both depend on the text alone, and
// while the user types the texts do not change, so the sort and the weighing
// are done once per set of texts instead of on every key. Owned by the
// SortFilterProxyModel that ranks the rows. GUI thread only.
class RowTextCache {
public:
    void clear();
    // Whether the cache was made with this text at this row; a row whose
    // text changed since (or that it never saw) means it must be made again.
    bool holds(int row, const QString& text) const;
    int rowCount() const { return static_cast<int>(texts_.size()); }
    // Reads every top-level row's display text, sorts and weighs them.
    void rebuild(const QAbstractItemModel& model);

    // Rows with texts equal without case share a rank; a lower rank sorts first.
    int rank(int row) const { return rank_[static_cast<size_t>(row)]; }
    // The rows in text order, equal texts by ascending row.
    const std::vector<int>& rowsByText() const { return byText_; }
    int64_t textWeight(int row) const { return weights_[static_cast<size_t>(row)]; }

private:
    std::vector<QString> texts_;
    std::vector<int> rank_;
    std::vector<int> byText_;
    std::vector<int64_t> weights_;
};
