#include "widgets/SortFilterProxyModel.h"

#include <algorithm>
#include <numeric>
#include <thread>

#include "widgets/FuzzyMatcher.h"
#include "widgets/ListModel.h"
#include "widgets/ListView.h"
#include "widgets/RowTextCache.h"
#include "widgets/SubsequencePattern.h"

namespace {

// Rows per thread below which starting one costs more than it saves.
constexpr size_t kRowsPerThread = 4096;
constexpr size_t kMostThreads = 4;

// Scores the texts against the matcher's pattern, over a few threads when
// there are enough of them. Every thread matches with a copy of the matcher,
// since a match rewrites the matcher's work state; the texts are only read.
void scoreTexts(FuzzyMatcher& matcher, const std::vector<QString>& texts, const std::vector<int64_t>& weights,
                std::vector<double>& scores)
{
    const size_t count = texts.size();
    const size_t cores = std::max<size_t>(1, std::thread::hardware_concurrency());
    const size_t parts = std::min({cores, kMostThreads, std::max<size_t>(1, count / kRowsPerThread)});
    auto scorePart = [&](FuzzyMatcher& m, size_t part) {
        const size_t end = count * (part + 1) / parts;
        for (size_t i = count * part / parts; i < end; ++i)
            scores[i] = m.score(texts[i], weights[i]);
    };
    std::vector<FuzzyMatcher> copies(parts - 1, matcher);
    std::vector<std::thread> threads;
    threads.reserve(parts - 1);
    for (size_t part = 1; part < parts; ++part)
        threads.emplace_back([&, part] { scorePart(copies[part - 1], part); });
    scorePart(matcher, 0);
    for (std::thread& thread : threads)
        thread.join();
}

} // namespace

struct SortFilterProxyModel::RankBuffers {
    std::vector<QModelIndex> sourceIndexes;
    std::vector<int> sourceRows;
    std::vector<QString> texts;
    std::vector<int64_t> textWeights;
    std::vector<double> weights;
    std::vector<double> scores;
};

SortFilterProxyModel::SortFilterProxyModel(QObject* parent)
    : QSortFilterProxyModel(parent)
    , filterPattern_(std::make_unique<SubsequencePattern>())
    , matcher_(std::make_unique<FuzzyMatcher>(FuzzyMatcher::FuzzyDefault))
    , rowTexts_(std::make_unique<RowTextCache>())
    , buffers_(std::make_unique<RankBuffers>())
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
    rowTexts_->clear();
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

    // This runs on every key of a pick list over every visible row: each row
    // is read once at its source index, what depends on its text alone (text
    // order, tie-break weight) comes from a cache that outlives the key, and
    // the buffers keep their size from one key to the next.
    QAbstractItemModel* source = sourceModel();
    const int rows = rowCount();
    const auto count = static_cast<size_t>(rows);
    RankBuffers& b = *buffers_;
    b.sourceIndexes.resize(count);
    b.texts.resize(count);
    b.textWeights.resize(count);
    b.weights.resize(count);
    b.scores.resize(count);
    b.sourceRows.resize(count);
    bool rowTextsHold = source && rowTexts_->rowCount() == source->rowCount();
    int weighted = 0;
    for (size_t i = 0; i < count; ++i) {
        const QModelIndex at = QSortFilterProxyModel::mapToSource(index(static_cast<int>(i), 0));
        b.sourceIndexes[i] = at;
        b.sourceRows[i] = at.row();
        b.texts[i] = at.data(Qt::DisplayRole).toString();
        b.weights[i] = at.data(ListModel::WeightRole).toDouble();
        if (b.weights[i] > 1.0)
            ++weighted;
        else
            b.weights[i] = 1.0;
        rowTextsHold = rowTextsHold && rowTexts_->holds(at.row(), b.texts[i]);
    }
    if (rows > 0 && !rowTextsHold)
        rowTexts_->rebuild(*source);
    for (size_t i = 0; i < count; ++i)
        b.textWeights[i] = rowTexts_->textWeight(b.sourceRows[i]);

    scoreTexts(*matcher_, b.texts, b.textWeights, b.scores);
    for (size_t i = 0; i < count; ++i) {
        const QModelIndex& at = b.sourceIndexes[i];
        source->setData(at, b.scores[i] * b.weights[i], ListModel::ScoreRole);
        // Read back: what the source model kept is what orders the rows.
        b.scores[i] = at.data(ListModel::ScoreRole).toDouble();
    }
    // The texts are shared with the model: let them go with it.
    b.texts.clear();
    const std::vector<double>& scores = b.scores;
    const std::vector<int>& sourceRows = b.sourceRows;

    int top = std::min(rows, std::max(topCount, 0));
    if (weighted > 0) {
        if (matcher_->pattern().isEmpty())
            top = weighted;
        else
            top = std::max(top, weighted);
    }
    top = std::min(top, rows);

    std::vector<int> order(static_cast<size_t>(rows));
    std::iota(order.begin(), order.end(), 0);
    auto byScore = [&](int a, int b) { return scores[static_cast<size_t>(a)] > scores[static_cast<size_t>(b)]; };
    std::partial_sort(order.begin(), order.begin() + top, order.end(), byScore);
    if (matcher_->pattern().isEmpty()) {
        std::sort(order.begin(), order.begin() + top, [&](int a, int b) {
            return rowTexts_->rank(sourceRows[static_cast<size_t>(a)])
                < rowTexts_->rank(sourceRows[static_cast<size_t>(b)]);
        });
    }
    if (top < rows)
        orderRestByText(order, top, sourceRows);

    scoreOrder_ = std::move(order);
    if (rows > 0)
        emit dataChanged(index(0, 0), index(rows - 1, 0));
}

void SortFilterProxyModel::orderRestByText(std::vector<int>& order, int top, const std::vector<int>& sourceRows) const
{
    // Walks the source rows in text order and keeps those shown outside the
    // top section; rows of equal text follow in ascending proxy row.
    std::vector<int> proxyRowOf(static_cast<size_t>(rowTexts_->rowCount()), -1);
    for (size_t r = 0; r < sourceRows.size(); ++r)
        proxyRowOf[static_cast<size_t>(sourceRows[r])] = static_cast<int>(r);
    for (int i = 0; i < top; ++i)
        proxyRowOf[static_cast<size_t>(sourceRows[static_cast<size_t>(order[static_cast<size_t>(i)])])] = -1;

    auto next = order.begin() + top;
    auto groupStart = next;
    int groupRank = -1;
    for (const int row : rowTexts_->rowsByText()) {
        const int proxyRow = proxyRowOf[static_cast<size_t>(row)];
        if (proxyRow < 0)
            continue;
        const int rank = rowTexts_->rank(row);
        if (rank != groupRank) {
            std::sort(groupStart, next);
            groupStart = next;
            groupRank = rank;
        }
        *next++ = proxyRow;
    }
    std::sort(groupStart, next);
    Q_ASSERT(next == order.end());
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
