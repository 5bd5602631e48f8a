/*
 * Gives the answers of a snapshot that cannot fail, and owns the buffer for copied ranges.
 */
#include "text/storage/Snapshot.h"

Snapshot::Snapshot() = default;
Snapshot::~Snapshot() = default;

bool Snapshot::reservedFlag() const
{
    return false;
}

char* Snapshot::newRangeCopy(int64_t size)
{
    // Frees the previous copy, ending its pointers.
    rangeCopy_.reset(new char[static_cast<size_t>(size)]());
    return rangeCopy_.get();
}

QString Snapshot::readError() const
{
    return QString();
}

bool Snapshot::rangeReadable(int64_t, int64_t) const
{
    return true;
}
