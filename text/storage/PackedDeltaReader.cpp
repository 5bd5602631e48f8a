#include "text/storage/PackedDeltaReader.h"

#include "text/storage/PackedInteger.h"

PackedDeltaReader::PackedDeltaReader(const QByteArray& list)
    : list_(list), data_(list_.constData()), size_(list.size())
{
}

void PackedDeltaReader::readGroup()
{
    difference_ = readPackedInteger(data_, offset_);
    repeats_ = 1;
    if (offset_ < size_ && data_[offset_] == 0) {
        ++offset_;
        repeats_ = readPackedInteger(data_, offset_);
    }
}
