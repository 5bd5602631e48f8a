/*
 * Remembers failed runs in two ways: a few slots hold one range of failed starts per key, and
 * per-subject bit pages hold single failed positions of loops. The slots are searched in order and
 * reused in rotation once full, while the loop tables are dropped together.
 */
#include "text/regex/StarMemo.h"

// noteFailed keeps at most one entry per key, so the first match decides. Both bounds are
// inclusive.
bool StarMemo::fails(const Key& key, int64_t position) const
{
    for (int i = 0; i < used_; ++i) {
        const Entry& entry = entries_[static_cast<size_t>(i)];
        if (entry.key == key)
            return position >= entry.from && position <= entry.stop;
    }
    return false;
}

void StarMemo::noteFailed(const Key& key, int64_t from, int64_t stop)
{
    for (int i = 0; i < used_; ++i) {
        Entry& entry = entries_[static_cast<size_t>(i)];
        if (!(entry.key == key))
            continue;
        // Runs that met the same stop offer nested sets of positions.
        if (entry.stop == stop && entry.from <= from)
            return;
        // Replaces the range instead of joining it. After 10 to 50, a failure from 5 with stop 50
        // leaves 5 to 50.
        entry.from = from;
        entry.stop = stop;
        return;
    }
    Entry& entry = entries_[static_cast<size_t>(used_ < Slots ? used_++ : next_++ % Slots)];
    entry.key = key;
    entry.from = from;
    entry.stop = stop;
}

size_t StarMemo::KeyHash::operator()(const Key& key) const
{
    size_t h = std::hash<const void*>()(key.program);
    const auto mix = [&h](size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    mix(static_cast<size_t>(key.op));
    mix(std::hash<const void*>()(reinterpret_cast<const void*>(key.byteAt)));
    mix(std::hash<const void*>()(key.userData));
    mix(static_cast<size_t>(key.readStart));
    mix(static_cast<size_t>(key.end));
    mix(key.options);
    return h;
}

// The result points into the map's storage, so a later call that reaches the limit, or clear(),
// invalidates it.
StarMemo::Loops* StarMemo::loopsOf(const Key& key)
{
    Key subject = key;
    subject.op = 0;
    auto found = loops_.find(subject);
    if (found != loops_.end())
        return found->second.get();
    if (loops_.size() >= MaxLoopSubjects)
        loops_.clear();
    return loops_.emplace(subject, std::make_unique<Loops>()).first->second.get();
}

uint64_t* StarMemo::Loops::page(int loop, int64_t index, bool create)
{
    if (static_cast<size_t>(loop) >= loops_.size()) {
        if (!create)
            return nullptr;
        loops_.resize(static_cast<size_t>(loop) + 1);
    }
    Loop& l = loops_[static_cast<size_t>(loop)];
    // A remembered null means the page is known to be absent, which answers a query but not a
    // request to create it. Position 5000 lies on page 1.
    if (index == l.lastIndex && (l.lastBits || !create))
        return l.lastBits;
    auto found = l.pages.find(index);
    if (found == l.pages.end()) {
        if (!create) {
            l.lastIndex = index;
            l.lastBits = nullptr;
            return nullptr;
        }
        found = l.pages.emplace(index, std::make_unique<uint64_t[]>(PagePositions / 64)).first;
    }
    l.lastIndex = index;
    l.lastBits = found->second.get();
    return l.lastBits;
}
