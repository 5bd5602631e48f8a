#pragma once

#include "text/storage/GapBuffer.h"
#include "text/storage/ThreadLocal.h"

#include <cstdint>
#include <memory>

class Partitioning;

// The operations of Partitioning for tables of millions of short partitions
// (display lines, run stores of huge documents). Below 1,024,000 partitions it
// is a plain Partitioning; from then on (until reset) each partition costs one
// byte, its distance from the previous start, and only anchors (at least every
// 32nd partition, and every partition 256 or more after its predecessor) keep
// full positions in two small tables. A delta byte of 0 marks an anchor.
//
// Changes need exclusive access; lookups may run on several threads, each
// with its own cache record.
class SkipPartition {
public:
    struct Cache {
        using Owner = SkipPartition;
        explicit Cache(Owner* owner)
            : owner(owner)
        {
        }
        Owner* owner;
        uint64_t counter = 0;
        int64_t anchor = 0;
        int64_t anchorPartition = 0;
        int64_t partition = 0;
        int64_t start = 0;
    };

    static constexpr int64_t kSkipThreshold = 1024000;

    explicit SkipPartition(int64_t length = 0);
    virtual ~SkipPartition();
    SkipPartition(const SkipPartition&) = delete;
    SkipPartition& operator=(const SkipPartition&) = delete;

    void reset(int64_t length);
    int64_t partitionCount() const;
    int64_t positionFromPartition(int64_t partition) const;
    int64_t partitionFromPosition(int64_t position) const;
    void insertPartition(int64_t partition, int64_t position);
    void removePartitions(int64_t partition, int64_t count);
    void setPartitionStartPosition(int64_t partition, int64_t position);
    void insertText(int64_t partition, int64_t delta);

    int64_t totalLength() const;
    bool isSkipMode() const { return anchorPartitions_ != nullptr; }
    int64_t anchorCount() const;

private:
    void switchToSkipMode();
    int64_t anchorOf(int64_t partition) const;
    int64_t anchorIndex(int64_t anchor) const;
    int64_t anchorPosition(int64_t anchor) const;
    int64_t startInAnchor(int64_t anchor, int64_t anchorPartition, int64_t partition) const;
    int64_t startOf(int64_t partition) const;
    void addAnchor(int64_t anchor, int64_t partition, int64_t position);
    void skipInsertPartition(int64_t partition, int64_t position);
    void skipRemovePartitions(int64_t partition, int64_t count);
    void skipInsertText(int64_t partition, int64_t delta);

    int64_t partitionTotal_ = 1;
    std::unique_ptr<Partitioning> anchorPartitions_;
    std::unique_ptr<Partitioning> anchorPositions_;
    GapBuffer<unsigned char> deltas_;
    uint64_t changeCounter_ = 1;
    mutable ThreadLocal<Cache> cache_{this};
};
