/*
 * Keeps the carets and selected ranges of a view in a list, one of them the main one, and moves
 * them along with edits. The methods count on at least one range being there. A column range can
 * be stored as two corners; it is cut into one piece per display line, with the host's help, when
 * a query or normalise needs that. In a normalised list of more than four ranges, moveForChange
 * lets the tail owe a shift, which must be settled before positions there are used. state_ caches
 * whether the list is normalised and in order.
 */
#include "text/editor/Selection.h"

#include "text/editor/SelectionBytes.h"
#include "text/storage/RunStyles.h"

#include <algorithm>
#include <cassert>
#include <limits>

namespace {

constexpr uint32_t kNoLimit = std::numeric_limits<uint32_t>::max();

void shiftRange(SelectionRange& range, int64_t delta)
{
    range.caret().add(delta);
    range.anchor().add(delta);
}

} // namespace

Selection::Selection(Host* host)
    : host_(host)
{
    // Gives the list the one range that clampedIndex counts on. This already asks the host for
    // isFixedWidth, so a host passed in must be able to answer during construction.
    setSingle(SelectionRange(0));
}

Selection::~Selection() = default;

// ---- reading ---------------------------------------------------------------

int Selection::clampedIndex(uint32_t index) const
{
    // An index past the end means the last range, and so does a negative one cast to unsigned:
    // with 3 ranges, 7 and -1 both give 2.
    const int count = rangeCount();
    assert(count > 0);
    return index >= static_cast<uint32_t>(count) ? count - 1 : static_cast<int>(index);
}

const SelectionRange& Selection::exactRange(uint32_t index) const
{
    const int i = clampedIndex(index);
    // Settles the owed shift only up to this range, which keeps reading a low index cheap. So even
    // a const read can write to ranges_. The reference returned lasts only until the list changes.
    applyPendingShift(static_cast<uint32_t>(i) + 1);
    return ranges_[static_cast<size_t>(i)];
}

int Selection::mainIndex() const
{
    return clampedIndex(static_cast<uint32_t>(mainIndex_));
}

int Selection::setMainIndex(uint32_t index)
{
    if (index < static_cast<uint32_t>(rangeCount()))
        mainIndex_ = static_cast<int32_t>(index);
    return rangeCount();
}

SelectionRange Selection::mainRange() const
{
    return exactRange(static_cast<uint32_t>(mainIndex()));
}

SelectionPosition Selection::mainCaret() const
{
    return mainRange().caret();
}

SelectionPosition Selection::mainAnchor() const
{
    return mainRange().anchor();
}

SelectionRange Selection::rangeAt(uint32_t index, bool clamp) const
{
    if (!clamp && index >= static_cast<uint32_t>(rangeCount()))
        return SelectionRange();
    return exactRange(index);
}

SelectionPosition Selection::startAt(uint32_t index) const
{
    return exactRange(index).start();
}

SelectionPosition Selection::endAt(uint32_t index) const
{
    return exactRange(index).end();
}

SelectionPosition Selection::caretAt(uint32_t index) const
{
    return exactRange(index).caret();
}

SelectionPosition Selection::anchorAt(uint32_t index) const
{
    return exactRange(index).anchor();
}

void Selection::setRangeAt(uint32_t index, const SelectionRange& range)
{
    const int i = clampedIndex(index);
    // Settled through this index first; otherwise the new range would still owe a shift from an
    // edit made before it was set.
    applyPendingShift(static_cast<uint32_t>(i) + 1);
    ranges_[static_cast<size_t>(i)] = range;
    state_ &= static_cast<uint8_t>(~OrderKnown);
}

std::vector<SelectionRange> Selection::copyRanges() const
{
    flushPendingShift();
    return std::vector<SelectionRange>(ranges_.begin(), ranges_.end());
}

// ---- tests -----------------------------------------------------------------

int64_t Selection::displayLineOf(const SelectionPosition& position) const
{
    return host_ ? host_->displayLineFromPosition(position) : 0;
}

void Selection::fillX(SelectionRange& range) const
{
    if (!host_)
        return;
    // A negative x counts as not measured yet; one that is already set is kept.
    if (range.caret().x() < 0.0)
        range.caret().setX(host_->xFromPosition(range.caret()));
    if (range.anchor().x() < 0.0)
        range.anchor().setX(host_->xFromPosition(range.anchor()));
}

bool Selection::isEmpty(bool withVirtualSpace) const
{
    flushPendingShift();
    for (const SelectionRange& range : ranges_) {
        if (!rangeIsEmpty(range, withVirtualSpace))
            return false;
    }
    return true;
}

