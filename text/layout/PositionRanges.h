#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Disjoint ranges [start, end) of a text's positions, in order, that move
// with its edits: the spans of a display-line model whose rows wait to be
// wrapped again. Meant for a few thousand ranges at most.
class PositionRanges {
public:
    struct Range {
        int64_t start;
        int64_t end;
    };

    bool empty() const { return ranges_.empty(); }
    size_t size() const { return ranges_.size(); }
    const Range& first() const { return ranges_.front(); }
    bool contains(int64_t position) const;
    // Adds [start, end), joining the ranges it overlaps or touches.
    void add(int64_t start, int64_t end);
    // Takes [start, end) out; a range across either edge keeps its outer part.
    void remove(int64_t start, int64_t end);
    void removeFrom(int64_t position) { remove(position, INT64_MAX); }
    void clear() { ranges_.clear(); }
    // The text changed at position: what lay in the deleted text shrinks to
    // position, what followed it moves by inserted - deleted.
    void applyEdit(int64_t position, int64_t inserted, int64_t deleted);

private:
    std::vector<Range> ranges_;
};
