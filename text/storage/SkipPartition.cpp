/*
 * Keeps the start positions of consecutive partitions and answers both ways, from partition to
 * start and from position to partition. Below a threshold count a plain Partitioning in
 * anchorPositions_ does all the work. From there on deltas_ holds one byte per partition, its
 * distance from the start before, and only some partitions, the anchors, keep an exact position.
 * Lookups find an anchor through the paired tables anchorPartitions_ and anchorPositions_ and add
 * the deltas after it. A delta of 0 marks a partition whose start must come from an anchor, or the
 * end. Edits in this form advance changeCounter_, which makes cached lookups stale.
 */
#include "text/storage/SkipPartition.h"

#include "text/storage/Partitioning.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
// A partition this many places past its anchor becomes an anchor too, even when its distance fits
// a byte, to keep the sums short.
constexpr int64_t kAnchorSpacing = 32;
// The most a byte can hold. As 0 is the mark for an anchor, a stored distance lies in 1 to 255,
// and an empty partition before a start forces an anchor there.
constexpr int64_t kLargestDelta = 255;

// Sum of count bytes, sixteen at a time where they are contiguous.
int64_t sumBytes(const unsigned char* bytes, int64_t count)
{
    int64_t sum = 0;
    int64_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= count; i += 16) {
        // Against zero this adds up each half of eight bytes, at most 8 * 255 = 2040, so each sum
        // fits the low 16 bits of its half; they are 16-bit words 0 and 4.
        const __m128i sums = _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i)), zero);
        sum += _mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4);
    }
#endif
    for (; i < count; ++i)
        sum += bytes[i];
    return sum;
}
} // namespace

SkipPartition::SkipPartition(int64_t length)
{
    reset(length);
}

SkipPartition::~SkipPartition() = default;

// Back to the plain form with one partition over the whole length. Removing partitions never leads
// back to it; only this does.
void SkipPartition::reset(int64_t length)
{
    ++changeCounter_;
    anchorPartitions_.reset();
    anchorPositions_.reset(new Partitioning(length));
    deltas_.clear();
    partitionTotal_ = 1;
}

int64_t SkipPartition::partitionCount() const
{
    return isSkipMode() ? partitionTotal_ : anchorPositions_->partitionCount();
}

int64_t SkipPartition::totalLength() const
{
    return anchorPositions_->totalLength();
}

int64_t SkipPartition::anchorCount() const
{
    return isSkipMode() ? anchorPartitions_->partitionCount() : 0;
}

// Here a Partitioning is used with partition numbers in place of text positions: its partition is
// the anchor, its position the number of the partition the anchor sits on.
int64_t SkipPartition::anchorOf(int64_t partition) const
{
    return anchorPartitions_->partitionFromPosition(partition);
}

int64_t SkipPartition::anchorIndex(int64_t anchor) const
{
    return anchorPartitions_->positionFromPartition(anchor);
}

int64_t SkipPartition::anchorPosition(int64_t anchor) const
{
    return anchorPositions_->positionFromPartition(anchor);
}

// The anchor's position plus the deltas after anchorPartition up to and including partition. The
// anchor's own delta is left out, since its position already counts it.
int64_t SkipPartition::startInAnchor(int64_t anchor, int64_t anchorPartition, int64_t partition) const
{
    if (partition <= 0)
        return 0;
    // Past the last partition the start asked for is the end of the text, which is where the last
    // anchor's stretch ends.
    if (partition >= partitionTotal_)
        return anchorPosition(anchor + 1);
    if (partition == anchorPartition)
        return anchorPosition(anchor);
    // The deltas of anchorPartition + 1 .. partition, on each side of the gap.
    int64_t sum = 0;
    int64_t first = anchorPartition + 1;
    const int64_t last = partition;
    const int32_t part1 = deltas_.gapPosition();
    if (first < part1) {
        const int64_t end = std::min<int64_t>(last + 1, part1);
        sum += sumBytes(deltas_.firstPart() + first, end - first);
        first = end;
    }
    // Behind the gap an element lies gap() places further on than its index says.
    if (first <= last)
        sum += sumBytes(deltas_.firstPart() + first + deltas_.gap(), last + 1 - first);
    return anchorPosition(anchor) + sum;
}