bool Selection::rangeIsEmpty(const SelectionRange& range, bool withVirtualSpace) const
{
    if (!range.isColumn() || !host_)
        return range.isEmpty(withVirtualSpace);
    // A rectangle is empty when its sides share one x, or when both sides fall on the same
    // position in each display line it crosses. The copy keeps the measured x out of the stored
    // range.
    SelectionRange filled = range;
    fillX(filled);
    if (filled.caret().x() == filled.anchor().x())
        return true;
    const int64_t last = displayLineOf(filled.end());
    for (int64_t line = displayLineOf(filled.start()); line <= last; ++line) {
        const SelectionPosition a = host_->positionInDisplayLine(line, filled.caret().x());
        const SelectionPosition b = host_->positionInDisplayLine(line, filled.anchor().x());
        if (a.position() != b.position() || (withVirtualSpace && a.virtualSpace() != b.virtualSpace()))
            return false;
    }
    return true;
}

bool Selection::isColumnOnOneLine(const SelectionRange& range) const
{
    return range.caret().position() == range.anchor().position()
        || displayLineOf(range.caret()) == displayLineOf(range.anchor());
}

bool Selection::isSingle() const
{
    if (rangeCount() != 1)
        return false;
    // A lone column range over several display lines stands for several pieces, so it does not
    // count as single.
    const SelectionRange& range = exactRange(0);
    return !range.isColumn() || isColumnOnOneLine(range);
}

bool Selection::isRectangular() const
{
    // Group ids and types do not depend on positions, so an owed shift need not be settled here.
    const int64_t group = ranges_[static_cast<size_t>(mainIndex())].groupId();
    for (const SelectionRange& range : ranges_) {
        if (!range.isColumn() || range.groupId() != group)
            return false;
    }
    return true;
}

bool Selection::inMainGroup(uint32_t index) const
{
    // With multipleCaret_ on, group ids are ignored and all ranges count as one group.
    if (multipleCaret_)
        return true;
    return ranges_[static_cast<size_t>(clampedIndex(index))].groupId()
        == ranges_[static_cast<size_t>(mainIndex())].groupId();
}

bool Selection::sameGroupAsMain(const SelectionRange& range) const
{
    return range.groupId() == ranges_[static_cast<size_t>(mainIndex())].groupId();
}

bool Selection::isOrdered() const
{
    // Ranges may touch but not overlap: 3-5 and 5-8 are in order, 3-6 and 5-8 are not. Code that
    // moves ranges past each other must clear OrderKnown, or candidateRanges would run its binary
    // search on an unsorted list.
    if (state_ & OrderKnown)
        return (state_ & Ordered) != 0;
    flushPendingShift();
    bool ordered = true;
    for (size_t i = 1; i < ranges_.size() && ordered; ++i)
        ordered = !(ranges_[i].start() < ranges_[i - 1].end());
    state_ = static_cast<uint8_t>((state_ & ~Ordered) | (ordered ? Ordered : 0) | OrderKnown);
    return ordered;
}

std::pair<int, int> Selection::candidateRanges(int64_t from, int64_t to) const
{
    flushPendingShift();
    if (!isOrdered())
        return { 0, rangeCount() };
    // Ranges that only touch the span are included. For 10 to 20 and the ranges 0-5, 8-10, 12-15,
    // 20-25 and 30-40 the result is the half-open pair 1, 4. A list out of order yields all
    // ranges, so callers still test each one.
    const auto first = std::partition_point(ranges_.begin(), ranges_.end(),
                                            [from](const SelectionRange& r) { return r.endPosition() < from; });
    const auto last = std::partition_point(first, ranges_.end(),
                                           [to](const SelectionRange& r) { return r.startPosition() <= to; });
    return { static_cast<int>(first - ranges_.begin()), static_cast<int>(last - ranges_.begin()) };
}

std::vector<SelectionRange> Selection::rangesIn(const SelectionPosition& from, const SelectionPosition& to) const
{
    const SelectionPosition low = from < to ? from : to;
    const SelectionPosition high = from < to ? to : from;
    std::vector<SelectionRange> found;
    const std::pair<int, int> span = candidateRanges(low.position(), high.position());
    bool haveLines = false;
    int64_t firstLine = 0;
    int64_t lastLine = 0;
    std::vector<SelectionRange> pieces;
    for (int i = span.first; i < span.second; ++i) {
        const SelectionRange& range = ranges_[static_cast<size_t>(i)];
        if (!range.isColumn()) {
            if (range.meets(low, high))
                found.push_back(range);
            continue;
        }
        // The display lines of the span are looked up once, and only when a column range turns up.
        // They bound expandColumn, so a tall rectangle gives no more pieces than the span has
        // lines.
        if (!haveLines) {
            firstLine = displayLineOf(low);
            lastLine = displayLineOf(high);
            haveLines = true;
        }
        pieces.clear();
        expandColumn(range, pieces, firstLine, lastLine);
        for (const SelectionRange& piece : pieces) {
            if (piece.meets(low, high))
                found.push_back(piece);
        }
    }
    return found;
}

