#pragma once

#include "text/storage/RunStylesInterface.h"

#include <cstdint>
#include <memory>

class Uint8RunStyles;
class Uint16RunStyles;
class Uint32RunStyles;
class Uint8SkipRunStyles;
class Uint16SkipRunStyles;
class Uint32SkipRunStyles;

// A run store of 32-bit values that keeps one byte per run value until a value
// does not fit, then widens in place to 16 and 32 bits (never back). Made over
// Partitioning (states 0-2) or SkipPartition (states 3-5), for good.
class AdaptiveRunStyles final : public RunStylesInterface {
public:
    enum State { Narrow = 0, Medium = 1, Wide = 2, SkipNarrow = 3, SkipMedium = 4, SkipWide = 5 };

    AdaptiveRunStyles(int64_t length, bool skip);
    ~AdaptiveRunStyles() override;

    State state() const { return state_; }
    void applyLengthChange(int64_t position, int64_t delta) override;
    int32_t runFromPosition(int64_t position) const override;
    int32_t runCount() const override;
    int64_t runStart(int32_t run) const override;
    int64_t runEnd(int32_t run) const override;
    int64_t startOfRunAt(int64_t position) const override;
    int64_t endOfRunAt(int64_t position) const override;

    bool fillRange(int64_t position, uint32_t value, int64_t length);
    // The run takes the value, merging with neighbours that hold it.
    void setRunValue(int32_t run, uint32_t value);
    // Clears the mask's bits in the values of runs first to last, merging runs that end up equal.
    void clearValueBits(int32_t first, int32_t last, uint32_t mask);
    // The first run from run on whose value has any of the mask's bits; runCount() when none has.
    int32_t nextRunWithBits(int32_t run, uint32_t mask) const;
    uint32_t valueOfRun(int32_t run) const;
    uint32_t valueAt(int64_t position) const { return valueOfRun(runFromPosition(position)); }
    int64_t length() const;
    // Counts the changes made: a reader that lets go of the store's lock
    // between parts of a walk learns whether the runs moved meanwhile.
    uint64_t changes() const { return changes_; }

private:
    void widenFor(uint32_t value);

    State state_;
    uint64_t changes_ = 0;
    RunStylesInterface* active_ = nullptr;
    std::unique_ptr<Uint8RunStyles> narrow_;
    std::unique_ptr<Uint16RunStyles> medium_;
    std::unique_ptr<Uint32RunStyles> wide_;
    std::unique_ptr<Uint8SkipRunStyles> skipNarrow_;
    std::unique_ptr<Uint16SkipRunStyles> skipMedium_;
    std::unique_ptr<Uint32SkipRunStyles> skipWide_;
};
