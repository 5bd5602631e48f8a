/*
 * Presents the session items as a sorted and filtered tree, groups first. It works in two layers:
 * a flat depth-first order of the source rows with their case-folded texts, and a tree of nodes
 * for the rows shown, whose addresses are the internal pointers of the proxy's indexes. A new
 * filter text rebuilds the nodes from the order, which is kept. Source changes drop the order;
 * inserts and removals then patch the nodes in place, and the next relayout sorts afresh. The
 * order can be prepared in slices before its model becomes the source.
 */
#include "panes/SessionSortFilterProxyModel.h"

#include "widgets/FuzzyMatcher.h"

#include <QStandardItemModel>
#include <QStringView>
#include <QtAlgorithms>

#include <algorithm>
#include <climits>

namespace {

// Enough for a word typed and erased again key by key.
constexpr size_t kSessionFiltersKept = 16;

// Whether the units of wanted occur in text in their order. Both are
// lower-cased already.
bool sessionRowHoldsInOrder(const ushort* text, int size, const ushort* wanted, int length)
{
    // A text shorter than the pattern can't hold it, which settles many rows without a scan.
    if (size < length)
        return false;
    int at = 0;
    for (int k = 0; k < length; ++k) {
        // Taking the earliest occurrence leaves the most text for the rest. In "prod-web", "pwb"
        // is found at 0, 5 and 7, while "bw" fails because no w follows the b.
        while (at < size && text[at] != wanted[k])
            ++at;
        if (at == size)
            return false;
        ++at;
    }
    return true;
}

// The order of QString::compare without case, which folds unit by unit:
// ASCII units are folded here and only the rest from the first other unit
// goes to the compare. Sorting a group of thousands of sessions spent most
// of its time in the compare's folding.
bool lessWithoutCase(const QString& a, const QString& b)
{
    const ushort* x = a.utf16();
    const ushort* y = b.utf16();
    const int common = std::min(a.size(), b.size());
    for (int i = 0; i < common; ++i) {
        ushort p = x[i];
        ushort q = y[i];
        // The units before i were equal once folded, so the remainders alone decide.
        if (p >= 128 || q >= 128)
            return QStringView(x + i, a.size() - i).compare(QStringView(y + i, b.size() - i), Qt::CaseInsensitive) < 0;
        // Folding is towards lower case, which matters for the signs between the two alphabets:
        // '_' (95) comes before 'b' (98), so "A_" sorts before "AB".
        if (p >= 'A' && p <= 'Z')
            p += 'a' - 'A';
        if (q >= 'A' && q <= 'Z')
            q += 'a' - 'A';
        if (p != q)
            return p < q;
    }
    // With an equal common part the shorter text comes first. Equal texts give false both ways, as
    // a sort's comparison must.
    return a.size() < b.size();
}

} // namespace

SessionSortFilterProxyModel::SessionSortFilterProxyModel(QObject* parent)
    : TreeViewFilterModel(parent)
    , matcher_(std::make_unique<FuzzyMatcher>(FuzzyMatcher::FuzzyDefault))
{
    // Even without a source there is a root node, so the model answers as an empty one.
    rebuild();
}

SessionSortFilterProxyModel::~SessionSortFilterProxyModel() = default;

