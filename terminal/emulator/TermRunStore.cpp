#include "terminal/emulator/TermRunStore.h"

#include <algorithm>

TermRunStore::TermRunStore(int64_t length, uint64_t value)
    : length_(std::max<int64_t>(length, 0))
    , runs_{{0, value}}
{
}

size_t TermRunStore::runIndexAt(int64_t position) const
{
    // Rows are exported in order: most lookups land in the last run.
    if (position >= runs_.back().start)
        return runs_.size() - 1;
    auto it = std::upper_bound(runs_.begin(), runs_.end(), position,
        [](int64_t pos, const Run& run) { return pos < run.start; });
    return size_t(it - runs_.begin()) - 1;
}

size_t TermRunStore::splitAt(int64_t position)
{
    size_t i = runIndexAt(position);
    if (runs_[i].start == position)
        return i;
    runs_.insert(runs_.begin() + int64_t(i) + 1, Run{position, runs_[i].value});
    return i + 1;
}

uint64_t TermRunStore::valueAt(int64_t position) const
{
    if (position < 0 || position >= length_)
        return 0;
    return runs_[runIndexAt(position)].value;
}

bool TermRunStore::fillRange(int64_t position, uint64_t value, int64_t length)
{
    int64_t end = position > length_ - length ? length_ : position + length;
    position = std::max<int64_t>(position, 0);
    if (length <= 0 || position >= end)
        return false;
    // Appending past the last run is the common case when rows are exported in order.
    size_t first = runIndexAt(position);
    size_t last = runIndexAt(end - 1);
    if (first == last && runs_[first].value == value)
        return false;
    size_t begin = splitAt(position);
    size_t stop = end < length_ ? splitAt(end) : runs_.size();
    runs_.erase(runs_.begin() + int64_t(begin) + 1, runs_.begin() + int64_t(stop));
    runs_[begin].value = value;
    // Merge with equal neighbours so that the run list stays minimal.
    if (begin + 1 < runs_.size() && runs_[begin + 1].value == value)
        runs_.erase(runs_.begin() + int64_t(begin) + 1);
    if (begin > 0 && runs_[begin - 1].value == value)
        runs_.erase(runs_.begin() + int64_t(begin));
    return true;
}
