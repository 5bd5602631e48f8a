/*
 * Stores the positions as the starts of partitions in a table, so an edit moves later positions by
 * resizing one partition. The first partition starts at 0 and stands for no position, hence the
 * offsets of one. Lookups, insertions and removals all build on countUpTo().
 */
#include "text/layout/PositionSet.h"

#include "text/storage/SkipPartition.h"

#include <algorithm>
#include <cassert>

PositionSet::PositionSet(int64_t length)
    : table_(std::make_unique<SkipPartition>(std::max<int64_t>(0, length) + 1))
{
}

PositionSet::~PositionSet() = default;

int64_t PositionSet::count() const
{
    return table_->partitionCount() - 1;
}

int64_t PositionSet::at(int64_t index) const
{
    return table_->positionFromPartition(index + 1);
}

int64_t PositionSet::countUpTo(int64_t position) const
{
    if (position <= 0)
        return 0;
    return std::min(table_->partitionFromPosition(position), count());
}

bool PositionSet::contains(int64_t position) const
{
    // Without the first test, -1 would match the -1 that lastUpTo() gives for none.
    return position > 0 && lastUpTo(position) == position;
}

int64_t PositionSet::firstFrom(int64_t position) const
{
    // The number of positions before this one is the index sought: in {4, 9}, firstFrom(5) counts
    // one and answers 9.
    const int64_t index = countUpTo(position - 1);
    return index < count() ? at(index) : -1;
}

int64_t PositionSet::lastUpTo(int64_t position) const
{
    const int64_t index = countUpTo(position);
    return index > 0 ? at(index - 1) : -1;
}

bool PositionSet::insert(int64_t position)
{
    assert(position > 0 && position < table_->totalLength());
    const int64_t index = countUpTo(position);
    if (index > 0 && at(index - 1) == position)
        return false;
    table_->insertPartition(index + 1, position);
    return true;
}

int64_t PositionSet::removeRange(int64_t from, int64_t to)
{
    if (to < from || to <= 0)
        return 0;
    const int64_t first = countUpTo(from - 1);
    const int64_t removed = countUpTo(to) - first;
    if (removed > 0)
        table_->removePartitions(first + 1, removed);
    return removed;
}

void PositionSet::reset(int64_t length)
{
    table_->reset(std::max<int64_t>(0, length) + 1);
}

void PositionSet::applyEdit(int64_t position, int64_t inserted, int64_t deleted)
{
    // Removal comes first, while the table still has the old coordinates.
    if (deleted > 0)
        removeRange(position + 1, position + deleted);
    // Lengthens or shortens the partition holding position, so a start exactly there stays.
    if (inserted != deleted)
        table_->insertText(countUpTo(position), inserted - deleted);
}
