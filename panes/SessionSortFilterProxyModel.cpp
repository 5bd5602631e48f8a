#include "panes/SessionSortFilterProxyModel.h"

#include "widgets/FuzzyMatcher.h"

#include <QStandardItemModel>

#include <algorithm>

SessionSortFilterProxyModel::SessionSortFilterProxyModel(QObject* parent)
    : TreeViewFilterModel(parent)
    , matcher_(std::make_unique<FuzzyMatcher>(FuzzyMatcher::FuzzyDefault))
{
    rebuild();
}

SessionSortFilterProxyModel::~SessionSortFilterProxyModel() = default;

void SessionSortFilterProxyModel::setSourceModel(QAbstractItemModel* sourceModel)
{
    beginResetModel();
    if (items_)
        disconnect(items_, nullptr, this, nullptr);
    items_ = qobject_cast<QStandardItemModel*>(sourceModel);
    forgetOrder();
    if (items_) {
        connect(items_, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                &SessionSortFilterProxyModel::onRowsAboutToBeRemoved);
        connect(items_, &QAbstractItemModel::rowsRemoved, this, &SessionSortFilterProxyModel::forgetOrder);
        connect(items_, &QAbstractItemModel::rowsInserted, this, &SessionSortFilterProxyModel::onRowsInserted);
        connect(items_, &QAbstractItemModel::dataChanged, this, &SessionSortFilterProxyModel::onDataChanged);
        connect(items_, &QAbstractItemModel::layoutChanged, this, &SessionSortFilterProxyModel::onSourceLayoutChanged);
        // The item model never moves rows; should it, the shown tree starts
        // afresh. Column changes are left alone: only column 0 shows, and a
        // row gets its column when its first child arrives.
        connect(items_, &QAbstractItemModel::modelAboutToBeReset, this, &SessionSortFilterProxyModel::beginSourceReset);
        connect(items_, &QAbstractItemModel::modelReset, this, &SessionSortFilterProxyModel::endSourceReset);
        connect(items_, &QAbstractItemModel::rowsAboutToBeMoved, this, &SessionSortFilterProxyModel::beginSourceReset);
        connect(items_, &QAbstractItemModel::rowsMoved, this, &SessionSortFilterProxyModel::endSourceReset);
        // Like any proxy, this one says nothing when its source goes: the
        // view usually goes with it, half destroyed already. The shown rows
        // stay as they were, mapped to nothing.
        connect(items_, &QObject::destroyed, this, &SessionSortFilterProxyModel::forgetOrder);
    }
    QAbstractProxyModel::setSourceModel(items_);
    rebuild();
    endResetModel();
}

void SessionSortFilterProxyModel::beginSourceReset()
{
    beginResetModel();
    forgetOrder();
    shown_.clear();
    arena_.clear();
    root_ = nullptr;
}

void SessionSortFilterProxyModel::endSourceReset()
{
    rebuild();
    endResetModel();
}

void SessionSortFilterProxyModel::setFilterText(const QString& text)
{
    pattern_.setPattern(text);
    matcher_->setPattern(text.toStdString());
    relayout();
}

void SessionSortFilterProxyModel::sort(int column, Qt::SortOrder)
{
    if (column == 0)
        relayout();
}

void SessionSortFilterProxyModel::onSourceLayoutChanged()
{
    forgetOrder();
    relayout();
}

const std::vector<SessionSortFilterProxyModel::Entry>& SessionSortFilterProxyModel::orderUnder(
    QStandardItem* parent) const
{
    auto known = order_.find(parent);
    if (known != order_.end())
        return known->second;
    std::vector<Entry>& entries = order_[parent];
    const int count = parent->rowCount();
    entries.reserve(size_t(count));
    for (int row = 0; row < count; ++row) {
        QStandardItem* child = parent->child(row);
        if (child)
            entries.push_back(Entry{child, child->text(), child->hasChildren()});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.group != b.group)
            return a.group;
        return a.text.compare(b.text, Qt::CaseInsensitive) < 0;
    });
    return entries;
}

SessionSortFilterProxyModel::Node* SessionSortFilterProxyModel::makeNode(QStandardItem* item, Node* parent)
{
    arena_.push_back(Node{item, parent, 0, {}});
    return &arena_.back();
}

