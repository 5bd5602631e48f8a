/*
 * Passes reads on to the block text that data_ keeps alive, copying a range only when no single
 * piece covers it.
 */
#include "text/storage/Snapshot64.h"

Snapshot64::Snapshot64(const QExplicitlySharedDataPointer<TextArrayData>& data)
    : data_(data)
{
}

Snapshot64::~Snapshot64() = default;

char Snapshot64::charAt(int64_t position) const
{
    return data_->charAt(position);
}

int64_t Snapshot64::length() const
{
    return data_->length();
}

const char* Snapshot64::rangePointer(int64_t start, int64_t end)
{
    dropRangeCopy();
    int64_t pieceStart = 0;
    int64_t pieceEnd = 0;
    const char* piece = data_->rangePointer(start, &pieceStart, &pieceEnd);
    // piece is null for an empty block, whose zeros exist only in a copy.
    if (piece && end <= pieceEnd)
        return piece + (start - pieceStart);
    char* copy = newRangeCopy(end - start + 1);
    data_->getCharRange(copy, start, end - start);
    return copy;
}

const char* Snapshot64::block16At(int64_t position)
{
    return data_->block16At(position, scratch());
}

QString Snapshot64::readError() const
{
    return data_->readError();
}

bool Snapshot64::rangeReadable(int64_t start, int64_t end) const
{
    // After a read error only memory blocks are vouched for; a range touching a file block gives
    // false.
    return data_->readError().isEmpty() || data_->isInMemory(start, end);
}