int64_t SkipPartition::startOf(int64_t partition) const
{
    const int64_t anchor = anchorOf(partition);
    return startInAnchor(anchor, anchorIndex(anchor), partition);
}

int64_t SkipPartition::positionFromPartition(int64_t partition) const
{
    if (!isSkipMode())
        return anchorPositions_->positionFromPartition(partition);
    partition = std::max<int64_t>(0, std::min(partition, partitionTotal_));
    Cache* cache = cache_.local();
    // Neighbours of the cached partition are one delta away, which spares the search and the sum
    // when a caller steps through partitions.
    if (cache->counter == changeCounter_) {
        if (partition == cache->partition)
            return cache->start;
        if (partition == cache->partition + 1) {
            const int64_t delta = deltas_.valueAt(partition);
            // With delta 0 the next partition is the next anchor, or the end of the text, so its
            // start is read from the anchor table.
            return delta ? cache->start + delta : anchorPosition(cache->anchor + 1);
        }
        if (partition == cache->partition - 1) {
            const int64_t delta = deltas_.valueAt(cache->partition);
            // With delta 0 the distance back is not known from the byte, so the full lookup below
            // takes over.
            if (delta)
                return cache->start - delta;
        }
    }
    const int64_t anchor = anchorOf(partition);
    const int64_t anchorPartition = anchorIndex(anchor);
    const int64_t start = startInAnchor(anchor, anchorPartition, partition);
    cache->counter = changeCounter_;
    cache->anchor = anchor;
    cache->anchorPartition = anchorPartition;
    cache->partition = partition;
    cache->start = start;
    return start;
}

// Walks forward from the last anchor at or before the position. With an anchor at 100 and deltas
// 10 and 20 after it, position 115 passes 110 and stops short of 130, giving the first partition
// after the anchor.
int64_t SkipPartition::partitionFromPosition(int64_t position) const
{
    if (!isSkipMode())
        return anchorPositions_->partitionFromPosition(position);
    const int64_t anchor = anchorPositions_->partitionFromPosition(position);
    int64_t at = anchorPosition(anchor);
    const int64_t first = anchorIndex(anchor);
    if (position <= at)
        return first;
    for (int64_t j = first + 1; j < partitionTotal_; ++j) {
        const int64_t delta = deltas_.at(static_cast<int32_t>(j));
        // The next partition is an anchor of its own, and the search above already placed the
        // position before it.
        if (delta == 0)
            return j - 1;
        at += delta;
        if (position == at)
            return j;
        if (position < at)
            return j - 1;
    }
    return partitionTotal_ - 1;
}

// Builds the new tables beside the plain one and swaps them in last, so a failed allocation leaves
// the plain starts in place. Starts 0, 10 and 300 give delta 10 for partition 1, and delta 0 with
// an anchor at 300 for partition 2.
void SkipPartition::switchToSkipMode()
{
    const Partitioning& plain = *anchorPositions_;
    const int64_t count = plain.partitionCount();
    std::unique_ptr<Partitioning> partitions(new Partitioning(count));
    std::unique_ptr<Partitioning> positions(new Partitioning(plain.totalLength()));
    deltas_.clear();
    // One byte more than there are partitions: the last stays 0 and stands for the end of the
    // text, so reading the delta after the last partition is valid.
    if (!deltas_.insertValue(0, 0, count + 1))
        throw std::bad_alloc();
    int64_t anchors = 1;
    int64_t lastAnchor = 0;
    int64_t previous = plain.positionFromPartition(0);
    for (int64_t j = 1; j < count; ++j) {
        const int64_t start = plain.positionFromPartition(j);
        const int64_t distance = start - previous;
        previous = start;
        const bool far = distance > kLargestDelta || distance <= 0;
        if (far || j - lastAnchor >= kAnchorSpacing) {
            partitions->insertPartition(anchors, j);
            positions->insertPartition(anchors, start);
            ++anchors;
            lastAnchor = j;
        }
        deltas_.setValueAt(j, far ? 0 : static_cast<unsigned char>(distance));
    }
    partitionTotal_ = count;
    anchorPartitions_ = std::move(partitions);
    // This frees the table that plain refers to, so everything read from it must be read before.
    anchorPositions_ = std::move(positions);
}

