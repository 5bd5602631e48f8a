/*
 * Forwards each call to the one live store among six, which differ in value width and in partition
 * type. Calls about positions and run borders go through active_, since they do not depend on the
 * width; calls that carry a value or mask switch on state_ to reach the typed store. Before a
 * value is written, widenFor moves the runs to a wider store if needed. state_, active_ and the
 * owning pointer must therefore change together.
 */
#include "text/storage/AdaptiveRunStyles.h"

#include "text/storage/Partitioning.h"
#include "text/storage/RunStyles.h"
#include "text/storage/SkipPartition.h"

namespace {
// Moves the runs of a narrow store into a new wider one: the partition table is
// adopted as it is, the values are copied zero-extended.
template <typename To, typename From>
std::unique_ptr<To> widened(std::unique_ptr<From>& from)
{
    // Starts with length 0 because adopt gives it the real partition table and values below.
    std::unique_ptr<To> to(new To(0));
    auto starts = from->takeStarts();
    auto values = from->takeValues();
    using Value = decltype(to->valueOfRun(0));
    std::unique_ptr<GapBuffer<Value>> wide(new GapBuffer<Value>);
    const int32_t count = values->length();
    // An empty buffer needs no room. Otherwise all slots are made at once, so the loop below only
    // overwrites, and a refused insertion is reported as bad_alloc.
    if (count > 0 && !wide->insertValue(0, Value(), count))
        throw std::bad_alloc();
    for (int32_t i = 0; i < count; ++i)
        wide->setValueAt(i, static_cast<Value>(values->at(i)));
    // Values were copied index for index, so run numbers mean the same in the new store as in the
    // old.
    to->adopt(std::move(starts), std::move(wide));
    // Frees the old store, which leaves the caller's pointer null and any raw pointer to that
    // store dangling.
    from.reset();
    return to;
}
} // namespace

// The state chosen here must match the store created in the body, since the switches use the
// pointer that belongs to state_ without testing it.
AdaptiveRunStyles::AdaptiveRunStyles(int64_t length, bool skip)
    : state_(skip ? SkipNarrow : Narrow)
{
    if (skip) {
        skipNarrow_.reset(new Uint8SkipRunStyles(length));
        active_ = skipNarrow_.get();
    } else {
        narrow_.reset(new Uint8RunStyles(length));
        active_ = narrow_.get();
    }
}

AdaptiveRunStyles::~AdaptiveRunStyles() = default;

// Must run before a value is cast to the store's width. From Narrow, 0x1FF leads to Medium, while
// 0x12345 goes straight to Wide with a single copy.
void AdaptiveRunStyles::widenFor(uint32_t value)
{
    switch (state_) {
    case Narrow:
        if (value <= 0xFF)
            return;
        if (value > 0xFFFF) {
            wide_ = widened<Uint32RunStyles>(narrow_);
            state_ = Wide;
            // active_ still points to the store that widened has just destroyed, so it has to be
            // set again before the next call through it.
            active_ = wide_.get();
        } else {
            medium_ = widened<Uint16RunStyles>(narrow_);
            state_ = Medium;
            active_ = medium_.get();
        }
        return;
    case Medium:
        if (value > 0xFFFF) {
            wide_ = widened<Uint32RunStyles>(medium_);
            state_ = Wide;
            active_ = wide_.get();
        }
        return;
    // The same steps as for Narrow, but within the skip family, because the partition table can
    // only be adopted by a store of its own kind.
    case SkipNarrow:
        if (value <= 0xFF)
            return;
        if (value > 0xFFFF) {
            skipWide_ = widened<Uint32SkipRunStyles>(skipNarrow_);
            state_ = SkipWide;
            active_ = skipWide_.get();
        } else {
            skipMedium_ = widened<Uint16SkipRunStyles>(skipNarrow_);
            state_ = SkipMedium;
            active_ = skipMedium_.get();
        }
        return;
    case SkipMedium:
        if (value > 0xFFFF) {
            skipWide_ = widened<Uint32SkipRunStyles>(skipMedium_);
            state_ = SkipWide;
            active_ = skipWide_.get();
        }
        return;
    // 32 bits hold any value passed in, so there is nothing to widen.
    case Wide:
    case SkipWide:
        return;
    }
}

// Counts as a change even if the fill alters nothing, and widens by value alone: 0x100 leaves
// Narrow even when length is 0.
bool AdaptiveRunStyles::fillRange(int64_t position, uint32_t value, int64_t length)
{
    ++changes_;
    // Comes before the switch because it can change state_. After it the casts below lose no bits.
    widenFor(value);
    switch (state_) {
    case Narrow:
        return narrow_->fillRange(position, static_cast<unsigned char>(value), length);
    case Medium:
        return medium_->fillRange(position, static_cast<unsigned short>(value), length);
    case Wide:
        return wide_->fillRange(position, value, length);
    case SkipNarrow:
        return skipNarrow_->fillRange(position, static_cast<unsigned char>(value), length);
    case SkipMedium:
        return skipMedium_->fillRange(position, static_cast<unsigned short>(value), length);
    case SkipWide:
        return skipWide_->fillRange(position, value, length);
    }
    return false;
}

