#pragma once

#include "text/storage/GapBuffer.h"
#include "text/storage/ThreadLocal.h"

#include <atomic>
#include <cstdint>

// Divides a 64-bit length into consecutive partitions (lines, runs, blocks)
// and answers which partition holds a position and where a partition starts.
// Boundaries are 32-bit while the total is below 4 GiB and pairs of 32-bit
// words above. Length changes shift later boundaries lazily through a pending
// step; lookups near the previous answer come from a per-thread cache.
//
// Changes need exclusive access; lookups may run on several threads at once
// while nobody changes the table. Callers keep boundaries in ascending order.
class Partitioning {
public:
    struct Cache {
        using Owner = Partitioning;
        explicit Cache(Owner* owner)
            : owner(owner)
        {
        }
        Owner* owner;
        uint64_t counter = 0;
        int64_t partition = 0;
        int64_t start = -1;
        int64_t end = -1;
    };

    explicit Partitioning(int64_t length = 0);
    virtual ~Partitioning();
    Partitioning(const Partitioning&) = delete;
    Partitioning& operator=(const Partitioning&) = delete;

    void reset(int64_t length);
    int64_t partitionCount() const;
    int64_t positionFromPartition(int64_t partition) const;
    int64_t partitionFromPosition(int64_t position) const;
    void insertPartition(int64_t partition, int64_t position);
    // The same as inserting positions[0], positions[1], ... one after the
    // other at partition, partition + 1, ...: for long runs of new starts.
    void insertPartitions(int64_t partition, const int64_t* positions, int64_t count);
    void removePartitions(int64_t partition, int64_t count);
    // The starts of the count partitions from first on (all within the table),
    // in one pass: for walks over every partition, which positionFromPartition
    // would answer one lookup at a time.
    void copyStarts(int64_t first, int64_t count, int64_t* out) const;
    // Makes room for that many partitions in all, so that the table does not
    // grow (copying itself) on the way there; nothing happens when memory is short.
    void reserve(int64_t partitions);
    void setPartitionStartPosition(int64_t partition, int64_t position);
    void insertText(int64_t partition, int64_t delta);

    int64_t totalLength() const { return totalLength_; }
    bool isPairMode() const { return !entries32_; }
    uint64_t changeCounter() const { return changeCounter_; }

private:
    uint64_t stored(int64_t boundary) const;
    void setStored(int64_t boundary, uint64_t value);
    int64_t trueStart(int64_t boundary) const;
    int64_t boundaryCount() const;
    void addToStored(int64_t first, int64_t last, int64_t delta);
    void applyStep(int64_t upTo);
    void backStep(int64_t downTo);
    void widen();
    void narrow();
    void prime(int64_t partition, int64_t start) const;
    Cache* localCache() const;
    int64_t search(int64_t position, int64_t lower, int64_t upper, int64_t count) const;

    bool entries32_ = true;
    mutable std::atomic<int64_t> cachedCount_{-1};
    int64_t stepPartition_ = 0;
    int64_t stepLength_ = 0;
    int64_t totalLength_ = 0;
    GapBuffer<unsigned int> body_;
    uint64_t changeCounter_ = 1;
    mutable ThreadLocal<Cache> cache_{this};
    // Told apart from any table that lived at the same address before.
    const uint64_t serial_;
};
