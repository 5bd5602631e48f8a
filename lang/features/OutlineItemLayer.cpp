/*
 * Stores which symbol part covers each position, as runs in a 32-bit store that is swapped for a
 * 64-bit one when a value no longer fits. Exactly one of the two stores exists at a time, and the
 * accessors pick whichever it is. Narrow values hold an id that the rule set translates back to
 * the item code, while wide values hold the code itself.
 */
#include "lang/features/OutlineItemLayer.h"

#include "lang/features/Outline.h"
#include "text/storage/RunStyles.h"

#include <algorithm>

namespace Lang {

OutlineItemLayer::OutlineItemLayer(int64_t length, Outline& rules)
    : rules_(rules)
    , narrow_(std::make_unique<Uint32RunStyles>(length))
{
}

OutlineItemLayer::~OutlineItemLayer() = default;

int32_t OutlineItemLayer::runFromPosition(int64_t position) const
{
    return narrow_ ? narrow_->runFromPosition(position) : wide_->runFromPosition(position);
}

int32_t OutlineItemLayer::runCount() const
{
    return narrow_ ? narrow_->runCount() : wide_->runCount();
}

int64_t OutlineItemLayer::runStart(int32_t run) const
{
    return narrow_ ? narrow_->runStart(run) : wide_->runStart(run);
}

int64_t OutlineItemLayer::runEnd(int32_t run) const
{
    return narrow_ ? narrow_->runEnd(run) : wide_->runEnd(run);
}

OutlineItemValue OutlineItemLayer::itemAt(int32_t run) const
{
    if (narrow_) {
        const uint32_t value = narrow_->valueOfRun(run);
        // The low 13 bits are the id, the upper 19 the serial: 24579 is serial 3 with id 3, since
        // 3 * 8192 + 3 = 24579.
        return OutlineItemValue{rules_.itemCode(value & 0x1FFF), value >> 13};
    }
    const uint64_t value = wide_->valueOfRun(run);
    return OutlineItemValue{static_cast<uint32_t>(value), static_cast<uint32_t>(value >> 32)};
}

void OutlineItemLayer::widen()
{
    // The wide store is filled aside and installed last, because itemAt reads the narrow store for
    // as long as it exists.
    auto wide = std::make_unique<Uint64RunStyles>(narrow_->length());
    for (int32_t run = 0; run < narrow_->runCount(); ++run) {
        const OutlineItemValue item = itemAt(run);
        const int64_t start = narrow_->runStart(run);
        const int64_t end = narrow_->runEnd(run);
        if (end > start)
            wide->fillRange(start, item.code | static_cast<uint64_t>(item.serial) << 32, end - start);
    }
    wide_ = std::move(wide);
    narrow_.reset();
}

void OutlineItemLayer::fill(int64_t position, int64_t length, const OutlineItemValue& value)
{
    if (length <= 0)
        return;
    if (narrow_) {
        // The serial is tested first, so one that is too large registers no code. Both failures
        // end in kNoItemId, 8192, which is above kMaxNarrowId and leads to widening.
        const uint32_t id = value.serial <= kMaxNarrowSerial ? rules_.itemCodeId(value.code) : Outline::kNoItemId;
        if (id <= kMaxNarrowId) {
            narrow_->fillRange(position, value.serial << 13 | id, length);
            return;
        }
        widen();
    }
    wide_->fillRange(position, value.code | static_cast<uint64_t>(value.serial) << 32, length);
}

void OutlineItemLayer::applyLengthChange(int64_t position, int64_t delta)
{
    // INT64_MAX is a marker and must not be shifted. Otherwise the end moves with the text but
    // never before the change: with an end of 100, removing 30 at 90 gives max(90, 70) = 90.
    if (position < matchedEnd_ && matchedEnd_ != INT64_MAX)
        matchedEnd_ = std::max(position, matchedEnd_ + delta);
    if (narrow_)
        narrow_->applyLengthChange(position, delta);
    else
        wide_->applyLengthChange(position, delta);
}

} // namespace Lang
