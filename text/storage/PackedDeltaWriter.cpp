#include "text/storage/PackedDeltaWriter.h"

#include "text/storage/PackedInteger.h"

#include <utility>

PackedDeltaWriter::PackedDeltaWriter(bool raw)
    : raw_(raw)
{
}

void PackedDeltaWriter::clear()
{
    buffer_.clear();
    used_ = 0;
    pending_ = -1;
    previous_ = 0;
    repeats_ = 0;
}

void PackedDeltaWriter::reserve(int64_t extra)
{
    if (used_ + extra <= buffer_.size())
        return;
    int64_t grown = std::max<int64_t>(64, buffer_.size() * 2);
    while (grown < used_ + extra)
        grown *= 2;
    if (grown > INT32_MAX - 64)
        throw std::bad_alloc();
    buffer_.resize(static_cast<int>(grown));
}

void PackedDeltaWriter::flush()
{
    if (repeats_ == 0)
        return;
    reserve(19);
    char* out = buffer_.data() + used_;
    const uint64_t value = raw_ ? static_cast<uint64_t>(pending_) : foldSigned(pending_);
    int written = writePackedInteger(value, out);
    if (repeats_ > 1) {
        out[written++] = 0;
        written += writePackedInteger(repeats_, out + written);
    }
    used_ += written;
    // The pending difference stays readable, but a later flush or an equal
    // difference must not write the same group twice.
    repeats_ = 0;
}

void PackedDeltaWriter::addToPending(int64_t value)
{
    if (repeats_ > 1) {
        --repeats_;
        flush();
    }
    pending_ += value;
    repeats_ = 1;
}

void PackedDeltaWriter::setBytes(const QByteArray& bytes)
{
    buffer_ = bytes;
    used_ = bytes.size();
    pending_ = -1;
    repeats_ = 0;
}

void PackedDeltaWriter::swap(PackedDeltaWriter& other)
{
    std::swap(buffer_, other.buffer_);
    std::swap(used_, other.used_);
    std::swap(pending_, other.pending_);
    std::swap(previous_, other.previous_);
    std::swap(repeats_, other.repeats_);
    std::swap(raw_, other.raw_);
}
