/*
 * Sizes, empties and reads a ring whose power-of-two capacity lets a bit mask pick the slot.
 */
#include "editor/grep/LineStartRing.h"

#include <cassert>

LineStartRing::LineStartRing(int leading)
{
    size_t capacity = 1;
    // Two leading lines give 8 slots.
    while (capacity <= static_cast<size_t>(leading) + 2)
        capacity <<= 1;
    slots_.assign(capacity, -1);
}

void LineStartRing::clear()
{
    for (int64_t& slot : slots_)
        slot = -1;
    last_ = -1;
}

int64_t LineStartRing::at(int64_t j) const
{
    assert(j >= 0 && j <= last_ && last_ - j < capacity());
    return slots_[static_cast<size_t>(j) & (slots_.size() - 1)];
}
