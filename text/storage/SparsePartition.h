#pragma once

#include "app/SpinLock.h"

#include <cstdint>
#include <memory>

class Partitioning;

// The data of a line index that becomes sparse for texts with very many lines:
// outside sparse mode one partition per line; in sparse mode one per block of
// lines, each block knowing only its first line and start position, expanded
// into single lines again when a query needs a line inside it.
class SparsePartition {
public:
    static constexpr int64_t kSparseThreshold = 1024000;
    static constexpr int64_t kBlockBytes = 10240;
    // Expanded lines a sparse index takes in before it packs itself again
    // (at least half its blocks).
    static constexpr int64_t kRepackRoom = 131072;

    SparsePartition();
    virtual ~SparsePartition();
    SparsePartition(const SparsePartition&) = delete;
    SparsePartition& operator=(const SparsePartition&) = delete;

    // Splits block k into single-line blocks; true when the tables may have changed.
    virtual bool expandBlock(int64_t block) = 0;

    bool isSparse() const { return blockLines_ != nullptr; }
    int64_t blockCount() const;

protected:
    uint64_t linesTotal_ = 1;
    std::unique_ptr<Partitioning> blockLines_;
    std::unique_ptr<Partitioning> blockStarts_;
    int64_t sparsifyThreshold_ = kSparseThreshold;
    int64_t blockBytes_ = kBlockBytes;
    bool lockFlag_ = true;
    mutable SpinLock lock_;
};