void SessionSortFilterProxyModel::rebuild()
{
    shown_.clear();
    arena_.clear();
    root_ = makeNode(items_ ? items_->invisibleRootItem() : nullptr, nullptr);
    if (!items_)
        return;
    fill(root_);
    shown_.emplace(root_->item, root_);
}

bool SessionSortFilterProxyModel::fill(Node* node)
{
    for (const Entry& entry : orderUnder(node->item)) {
        const bool accepted = pattern_.matchesSubsequence(entry.text);
        if (!accepted && !entry.group)
            continue;
        Node* child = makeNode(entry.item, node);
        // A group shows when it matches or holds a match; its rows are
        // filtered one by one either way.
        if (!(entry.group && fill(child)) && !accepted) {
            arena_.pop_back();
            continue;
        }
        child->row = int(node->children.size());
        node->children.push_back(child);
        shown_.emplace(entry.item, child);
    }
    return !node->children.empty();
}

void SessionSortFilterProxyModel::relayout()
{
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Persistent indexes (the view's expanded groups, selection and current
    // row) follow their items into the new tree, or become invalid.
    const QModelIndexList before = persistentIndexList();
    std::vector<const QStandardItem*> itemsBefore;
    itemsBefore.reserve(size_t(before.size()));
    for (const QModelIndex& index : before) {
        const Node* node = nodeOf(index);
        itemsBefore.push_back(node ? node->item : nullptr);
    }
    rebuild();
    QModelIndexList after;
    after.reserve(before.size());
    for (int i = 0; i < before.size(); ++i) {
        const Node* node = shownNode(itemsBefore[size_t(i)]);
        after.append(node && node != root_ ? createIndex(node->row, before.at(i).column(), const_cast<Node*>(node))
                                           : QModelIndex());
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

QModelIndex SessionSortFilterProxyModel::bestMatch() const
{
    double bestScore = 0;
    QModelIndex best;
    std::vector<const Node*> pending;
    if (root_ && items_)
        pending.assign(root_->children.rbegin(), root_->children.rend());
    while (!pending.empty()) {
        const Node* node = pending.back();
        pending.pop_back();
        const double score = matcher_->score(node->item->text());
        if (score > bestScore) {
            bestScore = score;
            best = indexOf(node);
        }
        pending.insert(pending.end(), node->children.rbegin(), node->children.rend());
    }
    return best;
}

SessionSortFilterProxyModel::Node* SessionSortFilterProxyModel::nodeOf(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != this)
        return nullptr;
    return static_cast<Node*>(index.internalPointer());
}

SessionSortFilterProxyModel::Node* SessionSortFilterProxyModel::shownNode(const QStandardItem* item) const
{
    auto found = shown_.find(item);
    return found == shown_.end() ? nullptr : found->second;
}

QModelIndex SessionSortFilterProxyModel::indexOf(const Node* node) const
{
    if (!node || node == root_)
        return QModelIndex();
    return createIndex(node->row, 0, const_cast<Node*>(node));
}

QModelIndex SessionSortFilterProxyModel::index(int row, int column, const QModelIndex& parent) const
{
    const Node* node = parent.isValid() ? nodeOf(parent) : root_;
    if (!node || row < 0 || size_t(row) >= node->children.size() || column != 0)
        return QModelIndex();
    return createIndex(row, column, node->children[size_t(row)]);
}

QModelIndex SessionSortFilterProxyModel::parent(const QModelIndex& child) const
{
    const Node* node = nodeOf(child);
    return node ? indexOf(node->parent) : QModelIndex();
}

QModelIndex SessionSortFilterProxyModel::sibling(int row, int column, const QModelIndex& index) const
{
    return QAbstractItemModel::sibling(row, column, index);
}

int SessionSortFilterProxyModel::rowCount(const QModelIndex& parent) const
{
    const Node* node = parent.isValid() ? nodeOf(parent) : root_;
    return node && parent.column() <= 0 ? int(node->children.size()) : 0;
}

int SessionSortFilterProxyModel::columnCount(const QModelIndex&) const
{
    return items_ ? 1 : 0;
}

bool SessionSortFilterProxyModel::hasChildren(const QModelIndex& parent) const
{
    return rowCount(parent) > 0;
}

QModelIndex SessionSortFilterProxyModel::mapToSource(const QModelIndex& proxyIndex) const
{
    const Node* node = nodeOf(proxyIndex);
    return node && items_ && node->item ? items_->indexFromItem(node->item) : QModelIndex();
}

QModelIndex SessionSortFilterProxyModel::mapFromSource(const QModelIndex& sourceIndex) const
{
    if (!items_ || !sourceIndex.isValid() || sourceIndex.column() != 0)
        return QModelIndex();
    return indexOf(shownNode(items_->itemFromIndex(sourceIndex)));
}

void SessionSortFilterProxyModel::forgetNode(Node* node)
{
    shown_.erase(node->item);
    for (Node* child : node->children)
        forgetNode(child);
}

void SessionSortFilterProxyModel::onRowsAboutToBeRemoved(const QModelIndex& parent, int first, int last)
{
    forgetOrder();
    QStandardItem* holder = parent.isValid() ? items_->itemFromIndex(parent) : items_->invisibleRootItem();
    Node* under = shownNode(holder);
    if (!holder || !under)
        return;
    std::vector<int> going;
    for (int row = first; row <= last; ++row) {
        if (const Node* node = shownNode(holder->child(row)))
            going.push_back(node->row);
    }
    std::sort(going.begin(), going.end());
    // Whole runs of adjacent rows at a time, the last run first, so clearing
    // ten thousand rows is one removal and the rows before a run keep their
    // numbers.
    for (size_t end = going.size(); end > 0;) {
        size_t begin = end - 1;
        while (begin > 0 && going[begin - 1] == going[begin] - 1)
            --begin;
        const int from = going[begin];
        const int to = going[end - 1];
        beginRemoveRows(indexOf(under), from, to);
        for (int row = from; row <= to; ++row)
            forgetNode(under->children[size_t(row)]);
        under->children.erase(under->children.begin() + from, under->children.begin() + to + 1);
        for (size_t i = size_t(from); i < under->children.size(); ++i)
            under->children[i]->row = int(i);
        endRemoveRows();
        end = begin;
    }
}

bool SessionSortFilterProxyModel::holdsMatch(QStandardItem* item) const
{
    if (pattern_.matchesSubsequence(item->text()))
        return true;
    for (int row = 0; row < item->rowCount(); ++row) {
        if (QStandardItem* child = item->child(row); child && holdsMatch(child))
            return true;
    }
    return false;
}

SessionSortFilterProxyModel::Node* SessionSortFilterProxyModel::showLast(QStandardItem* item)
{
    if (Node* known = shownNode(item))
        return known;
    QStandardItem* parentItem = item->parent() ? item->parent() : items_->invisibleRootItem();
    Node* under = showLast(parentItem);
    // Showing a hidden group fills it with the rows the filter takes, this
    // one among them.
    if (Node* filled = shownNode(item))
        return filled;
    const int row = int(under->children.size());
    beginInsertRows(indexOf(under), row, row);
    Node* node = makeNode(item, under);
    node->row = row;
    under->children.push_back(node);
    shown_.emplace(item, node);
    // A group that arrives with rows shows those the filter takes.
    if (item->hasChildren())
        fill(node);
    endInsertRows();
    return node;
}

void SessionSortFilterProxyModel::onRowsInserted(const QModelIndex& parent, int first, int last)
{
    forgetOrder();
    QStandardItem* holder = parent.isValid() ? items_->itemFromIndex(parent) : items_->invisibleRootItem();
    if (!holder)
        return;
    for (int row = first; row <= last; ++row) {
        QStandardItem* item = holder->child(row);
        if (item && holdsMatch(item))
            showLast(item);
    }
}

void SessionSortFilterProxyModel::onDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                                const QVector<int>& roles)
{
    forgetOrder();
    if (!topLeft.isValid() || !bottomRight.isValid())
        return;
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
        const QModelIndex shown = mapFromSource(topLeft.sibling(row, 0));
        if (shown.isValid())
            emit dataChanged(shown, shown, roles);
    }
}