bool Selection::intersects(const SelectionPosition& from, const SelectionPosition& to) const
{
    return !rangesIn(from, to).empty();
}

bool Selection::hasCaretIn(const SelectionRange& range) const
{
    const std::pair<int, int> span = candidateRanges(range.startPosition(), range.endPosition());
    bool haveLines = false;
    int64_t firstLine = 0;
    int64_t lastLine = 0;
    std::vector<SelectionRange> pieces;
    for (int i = span.first; i < span.second; ++i) {
        const SelectionRange& candidate = ranges_[static_cast<size_t>(i)];
        // Touching the span is not enough here, only the caret counts. A column range has one
        // caret in each display line, so its pieces are tested one by one.
        if (!candidate.isColumn()) {
            if (range.includes(candidate.caret()))
                return true;
            continue;
        }
        if (!haveLines) {
            firstLine = displayLineOf(range.start());
            lastLine = displayLineOf(range.end());
            haveLines = true;
        }
        pieces.clear();
        expandColumn(candidate, pieces, firstLine, lastLine);
        for (const SelectionRange& piece : pieces) {
            if (range.includes(piece.caret()))
                return true;
        }
    }
    return false;
}

bool Selection::contains(const SelectionPosition& position) const
{
    for (const SelectionRange& range : rangesIn(position, position)) {
        // An empty range has no inside, so it matches only at its caret.
        if (range.isEmpty(true) ? range.caret() == position : range.contains(position))
            return true;
    }
    return false;
}

std::unique_ptr<Uint8RunStyles> Selection::touchedLines(bool byDisplayLines, const SelectionRange& filter) const
{
    assert(host_);
    const int64_t lines = byDisplayLines ? host_->displayLineCount() : host_->lineCount();
    auto store = std::make_unique<Uint8RunStyles>(lines);
    flushPendingShift();
    const auto lineOf = [&](const SelectionPosition& p) {
        return byDisplayLines ? host_->displayLineFromPosition(p) : host_->lineFromPosition(p.position());
    };
    for (const SelectionRange& range : ranges_) {
        if (filter.isValid() && !range.meets(filter.start(), filter.end()))
            continue;
        const int64_t startLine = lineOf(range.start());
        int64_t endLine = lineOf(range.end());
        if (endLine > startLine && !range.isColumn()) {
            const int64_t endPosition = range.endPosition();
            // A range that ends where a line starts does not touch that line.
            const bool atLineStart = byDisplayLines
                ? host_->displayLineFromPosition(SelectionPosition(endPosition - 1)) < endLine
                : host_->positionFromLine(endLine) == endPosition;
            if (atLineStart)
                --endLine;
        }
        const int64_t first = std::max<int64_t>(0, startLine);
        const int64_t last = std::min<int64_t>(lines - 1, endLine);
        if (last >= first)
            store->fillRange(first, 1, last - first + 1);
    }
    return store;
}

// ---- replacing ranges --------------------------------------------------------

int64_t Selection::newGroupId()
{
    nextGroupId_ = (nextGroupId_ + 1) & SelectionRange::kMaxGroupId;
    return nextGroupId_;
}

void Selection::clearPending() const
{
    // Drops the owed shift without applying it, unlike flushPendingShift. A pendingFrom_ of -1
    // means that no range owes one.
    pendingShift_ = 0;
    pendingFrom_ = -1;
}

void Selection::clearNormalised()
{
    state_ = 0;
    clearPending();
}

void Selection::setSingle(SelectionRange range)
{
    range.setGroupId(1);
    nextGroupId_ = 1;
    if (isFixedWidth())
        dropVirtualSpace(range, range.anchor() < range.caret());
    // The ranges that owe a shift go away here, so nothing is flushed. The parameter is a copy, so
    // it may come from the list being cleared.
    ranges_.clear();
    mainIndex_ = 0;
    clearPending();
    ranges_.push_back(range);
    state_ &= static_cast<uint8_t>(~OrderKnown);
}

