/*
 * Keeps search ranges on the same text while the document is edited. The constructor registers as
 * a watcher and the destructor unregisters, unless documentDestroyed has already cleared the
 * pointer. Edits arrive through changed, which shifts the scope ranges and the start range by one
 * shared rule.
 */
#include "text/editor/FindState.h"

#include "text/document/Document.h"

#include <algorithm>

FindState::FindState(Document* document) : document_(document)
{
    if (document_)
        document_->addWatcher(this);
}

FindState::~FindState()
{
    if (document_)
        document_->removeWatcher(this);
}

void FindState::documentDestroyed(Document* document)
{
    if (document == document_) {
        document_ = nullptr;
        scope_.clear();
    }
}

void FindState::setScope(std::vector<Range> ranges)
{
    std::sort(ranges.begin(), ranges.end());
    scope_.clear();
    for (const Range& range : ranges) {
        // After sorting by start, only the last kept range can touch the next: (0,5), (5,9) become
        // (0,9). The max keeps a nested (2,4) from shortening it.
        if (!scope_.empty() && range.first <= scope_.back().second)
            scope_.back().second = std::max(scope_.back().second, range.second);
        else
            scope_.push_back(range);
    }
}

bool FindState::scopeHolds(int64_t start, int64_t end) const
{
    for (const Range& range : scope_) {
        if (range.first <= start && end <= range.second)
            return true;
    }
    return false;
}

void FindState::changed(const ChangeRecord& change)
{
    const int64_t p = change.position;
    const int64_t removed = change.deletedLength;
    const int64_t delta = change.insertedLength - removed;
    // Text inserted inside a range, or at its end, belongs to it: a
    // replacement that ends where the range ends stays in scope.
    const auto move = [&](int64_t q, bool isEnd) {
        // For a range 10 to 20, replacing 15 to 20 by 8 moves the end to 23; replacing 5 to 15 by
        // 3 gives 5 to 13.
        if (q < p || (!isEnd && q == p && removed == 0))
            return q;
        if (q >= p + removed)
            return q + delta;
        return isEnd ? p + change.insertedLength : p;
    };
    for (Range& range : scope_) {
        range.first = move(range.first, false);
        range.second = std::max(range.first, move(range.second, true));
    }
    if (startRange_.anchor().position() >= 0)
        startRange_ = SelectionRange(move(startRange_.anchor().position(), false),
                                     move(startRange_.caret().position(), false), startRange_.type());
}
