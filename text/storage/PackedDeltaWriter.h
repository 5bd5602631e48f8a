#pragma once

#include <QByteArray>

#include <cstdint>

// Writes a packed difference list (see PackedInteger.h). Equal consecutive
// differences collapse into one group with a repeat count. A raw writer stores
// differences unchanged (unsigned lists); otherwise they are zigzag-folded.
class PackedDeltaWriter {
public:
    explicit PackedDeltaWriter(bool raw = false);

    // Empties the list; the raw flag stays.
    void clear();
    void appendDifference(int64_t difference)
    {
        if (difference == pending_ && repeats_ != 0) {
            ++repeats_;
            return;
        }
        if (repeats_ != 0)
            writePending();
        pending_ = difference;
        repeats_ = 1;
    }
    // Appends an absolute value as its difference to the previous one.
    void append(int64_t value)
    {
        appendDifference(value - previous_);
        previous_ = value;
    }
    // Writes the pending group; the pending difference stays readable.
    void flush()
    {
        if (repeats_ != 0)
            writePending();
        // A later flush or an equal difference must not write the group twice.
        repeats_ = 0;
    }
    // Adds to the pending difference (used to fold a change into the latest
    // entry): a repeated pending difference is first written with one repeat less.
    void addToPending(int64_t value);

    bool isRaw() const { return raw_; }
    int64_t pending() const { return pending_; }
    uint64_t repeats() const { return repeats_; }
    int64_t previous() const { return previous_; }
    void setPrevious(int64_t value) { previous_ = value; }

    // The bytes written so far (without the pending group).
    QByteArray bytes() const { return QByteArray(buffer_.constData(), static_cast<int>(used_)); }
    int64_t size() const { return used_; }
    const char* data() const { return buffer_.constData(); }
    // Replaces the written bytes; the pending group is dropped.
    void setBytes(const QByteArray& bytes);
    void swap(PackedDeltaWriter& other);

private:
    // The common group, one small difference without repeats, is one byte.
    void writePending()
    {
        const uint64_t value = raw_ ? static_cast<uint64_t>(pending_)
                                    : (static_cast<uint64_t>(pending_) << 1) ^ static_cast<uint64_t>(pending_ >> 63);
        if (used_ + 19 > capacity_)
            reserve(19);
        if (value < 0x80 && repeats_ == 1) {
            out_[used_++] = static_cast<char>((value << 1) | 1);
            return;
        }
        writeGroup(value);
    }
    void writeGroup(uint64_t value);
    void reserve(int64_t extra);

    QByteArray buffer_;
    char* out_ = nullptr;
    int64_t capacity_ = 0;
    int64_t used_ = 0;
    int64_t pending_ = -1;
    int64_t previous_ = 0;
    uint64_t repeats_ = 0;
    bool raw_;
};
