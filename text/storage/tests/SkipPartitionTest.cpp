/*
 * Checks SkipPartition against a plain vector of boundaries, before and after it enters skip mode.
 * The fixture builds both from the same random lengths; each test then makes an edit in the table,
 * repeats it by hand in the vector and compares lookups in both directions. The two must change in
 * step, because the vector is the only reference. The generator has a fixed seed, so a failing
 * step comes up again on the next run.
 */
#include "text/storage/SkipPartition.h"

#include <gtest/gtest.h>

#include <random>

namespace test_SkipPartitionTest {

namespace {
// A skip partition in skip mode beside a plain list of its boundaries.
struct SkipFixture {
    SkipPartition table;
    std::vector<int64_t> starts{0};
    std::mt19937 random{11};

    // Lengths run from 1 to maxLength, so no partition is empty. The last boundary comes from
    // reset and is not inserted: lengths 4, 2 and 5 give starts 0, 4, 6, 11, then reset(11) and
    // inserts at 4 and 6.
    void build(int64_t partitions, int maxLength)
    {
        int64_t end = 0;
        for (int64_t p = 1; p <= partitions; ++p) {
            end += 1 + random() % maxLength;
            starts.push_back(end);
        }
        table.reset(end);
        for (int64_t p = 1; p < partitions; ++p)
            table.insertPartition(p, starts[p]);
    }
    int64_t count() const { return static_cast<int64_t>(starts.size()) - 1; }
    void check(int64_t p) const
    {
        ASSERT_EQ(table.positionFromPartition(p), starts[p]) << p;
        if (p < count()) {
            // For a partition of length 1 the midpoint is its start, so the probe never reaches
            // the next partition.
            const int64_t inside = starts[p] + (starts[p + 1] - starts[p]) / 2;
            ASSERT_EQ(table.partitionFromPosition(inside), p) << inside;
        }
    }
    void checkAll() const
    {
        ASSERT_EQ(table.partitionCount(), count());
        for (int64_t p = 0; p <= count(); ++p)
            check(p);
    }
};
} // namespace

TEST(SkipPartition, SwitchesAtTheThresholdWithEveryStartKept)
{
    SkipFixture f;
    f.build(SkipPartition::kSkipThreshold - 1, 20);
    EXPECT_FALSE(f.table.isSkipMode());
    const int64_t end = f.starts.back();
    // Splits the last partition one position before the end; this single insertion brings the
    // count to the threshold.
    f.starts.back() = end - 1;
    f.starts.push_back(end);
    f.table.insertPartition(f.count() - 1, end - 1);
    ASSERT_TRUE(f.table.isSkipMode());
    f.checkAll();
    EXPECT_EQ(f.table.partitionFromPosition(end), f.count() - 1);
}

TEST(SkipPartition, FarStartsBecomeAnchors)
{
    SkipFixture f;
    f.build(SkipPartition::kSkipThreshold, 10);
    ASSERT_TRUE(f.table.isSkipMode());
    const int64_t anchors = f.table.anchorCount();
    // Partition 500 grows from its length to 300 past its start, then by 10 more.
    const int64_t p = 500;
    // A partition of length 4 grows by 296, to exactly 300; only the starts after p move.
    const int64_t grow = 300 - (f.starts[p + 1] - f.starts[p]);
    f.table.insertText(p, grow);
    for (size_t i = p + 1; i < f.starts.size(); ++i)
        f.starts[i] += grow;
    EXPECT_EQ(f.table.anchorCount(), anchors + 1);
    // Takes the same partition from 300 down to 100, so lookups are checked after a shrink as
    // well.
    f.table.insertText(p, -200);
    for (size_t i = p + 1; i < f.starts.size(); ++i)
        f.starts[i] -= 200;
    for (int64_t q = 490; q < 520; ++q)
        f.check(q);
    f.check(f.count());
}

TEST(SkipPartition, RandomEditsInSkipModeAgreeWithAPlainList)
{
    SkipFixture f;
    f.build(SkipPartition::kSkipThreshold, 40);
    ASSERT_TRUE(f.table.isSkipMode());
    for (int step = 0; step < 3000; ++step) {
        const int kind = f.random() % 4;
        // Keep the edits in one region so that they interact.
        const int64_t p = 1 + f.random() % 2000;
        if (kind == 0) {
            const int64_t length = f.starts[p] - f.starts[p - 1];
            if (length < 2)
                continue;
            // Strictly inside partition p - 1, so neither half is empty: start 10 and length 4
            // give 11 to 13.
            const int64_t position = f.starts[p - 1] + 1 + f.random() % (length - 1);
            f.table.insertPartition(p, position);
            f.starts.insert(f.starts.begin() + p, position);
        } else if (kind == 1) {
            const int64_t n = 1 + f.random() % 70;
            f.table.removePartitions(p, n);
            f.starts.erase(f.starts.begin() + p, f.starts.begin() + p + n);
        } else {
            const int64_t length = f.starts[p + 1] - f.starts[p];
            int64_t delta = static_cast<int64_t>(f.random() % 600) - 200;
            // Keeps at least one position in the partition: length 30 with delta -50 becomes -29.
            if (delta <= -length)
                delta = 1 - length;
            f.table.insertText(p, delta);
            for (size_t i = p + 1; i < f.starts.size(); ++i)
                f.starts[i] += delta;
        }
        for (int probe = 0; probe < 4; ++probe)
            f.check(f.random() % 2200);
        f.check(f.count());
    }
    for (int64_t p = 0; p < 4000; ++p)
        f.check(p);
    // Beyond the edited region the starts only shift, so a sparse sample stands in for a full
    // walk.
    for (int64_t p = 4000; p <= f.count(); p += 997)
        f.check(p);
}

} // namespace test_SkipPartitionTest
