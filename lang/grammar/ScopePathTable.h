#pragma once

#include "app/SpinLock.h"

#include <QByteArray>
#include <QHash>
#include <QVector>

#include <atomic>
#include <cstdint>
#include <vector>

// The interned rule paths of one grammar and their scope ids (id 0 is the
// empty path). Ids that no stored word uses any more can be recycled: they are
// handed to new paths, and the epoch counts the recycles, so that caches
// keyed by id know to start again. Past its capacity, with no recycled id to
// hand out, the table gives a new path the id of its longest interned prefix,
// so that a document with unbounded distinct paths cannot grow memory for
// good. Once it has, the stored words hold prefix ids for paths the table
// does not know: a recycle would hand such a path an id of its own (and make
// other prefixes known), so that a relex of unchanged text no longer agrees
// with the stored words and goes on to the text's end. The table then
// recycles nothing until no store holds its words. Every call takes the
// table's spin lock; lexing threads add while painting reads.
class ScopePathTable {
public:
    // Real files meet far more paths than a short text does (100 MB of C
    // headers about 85,000, so 65,536 ran out a quarter of the way in and
    // the rest lost its inner scopes). A path costs a few hundred bytes with
    // the lexers' caches: a text that meets a million takes some 350 MB
    // more. Ids up to 2^29 fit a scope word (id x 8 + mode).
    static constexpr uint32_t DefaultCapacity = 1u << 20;

    explicit ScopePathTable(uint32_t capacity = DefaultCapacity);

    // The id of the path, interned when new and there is room; fellBack is
    // set when the path got the id of a prefix instead.
    uint32_t idOf(const QByteArray& path, bool* fellBack = nullptr);
    // The path of an id; empty for an id not handed out or recycled.
    QByteArray pathOf(uint32_t id) const;
    // One past the highest id handed out.
    uint32_t count() const;
    // How many more paths fit before new ones fall back to a prefix.
    uint32_t room() const;
    uint32_t capacity() const { return capacity_; }
    // Frees every id above 0 that live (indexed by id) does not mark;
    // returns how many were freed, and counts an epoch when some were.
    uint32_t recycle(const std::vector<bool>& live);
    uint32_t epoch() const { return epoch_.load(std::memory_order_acquire); }
    // Whether a path got a prefix's id since no store last held a word.
    bool lentPrefixIds() const;
    // Whether the id went to a longer path as its prefix's since then: a
    // word holding it may stand for a path deeper than the id's own.
    bool isLent(uint32_t id) const;
    // No store holds a word of this table any more.
    void forgetLentPrefixIds();

private:
    uint32_t capacity_;
    mutable SpinLock lock_;
    QVector<QByteArray> paths_;
    QHash<QByteArray, uint32_t> ids_;
    std::vector<uint32_t> free_;
    bool lentPrefixIds_ = false;
    std::vector<bool> lent_;
    std::atomic<uint32_t> epoch_{0};
};
