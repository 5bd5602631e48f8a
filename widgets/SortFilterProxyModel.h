#pragma once

#include <memory>
#include <vector>

#include <QPersistentModelIndex>
#include <QSortFilterProxyModel>

class FuzzyMatcher;
class RowTextCache;
class SubsequencePattern;

// The proxy between every filterable list or tree and its source model. It
// hides rows whose text does not hold the filter as an in-order subsequence,
// keeps the ancestors of matching rows, and, for flat lists shown in a
// ListView, can put the best-scoring rows first (rankRows). The score of each
// ranked row is answered under ScoreRole: from the proxy's own scores for a
// ListModel source that reads its rows in bulk (ListModel::readRowKeys), else
// as written into the source model. GUI thread only.
class SortFilterProxyModel : public QSortFilterProxyModel {
    Q_OBJECT

public:
    explicit SortFilterProxyModel(QObject* parent = nullptr);
    ~SortFilterProxyModel() override;

    void setFilterText(const QString& text);
    QString filterText() const;
    void setMatchMode(int mode);
    FuzzyMatcher* matcher() const { return matcher_.get(); }

    // Installs the display order of the top-level rows: the topCount best
    // matches first by score, the rest by text.
    void rankRows(int topCount);
    // Depth-first search under parent for the row whose display text scores
    // highest, above bestScore; ties keep the first row met.
    void bestMatch(const QModelIndex& parent, double& bestScore, QModelIndex& bestIndex);

    // The source index that the owning view shows as its root: rows directly
    // under it are always accepted.
    void setRootSourceIndex(const QModelIndex& sourceIndex) { rootSourceIndex_ = sourceIndex; }
    QModelIndex rootSourceIndex() const { return rootSourceIndex_; }
    bool hasScoreOrder() const { return !scoreOrder_.empty(); }

    void setSourceModel(QAbstractItemModel* sourceModel) override;
    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private slots:
    void resetInternalData();

private:
    struct RankBuffers;
    // Answers the filter for every top-level row before a filter pass.
    void prefilterTopRows();
    // Reads the texts under textRole and the weights of every top-level row
    // from a source that reads them in bulk, over a few threads; true when
    // those read before still held and nothing was read.
    bool readTopKeys(int textRole);
    // The source rows of the proxy rows, in proxy order, into sourceRows.
    void readShownRows(bool keyed);
    void orderRestByText(std::vector<int>& order, int top, const std::vector<int>& sourceRows) const;

    QPersistentModelIndex rootSourceIndex_;
    std::vector<int> scoreOrder_;
    std::unique_ptr<SubsequencePattern> filterPattern_;
    std::unique_ptr<FuzzyMatcher> matcher_;
    std::unique_ptr<RowTextCache> rowTexts_;
    std::unique_ptr<RankBuffers> buffers_;
    // Whether each top-level source row passes the filter, valid during the
    // filter pass of setFilterText only, and the texts it read, kept for the
    // ranking of the same key.
    std::vector<char> topAccepted_;
    std::vector<QString> topTexts_;
    bool topTextsFresh_ = false;
    // The weights read with the texts from a source that reads its rows in
    // bulk, and the rows the same filter pass accepted, in source order.
    std::vector<double> topWeights_;
    bool topWeightsFresh_ = false;
    std::vector<int> acceptedRows_;
    bool acceptedRowsFresh_ = false;
    // What the texts and weights were read from (the store's revision and
    // the role), and the filter that accepted acceptedRows_ from them.
    uint64_t keysRevision_ = 0;
    int keysRole_ = -1;
    QString acceptedPattern_;
    bool acceptedValid_ = false;
    // The score of each source row ranked last (NaN for rows not ranked),
    // for sources whose rows do not carry it.
    std::vector<double> sourceScores_;
};