// Widens first, as fillRange does. The run number stays valid across that, since widening keeps
// the partition table.
void AdaptiveRunStyles::setRunValue(int32_t run, uint32_t value)
{
    ++changes_;
    widenFor(value);
    switch (state_) {
    case Narrow:
        return narrow_->setRunValue(run, static_cast<unsigned char>(value));
    case Medium:
        return medium_->setRunValue(run, static_cast<unsigned short>(value));
    case Wide:
        return wide_->setRunValue(run, value);
    case SkipNarrow:
        return skipNarrow_->setRunValue(run, static_cast<unsigned char>(value));
    case SkipMedium:
        return skipMedium_->setRunValue(run, static_cast<unsigned short>(value));
    case SkipWide:
        return skipWide_->setRunValue(run, value);
    }
}

// Clearing bits cannot make a value larger, so no widening is needed. Casting the mask is harmless
// too: in Narrow, 0x1FF becomes 0xFF, and the dropped bit is zero in every one-byte value.
void AdaptiveRunStyles::clearValueBits(int32_t first, int32_t last, uint32_t mask)
{
    ++changes_;
    switch (state_) {
    case Narrow:
        return narrow_->clearValueBits(first, last, static_cast<unsigned char>(mask));
    case Medium:
        return medium_->clearValueBits(first, last, static_cast<unsigned short>(mask));
    case Wide:
        return wide_->clearValueBits(first, last, mask);
    case SkipNarrow:
        return skipNarrow_->clearValueBits(first, last, static_cast<unsigned char>(mask));
    case SkipMedium:
        return skipMedium_->clearValueBits(first, last, static_cast<unsigned short>(mask));
    case SkipWide:
        return skipWide_->clearValueBits(first, last, mask);
    }
}

// Mask bits above the store's width are dropped, as no value there can have them. In Narrow, 0x101
// searches for bit 0 only.
int32_t AdaptiveRunStyles::nextRunWithBits(int32_t run, uint32_t mask) const
{
    switch (state_) {
    case Narrow:
        return narrow_->nextRunWithBits(run, static_cast<unsigned char>(mask));
    case Medium:
        return medium_->nextRunWithBits(run, static_cast<unsigned short>(mask));
    case Wide:
        return wide_->nextRunWithBits(run, mask);
    case SkipNarrow:
        return skipNarrow_->nextRunWithBits(run, static_cast<unsigned char>(mask));
    case SkipMedium:
        return skipMedium_->nextRunWithBits(run, static_cast<unsigned short>(mask));
    case SkipWide:
        return skipWide_->nextRunWithBits(run, mask);
    }
    return runCount();
}

// The narrower values are unsigned and return zero-extended, so callers see the same number before
// and after a widening.
uint32_t AdaptiveRunStyles::valueOfRun(int32_t run) const
{
    switch (state_) {
    case Narrow:
        return narrow_->valueOfRun(run);
    case Medium:
        return medium_->valueOfRun(run);
    case Wide:
        return wide_->valueOfRun(run);
    case SkipNarrow:
        return skipNarrow_->valueOfRun(run);
    case SkipMedium:
        return skipMedium_->valueOfRun(run);
    case SkipWide:
        return skipWide_->valueOfRun(run);
    }
    return 0;
}

// The start of the run one past the last is the end of the store, so the length needs no field of
// its own.
int64_t AdaptiveRunStyles::length() const
{
    return active_->runStart(active_->runCount());
}

// Brings in no value from the caller, so it needs no widening, but it moves runs and counts as a
// change.
void AdaptiveRunStyles::applyLengthChange(int64_t position, int64_t delta)
{
    ++changes_;
    active_->applyLengthChange(position, delta);
}

int32_t AdaptiveRunStyles::runFromPosition(int64_t position) const
{
    return active_->runFromPosition(position);
}

int32_t AdaptiveRunStyles::runCount() const
{
    return active_->runCount();
}

int64_t AdaptiveRunStyles::runStart(int32_t run) const
{
    return active_->runStart(run);
}

int64_t AdaptiveRunStyles::runEnd(int32_t run) const
{
    return active_->runEnd(run);
}

int64_t AdaptiveRunStyles::startOfRunAt(int64_t position) const
{
    return active_->startOfRunAt(position);
}

int64_t AdaptiveRunStyles::endOfRunAt(int64_t position) const
{
    return active_->endOfRunAt(position);
}
