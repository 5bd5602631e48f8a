#pragma once

#include <cstdint>
#include <vector>

// The starts of the most recent lines of a scanned file, so that leading
// context can be printed without scanning backwards: line j's start sits in
// slot j modulo a capacity that depends only on the number of leading lines.
class LineStartRing {
public:
    // Room for the lines that leading context and the line after it need.
    explicit LineStartRing(int leading);

    void clear();
    void push(int64_t start)
    {
        ++last_;
        slots_[static_cast<size_t>(last_) & (slots_.size() - 1)] = start;
    }
    // Lines whose starts will never be asked for: as many pushes as the
    // capacity follow before any start is read.
    void skip(int64_t count) { last_ += count; }
    // The index of the last line pushed; -1 when empty.
    int64_t last() const { return last_; }
    // Line j's start; j must lie within the capacity behind the last line.
    int64_t at(int64_t j) const;
    int64_t capacity() const { return static_cast<int64_t>(slots_.size()); }

private:
    std::vector<int64_t> slots_;
    int64_t last_ = -1;
};
