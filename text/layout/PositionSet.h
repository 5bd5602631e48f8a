#pragma once

#include <cstdint>
#include <memory>

class SkipPartition;

// A sorted set of distinct positions of a text that move with its edits: the
// wrap points and the hidden line starts of a display-line model, which only
// lines that wrap or hide pay for. Four bytes a position, one past a million
// of them. Positions lie in (0, length] of the text the set follows; it is
// told of every edit. GUI thread only (lookups keep a cache).
class PositionSet {
public:
    explicit PositionSet(int64_t length = 0);
    ~PositionSet();
    PositionSet(const PositionSet&) = delete;
    PositionSet& operator=(const PositionSet&) = delete;

    int64_t count() const;
    bool empty() const { return count() == 0; }
    // The index-th position, from 0.
    int64_t at(int64_t index) const;
    // How many positions are at or before position.
    int64_t countUpTo(int64_t position) const;
    bool contains(int64_t position) const;
    // The first position at or after position, and the last at or before it; -1 when there is none.
    int64_t firstFrom(int64_t position) const;
    int64_t lastUpTo(int64_t position) const;

    // True when the position was not in the set yet.
    bool insert(int64_t position);
    // Empties the set for a text of that length.
    void reset(int64_t length);
    // Removes the positions in [from, to]; answers how many went.
    int64_t removeRange(int64_t from, int64_t to);
    // The text changed at position: the positions in (position, position +
    // deleted] go, the later ones move by inserted - deleted.
    void applyEdit(int64_t position, int64_t inserted, int64_t deleted);

private:
    // Partition k (from 1) starts at the position with index k - 1; the
    // table is one longer than the text, so that the text's end can be held.
    std::unique_ptr<SkipPartition> table_;
};
