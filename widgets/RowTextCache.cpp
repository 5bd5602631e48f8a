#include "widgets/RowTextCache.h"

#include "widgets/FuzzyMatcher.h"

#include <QAbstractItemModel>

#include <algorithm>
#include <numeric>

void RowTextCache::clear()
{
    texts_.clear();
    rank_.clear();
    byText_.clear();
    weights_.clear();
}

bool RowTextCache::holds(int row, const QString& text) const
{
    // An unchanged text shares its data with the one kept here, so this is
    // a pointer comparison for every row that did not change.
    return row >= 0 && row < rowCount() && texts_[static_cast<size_t>(row)] == text;
}

void RowTextCache::rebuild(const QAbstractItemModel& model)
{
    const auto rows = static_cast<size_t>(std::max(model.rowCount(), 0));
    texts_.assign(rows, QString());
    weights_.assign(rows, 0);
    // Folded once so that the sort compares plain code units; this orders
    // as a case-insensitive compare does.
    std::vector<QString> folded(rows);
    for (size_t r = 0; r < rows; ++r) {
        texts_[r] = model.index(static_cast<int>(r), 0).data(Qt::DisplayRole).toString();
        folded[r] = texts_[r].toCaseFolded();
        weights_[r] = FuzzyMatcher::textWeight(texts_[r]);
    }
    byText_.resize(rows);
    std::iota(byText_.begin(), byText_.end(), 0);
    std::stable_sort(byText_.begin(), byText_.end(),
                     [&folded](int a, int b) { return folded[static_cast<size_t>(a)] < folded[static_cast<size_t>(b)]; });
    rank_.assign(rows, 0);
    int rank = 0;
    for (size_t i = 0; i < rows; ++i) {
        if (i > 0 && folded[static_cast<size_t>(byText_[i])] != folded[static_cast<size_t>(byText_[i - 1])])
            ++rank;
        rank_[static_cast<size_t>(byText_[i])] = rank;
    }
}
