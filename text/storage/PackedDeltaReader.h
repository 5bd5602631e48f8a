#pragma once

#include <QByteArray>

#include <cstdint>

// Reads the differences of a complete packed difference list in order. The
// values are raw; a reader of a signed list unfolds them (unfoldSigned).
class PackedDeltaReader {
public:
    explicit PackedDeltaReader(const QByteArray& list);

    bool hasNext() const { return offset_ < size_ || repeats_ != 0; }
    // Call only while hasNext().
    uint64_t next()
    {
        if (repeats_ == 0) {
            // The common group: a one-byte difference without repeats.
            const unsigned char first = static_cast<unsigned char>(data_[offset_]);
            if ((first & 1) && (offset_ + 1 >= size_ || data_[offset_ + 1] != 0)) {
                ++offset_;
                difference_ = first >> 1;
                return difference_;
            }
            readGroup();
        }
        --repeats_;
        return difference_;
    }
    // Adds the differences that follow to value for as long as the sum stays
    // below limit, and returns how many it added: sixteen one-byte
    // differences at once where it can. It stops early at a repeat count and
    // near the list's end, where next() goes on. For walks that need only
    // some of the running sums.
    int64_t sumBelow(int64_t& value, int64_t limit);

private:
    void readGroup();

    QByteArray list_;
    const char* data_;
    uint64_t difference_ = 0;
    uint64_t repeats_ = 0;
    int64_t offset_ = 0;
    int64_t size_ = 0;
};
