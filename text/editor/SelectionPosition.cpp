/*
 * Packs virtual space and wrap flag into one word and carries a position through document edits. A
 * setter for one half of the word masks the other half back in. moveForChange shifts positions
 * behind the deleted text by the difference in length and gathers those inside it behind the
 * inserted text.
 */
#include "text/editor/SelectionPosition.h"

SelectionPosition::SelectionPosition(int64_t position, int64_t virtualSpace, bool atWrapEnd)
    : word_((clampVirtualSpace(virtualSpace) << 1) | (atWrapEnd ? 1u : 0u))
    , position_(position)
{
}

uint32_t SelectionPosition::clampVirtualSpace(int64_t count)
{
    if (count <= 0)
        return 0;
    return static_cast<uint32_t>(count > kMaxVirtualSpace ? kMaxVirtualSpace : count);
}

void SelectionPosition::setPosition(int64_t position, bool resetX)
{
    position_ = position;
    if (resetX)
        x_ = -1.0;
}

bool SelectionPosition::setVirtualSpace(int64_t count, bool resetX)
{
    const bool old = atWrapEnd();
    word_ = (clampVirtualSpace(count) << 1) | (word_ & 1u);
    if (resetX)
        x_ = -1.0;
    return old;
}

void SelectionPosition::setAtWrapEnd(bool atWrapEnd)
{
    word_ = (word_ & ~1u) | (atWrapEnd ? 1u : 0u);
    x_ = -1.0;
}

void SelectionPosition::add(int64_t delta)
{
    const int64_t moved = position_ + delta;
    position_ = moved < 0 ? 0 : moved;
    x_ = -1.0;
}

void SelectionPosition::addVirtualSpace(int64_t delta, bool resetX)
{
    setVirtualSpace(virtualSpace() + delta, resetX);
}

void SelectionPosition::clearVirtualSpace()
{
    if (hasVirtualSpace())
        setVirtualSpace(0, true);
}

void SelectionPosition::moveForChange(const SelectionPosition& start, int64_t inserted, int64_t deleted)
{
    // With start 10, deleted 5 and inserted 3, position 20 becomes 18, 12 becomes 13 and 5 stays.
    // A position equal to start also goes behind the insertion.
    const int64_t changeEnd = start.position() + deleted;
    if (position_ >= changeEnd) {
        add(inserted - deleted);
        return;
    }
    if (*this < start)
        return;
    if (deleted > 0) {
        position_ = start.position();
        word_ &= 1u;
    }
    if (inserted > 0)
        position_ += inserted;
    x_ = -1.0;
}