void SessionSortFilterProxyModel::setSourceModel(QAbstractItemModel* sourceModel)
{
    beginResetModel();
    if (items_)
        disconnect(items_, nullptr, this, nullptr);
    // A source of another type becomes null here and leaves the proxy empty.
    items_ = qobject_cast<QStandardItemModel*>(sourceModel);
    // The connections made below take over from the ones that guarded the prepared order.
    stopWatchingPrepared();
    // An order prepared for the new source is kept.
    if (!items_ || !ordered_ || orderOf_ != items_)
        forgetOrder();
    if (items_) {
        connect(items_, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                &SessionSortFilterProxyModel::onRowsAboutToBeRemoved);
        // Dropped a second time after the removal, as an order built between the two signals would
        // still hold the rows that went.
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
    // The source is about to drop its items, so the nodes that point to them go now. With a null
    // root the model reports no rows until endSourceReset() rebuilds it.
    beginResetModel();
    forgetOrder();
    shown_.clear();
    shownMapped_ = false;
    added_.clear();
    built_.clear();
    root_ = nullptr;
}

void SessionSortFilterProxyModel::endSourceReset()
{
    rebuild();
    endResetModel();
}

void SessionSortFilterProxyModel::setFilterText(const QString& text)
{
    // The two patterns serve different ends: pattern_ decides which rows show, matcher_ scores the
    // shown ones in bestMatch().
    pattern_.setPattern(text);
    matcher_->setPattern(text.toStdString());
    relayout();
}

// The requested direction is ignored: rows are in ascending order with groups first. If no source
// change dropped the order, the rows aren't sorted again.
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

std::vector<SessionSortFilterProxyModel::Entry> SessionSortFilterProxyModel::sortedChildren(QStandardItem* parent)
{
    std::vector<Entry> entries;
    const int count = parent->rowCount();
    entries.reserve(size_t(count));
    for (int row = 0; row < count; ++row) {
        QStandardItem* child = parent->child(row);
        if (child)
            entries.push_back(Entry{child, child->text(), child->hasChildren()});
    }
    // Stable, so rows whose labels differ only in case keep the source's order. Group "zoo" with
    // the sessions "web" and "Alpha" gives zoo, Alpha, web.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.group != b.group)
            return a.group;
        return lessWithoutCase(a.text, b.text);
    });
    return entries;
}

void SessionSortFilterProxyModel::ensureOrder()
{
    if (!items_ || (ordered_ && orderOf_ == items_))
        return;
    // An order already begun for this source is carried on, not restarted; advanceOrder() then
    // finishes it in one go.
    if (orderOf_ != items_ || ordered_ || pending_.empty())
        startOrder(items_);
    ordered_ = advanceOrder(INT_MAX);
}

// Call it repeatedly with the same model until it returns true; each call orders up to the given
// number of rows. Setting that model as the source then finds the order ready.
bool SessionSortFilterProxyModel::prepareOrder(QStandardItemModel* items, int rows, size_t knownRows)
{
    if (!items)
        return false;
    if (orderOf_ == items && ordered_)
        return true;
    if (orderOf_ != items || pending_.empty()) {
        startOrder(items, knownRows);
        // Until it is the source, nothing else says when it changes.
        if (items != items_) {
            const auto restart = [this] { forgetOrder(); };
            preparedWatch_ = {
                connect(items, &QAbstractItemModel::rowsInserted, this, restart),
                connect(items, &QAbstractItemModel::rowsRemoved, this, restart),
                connect(items, &QAbstractItemModel::rowsMoved, this, restart),
                connect(items, &QAbstractItemModel::dataChanged, this, restart),
                connect(items, &QAbstractItemModel::layoutChanged, this, restart),
                connect(items, &QAbstractItemModel::modelReset, this, restart),
            };
        }
    }
    ordered_ = advanceOrder(rows);
    return ordered_;
}

void SessionSortFilterProxyModel::startOrder(QStandardItemModel* items, size_t knownRows)
{
    forgetOrder();
    orderOf_ = items;
    // Nodes refer to rows by their place in the order. This number tells whether the order they
    // were built from is still the present one.
    ++orderNumber_;
    // Sized once: grown a push at a time, the lists of some hundred thousand
    // rows left the memory they outgrew behind. The texts' length is not
    // known without asking every row: that list is trimmed once whole.
    const size_t rows = knownRows ? knownRows : countRows(items->invisibleRootItem());
    order_.reserve(rows);
    foldedAt_.reserve(rows + 1);
    // Row i's folded text lies between foldedAt_[i] and foldedAt_[i + 1], hence the leading 0 and
    // one element more than there are rows.
    foldedAt_.push_back(0);
    // The -1 marks the top level, which has no entry of its own whose end must be set.
    pending_.push_back(Pending{sortedChildren(items->invisibleRootItem()), 0, -1});
}

size_t SessionSortFilterProxyModel::countRows(const QStandardItem* parent)
{
    // Includes rows without an item, which the order leaves out, so the sum may be somewhat high;
    // that is enough for reserving.
    size_t rows = size_t(parent->rowCount());
    for (int row = 0; row < parent->rowCount(); ++row) {
        const QStandardItem* child = parent->child(row);
        if (child && child->hasChildren())
            rows += countRows(child);
    }
    return rows;
}

