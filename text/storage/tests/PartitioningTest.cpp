/*
 * Checks how a table of partition starts over a text answers lookups in both directions while
 * boundaries are added and removed and text grows or shrinks. Most tests build a table of evenly
 * spaced starts, edit it, and compare it with plain numbers or with a snapshot taken through
 * startsOf. Text put into a partition must move the starts behind it and leave its own start
 * alone. The random test keeps a separate vector in step with the table, so both must receive the
 * same edits in the same order.
 */
#include "text/storage/Partitioning.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

namespace test_PartitioningTest {

namespace {
// Starts as a plain list, the reference for every lookup.
std::vector<int64_t> startsOf(const Partitioning& table)
{
    std::vector<int64_t> starts;
    // The loop runs up to and including partitionCount(), whose position is the end of the text,
    // so the list has one entry more than there are partitions.
    for (int64_t p = 0; p <= table.partitionCount(); ++p)
        starts.push_back(table.positionFromPartition(p));
    return starts;
}
} // namespace

TEST(Partitioning, EmptyTableHasOnePartition)
{
    Partitioning table(0);
    EXPECT_EQ(table.partitionCount(), 1);
    // With no text, positions before, at and past the end must still give the one valid index, 0.
    for (int64_t position : {-5, 0, 3, 100})
        EXPECT_EQ(table.partitionFromPosition(position), 0);
    EXPECT_EQ(table.positionFromPartition(1), 0);
}

TEST(Partitioning, ClampsPartitionsAndPositions)
{
    Partitioning table(100);
    for (int i = 1; i < 10; ++i)
        table.insertPartition(i, i * 10);
    // The ten partitions start at 0, 10, ... 90. Index 15 is cut to the end, 100, and the end
    // itself belongs to the last partition, 9, not to a tenth.
    EXPECT_EQ(table.positionFromPartition(table.partitionCount() + 5), 100);
    EXPECT_EQ(table.positionFromPartition(-3), 0);
    EXPECT_EQ(table.partitionFromPosition(100), table.partitionCount() - 1);
    EXPECT_EQ(table.partitionFromPosition(1000), table.partitionCount() - 1);
}

TEST(Partitioning, InsertTextMovesLaterStartsWhateverThePendingStep)
{
    Partitioning table(1000);
    for (int i = 1; i < 100; ++i)
        table.insertPartition(i, i * 10);
    table.insertText(50, 3); // leaves a pending step behind 50
    std::vector<int64_t> before = startsOf(table);
    // This edit lies before the pending step, and neither may be lost: start 51 goes from 510 to
    // 513 with the first edit and to 523 with this one, while start 50 goes from 500 to 510.
    table.insertText(5, 10);
    std::vector<int64_t> after = startsOf(table);
    for (int p = 0; p <= 100; ++p)
        EXPECT_EQ(after[p], before[p] + (p > 5 ? 10 : 0)) << p;
}

TEST(Partitioning, WidensAbove4GiBAndNarrowsBack)
{
    // The total is 296 short of 2^32, so adding 1000 carries the end past what 32 bits hold,
    // though the last inner start, 3920001000, still fits. Taking the 1000 away must bring back
    // the narrow form with the same starts.
    const int64_t total = 4294967000;
    Partitioning table(total);
    for (int i = 1; i < 50; ++i)
        table.insertPartition(i, int64_t(i) * 80000000);
    const std::vector<int64_t> before = startsOf(table);
    table.insertText(20, 1000);
    EXPECT_TRUE(table.isPairMode());
    std::vector<int64_t> wide = startsOf(table);
    for (int p = 0; p <= 50; ++p)
        EXPECT_EQ(wide[p], before[p] + (p > 20 ? 1000 : 0));
    EXPECT_EQ(table.partitionFromPosition(wide[30] + 5), 30);
    table.insertText(20, -1000);
    EXPECT_FALSE(table.isPairMode());
    EXPECT_EQ(startsOf(table), before);
}

TEST(Partitioning, CachedNeighbourLookups)
{
    Partitioning table(100);
    for (int i = 1; i < 10; ++i)
        table.insertPartition(i, i * 10);
    // The order of these lookups matters, as each begins from what the one before left: 35 lands
    // in partition 3, 40 and 39 step across its end and back, then 5 and 95 jump far away.
    EXPECT_EQ(table.partitionFromPosition(35), 3);
    EXPECT_EQ(table.partitionFromPosition(40), 4); // start of the next partition
    EXPECT_EQ(table.partitionFromPosition(39), 3); // one before the cached start
    EXPECT_EQ(table.partitionFromPosition(5), 0);
    EXPECT_EQ(table.partitionFromPosition(95), 9);
}

TEST(Partitioning, RandomEditsAgreeWithAPlainList)
{
    std::mt19937 random(7);
    Partitioning table(0);
    std::vector<int64_t> starts{0, 0}; // boundaries, the last one is the end
    for (int step = 0; step < 4000; ++step) {
        const int64_t partitions = static_cast<int64_t>(starts.size()) - 1;
        const int kind = random() % 4;
        if (kind == 0 && starts.back() > 0) {
            // a new boundary strictly inside a partition
            const int64_t position = 1 + random() % starts.back();
            // The search leaves out the end entry, so the result is the index the new boundary
            // takes: with starts 0, 10 and end 30, position 12 gives 2. A position already used as
            // the start found, or equal to the end, is skipped.
            const auto at = std::upper_bound(starts.begin(), starts.end() - 1, position) - starts.begin();
            if (starts[at - 1] == position || position >= starts.back())
                continue;
            table.insertPartition(at, position);
            starts.insert(starts.begin() + at, position);
        } else if (kind == 1 && partitions > 1) {
            const int64_t p = 1 + random() % (partitions - 1);
            // Partition 0 and the end boundary must stay, so p begins at 1 and n stops at the last
            // inner start.
            const int64_t n = std::min<int64_t>(1 + random() % 3, partitions - p);
            table.removePartitions(p, n);
            starts.erase(starts.begin() + p, starts.begin() + p + n);
        } else {
            const int64_t p = random() % partitions;
            int64_t delta = static_cast<int64_t>(random() % 50) - 10;
            const int64_t length = starts[p + 1] - starts[p];
            // A deletion may take no more than the partition holds, or later starts would fall
            // before this one. Taking it whole leaves an empty partition with two equal starts.
            if (delta < -length)
                delta = -length;
            table.insertText(p, delta);
            for (size_t i = p + 1; i < starts.size(); ++i)
                starts[i] += delta;
        }
        if (step % 50 == 0) {
            ASSERT_EQ(startsOf(table), starts) << step;
        }
        const int64_t position = starts.back() ? random() % starts.back() : 0;
        // The reference answer is the last start not beyond the position, again with the end entry
        // left out.
        const int64_t expected = std::upper_bound(starts.begin(), starts.end() - 1, position) - starts.begin() - 1;
        const int64_t found = table.partitionFromPosition(position);
        // Empty partitions may answer any of the equal boundaries.
        ASSERT_TRUE(found == expected || (starts[found] <= position && position < starts[found + 1]) ||
                    (starts[found] == starts[expected]))
            << step;
    }
}

TEST(Partitioning, TablesMadeOneAfterAnotherKeepTheirOwnLookups)
{
    // A thread remembers the tables it used last; a table made where a gone
    // one lived, and tables used in turn, must each answer for themselves.
    for (int round = 0; round < 8; ++round) {
        auto first = std::make_unique<Partitioning>(100);
        first->insertPartition(1, 10 + round);
        EXPECT_EQ(first->partitionFromPosition(50), 1);
        // The first table is destroyed before the others are made, so that one of them can land at
        // its address.
        first.reset();
        std::vector<std::unique_ptr<Partitioning>> tables;
        for (int t = 0; t < 6; ++t) {
            tables.push_back(std::make_unique<Partitioning>(100));
            tables.back()->insertPartition(1, 20 + t);
        }
        // The boundaries are 20 to 25, one per table, so an answer from the preceding table shows:
        // position 22 is in partition 0 for table 3 but in 1 for table 2. The second pass returns
        // to each table after the five others were used.
        for (int pass = 0; pass < 2; ++pass) {
            for (int t = 0; t < 6; ++t) {
                EXPECT_EQ(tables[size_t(t)]->partitionFromPosition(19 + t), 0);
                EXPECT_EQ(tables[size_t(t)]->partitionFromPosition(20 + t), 1);
            }
        }
    }
}

// Copied starts read the words on both sides of the gap, in pieces, with the
// pending step added past its partition, in narrow and wide tables alike.
TEST(Partitioning, CopiedStartsMatchLookups)
{
    // The totals are 35000 and 15000000000, so the first table is narrow and the second wide from
    // the start.
    for (const int64_t scale : {int64_t(7), int64_t(3000000)}) {
        Partitioning table(scale * 5000);
        for (int i = 1; i < 3000; ++i)
            table.insertPartition(i, scale * i);
        table.insertPartition(1500, scale * 1500 - 1); // the gap in the middle
        table.insertText(700, 5);                       // a step pending from 700
        EXPECT_EQ(table.isPairMode(), scale > 1000);
        const std::vector<int64_t> starts = startsOf(table);
        const int64_t n = table.partitionCount();
        // The ranges take in the whole table with its end, a part near the front, the step (start
        // 700 unmoved, 701 moved by 5), the gap near 1500, the last six entries, and an empty
        // request.
        for (const auto& [first, count] : std::vector<std::pair<int64_t, int64_t>>{
                 {0, n + 1}, {1, 1024}, {699, 3}, {1490, 1100}, {n - 5, 6}, {5, 0}}) {
            std::vector<int64_t> out(static_cast<size_t>(count));
            table.copyStarts(first, count, out.data());
            for (int64_t i = 0; i < count; ++i)
                ASSERT_EQ(out[static_cast<size_t>(i)], starts[static_cast<size_t>(first + i)])
                    << scale << " " << first << " " << i;
        }
    }
}

} // namespace test_PartitioningTest
