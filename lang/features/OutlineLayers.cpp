/*
 * Holds the token matches of a document and moves its item layers from building through pending to
 * current. A rebuild calls resetBuilding, fills that layer and publishes it; takePending then
 * makes it the current one. Moves hand over ownership, so a slot is empty once its layer has moved
 * on.
 */
#include "lang/features/OutlineLayers.h"

#include "lang/features/Outline.h"
#include "lang/features/OutlineItemLayer.h"
#include "text/storage/AdaptiveRunStyles.h"

namespace Lang {

OutlineLayers::OutlineLayers(int64_t length, Outline& rules)
    : rules_(rules)
    , matchStore_(std::make_unique<AdaptiveRunStyles>(length, true))
{
    slots_[Current] = std::make_unique<OutlineItemLayer>(length, rules);
}

OutlineLayers::~OutlineLayers() = default;

uint32_t OutlineLayers::tokenCodeOfRun(int32_t run) const
{
    return rules_.tokenCode(matchStore_->valueOfRun(run) >> 2);
}

void OutlineLayers::storeMatch(int64_t position, int64_t length, uint32_t value, bool plain)
{
    if (length <= 0)
        return;
    if (plain) {
        matchStore_->fillRange(position, value, length);
        return;
    }
    // Four phases at most: one of them differs from both neighbours.
    for (int tries = 0; tries < 4; ++tries) {
        // The phase replaces only the low two bits, so the id survives: value 20 with phase_ at 6
        // is stored as 22, and 22 >> 2 is still 5.
        const uint32_t phased = (value & ~3u) | (phase_ & 3u);
        ++phase_;
        if (!matchStore_->fillRange(position, phased, length))
            return;
    }
}

void OutlineLayers::resetBuilding(int64_t length)
{
    slots_[Building] = std::make_unique<OutlineItemLayer>(length, rules_);
}

void OutlineLayers::publishBuilding()
{
    // The building slot is null after this, so resetBuilding must run before the next rebuild
    // writes.
    slots_[Pending] = std::move(slots_[Building]);
}

bool OutlineLayers::takePending()
{
    if (!slots_[Pending])
        return false;
    slots_[Current] = std::move(slots_[Pending]);
    return true;
}

void OutlineLayers::applyLengthChange(int64_t position, int64_t delta)
{
    matchStore_->applyLengthChange(position, delta);
    for (const Slot slot : {Current, Pending}) {
        // The pending slot is often empty, hence the test.
        if (slots_[slot])
            slots_[slot]->applyLengthChange(position, delta);
    }
}

} // namespace Lang
