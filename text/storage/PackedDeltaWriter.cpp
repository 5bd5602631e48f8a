/*
 * Holds the slower paths of the writer: growing the buffer, writing groups longer than one byte
 * and editing the pending group. Equal differences gather in pending_ and repeats_ and reach the
 * buffer only when a different one or a flush() follows, so flush before taking the bytes.
 */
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
    out_ = nullptr;
    capacity_ = 0;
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
    out_ = buffer_.data();
    capacity_ = buffer_.size();
}

// Relies on the 19 bytes that writePending() reserves: 9 for the value, the 0 byte and 9 for the
// count.
void PackedDeltaWriter::writeGroup(uint64_t value)
{
    char* out = out_ + used_;
    int written = writePackedInteger(value, out);
    if (repeats_ > 1) {
        out[written++] = 0;
        written += writePackedInteger(repeats_, out + written);
    }
    used_ += written;
}

void PackedDeltaWriter::addToPending(int64_t value)
{
    // With 5 pending three times, adding 2 writes 5 twice and leaves 7 pending once.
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
    // Later writes go straight through out_, so the bytes must not be shared with the caller's
    // array.
    buffer_.detach();
    out_ = buffer_.data();
    capacity_ = buffer_.size();
    used_ = bytes.size();
    pending_ = -1;
    repeats_ = 0;
}

void PackedDeltaWriter::swap(PackedDeltaWriter& other)
{
    std::swap(buffer_, other.buffer_);
    std::swap(out_, other.out_);
    std::swap(capacity_, other.capacity_);
    std::swap(used_, other.used_);
    std::swap(pending_, other.pending_);
    std::swap(previous_, other.previous_);
    std::swap(repeats_, other.repeats_);
    std::swap(raw_, other.raw_);
}
