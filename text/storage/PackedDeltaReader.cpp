#include "text/storage/PackedDeltaReader.h"

#include "text/storage/PackedInteger.h"

PackedDeltaReader::PackedDeltaReader(const QByteArray& list)
    : list_(list), size_(list.size())
{
}

uint64_t PackedDeltaReader::next()
{
    if (repeats_ == 0) {
        const char* data = list_.constData();
        difference_ = readPackedInteger(data, offset_);
        repeats_ = 1;
        if (offset_ < size_ && data[offset_] == 0) {
            ++offset_;
            repeats_ = readPackedInteger(data, offset_);
        }
    }
    --repeats_;
    return difference_;
}
