#include "widgets/SortFilterProxyModel.h"

#include <numeric>

#include "widgets/FuzzyMatcher.h"
#include "widgets/ListModel.h"
#include "widgets/ListView.h"
#include "widgets/SubsequencePattern.h"

SortFilterProxyModel::SortFilterProxyModel(QObject* parent)
    : QSortFilterProxyModel(parent)
    , filterPattern_(std::make_unique<SubsequencePattern>())
    , matcher_(std::make_unique<FuzzyMatcher>(FuzzyMatcher::FuzzyDefault))
{
    setRecursiveFilteringEnabled(true);
}

SortFilterProxyModel::~SortFilterProxyModel() = default;

void SortFilterProxyModel::setFilterText(const QString& text)
{
    scoreOrder_.clear();
    filterPattern_->setPattern(text);
    matcher_->setPattern(text.toStdString());
    // Recursive filtering asks for the children of column 0 of each row; in
    // a model without columns that index is the root again, and the search
    // would never end. Such rows have nothing below them to look at.
    setRecursiveFilteringEnabled(!sourceModel() || sourceModel()->columnCount() > 0);
    invalidate();
}

QString SortFilterProxyModel::filterText() const
{
    return filterPattern_->text();
}

void SortFilterProxyModel::setMatchMode(int mode)
{
    matcher_->setMode(mode);
}

void SortFilterProxyModel::setSourceModel(QAbstractItemModel* sourceModel)
{
    QSortFilterProxyModel::setSourceModel(sourceModel);
}

QModelIndex SortFilterProxyModel::mapToSource(const QModelIndex& proxyIndex) const
{
    if (!proxyIndex.isValid())
        return QModelIndex();
    const int row = proxyIndex.row();
    // Rows past the installed order (inserted since it was made) map as if
    // no order were installed.
    if (scoreOrder_.empty() || row >= static_cast<int>(scoreOrder_.size()))
        return QSortFilterProxyModel::mapToSource(proxyIndex);
    const QModelIndex ordered = index(scoreOrder_[static_cast<size_t>(row)], 0);
    return QSortFilterProxyModel::mapToSource(ordered);
}

bool SortFilterProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    if (rootSourceIndex_.isValid() && sourceParent.row() == rootSourceIndex_.row()
        && sourceParent.column() == rootSourceIndex_.column()
        && sourceParent.internalPointer() == rootSourceIndex_.internalPointer()
        && sourceParent.model() == rootSourceIndex_.model()) {
        return true;
    }
    if (filterPattern_->isEmpty())
        return true;
    const QAbstractItemModel* source = sourceModel();
    if (filterKeyColumn() == -1) {
        const int columns = source->columnCount(sourceParent);
        for (int c = 0; c < columns; ++c) {
            const QString text = source->index(sourceRow, c, sourceParent).data(filterRole()).toString();
            if (filterPattern_->matchesSubsequence(text))
                return true;
        }
        return false;
    }
    const QModelIndex keyIndex = source->index(sourceRow, filterKeyColumn(), sourceParent);
    if (!keyIndex.isValid())
        return true;
    return filterPattern_->matchesSubsequence(keyIndex.data(filterRole()).toString());
}

void SortFilterProxyModel::resetInternalData()
{
    scoreOrder_.clear();
    rootSourceIndex_ = QPersistentModelIndex();
}

void SortFilterProxyModel::rankRows(int topCount)
{
    scoreOrder_.clear();
    if (!qobject_cast<ListView*>(QObject::parent())) {
        if (dynamicSortFilter() && sortColumn() == 0)
            invalidate();
        else
            sort(0, Qt::AscendingOrder);
        return;
    }

    const int rows = rowCount();
    std::vector<int> order(static_cast<size_t>(rows));
    std::iota(order.begin(), order.end(), 0);
    std::vector<double> scores(static_cast<size_t>(rows));
    // Folded once so the sorts below compare plain code units; this orders
    // as a case-insensitive compare does.
    std::vector<QString> keys(static_cast<size_t>(rows));
    int weighted = 0;
    for (int r = 0; r < rows; ++r) {
        const QModelIndex at = index(r, 0);
        const QString text = at.data(Qt::DisplayRole).toString();
        double weight = at.data(ListModel::WeightRole).toDouble();
        if (weight > 1.0)
            ++weighted;
        else
            weight = 1.0;
        setData(at, matcher_->score(text) * weight, ListModel::ScoreRole);
        // Read back: what the source model kept is what orders the rows.
        scores[static_cast<size_t>(r)] = at.data(ListModel::ScoreRole).toDouble();
        keys[static_cast<size_t>(r)] = text.toCaseFolded();
    }

    int top = std::min(rows, std::max(topCount, 0));
    if (weighted > 0) {
        if (matcher_->pattern().isEmpty())
            top = weighted;
        else
            top = std::max(top, weighted);
    }
    top = std::min(top, rows);

    auto byScore = [&](int a, int b) { return scores[static_cast<size_t>(a)] > scores[static_cast<size_t>(b)]; };
    auto byText = [&](int a, int b) { return keys[static_cast<size_t>(a)] < keys[static_cast<size_t>(b)]; };
    std::partial_sort(order.begin(), order.begin() + top, order.end(), byScore);
    if (matcher_->pattern().isEmpty())
        std::sort(order.begin(), order.begin() + top, byText);
    // The rest keep ascending proxy row among equal texts.
    std::sort(order.begin() + top, order.end());
    std::stable_sort(order.begin() + top, order.end(), byText);

    scoreOrder_ = std::move(order);
    if (rows > 0)
        emit dataChanged(index(0, 0), index(rows - 1, 0));
}

void SortFilterProxyModel::bestMatch(const QModelIndex& parent, double& bestScore, QModelIndex& bestIndex)
{
    const int rows = rowCount(parent);
    for (int i = 0; i < rows; ++i) {
        const QModelIndex at = index(i, 0, parent);
        const double score = matcher_->score(at.data(Qt::DisplayRole).toString());
        if (score > bestScore) {
            bestScore = score;
            bestIndex = at;
        }
        if (hasChildren(at))
            bestMatch(at, bestScore, bestIndex);
    }
}