int Selection::addRange(SelectionRange range)
{
    // A range appended behind a pending shift would wrongly take it later.
    flushPendingShift();
    if (isFixedWidth())
        dropVirtualSpace(range, range.anchor() < range.caret());
    // Each added range starts a group of its own and becomes the main one. It may overlap others
    // or come before them, so the normalised and order bits both go.
    range.setGroupId(newGroupId());
    ranges_.push_back(range);
    mainIndex_ = rangeCount() - 1;
    state_ = 0;
    return mainIndex_;
}

int Selection::replaceMainGroup(const SelectionRange& range)
{
    flushPendingShift();
    // Either branch can leave the list empty, so nothing that needs a main range may run before
    // addRange fills it again.
    if (multipleCaret_) {
        ranges_.clear();
    } else {
        const int64_t group = ranges_[static_cast<size_t>(mainIndex())].groupId();
        ranges_.erase(std::remove_if(ranges_.begin(), ranges_.end(),
                                     [group](const SelectionRange& r) { return r.groupId() == group; }),
                      ranges_.end());
    }
    return addRange(range);
}

void Selection::addColumn(int64_t firstDisplayLine, int64_t lastDisplayLine, int64_t groupId, double x)
{
    assert(host_);
    flushPendingShift();
    SelectionRange column(host_->positionInDisplayLine(lastDisplayLine, x),
                          host_->positionInDisplayLine(firstDisplayLine, x), SelectionRange::ColumnSelection);
    column.caret().setX(x);
    column.anchor().setX(x);
    column.setGroupId(groupId != 0 ? groupId : newGroupId());
    std::vector<SelectionRange> pieces;
    expandColumn(column, pieces, firstDisplayLine, lastDisplayLine);
    ranges_.insert(ranges_.end(), pieces.begin(), pieces.end());
    mainIndex_ = rangeCount() - 1;
    state_ = 0;
}

int Selection::lockSelection()
{
    // The new caret is a group of its own and the main one. With multipleCaret_ off,
    // replaceMainGroup then replaces only that group, and the earlier ranges stay.
    multipleCaret_ = false;
    const SelectionPosition caret = mainCaret();
    return addRange(SelectionRange(caret));
}

void Selection::dropRange(uint32_t index)
{
    if (index >= static_cast<uint32_t>(rangeCount()))
        return;
    // The last range is not removed but shrinks to its caret, so that the list never becomes
    // empty.
    if (rangeCount() < 2) {
        collapseToCarets();
        return;
    }
    flushPendingShift();
    ranges_.erase(ranges_.begin() + static_cast<std::ptrdiff_t>(index));
    // Main index 4 becomes 3 when index 2 is dropped, and so names the same range. If the main
    // range itself goes, the one after it takes over, or the new last one through the clamp in
    // mainIndex.
    if (mainIndex_ > static_cast<int32_t>(index))
        --mainIndex_;
    mainIndex_ = mainIndex();
}

void Selection::keepMainOnly()
{
    setSingle(mainRange());
}

void Selection::collapseToCarets()
{
    flushPendingShift();
    for (SelectionRange& range : ranges_)
        range.setAnchor(range.caret());
    // Ranges that overlapped may be in order as carets, so the cached answer is dropped.
    state_ &= static_cast<uint8_t>(~OrderKnown);
}

void Selection::exchangeCaretAnchor()
{
    flushPendingShift();
    for (size_t i = 0; i < ranges_.size(); ++i) {
        if (inMainGroup(static_cast<uint32_t>(i)))
            ranges_[i].swap();
    }
}

void Selection::switchStreamColumn()
{
    flushPendingShift();
    for (size_t i = 0; i < ranges_.size(); ++i) {
        if (!inMainGroup(static_cast<uint32_t>(i)))
            continue;
        SelectionRange& range = ranges_[i];
        range.setType(range.isColumn() ? SelectionRange::StreamSelection : SelectionRange::ColumnSelection);
    }
}

