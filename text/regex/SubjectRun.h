#pragma once

// A cursor over a subject that reads the current run of contiguous bytes in
// place when the reader lends its runs (plain buffers and unmasked document
// sources do), and falls back to the reader's byte-at callback otherwise.
// The matcher and the search read through one of these: most reads then cost
// a bounds test instead of an indirect call. Belongs to one search on one
// thread; the subject must not change while it is in use.

#include <cstdint>

struct ByteReader;

class SubjectRun {
public:
    SubjectRun() = default;
    explicit SubjectRun(const ByteReader* reader) { reset(reader); }

    void reset(const ByteReader* reader);
    const ByteReader* reader() const { return reader_; }

    uint8_t at(int64_t x)
    {
        if (static_cast<uint64_t>(x - start_) < static_cast<uint64_t>(length_))
            return data_[x - start_];
        return slowAt(x);
    }

    // The bytes x .. x + n - 1 in place, or null when they do not all lie in
    // one run that the reader lends.
    const uint8_t* span(int64_t x, int64_t n)
    {
        if (x >= start_ && x + n <= start_ + length_)
            return data_ + (x - start_);
        if (!lends_ || !load(x) || x + n > start_ + length_)
            return nullptr;
        return data_ + (x - start_);
    }

    // The run that holds x: its bytes from x on and how many there are; null
    // (count 0) when the reader lends no run there.
    const uint8_t* runFrom(int64_t x, int64_t* count)
    {
        if (!(x >= start_ && x < start_ + length_) && (!lends_ || !load(x))) {
            *count = 0;
            return nullptr;
        }
        *count = start_ + length_ - x;
        return data_ + (x - start_);
    }

    // Where the run that holds x starts (x itself when there is none).
    int64_t runStartOf(int64_t x)
    {
        if ((x >= start_ && x < start_ + length_) || (lends_ && load(x)))
            return start_;
        return x;
    }

private:
    uint8_t slowAt(int64_t x);
    bool load(int64_t x);

    const ByteReader* reader_ = nullptr;
    const uint8_t* data_ = nullptr;
    int64_t start_ = 0;
    int64_t length_ = 0;
    bool lends_ = false;
};
