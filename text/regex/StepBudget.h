#pragma once

// What one whole search may spend, shared by every match it makes on its
// way: the engine's back-tracking steps and the PCRE2 calls' work beyond what
// a start may take for free. It grows with the positions the search covers,
// so that a search over a long text is never cut where a short one is not,
// while a pattern that back-tracks over the rest of the text at every start
// (quadratic or worse) ends in a bounded number of steps instead of hours.
// Another thread may ask the search to stop through the flag. Belongs to the
// thread that searches; only the flag is shared.

#include <atomic>
#include <cstdint>

class StepBudget {
public:
    // Steps each position of a search adds to its allowance.
    static constexpr uint64_t StepsPerPosition = 1000;

    StepBudget() = default;
    // The allowance of a search over the positions: the process-wide step
    // limit plus StepsPerPosition for each (unlimited when the limit is 0).
    static StepBudget forPositions(int64_t positions);

    // What is left before the search gives up; 0 when it must stop now.
    uint64_t left() const;
    // Spends steps; false once the allowance is spent or a stop was asked for.
    bool spend(uint64_t steps);
    bool stopRequested() const { return stop && stop->load(std::memory_order_acquire) != 0; }
    // Past the pause mark: the owner wants the search handed elsewhere (off
    // the GUI thread) rather than finished here.
    bool paused() const { return spent > pauseAt; }
    bool exhausted() const { return spent > limit || spent > pauseAt || stopRequested(); }

    // UINT64_MAX: no limit, no pause.
    uint64_t limit = UINT64_MAX;
    uint64_t pauseAt = UINT64_MAX;
    uint64_t spent = 0;
    // Bytes the engine's runs of one test may still pass over before each
    // costs a step: one pass over the text the search reads, which a search
    // that reads it once never spends, while one that reads the same
    // stretch again from every start soon does.
    uint64_t freeReads = 0;
    // Set (non-zero) by another thread to end the search at its next check.
    const std::atomic<uint8_t>* stop = nullptr;
};
