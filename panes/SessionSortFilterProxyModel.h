#pragma once

#include "widgets/SubsequencePattern.h"
#include "widgets/TreeViewFilterModel.h"

#include <QPointer>
#include <QString>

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
// the item model, walking each parent's rows in an order that is kept until
// the item model changes; the view is told once, as a layout change that
// keeps its expanded groups, selection and current row. Between keys the
// shown rows follow edits of the item model in place, as a proxy with
// dynamic sorting off does: removed rows go, added rows that the filter
// takes come last under their parent (with their groups), changed rows keep
// their place and are not filtered again.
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

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    QModelIndex sibling(int row, int column, const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;

private:
    struct Node {
        QStandardItem* item = nullptr;
        Node* parent = nullptr;
        int row = 0; // among the parent's shown rows
        std::vector<Node*> children;
    };
    // A row of the item model in the order of its level.
    struct Entry {
        QStandardItem* item;
        QString text;
        bool group;
    };

    const std::vector<Entry>& orderUnder(QStandardItem* parent) const;
    void rebuild();
    // Fills node's shown rows from its item's; whether any is shown.
    bool fill(Node* node);
    Node* makeNode(QStandardItem* item, Node* parent);
    void relayout();
    void forgetNode(Node* node);
    QModelIndex indexOf(const Node* node) const;
    Node* nodeOf(const QModelIndex& index) const;
    Node* shownNode(const QStandardItem* item) const;
    // Shows item last under its parent, showing the parent first if needed.
    Node* showLast(QStandardItem* item);
    bool holdsMatch(QStandardItem* item) const;

    void onRowsAboutToBeRemoved(const QModelIndex& parent, int first, int last);
    void onRowsInserted(const QModelIndex& parent, int first, int last);
    void onDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QVector<int>& roles);
    void onSourceLayoutChanged();
    void beginSourceReset();
    void endSourceReset();
    void forgetOrder() { order_.clear(); }

    QPointer<QStandardItemModel> items_;
    SubsequencePattern pattern_;
    std::unique_ptr<FuzzyMatcher> matcher_;
    // The shown tree: nodes live in the arena until the next rebuild.
    std::deque<Node> arena_;
    Node* root_ = nullptr;
    std::unordered_map<const QStandardItem*, Node*> shown_;
    mutable std::unordered_map<const QStandardItem*, std::vector<Entry>> order_;
};
