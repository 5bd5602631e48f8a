/*
 * Keeps half-open ranges in a sorted vector, none empty and no two touching. Both starts and ends
 * therefore ascend, which the binary searches rely on. Changes replace the affected stretch of the
 * vector, and an edit maps both ends of each range and then restores the same rules.
 */
#include "text/layout/PositionRanges.h"

#include <algorithm>

namespace {
// The first range that ends after position.
std::vector<PositionRanges::Range>::const_iterator endingAfter(const std::vector<PositionRanges::Range>& ranges,
                                                               int64_t position)
{
    return std::upper_bound(ranges.begin(), ranges.end(), position,
                            [](int64_t p, const PositionRanges::Range& range) { return p < range.end; });
}
}

bool PositionRanges::contains(int64_t position) const
{
    // Earlier ranges end at or before position and later ones start after this one, so a single
    // candidate decides.
    const auto it = endingAfter(ranges_, position);
    return it != ranges_.end() && it->start <= position;
}

void PositionRanges::add(int64_t start, int64_t end)
{
    if (end <= start)
        return;
    // Ranges that end at start or later and begin at end or earlier join the new one.
    auto first = std::lower_bound(ranges_.begin(), ranges_.end(), start,
                                  [](const Range& range, int64_t p) { return range.end < p; });
    auto last = first;
    while (last != ranges_.end() && last->start <= end) {
        // Adding [5, 8) to [2, 5) and [8, 10) grows step by step into [2, 10).
        start = std::min(start, last->start);
        end = std::max(end, last->end);
        ++last;
    }
    first = ranges_.erase(first, last);
    ranges_.insert(first, Range{start, end});
}

void PositionRanges::remove(int64_t start, int64_t end)
{
    if (end <= start)
        return;
    std::vector<Range> kept;
    // Unlike add(), this passes over a range that merely touches start.
    auto it = std::upper_bound(ranges_.begin(), ranges_.end(), start,
                               [](int64_t p, const Range& range) { return p < range.end; });
    auto last = it;
    while (last != ranges_.end() && last->start < end) {
        // Taking [4, 6) out of [2, 10) leaves [2, 4) and [6, 10).
        if (last->start < start)
            kept.push_back(Range{last->start, start});
        if (last->end > end)
            kept.push_back(Range{end, last->end});
        ++last;
    }
    it = ranges_.erase(it, last);
    ranges_.insert(it, kept.begin(), kept.end());
}

void PositionRanges::applyEdit(int64_t position, int64_t inserted, int64_t deleted)
{
    const auto moved = [&](int64_t p) {
        // With 5 deleted and 2 inserted at 10, 8 stays, 13 becomes 10 and 20 becomes 17.
        if (p <= position)
            return p;
        return p <= position + deleted ? position : p - deleted + inserted;
    };
    size_t kept = 0;
    for (const Range& range : ranges_) {
        const Range next{moved(range.start), moved(range.end)};
        if (next.end <= next.start)
            continue;
        // Ranges parted only by deleted text now touch and become one.
        if (kept > 0 && ranges_[kept - 1].end >= next.start)
            ranges_[kept - 1].end = std::max(ranges_[kept - 1].end, next.end);
        else
            ranges_[kept++] = next;
    }
    ranges_.resize(kept);
}