bool SessionSortFilterProxyModel::advanceOrder(int rows)
{
    // A stack of half-done groups replaces recursion, so the walk can stop after any row and
    // resume later. Group G with x and y, followed by z, gives the entries 0 to 3 with the ends 3,
    // 2, 3 and 4. Finished groups don't count as taken rows.
    for (int taken = 0; !pending_.empty() && taken < rows;) {
        Pending& group = pending_.back();
        if (group.next == group.rows.size()) {
            // The group's last descendant has been added, so its end can now point past them;
            // until here it covered just the group itself.
            if (group.at >= 0)
                order_[size_t(group.at)].end = int(order_.size());
            pending_.pop_back();
            if (pending_.empty())
                folded_.shrink_to_fit();
            continue;
        }
        Entry& entry = group.rows[group.next++];
        const int at = int(order_.size());
        QStandardItem* item = entry.item;
        const bool isGroup = entry.group;
        // Read, not written: a write would copy the text the item shares.
        for (const QChar c : qAsConst(entry.text))
            folded_.push_back(SubsequencePattern::folded(c).unicode());
        foldedAt_.push_back(int(folded_.size()));
        order_.push_back(std::move(entry));
        order_.back().end = at + 1;
        ++taken;
        // The group's rows follow it. The push may move `group` and `entry`.
        if (isGroup)
            pending_.push_back(Pending{sortedChildren(item), 0, at});
    }
    return pending_.empty();
}

void SessionSortFilterProxyModel::stopWatchingPrepared()
{
    for (const QMetaObject::Connection& connection : preparedWatch_)
        disconnect(connection);
    preparedWatch_.clear();
}

// Drops the order and what is numbered by it: the folded texts, the rows earlier filters took and
// the node of each entry. The shown nodes stay, so the view keeps its rows until the next rebuild.
void SessionSortFilterProxyModel::forgetOrder()
{
    stopWatchingPrepared();
    pending_.clear();
    orderOf_ = nullptr;
    // Each added session forgets it: clearing what is clear already would
    // still sweep the look-up's buckets.
    if (!ordered_ && order_.empty() && foldedAt_.empty())
        return;
    ordered_ = false;
    order_.clear();
    folded_.clear();
    foldedAt_.clear();
    taken_.clear();
    shownEntries_.clear();
}

bool SessionSortFilterProxyModel::foldedHolds(int entry) const
{
    const int from = foldedAt_[size_t(entry)];
    return sessionRowHoldsInOrder(folded_.data() + from, foldedAt_[size_t(entry) + 1] - from, pattern_.text().utf16(),
                                  pattern_.length());
}

void SessionSortFilterProxyModel::takeRows()
{
    const QString& wanted = pattern_.text();
    takesAll_ = wanted.isEmpty();
    if (takesAll_)
        return;
    // A filter used before needs no test at all. Moving it to the front keeps the list in order of
    // last use, so the one dropped from the back is the one unused for longest.
    for (auto known = taken_.begin(); known != taken_.end(); ++known) {
        if (known->pattern == wanted) {
            Taken again = std::move(*known);
            taken_.erase(known);
            taken_.push_front(std::move(again));
            return;
        }
    }
    // A row that holds this filter holds every filter made of some of its
    // characters in their order: only the rows the narrowest such earlier
    // filter took can be taken.
    const Taken* base = nullptr;
    for (const Taken& earlier : taken_) {
        // With "w" and "wb" used before, both are contained in "web"; the one that took fewer rows
        // is chosen.
        if ((!base || earlier.count < base->count)
            && sessionRowHoldsInOrder(wanted.utf16(), wanted.size(), earlier.pattern.utf16(), earlier.pattern.size()))
            base = &earlier;
    }
    // One bit per row, rounded up to whole words: 130 rows need (130 + 63) / 64 = 3 words.
    Taken now{wanted, std::vector<uint64_t>((order_.size() + 63) / 64, 0), 0};
    auto test = [this, &now](int entry) {
        if (foldedHolds(entry)) {
            // Row 70 is bit 6 of word 1.
            now.rows[size_t(entry) >> 6] |= uint64_t(1) << (entry & 63);
            ++now.count;
        }
    };
    if (base) {
        for (size_t word = 0; word < base->rows.size(); ++word) {
            // bits & (bits - 1) clears the lowest set bit, so the loop visits just the rows the
            // earlier filter took.
            for (uint64_t bits = base->rows[word]; bits != 0; bits &= bits - 1)
                test(int(word * 64 + qCountTrailingZeroBits(bits)));
        }
    } else {
        for (int entry = 0; entry < int(order_.size()); ++entry)
            test(entry);
    }
    // Added after the loops, as base points into this same list.
    taken_.push_front(std::move(now));
    if (taken_.size() > kSessionFiltersKept)
        taken_.pop_back();
}

