/*
 * Maps between partition numbers and positions over a gap buffer of ascending boundaries. Inserted
 * or removed text does not move all later boundaries at once: stepPartition_ and stepLength_
 * describe a pending shift that trueStart() adds to boundaries beyond stepPartition_, and later
 * edits move that step forward or back. A boundary takes one 32-bit word while the total length is
 * below 4 GiB and two words from there on. Edits raise changeCounter_, which makes the lookup
 * caches of all threads stale, and then prime the cache of the editing thread.
 */
#include "text/storage/Partitioning.h"

#include <algorithm>
#include <cassert>
#include <vector>

namespace {
constexpr int64_t kFourGiB = int64_t(1) << 32;
}

// Starts at 1, so that serial 0 can mark an unused slot in localCache(). Relaxed order is enough,
// as only uniqueness matters.
static uint64_t nextSerial()
{
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

Partitioning::Partitioning(int64_t length)
    : serial_(nextSerial())
{
    reset(length);
}

Partitioning::~Partitioning() = default;

void Partitioning::reset(int64_t length)
{
    ++changeCounter_;
    cachedCount_.store(-1, std::memory_order_relaxed);
    stepPartition_ = 0;
    stepLength_ = 0;
    totalLength_ = length;
    entries32_ = (static_cast<uint64_t>(length) >> 32) == 0 || length < 0;
    body_.clear();
    if (entries32_) {
        // One partition has two boundaries, its start 0 and the end of the text, so there is one
        // boundary more than there are partitions.
        body_.insert(0, 0u);
        body_.insert(1, static_cast<unsigned int>(length));
    } else {
        const uint64_t value = static_cast<uint64_t>(length);
        const unsigned int words[4] = {0u, 0u, static_cast<unsigned int>(value), static_cast<unsigned int>(value >> 32)};
        body_.insertFromArray(0, words, 4);
    }
}

int64_t Partitioning::boundaryCount() const
{
    return entries32_ ? body_.length() : body_.length() / 2;
}

int64_t Partitioning::partitionCount() const
{
    // Readers may fill the cached count at the same time; they compute the same value, so it does
    // not matter whose store lands last. Whatever adds or removes boundaries must set it back to
    // -1.
    int64_t count = cachedCount_.load(std::memory_order_relaxed);
    if (count < 0) {
        count = boundaryCount() - 1;
        cachedCount_.store(count, std::memory_order_relaxed);
    }
    return count;
}

// The boundary as it stands in the buffer, low word first in wide mode, without the pending step.
// Use trueStart() for a real position.
uint64_t Partitioning::stored(int64_t boundary) const
{
    if (entries32_)
        return body_.at(static_cast<int32_t>(boundary));
    const int32_t i = static_cast<int32_t>(boundary * 2);
    return static_cast<uint64_t>(body_.at(i)) | (static_cast<uint64_t>(body_.at(i + 1)) << 32);
}

void Partitioning::setStored(int64_t boundary, uint64_t value)
{
    if (entries32_) {
        body_.element(static_cast<int32_t>(boundary)) = static_cast<unsigned int>(value);
        return;
    }
    const int32_t i = static_cast<int32_t>(boundary * 2);
    body_.element(i) = static_cast<unsigned int>(value);
    body_.element(i + 1) = static_cast<unsigned int>(value >> 32);
}

int64_t Partitioning::trueStart(int64_t boundary) const
{
    const int64_t value = static_cast<int64_t>(stored(boundary));
    return boundary > stepPartition_ ? value + stepLength_ : value;
}

void Partitioning::addToStored(int64_t first, int64_t last, int64_t delta)
{
    if (first > last)
        return;
    if (!entries32_) {
        for (int64_t i = first; i <= last; ++i)
            setStored(i, stored(i) + static_cast<uint64_t>(delta));
        return;
    }
    // 32-bit mode: a tight loop over each side of the gap; modular addition is
    // exact because every true boundary fits 32 bits in this mode.
    const unsigned int add = static_cast<unsigned int>(delta);
    unsigned int* raw = body_.rawBody();
    const int32_t part1 = body_.gapPosition();
    const int32_t gap = body_.gap();
    int32_t i = static_cast<int32_t>(first);
    const int32_t end = static_cast<int32_t>(last) + 1;
    for (const int32_t stop = std::min(end, part1); i < stop; ++i)
        raw[i] += add;
    for (unsigned int* p = raw + gap; i < end; ++i)
        p[i] += add;
}

// Moves the step forward to upTo, which must not lie before stepPartition_, by adding it to the
// boundaries it passes. Real positions stay the same. With 0, 10, 20, 30 stored and a step of 5 at
// partition 0, moving to 1 stores 0, 15, 20, 30, and the last two still read as 25 and 35.
void Partitioning::applyStep(int64_t upTo)
{
    const int64_t count = partitionCount();
    if (stepLength_ != 0 && upTo > stepPartition_)
        addToStored(stepPartition_ + 1, std::min(upTo, count), stepLength_);
    stepPartition_ = upTo;
    // No boundary lies beyond the end one, so nothing is pending any more and the step can be
    // dropped.
    if (stepPartition_ >= count) {
        stepPartition_ = count;
        stepLength_ = 0;
    }
}

// The reverse of applyStep(): boundaries between downTo and the old step lose stepLength_ in the
// buffer, and trueStart() adds it again because they now lie beyond the step.
void Partitioning::backStep(int64_t downTo)
{
    if (stepLength_ != 0 && downTo < stepPartition_)
        addToStored(downTo + 1, stepPartition_, -stepLength_);
    stepPartition_ = downTo;
}

void Partitioning::widen()
{
    const int32_t n = body_.length();
    if (!body_.insertValue(n, 0u, n))
        throw std::bad_alloc();
    unsigned int* raw = body_.contiguous();
    // Spreads the words from the back, because entry i moves to 2 * i. Going forward, the 0
    // written to raw[1] for entry 0 would destroy entry 1 before it was read. The pending step
    // stays valid, as only the width changes.
    for (int32_t i = n - 1; i >= 0; --i) {
        raw[2 * i] = raw[i];
        raw[2 * i + 1] = 0;
    }
    entries32_ = false;
}

void Partitioning::narrow()
{
    // With a step pending, a stored value differs from its real position. Folding the step in
    // first leaves real positions below 4 GiB, so the high words are 0 and can go.
    applyStep(partitionCount());
    const int32_t n = body_.length() / 2;
    unsigned int* raw = body_.contiguous();
    for (int32_t i = 0; i < n; ++i)
        raw[i] = raw[2 * i];
    body_.deleteRange(n, n);
    entries32_ = true;
}

Partitioning::Cache* Partitioning::localCache() const
{
    // The entries of the tables this thread used last, without the map's
    // lock: building runs asks once per run. The serial never repeats, so a
    // table gone and one made at its address are never confused; an entry
    // lives as long as its table and its thread.
    struct Last {
        uint64_t serial = 0;
        Cache* cache = nullptr;
    };
    thread_local Last recent[4];
    // Serials 1 and 5 share a slot, so a thread that alternates between two such tables asks the
    // map each time.
    Last& last = recent[serial_ % 4];
    if (last.serial != serial_) {
        last.cache = cache_.local();
        last.serial = serial_;
    }
    return last.cache;
}

// Points this thread's cache at the partition just edited, where the next lookup is likely. A
// start or end of -1 means not known yet; partitionFromPosition() fills it in when needed.
void Partitioning::prime(int64_t partition, int64_t start) const
{
    Cache* cache = localCache();
    cache->counter = changeCounter_;
    cache->partition = partition;
    cache->start = start;
    cache->end = -1;
}

void Partitioning::insertText(int64_t partition, int64_t delta)
{
    ++changeCounter_;
    totalLength_ += delta;
    // Widened before the step changes, while the stored values still fit in 32 bits. Narrowing
    // waits until the step includes the removal, because narrow() stores the real positions.
    if (delta > 0 && entries32_ && totalLength_ >= kFourGiB)
        widen();
    const int64_t count = partitionCount();
    if (stepLength_ == 0) {
        stepPartition_ = partition;
        stepLength_ = delta;
    } else if (partition >= stepPartition_) {
        // Once the step has reached the partition, both shifts cover the same boundaries and merge
        // into one. After a step of 5 at partition 0, inserting 2 in partition 1 leaves a step of
        // 7 there.
        applyStep(partition);
        stepLength_ += delta;
    } else {
        // Take whichever loop touches fewer boundaries; never let a back step
        // drive a stored value below zero.
        if (stepPartition_ >= ((partition + count) >> 1) ||
            static_cast<int64_t>(stored(partition + 1)) < stepLength_) {
            applyStep(count);
            stepPartition_ = partition;
            stepLength_ = delta;
        } else {
            backStep(partition);
            stepLength_ += delta;
        }
    }
    if (delta < 0 && !entries32_ && totalLength_ < kFourGiB)
        narrow();
    prime(partition, -1);
}

void Partitioning::insertPartition(int64_t partition, int64_t position)
{
    const int64_t count = partitionCount();
    if (partition < 0 || partition > count)
        return;
    ++changeCounter_;
    // The new position is stored as it is, so the step must not lie before it; otherwise
    // trueStart() would add the shift a second time.
    if (stepPartition_ < partition)
        applyStep(partition);
    // The boundaries from here on move up by one index, and the step has to move with the one it
    // belongs to.
    ++stepPartition_;
    bool inserted;
    if (entries32_) {
        inserted = body_.insert(partition, static_cast<unsigned int>(position));
    } else {
        const uint64_t value = static_cast<uint64_t>(position);
        const unsigned int words[2] = {static_cast<unsigned int>(value), static_cast<unsigned int>(value >> 32)};
        inserted = body_.insertFromArray(partition * 2, words, 2);
    }
    if (!inserted) {
        --stepPartition_;
        throw std::bad_alloc();
    }
    cachedCount_.store(-1, std::memory_order_relaxed);
    prime(partition, position);
}

void Partitioning::insertPartitions(int64_t partition, const int64_t* positions, int64_t count)
{
    if (count <= 0 || partition < 0 || partition > partitionCount())
        return;
    ++changeCounter_;
    // As for a single insertion, the step must reach the insertion point first, because the
    // positions go in unshifted. They are expected in ascending order and to fit between their
    // neighbours, as nothing here sorts or checks them.
    if (stepPartition_ < partition)
        applyStep(partition);
    bool inserted;
    if (entries32_) {
        std::vector<unsigned int> values(static_cast<size_t>(count));
        for (int64_t i = 0; i < count; ++i)
            values[static_cast<size_t>(i)] = static_cast<unsigned int>(positions[i]);
        inserted = body_.insertFromArray(partition, values.data(), count);
    } else {
        std::vector<unsigned int> words(static_cast<size_t>(2 * count));
        for (int64_t i = 0; i < count; ++i) {
            const uint64_t value = static_cast<uint64_t>(positions[i]);
            words[static_cast<size_t>(2 * i)] = static_cast<unsigned int>(value);
            words[static_cast<size_t>(2 * i + 1)] = static_cast<unsigned int>(value >> 32);
        }
        inserted = body_.insertFromArray(partition * 2, words.data(), 2 * count);
    }
    if (!inserted)
        throw std::bad_alloc();
    // Moved only after the insertion succeeded, so a failure leaves the step matching the old
    // boundaries.
    stepPartition_ += count;
    cachedCount_.store(-1, std::memory_order_relaxed);
    prime(partition + count - 1, positions[count - 1]);
}

void Partitioning::reserve(int64_t partitions)
{
    // Counts the end boundary too: 1000 partitions need 1001 words, or 2002 in wide mode.
    const int64_t entries = (partitions + 1) * (entries32_ ? 1 : 2);
    // An insertion needs one element of gap beyond what it fills.
    if (entries < INT32_MAX && entries >= body_.allocated())
        body_.reAllocate(entries + 1);
}

void Partitioning::copyStarts(int64_t first, int64_t count, int64_t* out) const
{
    assert(first >= 0 && count >= 0 && first + count <= partitionCount() + 1);
    // The stored words are copied out a piece at a time and the pending step
    // added after: a lookup per boundary made re-packing the line index of a
    // large file cost milliseconds, every hundred or so keystrokes.
    constexpr int64_t kPiece = 1024;
    unsigned int words[2 * kPiece];
    const int64_t width = entries32_ ? 1 : 2;
    for (int64_t done = 0; done < count;) {
        const int64_t n = std::min(kPiece, count - done);
        const int64_t boundary = first + done;
        body_.copyRange(words, static_cast<int32_t>(boundary * width), static_cast<int32_t>(n * width));
        for (int64_t i = 0; i < n; ++i) {
            const uint64_t value = entries32_ ? words[i]
                                              : (static_cast<uint64_t>(words[2 * i]) |
                                                 (static_cast<uint64_t>(words[2 * i + 1]) << 32));
            out[done + i] = static_cast<int64_t>(value) + (boundary + i > stepPartition_ ? stepLength_ : 0);
        }
        done += n;
    }
}

void Partitioning::removePartitions(int64_t partition, int64_t count)
{
    // Boundary 0 and the end boundary are not partition starts that can go.
    const int64_t partitions = partitionCount();
    if (partition < 1 || partition >= partitions)
        return;
    // Keeps the end boundary. With 5 partitions, removing 10 from partition 2 is cut to 3:
    // boundaries 2, 3 and 4 go, and the end boundary moves from index 5 to 2.
    count = std::min(count, partitions - partition);
    if (count < 1)
        return;
    ++changeCounter_;
    // The step must not lie inside the removed range, or lowering it by count would leave it
    // before boundaries that are already shifted.
    if (partition + count - 1 > stepPartition_)
        applyStep(partition + count - 1);
    stepPartition_ -= count;
    if (entries32_)
        body_.deleteRange(partition, count);
    else
        body_.deleteRange(partition * 2, count * 2);
    cachedCount_.store(-1, std::memory_order_relaxed);
    prime(partition, -1);
}

void Partitioning::setPartitionStartPosition(int64_t partition, int64_t position)
{
    // The position is stored unshifted, so the step has to reach this boundary first. Doing so
    // changes no real position, even if the range check below then returns.
    if (partition > stepPartition_)
        applyStep(partition);
    if (partition < 0 || partition > partitionCount())
        return;
    ++changeCounter_;
    setStored(partition, static_cast<uint64_t>(position));
    prime(partition, position);
}

int64_t Partitioning::positionFromPartition(int64_t partition) const
{
    const int64_t count = partitionCount();
    if (partition < 0)
        partition = 0;
    else if (partition > count)
        partition = count;
    return trueStart(partition);
}

// Binary search between two bounds that the caller has already narrowed; the start of lower must
// not lie after position. With boundaries 0, 10, 20, 30 and position 12, the middle 2 starts at 20
// and lowers upper to 1, then the middle 1 starts at 10 and becomes the result.
int64_t Partitioning::search(int64_t position, int64_t lower, int64_t upper, int64_t count) const
{
    // The end of the text belongs to the last partition; the search itself could return the end
    // boundary, which starts no partition.
    if (position >= totalLength_)
        return count - 1;
    while (lower < upper) {
        // Rounded up so that lower = middle makes progress. Rounded down, the bounds 3 and 4 would
        // give 3 again and again.
        const int64_t middle = (lower + upper + 1) / 2;
        const int64_t start = trueStart(middle);
        if (position < start) {
            upper = middle - 1;
        } else if (position > start) {
            lower = middle;
        } else {
            lower = middle;
            break;
        }
    }
    return lower;
}

int64_t Partitioning::partitionFromPosition(int64_t position) const
{
    if (position <= 0)
        return 0;
    Cache* cache = localCache();
    // Answers repeated lookups in the same partition without touching the buffer. An end of -1
    // fails the last test, so a half-filled entry does not get through.
    if (cache->counter == changeCounter_ && cache->start >= 0 && cache->start <= position && position < cache->end)
        return cache->partition;
    const int64_t count = partitionCount();
    if (count <= 0)
        return 0;

    int64_t lower = 0;
    int64_t upper = count;
    // After a removal the primed partition can equal the new count, which has no boundary after
    // it, so such an entry is not used.
    if (cache->counter == changeCounter_ && cache->partition < count) {
        int64_t p = cache->partition;
        if (cache->end < 0)
            cache->end = trueStart(p + 1);
        bool keep = true;
        if (position > cache->end) {
            lower = p;
            // A position beyond the cached partition still narrows the search: it starts at p
            // instead of 0.
            keep = false;
        } else if (position == cache->end) {
            // A forward walk crosses into the next partition here. With 0 to 10 cached and
            // position 10, partition 1 takes over 10 as its start and only its end needs a lookup.
            if (p < count - 1) {
                ++p;
                cache->partition = p;
                cache->start = cache->end;
                cache->end = -1;
            }
        } else {
            if (cache->start < 0)
                cache->start = trueStart(p);
            if (position < cache->start) {
                // A backward walk reaches the last position of the partition before, whose end is
                // the cached start.
                if (position == cache->start - 1 && p > 0) {
                    --p;
                    cache->partition = p;
                    cache->end = cache->start;
                    cache->start = -1;
                } else {
                    upper = p;
                    keep = false;
                }
            }
        }
        if (keep) {
            if (cache->start < 0)
                cache->start = trueStart(p);
            if (cache->end < 0)
                cache->end = trueStart(p + 1);
            // An empty partition has equal start and end and fails this test, and the search then
            // runs over the full range. The last partition also accepts the position at its end.
            if (cache->start < cache->end && cache->start <= position &&
                (position < cache->end || p == count - 1))
                return p;
            lower = 0;
            upper = count;
        }
    }
    const int64_t found = search(position, lower, upper, count);
    cache->counter = changeCounter_;
    cache->partition = found;
    // Only the partition is kept; its limits are looked up when a later call needs them.
    cache->start = -1;
    cache->end = -1;
    return found;
}
