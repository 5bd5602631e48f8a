/*
 * Starts a line index outside sparse mode: blockLines_ stays null and only blockStarts_ exists.
 */
#include "text/storage/SparsePartition.h"

#include "text/storage/Partitioning.h"

SparsePartition::SparsePartition()
    : blockStarts_(new Partitioning(0))
{
}

SparsePartition::~SparsePartition() = default;

int64_t SparsePartition::blockCount() const
{
    return blockStarts_->partitionCount();
}