int Selection::splitIntoLines()
{
    assert(host_);
    flushPendingShift();
    const int64_t mainGroup = ranges_[static_cast<size_t>(mainIndex())].groupId();
    // Ranges outside the main group or within one line are kept as they are. The split pieces go
    // through addRange after the loop, which gives each its own group id and makes the last one
    // the main range.
    std::deque<SelectionRange> kept;
    std::vector<SelectionRange> split;
    std::vector<SelectionRange> pieces;
    for (const SelectionRange& range : ranges_) {
        const bool inGroup = multipleCaret_ || range.groupId() == mainGroup;
        const int64_t startLine = host_->lineFromPosition(range.startPosition());
        const int64_t endLine = host_->lineFromPosition(range.endPosition());
        if (!inGroup || startLine == endLine) {
            kept.push_back(range);
            continue;
        }
        if (range.isColumn()) {
            // The corners' own display lines bound the pieces, so wrapped or
            // hidden lines never cut the rectangle short.
            pieces.clear();
            expandColumn(range, pieces, displayLineOf(range.start()), displayLineOf(range.end()));
            for (SelectionRange piece : pieces) {
                if (!virtualSpaceEnabled_)
                    piece.clearVirtualSpace();
                piece.setType(SelectionRange::StreamSelection);
                split.push_back(piece);
            }
            continue;
        }
        // The pieces run forward even if the range did not. With lines that start at 0, 10 and 20
        // and end at 9 and 19, a range 5-25 becomes 5-9, 10-19 and 20-25.
        for (int64_t line = startLine; line <= endLine; ++line) {
            const SelectionPosition anchor
                = line == startLine ? range.start() : SelectionPosition(host_->positionFromLine(line));
            const SelectionPosition caret = line == endLine ? range.end() : SelectionPosition(host_->lineEnd(line));
            split.emplace_back(anchor, caret, SelectionRange::StreamSelection);
        }
    }
    ranges_.swap(kept);
    state_ = 0;
    for (const SelectionRange& range : split)
        addRange(range);
    mainIndex_ = mainIndex();
    return rangeCount();
}

int Selection::invert()
{
    // With 10-20 and 30-40 selected in a text of 100, the result is 0-10, 20-30 and 40-100. A gap
    // runs from one range's end to the next one's start, so the ranges must be in order.
    normalise(true);
    flushPendingShift();
    nextGroupId_ = 0;
    // An empty range at 0 goes in front, so that the text before the first range is found as a gap
    // like the others.
    ranges_.push_front(SelectionRange(0));
    const SelectionPosition documentEnd(host_ ? host_->documentLength() : 0);
    size_t out = 0;
    const size_t count = ranges_.size();
    for (size_t i = 0; i < count; ++i) {
        // Read both gap ends before the slot is written: out never passes i.
        const SelectionPosition gapStart = ranges_[i].end();
        const SelectionPosition gapEnd = i + 1 < count ? ranges_[i + 1].start() : documentEnd;
        if (gapStart < gapEnd) {
            SelectionRange gap(gapStart, gapEnd, SelectionRange::StreamSelection);
            gap.setGroupId(newGroupId());
            ranges_[out++] = gap;
        }
    }
    ranges_.erase(ranges_.begin() + static_cast<std::ptrdiff_t>(out), ranges_.end());
    // With all the text selected no gap is left, and a caret at 0 keeps the list from being empty.
    if (out == 0)
        setSingle(SelectionRange(0));
    mainIndex_ = mainIndex();
    return rangeCount();
}

void Selection::activateNextGroup()
{
    const int count = rangeCount();
    if (count < 2)
        return;
    const int from = mainIndex();
    const int64_t group = ranges_[static_cast<size_t>(from)].groupId();
    int index = from;
    // Steps over the rest of the current group and wraps at the end. If all ranges share one
    // group, index comes back to from and nothing changes.
    do {
        index = (index + 1) % count;
    } while (index != from && ranges_[static_cast<size_t>(index)].groupId() == group);
    mainIndex_ = index;
}

void Selection::activatePreviousGroup()
{
    const int count = rangeCount();
    if (count < 2)
        return;
    const int from = mainIndex();
    const int64_t group = ranges_[static_cast<size_t>(from)].groupId();
    int index = from;
    // Walking backwards, this enters a group at its last range, while activateNextGroup enters at
    // the first.
    do {
        index = index == 0 ? count - 1 : index - 1;
    } while (index != from && ranges_[static_cast<size_t>(index)].groupId() == group);
    mainIndex_ = index;
}

void Selection::setVirtualSpaceEnabled(bool on)
{
    virtualSpaceEnabled_ = on;
    if (on)
        return;
    flushPendingShift();
    for (SelectionRange& range : ranges_) {
        // Column ranges keep theirs, since a corner of a rectangle may lie beyond the end of its
        // line.
        if (!range.isColumn())
            range.clearVirtualSpace();
    }
}

