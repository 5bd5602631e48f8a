/*
 * Carries the spans of earlier edits through each new edit before adding its own; an add beyond 64
 * spans drops them all, and until clear() changedEnd() then answers with the whole range.
 */
#include "text/document/EditedSpans.h"

#include <algorithm>

void EditedSpans::follow(int64_t position, int64_t inserted, int64_t deleted)
{
    // A byte the edit deleted moves to the end of what it inserted: a span
    // only ever grows over the edit.
    const auto moved = [&](int64_t at) {
        if (at <= position)
            return at;
        return at >= position + deleted ? at - deleted + inserted : position + inserted;
    };
    for (auto& span : spans_)
        span = {moved(span.first), moved(span.second)};
    add(position, position + inserted);
}

void EditedSpans::add(int64_t start, int64_t end)
{
    if (unknown_)
        return;
    if (spans_.size() >= MaxSpans) {
        unknown_ = true;
        spans_.clear();
        return;
    }
    spans_.emplace_back(start, end);
}

void EditedSpans::clear()
{
    spans_.clear();
    unknown_ = false;
}

int64_t EditedSpans::changedEnd(int64_t start, int64_t end) const
{
    if (unknown_)
        return end;
    int64_t last = -1;
    for (const auto& span : spans_) {
        if (span.first <= end && span.second >= start)
            last = std::max(last, span.second);
    }
    // With spans [10, 20) and [40, 45), the lines [0, 30) give 20 and the lines [42, 100) give 45;
    // the result stays between start and end.
    return last < 0 ? end : std::min(end, std::max(start, last));
}