// Both tables take the anchor at the same index; they must stay in step, as an anchor's number is
// used in both.
void SkipPartition::addAnchor(int64_t anchor, int64_t partition, int64_t position)
{
    anchorPartitions_->insertPartition(anchor, partition);
    anchorPositions_->insertPartition(anchor, position);
}

void SkipPartition::insertPartition(int64_t partition, int64_t position)
{
    if (!isSkipMode()) {
        anchorPositions_->insertPartition(partition, position);
        if (anchorPositions_->partitionCount() >= kSkipThreshold)
            switchToSkipMode();
        return;
    }
    skipInsertPartition(partition, position);
}

void SkipPartition::skipInsertPartition(int64_t p, int64_t position)
{
    // Partition 0 has a fixed start. A number equal to the count appends.
    if (p <= 0 || p > partitionTotal_)
        return;
    Cache* cache = cache_.local();
    int64_t anchor;
    int64_t q;
    int64_t w;
    // The last insertion leaves its partition in the cache, so inserting in ascending order finds
    // its predecessor here without a search.
    if (cache->counter == changeCounter_ && cache->partition == p - 1) {
        anchor = cache->anchor;
        q = cache->anchorPartition;
        w = cache->start;
    } else {
        anchor = anchorOf(p - 1);
        q = anchorIndex(anchor);
        w = startInAnchor(anchor, q, p - 1);
    }
    // Later anchors move up by one partition.
    anchorPartitions_->insertText(anchor, 1);
    const int64_t distance = position - w;
    int64_t cacheAnchor = anchor;
    int64_t cacheAnchorPartition = q;
    if (distance > kLargestDelta || distance <= 0) {
        // The following delta needs no change for starts in order: at distance 0 both starts are
        // equal, and beyond 255 the following partition is already an anchor or the end.
        deltas_.insert(p, 0);
        addAnchor(anchor + 1, p, position);
        cacheAnchor = anchor + 1;
        cacheAnchorPartition = p;
    } else {
        const int64_t following = deltas_.valueAt(p);
        deltas_.insert(p, static_cast<unsigned char>(distance));
        if (following != 0) {
            // The old distance is split in two: with w 100, following 50 and position 120, the new
            // partition gets 20 and the one after it 30.
            const int64_t rest = w + following - position;
            if (rest > 0 && rest <= kLargestDelta) {
                deltas_.setValueAt(p + 1, static_cast<unsigned char>(rest));
            } else {
                // The following partition is now empty or further than a byte
                // can say: it becomes an anchor so its start stays exact.
                deltas_.setValueAt(p + 1, 0);
                addAnchor(anchor + 1, p + 1, w + following);
            }
        }
        if (p - q >= kAnchorSpacing) {
            // Goes in at the same index as an anchor just added for p + 1, and so lands before it,
            // which keeps the anchors in order.
            addAnchor(anchor + 1, p, position);
            cacheAnchor = anchor + 1;
            cacheAnchorPartition = p;
        }
    }
    ++partitionTotal_;
    ++changeCounter_;
    cache = cache_.local();
    cache->counter = changeCounter_;
    cache->anchor = cacheAnchor;
    cache->anchorPartition = cacheAnchorPartition;
    cache->partition = p;
    cache->start = position;
}

void SkipPartition::insertText(int64_t partition, int64_t delta)
{
    if (!isSkipMode()) {
        anchorPositions_->insertText(partition, delta);
        return;
    }
    skipInsertText(partition, delta);
}

