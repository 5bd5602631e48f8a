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
    uint64_t next();

private:
    QByteArray list_;
    uint64_t difference_ = 0;
    uint64_t repeats_ = 0;
    int64_t offset_ = 0;
    int64_t size_ = 0;
};