void Selection::reduceVirtualSpaceAt(const SelectionPosition& position)
{
    if (!position.hasVirtualSpace())
        return;
    flushPendingShift();
    // Takes off as much virtual space as position carries: with 4 given, a caret or anchor at the
    // same text position that has 6 is left with 2.
    const auto reduce = [&position](SelectionPosition& end) {
        if (end.hasVirtualSpace() && end.position() == position.position())
            end.setVirtualSpace(end.virtualSpace() - position.virtualSpace());
    };
    for (SelectionRange& range : ranges_) {
        reduce(range.caret());
        reduce(range.anchor());
    }
}

void Selection::resetX()
{
    for (SelectionRange& range : ranges_)
        range.resetX();
}

// ---- normalising -------------------------------------------------------------

void Selection::expandColumn(SelectionRange range, std::vector<SelectionRange>& out, int64_t firstDisplayLine,
                             int64_t lastDisplayLine) const
{
    if (!range.isColumn() || !host_)
        return;
    // range is a copy, so the measured x does not reach the caller's range. Pieces are appended to
    // out, which is not cleared first.
    fillX(range);
    // The limits cut the rectangle at the top and bottom. If they miss it, first is past last and
    // no piece is added.
    const int64_t first = std::max(firstDisplayLine, displayLineOf(range.start()));
    const int64_t last = std::min(lastDisplayLine, displayLineOf(range.end()));
    const double caretX = range.caret().x();
    const double anchorX = range.anchor().x();
    for (int64_t line = first; line <= last; ++line) {
        SelectionPosition caret = host_->positionInDisplayLine(line, caretX);
        caret.setX(caretX);
        SelectionPosition anchor = caret;
        if (anchorX != caretX) {
            anchor = host_->positionInDisplayLine(line, anchorX);
            anchor.setX(anchorX);
        }
        SelectionRange piece(anchor, caret, SelectionRange::ColumnSelection);
        // The pieces keep the column type and the group id, so isRectangular still sees them as
        // one rectangle.
        piece.setGroupId(range.groupId());
        out.push_back(piece);
    }
}

void Selection::dropVirtualSpace(SelectionRange& range, bool endIsCaret) const
{
    if (range.isEmpty(true))
        return;
    // endIsCaret names the later end. That end moves on by one when it loses virtual space, the
    // earlier one does not: anchor 10 and caret 15 with virtual space become 10 and 16.
    if (range.caret().hasVirtualSpace()) {
        range.caret().setVirtualSpace(0);
        if (endIsCaret)
            range.caret().add(1);
    }
    if (range.anchor().hasVirtualSpace()) {
        range.anchor().setVirtualSpace(0);
        if (!endIsCaret)
            range.anchor().add(1);
    }
}

bool Selection::mergeTwo(SelectionRange& first, SelectionRange& second) const
{
    SelectionRange* a = &first;
    SelectionRange* b = &second;
    if (*b < *a)
        std::swap(a, b);
    // A caret at the edge of or inside the other range is swallowed. Position -1 marks a range as
    // dropped, for mergeOverlapping to remove. The result true says that the two met, not that one
    // was dropped.
    if (a->isEmpty(true) && b->includes(a->start()) && b->includes(a->end())) {
        a->caret().setPosition(-1);
        return true;
    }
    if (!a->includes(b->start()))
        return false;
    if (a->includes(b->end())) {
        b->caret().setPosition(-1);
        return true;
    }
    // The overlap is cut from one range, so the two end up touching, not joined. Both forward, 0
    // to 10 and 5 to 15: the second becomes 10 to 15. Both backward, with carets at 0 and 5: the
    // first shrinks to 0-5. Both carets stay in place either way.
    const bool aForward = a->anchor() < a->caret();
    const bool bForward = b->anchor() < b->caret();
    SelectionRange* changed;
    if (aForward && bForward) {
        b->setAnchor(a->caret());
        changed = b;
    } else if (!aForward && !bForward) {
        a->setAnchor(b->caret());
        changed = a;
    } else if (aForward) {
        // In opposite directions the range with the smaller group id gives way, on a tie the
        // earlier one. For 0 to 10 and 15 back to 5 that leaves either 0-10 and 10-15, or 0-5 and
        // 5-15.
        if (b->groupId() < a->groupId()) {
            b->setCaret(a->caret());
            changed = b;
        } else {
            a->setCaret(b->caret());
            changed = a;
        }
    } else {
        if (b->groupId() < a->groupId()) {
            b->setAnchor(a->anchor());
            changed = b;
        } else {
            a->setAnchor(b->anchor());
            changed = a;
        }
    }
    // A range cut down to nothing is dropped, so that no stray caret remains.
    if (changed->caret() == changed->anchor())
        changed->caret().setPosition(-1);
    return true;
}