// Every start after p moves by delta. Later anchors move with the table, and partitions between
// anchors follow through their deltas, so only the delta of p + 1 has to change.
void SkipPartition::skipInsertText(int64_t p, int64_t delta)
{
    if (delta == 0)
        return;
    ++changeCounter_;
    p = std::max<int64_t>(0, std::min(p, partitionTotal_ - 1));
    const int64_t anchor = anchorOf(p);
    // Taken before the anchors move; afterwards the start of p + 1 could already include delta.
    const int64_t w = startOf(p + 1) + delta;
    const int64_t h = deltas_.valueAt(p + 1);
    anchorPositions_->insertText(anchor, delta);
    // The next partition is an anchor, which has just moved, or the end of the text.
    if (h == 0 || p + 1 >= partitionTotal_)
        return;
    const int64_t s = h + delta;
    const bool nextIsAnchor = anchor + 1 < anchorCount() && anchorIndex(anchor + 1) == p + 1;
    // The distance no longer fits: 200 with 100 inserted is 300, and 200 with all 200 deleted is
    // 0. Either way p + 1 needs an exact position.
    if (s > kLargestDelta || s <= 0) {
        deltas_.setValueAt(p + 1, 0);
        if (nextIsAnchor)
            anchorPositions_->setPartitionStartPosition(anchor + 1, w);
        else
            addAnchor(anchor + 1, p + 1, w);
    } else {
        deltas_.setValueAt(p + 1, static_cast<unsigned char>(s));
        if (nextIsAnchor)
            anchorPositions_->setPartitionStartPosition(anchor + 1, w);
    }
}

void SkipPartition::removePartitions(int64_t partition, int64_t count)
{
    if (!isSkipMode()) {
        anchorPositions_->removePartitions(partition, count);
        return;
    }
    skipRemovePartitions(partition, count);
}

// Joins partitions p to p + n - 1 to the one before them; no other start moves. Both outer starts
// are read first, while the deltas between them still exist.
void SkipPartition::skipRemovePartitions(int64_t p, int64_t n)
{
    n = std::min(n, partitionTotal_ - p);
    if (p <= 0 || n <= 0)
        return;
    ++changeCounter_;
    const int64_t v = p + n;
    const int64_t s = startOf(v);
    const int64_t w = startOf(p - 1);
    // Anchors [firstInside, firstAfter) sit on removed partitions.
    const int64_t anchorOfP = anchorOf(p);
    // Partition 0 is an anchor and p is at least 1, so firstInside is at least 1 and the anchor
    // before it exists.
    const int64_t firstInside = anchorIndex(anchorOfP) >= p ? anchorOfP : anchorOfP + 1;
    const int64_t anchorOfV = anchorOf(v);
    const int64_t firstAfter = anchorIndex(anchorOfV) >= v ? anchorOfV : anchorOfV + 1;
    const bool vIsAnchor = firstAfter < anchorCount() && anchorIndex(firstAfter) == v;

    if (firstAfter > firstInside) {
        anchorPartitions_->removePartitions(firstInside, firstAfter - firstInside);
        anchorPositions_->removePartitions(firstInside, firstAfter - firstInside);
    }
    // Done after the inside anchors are gone, so that only anchors from v on move down by n.
    anchorPartitions_->insertText(firstInside - 1, -n);
    deltas_.deleteRange(p, n);
    partitionTotal_ -= n;

    if (v >= partitionTotal_ + n)
        return; // the removed partitions reached the end
    const int64_t distance = s - w;
    const bool far = distance > kLargestDelta || distance <= 0;
    // The byte that belonged to v now sits at p and must span the joined stretch: removing the
    // starts 100 and 200 between 0 and 300 leaves 300, which needs an anchor.
    deltas_.setValueAt(p, far ? 0 : static_cast<unsigned char>(distance));
    if (far && !vIsAnchor)
        addAnchor(firstInside, p, s);
}

void SkipPartition::setPartitionStartPosition(int64_t partition, int64_t position)
{
    if (!isSkipMode()) {
        anchorPositions_->setPartitionStartPosition(partition, position);
        return;
    }
    if (partition <= 0 || partition >= partitionTotal_)
        return;
    // Taking the start out and putting it back lets those two methods work out the deltas and
    // anchors on both sides. The count is one lower in between, yet partition is still within the
    // range the insertion accepts.
    skipRemovePartitions(partition, 1);
    skipInsertPartition(partition, position);
}