SessionSortFilterProxyModel::Node* SessionSortFilterProxyModel::makeNode(QStandardItem* item, Node* parent, int entry)
{
    // Nodes made after a rebuild are kept apart from built_, whose room was reserved for the
    // order's rows alone.
    added_.push_back(Node{item, parent, 0, entry, {}});
    return &added_.back();
}

void SessionSortFilterProxyModel::rebuild()
{
    // The look-up is filled on demand, so after many rebuilds there is nothing to clear.
    if (shownMapped_)
        shown_.clear();
    shownMapped_ = false;
    added_.clear();
    built_.clear();
    // Comes before the reserve and the loops below, which depend on the order's final size.
    ensureOrder();
    builtFrom_ = orderNumber_;
    // One node at most per row and the root: the nodes never move.
    built_.reserve(order_.size() + 1);
    built_.push_back(Node{items_ ? items_->invisibleRootItem() : nullptr, nullptr, 0, -1, {}});
    root_ = &built_.back();
    shownEntries_.assign(order_.size(), nullptr);
    if (!items_)
        return;
    // The rows the filter takes are worked out first, since filling asks about them one at a time.
    takeRows();
    fillFromOrder(root_, 0, int(order_.size()));
}

bool SessionSortFilterProxyModel::fillFromOrder(Node* node, int from, int to)
{
    // Stepping to an entry's end skips its descendants and lands on its next sibling; the
    // descendants are handled by the recursive call.
    for (int at = from; at < to; at = order_[size_t(at)].end) {
        const Entry& entry = order_[size_t(at)];
        const bool accepted = takes(at);
        if (!accepted && !entry.group)
            continue;
        // Added before it is known whether the row stays, because the rows below need their
        // parent's address.
        built_.push_back(Node{entry.item, node, 0, at, {}});
        Node* child = &built_.back();
        // A group shows when it matches or holds a match; its rows are
        // filtered one by one either way.
        if (!(entry.group && fillFromOrder(child, at + 1, entry.end)) && !accepted) {
            // A rejected group has kept no descendant, and those tried were popped again, so the
            // last node is its own.
            built_.pop_back();
            continue;
        }
        child->row = int(node->children.size());
        node->children.push_back(child);
        shownEntries_[size_t(at)] = child;
    }
    return !node->children.empty();
}

// The counterpart of fillFromOrder() for rows that arrive once the order is dropped: it sorts and
// matches the items themselves. Its nodes get -1 as they have no place in an order.
bool SessionSortFilterProxyModel::fillFromItems(Node* node)
{
    for (const Entry& entry : sortedChildren(node->item)) {
        const bool accepted = pattern_.matchesSubsequence(entry.text);
        if (!accepted && !entry.group)
            continue;
        Node* child = makeNode(entry.item, node, -1);
        if (!(entry.group && fillFromItems(child)) && !accepted) {
            added_.pop_back();
            continue;
        }
        child->row = int(node->children.size());
        node->children.push_back(child);
    }
    return !node->children.empty();
}