bool Selection::mergeOverlapping(std::deque<SelectionRange>& list) const
{
    const size_t count = list.size();
    if (count < 2)
        return false;
    // A rectangle over several lines covers only part of the text between its corners, so
    // comparing corners could merge it with text beside it. Such ranges are left out.
    const auto spansLines = [this](const SelectionRange& r) { return r.isColumn() && !isColumnOnOneLine(r); };
    std::vector<char> kept(count, 1);
    bool changed = false;
    for (size_t a = 0; a < count; ++a) {
        if (!kept[a] || spansLines(list[a]))
            continue;
        for (size_t b = a + 1; b < count; ++b) {
            if (!kept[b] || spansLines(list[b]))
                continue;
            // In a sorted list, the ranges after one that does not reach list[a] cannot reach it
            // either.
            if (!mergeTwo(list[a], list[b]))
                break;
            changed = true;
            // mergeTwo puts the pair in order itself and may drop either one, so both are checked.
            if (!list[b].isValid())
                kept[b] = 0;
            if (!list[a].isValid()) {
                kept[a] = 0;
                break;
            }
        }
    }
    if (!changed)
        return false;
    size_t out = 0;
    for (size_t i = 0; i < count; ++i) {
        if (kept[i])
            list[out++] = list[i];
    }
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(out), list.end());
    return true;
}

void Selection::normalise(bool expandColumns)
{
    if (state_ & Normalised)
        return;
    flushPendingShift();
    // Expanding, sorting and merging can give the main range another index, so its caret is noted
    // too and used below to find it again.
    const int rememberedIndex = mainIndex();
    const SelectionPosition caret = ranges_[static_cast<size_t>(rememberedIndex)].caret();
    if (expandColumns && host_) {
        std::vector<SelectionRange> pieces;
        const int64_t lastLine = host_->displayLineCount() - 1;
        std::deque<SelectionRange> kept;
        for (const SelectionRange& range : ranges_) {
            if (range.isColumn() && range.caret().position() != range.anchor().position()
                && !isColumnOnOneLine(range))
                expandColumn(range, pieces, 0, lastLine);
            else
                kept.push_back(range);
        }
        kept.insert(kept.end(), pieces.begin(), pieces.end());
        ranges_.swap(kept);
        if (ranges_.empty())
            ranges_.push_back(SelectionRange(caret));
        std::sort(ranges_.begin(), ranges_.end());
    }
    // Cutting an overlap can move the start of a range, so the list is sorted once more.
    if (mergeOverlapping(ranges_))
        std::sort(ranges_.begin(), ranges_.end());
    // candidateRanges below must judge the order afresh, since the cached answer is about the old
    // list.
    state_ &= static_cast<uint8_t>(~OrderKnown);
    const int count = rangeCount();
    // The old index stays if its range still holds the caret; otherwise the first range that holds
    // it becomes the main one.
    if (!(rememberedIndex < count && ranges_[static_cast<size_t>(rememberedIndex)].includes(caret))) {
        const std::pair<int, int> span = candidateRanges(caret.position(), caret.position());
        for (int i = span.first; i < span.second; ++i) {
            if (ranges_[static_cast<size_t>(i)].includes(caret)) {
                mainIndex_ = i;
                break;
            }
        }
    }
    state_ = Normalised | Ordered | OrderKnown;
}

// ---- following the document ----------------------------------------------------

void Selection::applyPendingShift(uint32_t limit) const
{
    // The limit is exclusive. With pendingFrom_ 3, a shift of 5 and a limit of 6, ranges 3, 4 and
    // 5 move by 5 and pendingFrom_ becomes 6; the ranges from 6 on still owe 5.
    if (!(state_ & Normalised) || pendingFrom_ < 0 || static_cast<uint32_t>(pendingFrom_) >= limit)
        return;
    if (pendingShift_ == 0) {
        pendingFrom_ = -1;
        return;
    }
    const size_t stop = std::min<size_t>(ranges_.size(), limit);
    for (size_t i = static_cast<size_t>(pendingFrom_); i < stop; ++i)
        shiftRange(ranges_[i], pendingShift_);
    pendingFrom_ = static_cast<int32_t>(stop);
}

void Selection::flushPendingShift() const
{
    // Without the Normalised bit nothing is applied and the shift is lost, which is why addRange
    // and addColumn flush before they clear state_.
    if ((state_ & Normalised) && pendingShift_ != 0)
        applyPendingShift(kNoLimit);
    pendingShift_ = 0;
    pendingFrom_ = -1;
}

