/*
 * Holds the ordering and edit rules of an anchor and caret pair, whose start and end are worked
 * out afresh on each call. Comparisons and overlap tests use these ordered ends, so the direction
 * of a range does not matter to them. Of the two edit rules, moveForChange leaves text inserted at
 * the edges outside and growForChange takes it in.
 */
#include "text/editor/SelectionRange.h"

#include <cassert>
#include <utility>

SelectionRange::SelectionRange(const SelectionPosition& position)
    : caret_(position)
    , anchor_(position)
{
}

SelectionRange::SelectionRange(int64_t position)
    : SelectionRange(SelectionPosition(position))
{
}

SelectionRange::SelectionRange(const SelectionPosition& anchor, const SelectionPosition& caret, int type)
    : caret_(caret)
    , anchor_(anchor)
{
    setType(type);
}

SelectionRange::SelectionRange(int64_t anchor, int64_t caret, int type)
    : SelectionRange(SelectionPosition(anchor), SelectionPosition(caret), type)
{
}

void SelectionRange::setType(int type)
{
    assert(type >= 0 && type <= 3);
    word_ = (static_cast<uint32_t>(type & 3) << 30) | (word_ & 0x3FFFFFFFu);
}

void SelectionRange::setGroupId(int64_t groupId)
{
    // Keeps the low 30 bits, so kMaxGroupId + 1 would be stored as 0; the type bits are untouched.
    word_ = (word_ & 0xC0000000u) | static_cast<uint32_t>(groupId & kMaxGroupId);
}

bool SelectionRange::isEmpty(bool withVirtualSpace) const
{
    if (caret_.position() != anchor_.position())
        return false;
    return !withVirtualSpace || caret_.virtualSpace() == anchor_.virtualSpace();
}

int64_t SelectionRange::length() const
{
    const int64_t d = caret_.position() - anchor_.position();
    return d < 0 ? -d : d;
}

bool SelectionRange::operator==(const SelectionRange& other) const
{
    return start() == other.start() && end() == other.end() && type() == other.type();
}

bool SelectionRange::operator<(const SelectionRange& other) const
{
    // The type is not compared, so ranges with the same ends sort as equivalent even when == tells
    // them apart.
    if (start() != other.start())
        return start() < other.start();
    return end() < other.end();
}

bool SelectionRange::meets(const SelectionPosition& a, const SelectionPosition& b) const
{
    const SelectionPosition& low = a < b ? a : b;
    const SelectionPosition& high = a < b ? b : a;
    return start() <= high && low <= end();
}

bool SelectionRange::overlaps(const SelectionPosition& a, const SelectionPosition& b) const
{
    const SelectionPosition& low = a < b ? a : b;
    const SelectionPosition& high = a < b ? b : a;
    // Strict on both sides: 5..10 and 10..15 meet but do not overlap.
    return start() < high && end() > low;
}

void SelectionRange::invalidate()
{
    caret_ = SelectionPosition();
    anchor_ = SelectionPosition();
}

void SelectionRange::clearVirtualSpace()
{
    caret_.clearVirtualSpace();
    anchor_.clearVirtualSpace();
}

void SelectionRange::resetX()
{
    caret_.resetX();
    anchor_.resetX();
}

void SelectionRange::swap()
{
    std::swap(caret_, anchor_);
}

void SelectionRange::moveForChange(const SelectionPosition& start, int64_t inserted, int64_t deleted)
{
    if (this->start() < start) {
        SelectionPosition& last = end();
        if (last > start)
            last.moveForChange(start, inserted, deleted);
        return;
    }
    // Without this a caret at 10 would land on 13 when the 5 bytes after it are replaced by 3; it
    // stays at 10.
    if (deleted > 0 && isEmpty(true) && caret_ == start)
        return;
    caret_.moveForChange(start, inserted, deleted);
    anchor_.moveForChange(start, inserted, deleted);
}

void SelectionRange::growForChange(const SelectionPosition& start, int64_t inserted, int64_t deleted)
{
    if (start >= end()) {
        // In an empty range end() is the caret, so the anchor stays before the inserted text and
        // the caret moves behind it.
        if (deleted == 0 && start == end())
            end().moveForChange(start, inserted, deleted);
        return;
    }
    // Decide which end is which before either moves.
    SelectionPosition& first = this->start();
    SelectionPosition& last = end();
    // Strictly less, so inserting 3 at 10 turns 10..20 into 10..23, where moveForChange gives
    // 13..23.
    const bool moveFirst = start < first;
    last.moveForChange(start, inserted, deleted);
    if (moveFirst)
        first.moveForChange(start, inserted, deleted);
}
