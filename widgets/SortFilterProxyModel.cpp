#include "widgets/SortFilterProxyModel.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numeric>
#include <thread>

#include <QSemaphore>
#include <QThreadPool>

#include "widgets/FuzzyMatcher.h"
#include "widgets/ListModel.h"
#include "widgets/ListView.h"
#include "widgets/RowTextCache.h"
#include "widgets/SubsequencePattern.h"

namespace {

// Rows per thread below which starting one costs more than it saves, and
// the same for the units of text times pattern that ranking matches.
constexpr size_t kRowsPerThread = 4096;
constexpr size_t kMatchUnitsPerThread = size_t{1} << 17;
constexpr size_t kMostThreads = 4;

// How many parts rows and their matching work are worth cutting into.
size_t proxyPartsFor(size_t count, size_t matchUnits)
{
    const size_t cores = std::max<size_t>(1, std::thread::hardware_concurrency());
    const size_t wanted = std::max({size_t{1}, count / kRowsPerThread, matchUnits / kMatchUnitsPerThread});
    return std::min({cores, kMostThreads, wanted, std::max<size_t>(count, 1)});
}

// The threads that share the filtering and ranking of every key with the
// GUI thread, kept waiting between keys instead of started anew for each
// one. A pool of its own, so that no long task of the global pool ever
// holds a key up.
QThreadPool& proxyWorkers()
{
    static QThreadPool pool;
    static const bool sized = [] {
        pool.setMaxThreadCount(static_cast<int>(kMostThreads - 1));
        return true;
    }();
    Q_UNUSED(sized);
    return pool;
}

// Runs work(part, begin, end) over the rows 0..count-1 cut into parts, on a
// few threads when the work is worth it; part 0 runs on the calling thread.
template <typename Work>
void runInParts(size_t count, const Work& work, size_t parts = 0)
{
    if (parts == 0)
        parts = proxyPartsFor(count, 0);
    // Shared with the tasks: a worker may still be inside release() when
    // this thread has seen its count and gone on.
    const auto done = std::make_shared<QSemaphore>();
    for (size_t part = 1; part < parts; ++part) {
        proxyWorkers().start([&work, done, part, parts, count] {
            work(part, count * part / parts, count * (part + 1) / parts);
            done->release();
        });
    }
    work(size_t{0}, size_t{0}, count / parts);
    done->acquire(static_cast<int>(parts - 1));
}

// A source that reads its rows' texts and weights in bulk; null for others.
const ListModel* keyedListSource(const QAbstractItemModel* source, int textRole)
{
    const auto* list = qobject_cast<const ListModel*>(source);
    return list && list->hasRowKeys(textRole) ? list : nullptr;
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
    prefilterTopRows();
    invalidate();
    // The proxy filters lazily; asking for the row count filters now, while
    // the answers hold. Only this pass may use them: later calls of
    // filterAcceptsRow come from edits of the source, after which a row's
    // text may differ.
    rowCount();
    topAccepted_.clear();
    sourceScores_.clear();
}

void SortFilterProxyModel::prefilterTopRows()
{
    topAccepted_.clear();
    topTextsFresh_ = false;
    topWeightsFresh_ = false;
    acceptedRowsFresh_ = false;
    const QAbstractItemModel* source = sourceModel();
    if (!source || filterPattern_->isEmpty() || filterKeyColumn() < 0 || rootSourceIndex_.isValid())
        return;
    // The texts are read here once and matched over a few threads; the
    // filter pass that follows only looks the answers up. Those of the last
    // key are overwritten in place: letting 100,000 texts go and taking them
    // again would cost as much as the matching.
    const auto rows = static_cast<size_t>(std::max(source->rowCount(), 0));
    topAccepted_.assign(rows, 0);
    if (filterKeyColumn() == 0 && keyedListSource(source, filterRole())) {
        // Typing on only narrows: a row the shorter filter refused cannot hold
        // the longer one, so only the rows it accepted are matched again.
        const bool narrows = readTopKeys(filterRole()) && acceptedValid_
            && filterPattern_->text().startsWith(acceptedPattern_);
        if (narrows) {
            const std::vector<int> candidates = std::move(acceptedRows_);
            runInParts(candidates.size(), [&](size_t, size_t begin, size_t end) {
                for (size_t i = begin; i < end; ++i) {
                    const auto r = static_cast<size_t>(candidates[i]);
                    topAccepted_[r] = filterPattern_->matchesSubsequence(topTexts_[r]) ? 1 : 0;
                }
            });
            acceptedRows_.clear();
            for (const int r : candidates) {
                if (topAccepted_[static_cast<size_t>(r)] != 0)
                    acceptedRows_.push_back(r);
            }
        } else {
            runInParts(rows, [&](size_t, size_t begin, size_t end) {
                for (size_t r = begin; r < end; ++r)
                    topAccepted_[r] = filterPattern_->matchesSubsequence(topTexts_[r]) ? 1 : 0;
            });
            // A flat list without a sort shows the accepted rows in their order.
            acceptedRows_.clear();
            for (size_t r = 0; r < rows; ++r) {
                if (topAccepted_[r] != 0)
                    acceptedRows_.push_back(static_cast<int>(r));
            }
        }
        acceptedPattern_ = filterPattern_->text();
        acceptedValid_ = true;
        acceptedRowsFresh_ = true;
    } else {
        // The texts read here are not the source's keys.
        keysRevision_ = 0;
        acceptedValid_ = false;
        topTexts_.resize(rows);
        std::vector<char> keyless(rows, 0);
        for (size_t r = 0; r < rows; ++r) {
            const QModelIndex key = source->index(static_cast<int>(r), filterKeyColumn());
            if (key.isValid())
                topTexts_[r] = key.data(filterRole()).toString();
            else
                topTexts_[r].clear();
            keyless[r] = key.isValid() ? 0 : 1;
        }
        runInParts(rows, [&](size_t, size_t begin, size_t end) {
            for (size_t r = begin; r < end; ++r)
                topAccepted_[r] = keyless[r] != 0 || filterPattern_->matchesSubsequence(topTexts_[r]) ? 1 : 0;
        });
    }
    // The ranking that follows this key reads the same texts.
    topTextsFresh_ = filterKeyColumn() == 0 && filterRole() == Qt::DisplayRole;
    topWeightsFresh_ = topTextsFresh_ && acceptedRowsFresh_;
}

bool SortFilterProxyModel::readTopKeys(int textRole)
{
    const ListModel* list = keyedListSource(sourceModel(), textRole);
    Q_ASSERT(list);
    const auto rows = static_cast<size_t>(std::max(list->rowCount(), 0));
    // While the user types the rows stay as they are: those read for the
    // last key serve again.
    const uint64_t revision = list->itemStore() ? list->itemStore()->revision() : 0;
    if (revision != 0 && revision == keysRevision_ && textRole == keysRole_ && topTexts_.size() == rows
        && topWeights_.size() == rows)
        return true;
    topTexts_.resize(rows);
    topWeights_.resize(rows);
    runInParts(rows, [&](size_t, size_t begin, size_t end) {
        list->readRowKeys(textRole, static_cast<int64_t>(begin), static_cast<int64_t>(end), topTexts_.data() + begin,
                          topWeights_.data() + begin);
    });
    keysRevision_ = revision;
    keysRole_ = textRole;
    acceptedValid_ = false;
    return false;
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
    if (!sourceParent.isValid() && sourceRow >= 0 && static_cast<size_t>(sourceRow) < topAccepted_.size())
        return topAccepted_[static_cast<size_t>(sourceRow)] != 0;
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

QVariant SortFilterProxyModel::data(const QModelIndex& index, int role) const
{
    if (role == ListModel::ScoreRole && !sourceScores_.empty() && index.isValid() && !index.parent().isValid()) {
        const int row = mapToSource(index).row();
        const double score =
            row >= 0 && static_cast<size_t>(row) < sourceScores_.size() ? sourceScores_[static_cast<size_t>(row)] : NAN;
        if (!std::isnan(score))
            return score;
    }
    return QSortFilterProxyModel::data(index, role);
}

void SortFilterProxyModel::resetInternalData()
{
    scoreOrder_.clear();
    rowTexts_->clear();
    topAccepted_.clear();
    topTexts_.clear();
    topTextsFresh_ = false;
    topWeights_.clear();
    topWeightsFresh_ = false;
    acceptedRows_.clear();
    acceptedRowsFresh_ = false;
    keysRevision_ = 0;
    keysRole_ = -1;
    acceptedValid_ = false;
    sourceScores_.clear();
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
    // is read once, what depends on its text alone (text order, tie-break
    // weight) comes from a cache that outlives the key, and the buffers keep
    // their size from one key to the next. A source that reads its rows in
    // bulk is read in one call, or not at all when the filter of this key
    // read it right before; its scores stay here, not in its rows.
    QAbstractItemModel* source = sourceModel();
    const int rows = rowCount();
    const auto count = static_cast<size_t>(rows);
    const int sourceCount = source ? source->rowCount() : 0;
    RankBuffers& b = *buffers_;
    const bool keyed = keyedListSource(source, Qt::DisplayRole) != nullptr;
    // Texts read by the filter of this key, right before, serve once.
    bool textsRead = source && topTextsFresh_ && topTexts_.size() == static_cast<size_t>(sourceCount);
    const bool weightsRead = textsRead && topWeightsFresh_ && topWeights_.size() == topTexts_.size();
    const bool acceptedRead = acceptedRowsFresh_ && acceptedRows_.size() == count;
    topTextsFresh_ = false;
    topWeightsFresh_ = false;
    acceptedRowsFresh_ = false;
    if (keyed && !weightsRead && rows > 0) {
        readTopKeys(Qt::DisplayRole);
        textsRead = true;
    }
    b.sourceIndexes.resize(keyed ? 0 : count);
    b.textWeights.resize(count);
    b.weights.resize(count);
    b.scores.resize(count);
    b.sourceRows.resize(count);
    b.texts.resize(textsRead ? 0 : count);
    auto textAt = [&](size_t i) -> const QString& {
        return textsRead ? topTexts_[static_cast<size_t>(b.sourceRows[i])] : b.texts[i];
    };
    // A flat list without a sort shows the accepted rows in their order.
    if (keyed && sortColumn() < 0 && acceptedRead) {
        std::copy(acceptedRows_.begin(), acceptedRows_.end(), b.sourceRows.begin());
    } else if (keyed && sortColumn() < 0 && rows == sourceCount) {
        std::iota(b.sourceRows.begin(), b.sourceRows.end(), 0);
    } else {
        for (size_t i = 0; i < count; ++i) {
            const QModelIndex at = QSortFilterProxyModel::mapToSource(index(static_cast<int>(i), 0));
            b.sourceRows[i] = at.row();
            if (keyed)
                continue;
            b.sourceIndexes[i] = at;
            if (!textsRead)
                b.texts[i] = at.data(Qt::DisplayRole).toString();
            b.weights[i] = at.data(ListModel::WeightRole).toDouble();
        }
    }
    if (keyed) {
        for (size_t i = 0; i < count; ++i)
            b.weights[i] = topWeights_[static_cast<size_t>(b.sourceRows[i])];
    }
    bool rowTextsHold = source && rowTexts_->rowCount() == sourceCount;
    for (size_t i = 0; i < count && rowTextsHold; ++i)
        rowTextsHold = rowTexts_->holds(b.sourceRows[i], textAt(i));
    if (rows > 0 && !rowTextsHold)
        rowTexts_->rebuild(*source);
    for (size_t i = 0; i < count; ++i)
        b.textWeights[i] = rowTexts_->textWeight(b.sourceRows[i]);

    // Every thread matches with a copy of the matcher, since a match rewrites
    // the matcher's work state.
    // A long filter against long texts can cost the whole step budget per
    // row: then even a few rows are worth several threads.
    size_t matchUnits = 0;
    for (size_t i = 0; i < count; ++i)
        matchUnits += static_cast<size_t>(textAt(i).size());
    matchUnits *= static_cast<size_t>(matcher_->pattern().size());
    const size_t parts = proxyPartsFor(count, matchUnits);
    std::vector<FuzzyMatcher> copies(parts, *matcher_);
    runInParts(count, [&](size_t part, size_t begin, size_t end) {
        FuzzyMatcher& m = part == 0 ? *matcher_ : copies[part];
        for (size_t i = begin; i < end; ++i) {
            if (b.weights[i] <= 1.0)
                b.weights[i] = 1.0;
            b.scores[i] = m.score(textAt(i), b.textWeights[i]) * b.weights[i];
        }
    }, parts);
    if (keyed) {
        sourceScores_.assign(static_cast<size_t>(sourceCount), std::numeric_limits<double>::quiet_NaN());
        for (size_t i = 0; i < count; ++i)
            sourceScores_[static_cast<size_t>(b.sourceRows[i])] = b.scores[i];
    }
    int weighted = 0;
    for (size_t i = 0; i < count; ++i) {
        if (b.weights[i] > 1.0)
            ++weighted;
        if (keyed)
            continue;
        const QModelIndex& at = b.sourceIndexes[i];
        source->setData(at, b.scores[i], ListModel::ScoreRole);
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
