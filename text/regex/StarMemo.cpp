#include "text/regex/StarMemo.h"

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
        entry.from = from;
        entry.stop = stop;
        return;
    }
    Entry& entry = entries_[static_cast<size_t>(used_ < Slots ? used_++ : next_++ % Slots)];
    entry.key = key;
    entry.from = from;
    entry.stop = stop;
}
