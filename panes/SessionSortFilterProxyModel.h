#pragma once

#include "widgets/SubsequencePattern.h"
#include "widgets/TreeViewFilterModel.h"

#include <QPointer>
#include <QString>
#include <QVector>

#include <cstdint>
#include <deque>
#include <memory>
#include <unordered_map>
#include <vector>

class FuzzyMatcher;
class QStandardItem;
class QStandardItemModel;

// The session tree as the pane shows it: the rows of the item model whose
// text holds the filter, with their groups, and on every level the groups
// (rows with children) before the sessions, each run by text without case,
// stable.
//
// Every key typed into the filter rebuilds the shown tree in one pass over
// the item model's rows, kept in the tree's order with their lower-cased
// texts until the item model changes; the view is told once, as a layout
// change that keeps its expanded groups, selection and current row. The rows
// a filter took are kept for a few filters: a filter that holds an earlier
// one in order (a key typed) tests only the rows that one took, and one met
// before (a key erased) tests none. Between keys the shown rows follow edits
// of the item model in place, as a proxy with dynamic sorting off does:
// removed rows go, added rows that the filter takes come last under their
// parent (with their groups), changed rows keep their place and are not
// filtered again.
//
// The source must be a QStandardItemModel of one column: items are the
// identity of shown rows. Indexes carry their node. GUI thread only.
class SessionSortFilterProxyModel : public TreeViewFilterModel {
public:
    explicit SessionSortFilterProxyModel(QObject* parent = nullptr);
    ~SessionSortFilterProxyModel() override;

    void setSourceModel(QAbstractItemModel* sourceModel) override;
    void setFilterText(const QString& text) override;
    QModelIndex bestMatch() const override;
    // The tree has one order: any sort request puts every level in it afresh.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    // Works out the tree's order of the rows of items about `rows` rows a
    // call (a group's own rows are sorted in one go), before items becomes
    // the source: some hundred thousand rows ordered at once would hold the
    // window for a second. True once the order is whole; setSourceModel then
    // takes it as it is. A change of items meanwhile starts it over.
    // knownRows is how many rows items holds at all depths, when the caller
    // knows: counting some hundred thousand rows here takes a slice's time.
    bool prepareOrder(QStandardItemModel* items, int rows, size_t knownRows = 0);

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    QModelIndex sibling(int row, int column, const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    // Read from the row's item: the view asks for every row it lays out.
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;

private:
    struct Node {
        QStandardItem* item = nullptr;
        Node* parent = nullptr;
        int row = 0; // among the parent's shown rows
        int entry = -1; // in the order it was built from; -1 when added since
        // Most nodes are sessions without rows: an empty QVector allocates
        // nothing and takes a third of the room of an empty std::vector.
        QVector<Node*> children;
    };
    // A row of the item model. In the order, rows stand depth first, each
    // before its own rows, every level sorted.
    struct Entry {
        QStandardItem* item;
        QString text;
        bool group;
        int end = 0; // one past its last descendant in the order
    };
    // The rows of the order that one filter took, a bit per entry.
    struct Taken {
        QString pattern;
        std::vector<uint64_t> rows;
        size_t count = 0;
    };

    // A group whose rows the order is taking, sorted; `at` is the group's
    // own entry (-1 for the root).
    struct Pending {
        std::vector<Entry> rows;
        size_t next = 0;
        int at = -1;
    };

    static std::vector<Entry> sortedChildren(QStandardItem* parent);
    void ensureOrder();
    void startOrder(QStandardItemModel* items, size_t knownRows = 0);
    // Takes about `rows` more rows into the order; true once it is whole.
    bool advanceOrder(int rows);
    void forgetOrder();
    static size_t countRows(const QStandardItem* parent);
    void stopWatchingPrepared();
    bool foldedHolds(int entry) const;
    // Works out which rows of the order the filter takes.
    void takeRows();
    bool takes(int entry) const
    {
        return takesAll_ || ((taken_.front().rows[size_t(entry) >> 6] >> (entry & 63)) & 1) != 0;
    }

    void rebuild();
    // Fills node's shown rows from the entries [from, to) of the order;
    // whether any is shown.
    bool fillFromOrder(Node* node, int from, int to);
    // The same from node's item directly, for rows added between keys.
    bool fillFromItems(Node* node);
    Node* makeNode(QStandardItem* item, Node* parent, int entry);
    void relayout();
    // The entry of each item in the order; -1 for one it does not hold.
    void findEntries(const std::vector<const QStandardItem*>& items, std::vector<int>* entries) const;
    QModelIndex indexOf(const Node* node) const;
    Node* nodeOf(const QModelIndex& index) const;
    Node* shownNode(const QStandardItem* item) const;
    void mapShown(Node* node) const;
    void forgetNode(Node* node);
    // Shows item last under its parent, showing the parent first if needed.
    Node* showLast(QStandardItem* item);
    bool holdsMatch(QStandardItem* item) const;

    void onRowsAboutToBeRemoved(const QModelIndex& parent, int first, int last);
    void onRowsInserted(const QModelIndex& parent, int first, int last);
    void onDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QVector<int>& roles);
    void onSourceLayoutChanged();
    void beginSourceReset();
    void endSourceReset();

    QPointer<QStandardItemModel> items_;
    SubsequencePattern pattern_;
    std::unique_ptr<FuzzyMatcher> matcher_;

    // The item model's rows in the tree's order, with their texts lower-cased
    // end to end; valid while `ordered_`. Where an item stands is asked of
    // its shown node: a look-up of every row took a tenth of the tree's
    // memory.
    bool ordered_ = false;
    // The model the order (whole or in the making) is of, and the walk that
    // is making it.
    QPointer<QStandardItemModel> orderOf_;
    std::vector<Pending> pending_;
    // While an order is prepared for a model that is not the source yet.
    std::vector<QMetaObject::Connection> preparedWatch_;
    std::vector<Entry> order_;
    std::vector<ushort> folded_;
    std::vector<int> foldedAt_; // an entry's folded text starts here, the next one's ends it
    // What the last few filters took, the current one first; an empty
    // filter takes every row and is not kept.
    std::deque<Taken> taken_;
    bool takesAll_ = true;

    // The shown tree: nodes built from the order, then those added by edits;
    // both live until the next rebuild.
    std::vector<Node> built_;
    std::deque<Node> added_;
    Node* root_ = nullptr;
    std::vector<Node*> shownEntries_; // the node of each entry of the order, or null
    // Each order made gets a number; the shown nodes' entries are of the
    // order numbered builtFrom_.
    quint64 orderNumber_ = 0;
    quint64 builtFrom_ = 0;
    // Shown nodes by item, made when an edit or a mapping first needs it.
    mutable std::unordered_map<const QStandardItem*, Node*> shown_;
    mutable bool shownMapped_ = false;
};