void SessionSortFilterProxyModel::relayout()
{
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Persistent indexes (the view's expanded groups, selection and current
    // row) follow their items into the new tree, or become invalid. Their
    // nodes tell where in the order their items stand, unless the rows
    // changed since.
    const QModelIndexList before = persistentIndexList();
    std::vector<const QStandardItem*> items(size_t(before.size()), nullptr);
    std::vector<int> entries(size_t(before.size()), -1);
    bool known = true;
    for (size_t i = 0; i < items.size(); ++i) {
        // Read now, because rebuild() frees the nodes the old indexes point to.
        if (const Node* node = nodeOf(before.at(int(i)))) {
            items[i] = node->item;
            entries[i] = node->entry;
            known = known && node->entry >= 0;
        }
    }
    const quint64 builtFrom = builtFrom_;
    rebuild();
    // With the order unchanged, as when only the filter text differs, the entry numbers still hold
    // and the search is spared.
    if (!known || builtFrom != builtFrom_)
        findEntries(items, &entries);
    QModelIndexList after;
    after.reserve(before.size());
    for (int i = 0; i < before.size(); ++i) {
        const int entry = entries[size_t(i)];
        // An entry without a node is hidden by the filter, so its index becomes invalid.
        const Node* node = entry < 0 ? nullptr : shownEntries_[size_t(entry)];
        after.append(node ? createIndex(node->row, before.at(i).column(), const_cast<Node*>(node)) : QModelIndex());
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void SessionSortFilterProxyModel::findEntries(const std::vector<const QStandardItem*>& items,
                                              std::vector<int>* entries) const
{
    // A look-up of the few items asked for, not one of every row.
    std::unordered_map<const QStandardItem*, std::vector<size_t>> wanted;
    for (size_t i = 0; i < items.size(); ++i) {
        (*entries)[i] = -1;
        if (items[i])
            wanted[items[i]].push_back(i);
    }
    if (wanted.empty())
        return;
    for (size_t at = 0; at < order_.size(); ++at) {
        const auto found = wanted.find(order_[at].item);
        if (found == wanted.end())
            continue;
        for (const size_t i : found->second)
            (*entries)[i] = int(at);
    }
}

QModelIndex SessionSortFilterProxyModel::bestMatch() const
{
    double bestScore = 0;
    QModelIndex best;
    std::vector<const Node*> pending;
    // Children are pushed in reverse so that the stack yields them from the top down, as the view
    // shows them.
    if (root_ && items_)
        pending.assign(root_->children.crbegin(), root_->children.crend());
    while (!pending.empty()) {
        const Node* node = pending.back();
        pending.pop_back();
        // The order's copy of the text is used only when the node's number belongs to the present
        // order; otherwise the item is asked.
        const bool known = ordered_ && orderOf_ == items_ && builtFrom_ == orderNumber_ && node->entry >= 0;
        const double score = matcher_->score(known ? order_[size_t(node->entry)].text : node->item->text());
        // Strictly greater, so the upper of two equal rows wins, and without a score above 0 the
        // result is an invalid index.
        if (score > bestScore) {
            bestScore = score;
            best = indexOf(node);
        }
        pending.insert(pending.end(), node->children.crbegin(), node->children.crend());
    }
    return best;
}

SessionSortFilterProxyModel::Node* SessionSortFilterProxyModel::nodeOf(const QModelIndex& index) const
{
    // Another model's internal pointer would be misread as a node, so such an index is turned
    // away.
    if (!index.isValid() || index.model() != this)
        return nullptr;
    return static_cast<Node*>(index.internalPointer());
}

void SessionSortFilterProxyModel::mapShown(Node* node) const
{
    shown_.emplace(node->item, node);
    for (Node* child : qAsConst(node->children))
        mapShown(child);
}

SessionSortFilterProxyModel::Node* SessionSortFilterProxyModel::shownNode(const QStandardItem* item) const
{
    // Built on the first question after a rebuild. The root is entered too, under the invisible
    // root item, so top-level rows find their parent like the others.
    if (!shownMapped_) {
        if (root_)
            mapShown(root_);
        shownMapped_ = true;
    }
    auto found = shown_.find(item);
    return found == shown_.end() ? nullptr : found->second;
}

QModelIndex SessionSortFilterProxyModel::indexOf(const Node* node) const
{
    // The root has no index: Qt expects an invalid one as the parent of top-level rows.
    if (!node || node == root_)
        return QModelIndex();
    return createIndex(node->row, 0, const_cast<Node*>(node));
}

QModelIndex SessionSortFilterProxyModel::index(int row, int column, const QModelIndex& parent) const
{
    const Node* node = parent.isValid() ? nodeOf(parent) : root_;
    if (!node || row < 0 || row >= node->children.size() || column != 0)
        return QModelIndex();
    return createIndex(row, column, node->children[row]);
}

QModelIndex SessionSortFilterProxyModel::parent(const QModelIndex& child) const
{
    const Node* node = nodeOf(child);
    return node ? indexOf(node->parent) : QModelIndex();
}

QModelIndex SessionSortFilterProxyModel::sibling(int row, int column, const QModelIndex& index) const
{
    // Goes to the plain item model's version, which answers through index() and parent() of this
    // class.
    return QAbstractItemModel::sibling(row, column, index);
}

int SessionSortFilterProxyModel::rowCount(const QModelIndex& parent) const
{
    const Node* node = parent.isValid() ? nodeOf(parent) : root_;
    // An invalid parent has column -1 and stands for the top level. By Qt's convention only column
    // 0 has children.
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

Qt::ItemFlags SessionSortFilterProxyModel::flags(const QModelIndex& index) const
{
    const Node* node = nodeOf(index);
    return node && node->item ? node->item->flags() : QAbstractProxyModel::flags(index);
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
    // A row the filter hides has no node and so maps to an invalid index.
    return indexOf(shownNode(items_->itemFromIndex(sourceIndex)));
}

void SessionSortFilterProxyModel::forgetNode(Node* node)
{
    // Only the look-up entries go; the nodes' storage stays until the next rebuild or source
    // reset.
    shown_.erase(node->item);
    for (Node* child : qAsConst(node->children))
        forgetNode(child);
}

void SessionSortFilterProxyModel::onRowsAboutToBeRemoved(const QModelIndex& parent, int first, int last)
{
    forgetOrder();
    QStandardItem* holder = parent.isValid() ? items_->itemFromIndex(parent) : items_->invisibleRootItem();
    Node* under = shownNode(holder);
    // Rows inside a hidden group aren't shown, so there is nothing to remove.
    if (!holder || !under)
        return;
    std::vector<int> going;
    for (int row = first; row <= last; ++row) {
        if (const Node* node = shownNode(holder->child(row)))
            going.push_back(node->row);
    }
    // Rows adjacent in the source may be apart here and the other way round, so the shown numbers
    // are sorted before runs are sought.
    std::sort(going.begin(), going.end());
    // Whole runs of adjacent rows at a time, the last run first, so clearing
    // ten thousand rows is one removal and the rows before a run keep their
    // numbers.
    for (size_t end = going.size(); end > 0;) {
        size_t begin = end - 1;
        // For the rows 2, 3, 4 and 7, row 7 goes first and then 2 to 4 as one run.
        while (begin > 0 && going[begin - 1] == going[begin] - 1)
            --begin;
        const int from = going[begin];
        const int to = going[end - 1];
        beginRemoveRows(indexOf(under), from, to);
        for (int row = from; row <= to; ++row)
            forgetNode(under->children[row]);
        under->children.erase(under->children.begin() + from, under->children.begin() + to + 1);
        // The rows after the gap move up, and their stored numbers must match their positions
        // again before endRemoveRows() tells the view.
        for (int i = from; i < under->children.size(); ++i)
            under->children[i]->row = i;
        endRemoveRows();
        end = begin;
    }
}

// Looks into the whole subtree, as a group whose own name doesn't match must still show for a
// match inside it.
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
    // Shows the ancestors first, from the top down; the recursion ends at the root, which is in
    // the look-up. For x in a hidden group G, showing G already takes x in, and the check below
    // finds it.
    Node* under = showLast(parentItem);
    // Showing a hidden group fills it with the rows the filter takes, this
    // one among them.
    if (Node* filled = shownNode(item))
        return filled;
    // Added at the end, not in its sorted place; a later relayout moves it there.
    const int row = int(under->children.size());
    beginInsertRows(indexOf(under), row, row);
    Node* node = makeNode(item, under, -1);
    node->row = row;
    under->children.push_back(node);
    // A group that arrives with rows shows those the filter takes.
    if (item->hasChildren())
        fillFromItems(node);
    // Entered before endInsertRows(), since those who hear of the new rows may ask to map them at
    // once.
    mapShown(node);
    endInsertRows();
    return node;
}

void SessionSortFilterProxyModel::onRowsInserted(const QModelIndex& parent, int first, int last)
{
    // The entries' numbers no longer fit the source once a row is added.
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
    // The order holds copies of the texts, which may be outdated now. The shown rows stay where
    // they are even if a new text would sort or filter otherwise; the next relayout settles that.
    forgetOrder();
    if (!topLeft.isValid() || !bottomRight.isValid())
        return;
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
        const QModelIndex shown = mapFromSource(topLeft.sibling(row, 0));
        if (shown.isValid())
            emit dataChanged(shown, shown, roles);
    }
}
