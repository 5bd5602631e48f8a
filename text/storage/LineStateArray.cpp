/*
 * Stores a byte of flags per line and hides from callers which of two stores holds it. Each method
 * tests plain_: while it is set the bytes lie in a gap buffer, afterwards in runs of equal values.
 * Growth through insertEntries triggers the switch, and removals never undo it. The entry count is
 * kept here, apart from the stores, and bounds the index checks.
 */
#include "text/storage/LineStateArray.h"

#include "text/storage/RunStyles.h"

LineStateArray::LineStateArray(int64_t count, unsigned char value)
    : plain_(new GapBuffer<unsigned char>)
{
    // A count above the threshold converts the still empty buffer first, so the entries go
    // straight into runs.
    insertEntries(0, count, value);
}

LineStateArray::~LineStateArray() = default;

void LineStateArray::convert()
{
    // Sized by the buffer and not by count_, which already includes the entries about to be
    // inserted.
    runs_.reset(new Uint8RunStyles(plain_->length()));
    const int32_t length = plain_->length();
    int32_t start = 0;
    while (start < length) {
        const unsigned char value = plain_->at(start);
        int32_t end = start + 1;
        while (end < length && plain_->at(end) == value)
            ++end;
        // Entries 5 5 5 7 take two fills: value 5 at 0 for 3 entries, then value 7 at 3 for 1.
        runs_->fillRange(start, value, end - start);
        start = end;
    }
    plain_.reset();
}

bool LineStateArray::insertEntries(int64_t index, int64_t count, unsigned char value)
{
    if (count <= 0 || index < 0 || index > count_)
        return false;
    count_ += count;
    // Converting before the insertion keeps the copy to the old entries: adding 1,000 to 1,048,000
    // passes the limit, so 1,048,000 are converted and the rest is filled as a range.
    if (count_ > kConversionThreshold && plain_)
        convert();
    if (plain_)
        return plain_->insertValue(index, value, count) != nullptr;
    runs_->insertSpace(index, count, 1);
    runs_->fillRange(index, value, count);
    return true;
}

void LineStateArray::removeEntries(int64_t index, int64_t count)
{
    if (count <= 0 || index < 0 || index >= count_)
        return;
    // Trims a range that runs past the end: from index 8 of 10, a count of 5 removes 2.
    count = std::min(count, count_ - index);
    count_ -= count;
    if (plain_)
        plain_->deleteRange(index, count);
    else
        runs_->deleteRange(index, count);
}

unsigned char LineStateArray::valueAt(int64_t index) const
{
    if (index < 0 || index >= count_)
        return 0;
    return plain_ ? plain_->valueAt(index) : runs_->valueAt(index);
}

void LineStateArray::setValue(int64_t index, unsigned char value)
{
    if (plain_)
        plain_->setValueAt(index, value);
    else if (index >= 0 && index <= INT32_MAX)
        runs_->setRunValue(static_cast<int32_t>(index), value);
}

bool LineStateArray::setBits(int64_t start, unsigned char setMask, unsigned char clearMask, int64_t count)
{
    if (count <= 0 || start < 0 || start >= count_)
        return false;
    const int64_t end = std::min(count_, start + count);
    bool changed = false;
    if (plain_) {
        for (int64_t i = start; i < end; ++i) {
            unsigned char& entry = plain_->element(static_cast<int32_t>(i));
            const unsigned char value = static_cast<unsigned char>((entry & ~clearMask) | setMask);
            changed = changed || value != entry;
            entry = value;
        }
        return changed;
    }
    // Each run piece inside the range is refilled; fills merge equal neighbours.
    int64_t position = start;
    while (position < end) {
        // Looked up by position on every pass, because a fill that merges runs can change their
        // indexes.
        const int32_t run = runs_->runFromPosition(position);
        const int64_t pieceEnd = std::min(end, runs_->runEnd(run));
        const unsigned char value = runs_->valueOfRun(run);
        const unsigned char next = static_cast<unsigned char>((value | setMask) & ~clearMask);
        if (next != value) {
            runs_->fillRange(position, next, pieceEnd - position);
            changed = true;
        }
        position = pieceEnd;
    }
    return changed;
}

int64_t LineStateArray::runOf(int64_t index) const
{
    return plain_ ? index : runs_->runFromPosition(index);
}

int64_t LineStateArray::runCount() const
{
    return plain_ ? count_ : runs_->runCount();
}

int64_t LineStateArray::runStart(int64_t run) const
{
    // Clamping to count_ lets runEnd ask for the run after the last: with 5 plain entries,
    // runEnd(4) is 5.
    return plain_ ? std::max<int64_t>(0, std::min(run, count_)) : runs_->runStart(static_cast<int32_t>(run));
}

int64_t LineStateArray::runEnd(int64_t run) const
{
    return runStart(run + 1);
}
