#pragma once

#include "text/storage/GapBuffer.h"

#include <cstdint>
#include <memory>

class Uint8RunStyles;

// One byte of flags per line: a plain byte gap buffer until the table passes
// 1,048,575 entries, then (once, for good) a run-length byte store, so that
// huge documents pay per run and not per line. Exactly one store exists.
class LineStateArray {
public:
    static constexpr int64_t kConversionThreshold = 0xFFFFF;

    LineStateArray(int64_t count, unsigned char value);
    ~LineStateArray();
    LineStateArray(const LineStateArray&) = delete;
    LineStateArray& operator=(const LineStateArray&) = delete;

    int64_t count() const { return count_; }
    int64_t lastIndex() const { return count_ - 1; }
    bool isRunStore() const { return runs_ != nullptr; }

    bool insertEntries(int64_t index, int64_t count, unsigned char value);
    void removeEntries(int64_t index, int64_t count);
    unsigned char valueAt(int64_t index) const;
    bool hasBits(int64_t index, unsigned char mask) const { return (valueAt(index) & mask) == mask; }
    // Plain store: the entry; run store: the run with that index (merging with
    // an equal neighbour).
    void setValue(int64_t index, unsigned char value);
    // Each entry of [start, start + count) becomes (entry & ~clearMask) | setMask
    // (run store: (value | setMask) & ~clearMask); true when any changed.
    bool setBits(int64_t start, unsigned char setMask, unsigned char clearMask, int64_t count);

    // Runs for the layout; on the plain store every entry is its own run.
    int64_t runOf(int64_t index) const;
    int64_t runCount() const;
    int64_t runStart(int64_t run) const;
    int64_t runEnd(int64_t run) const;

private:
    void convert();

    int64_t count_ = 0;
    std::unique_ptr<Uint8RunStyles> runs_;
    std::unique_ptr<GapBuffer<unsigned char>> plain_;
};
