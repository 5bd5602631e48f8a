#pragma once

#include <cstdint>
#include <vector>

// Attribute runs over exported screen text, keyed by byte position: a
// run-length store of 64-bit values with one run [0, length) at the start.
// Stands in for the text storage's 64-bit run store until that is available;
// only fillRange, valueAt and the run list are needed here.
class TermRunStore {
public:
    struct Run {
        int64_t start;
        uint64_t value;
    };

    TermRunStore(int64_t length, uint64_t value);

    // Sets value over [position, position + length); true when anything changed.
    bool fillRange(int64_t position, uint64_t value, int64_t length);
    uint64_t valueAt(int64_t position) const;
    int64_t length() const { return length_; }
    // Runs in order; each lasts up to the next one's start (the last to length()).
    const std::vector<Run>& runs() const { return runs_; }

private:
    size_t runIndexAt(int64_t position) const;
    // Makes a run start at position (inside the store) and returns its index.
    size_t splitAt(int64_t position);

    int64_t length_;
    std::vector<Run> runs_;
};