void Selection::moveForChange(const SelectionPosition& start, int64_t inserted, int64_t deleted, bool grow)
{
    if (!trackChanges_)
        return;
    const auto adjust = [&](SelectionRange& range) {
        if (grow)
            range.growForChange(start, inserted, deleted);
        else
            range.moveForChange(start, inserted, deleted);
    };
    const int count = rangeCount();
    // A short list, or one not normalised, is adjusted range by range. The path below needs sorted
    // ranges, with a shift owed only by the tail of the list.
    if (!(state_ & Normalised) || count <= 4) {
        flushPendingShift();
        for (SelectionRange& range : ranges_)
            adjust(range);
        return;
    }
    const int64_t changeEnd = start.position() + deleted;
    // Gives a start as it will be once its shift is applied, without applying it.
    const auto shiftedStart = [this](int index) {
        const int64_t position = ranges_[static_cast<size_t>(index)].startPosition();
        if (pendingFrom_ < 0 || index < pendingFrom_)
            return position;
        return std::max<int64_t>(0, position + pendingShift_);
    };
    int k = -1;
    // Typing at many carets in turn moves the change on by one range each time, so these two
    // guesses often spare the search. The guess need not be the first range past the change,
    // because the walk back below also adjusts those before it.
    if (pendingFrom_ >= 0 && pendingFrom_ < count - 1) {
        if (shiftedStart(pendingFrom_) > changeEnd)
            k = pendingFrom_;
        else if (shiftedStart(pendingFrom_ + 1) > changeEnd)
            k = pendingFrom_ + 1;
    }
    // Finds the first range that starts past the end of the change. One that starts right at that
    // end is left to adjust.
    if (k < 0) {
        int low = 0;
        int high = count;
        while (low < high) {
            const int middle = low + (high - low) / 2;
            if (shiftedStart(middle) > changeEnd)
                high = middle;
            else
                low = middle + 1;
        }
        k = low;
    }
    // The ranges before k need their true positions before they are compared with the change.
    applyPendingShift(static_cast<uint32_t>(k));
    for (int i = k - 1; i >= 0; --i) {
        SelectionRange& range = ranges_[static_cast<size_t>(i)];
        // Earlier ranges end no later, so the walk can stop. A range that ends right at start is
        // still adjusted after an insertion, since it may have to grow, but not after a pure
        // deletion.
        if (range.end() < start || (inserted == 0 && range.end() == start))
            break;
        adjust(range);
    }
    const int64_t delta = inserted - deleted;
    // The tail from k on starts to owe this change. Inserting one character with k 5 gives
    // pendingFrom_ 5 and a shift of 1. If the next insertion has k 6, range 5 is settled by 1 and
    // the tail from 6 owes 2.
    if (pendingFrom_ < 0) {
        pendingFrom_ = k;
        pendingShift_ = delta;
        return;
    }
    // The ranges between k and the tail owe nothing older, so they take this change at once, while
    // the tail adds it to what it owes.
    for (int i = k; i < pendingFrom_; ++i)
        shiftRange(ranges_[static_cast<size_t>(i)], delta);
    pendingShift_ += delta;
    // An insertion and a deletion of equal size cancel out, and the stored positions of the tail
    // are exact again.
    if (pendingShift_ == 0)
        pendingFrom_ = -1;
}

// ---- state ---------------------------------------------------------------------

bool Selection::isFixedWidth() const
{
    return host_ && host_->isFixedWidth();
}

int32_t Selection::wrapMode() const
{
    return host_ ? host_->wrapMode() : 0;
}

void Selection::serialize(QByteArray& out) const
{
    SelectionBytes::write(*this, out);
}

QByteArray Selection::serialize() const
{
    QByteArray out;
    serialize(out);
    return out;
}

bool Selection::restore(const QByteArray& bytes, QString* error)
{
    SelectionBytes::Parsed parsed;
    const int64_t textLength = host_ ? host_->documentLength() : -1;
    // Everything is read into parsed first, so a failure leaves the current selection as it was.
    if (!SelectionBytes::read(bytes, isFixedWidth(), wrapMode(), textLength, parsed, error))
        return false;
    ranges_.swap(parsed.ranges);
    state_ = parsed.state;
    nextGroupId_ = parsed.nextGroupId;
    mainIndex_ = parsed.mainIndex;
    // The owed shift belonged to the old ranges, so it is dropped and not applied to the restored
    // ones.
    clearPending();
    return true;
}
