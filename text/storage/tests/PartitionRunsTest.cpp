#include "text/storage/Partitioning.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace test_PartitionRunsTest {

namespace {
std::vector<int64_t> startsOf(const Partitioning& table)
{
    std::vector<int64_t> starts;
    for (int64_t p = 0; p <= table.partitionCount(); ++p)
        starts.push_back(table.positionFromPartition(p));
    return starts;
}
} // namespace

// A run of starts inserted at once leaves the table exactly as inserting them
// one by one would, with a length change still pending before or after the
// run, in 32-bit and in 64-bit tables, and keeps later edits right.
TEST(PartitionRuns, ARunIsTheSameAsItsStartsOneByOne)
{
    struct Case {
        int64_t total;
        int64_t spacing;
    };
    const Case cases[] = {{100000, 10}, {int64_t(6) << 30, 40000000}};
    std::mt19937 random(17);
    for (const Case& c : cases) {
        for (int round = 0; round < 20; ++round) {
            Partitioning one(c.total);
            Partitioning run(c.total);
            for (int i = 1; i < 40; ++i) {
                one.insertPartition(i, i * c.spacing * 100);
                run.insertPartition(i, i * c.spacing * 100);
            }
            // A pending step on either side of where the run goes.
            const int64_t stepAt = static_cast<int64_t>(random() % 40);
            one.insertText(stepAt, 7);
            run.insertText(stepAt, 7);
            const int64_t at = 1 + static_cast<int64_t>(random() % 39);
            const int64_t base = one.positionFromPartition(at - 1);
            std::vector<int64_t> positions;
            for (int i = 0; i < 1 + static_cast<int>(random() % 50); ++i)
                positions.push_back(base + 1 + i * (c.spacing / 10 + 1));
            for (size_t i = 0; i < positions.size(); ++i)
                one.insertPartition(at + static_cast<int64_t>(i), positions[i]);
            run.insertPartitions(at, positions.data(), static_cast<int64_t>(positions.size()));
            ASSERT_EQ(startsOf(run), startsOf(one)) << "round " << round;
            EXPECT_EQ(run.isPairMode(), one.isPairMode());
            EXPECT_EQ(run.partitionFromPosition(positions.back()), one.partitionFromPosition(positions.back()));
            one.insertText(at + 3, -2);
            run.insertText(at + 3, -2);
            ASSERT_EQ(startsOf(run), startsOf(one)) << "round " << round << " after an edit";
        }
    }
}

} // namespace test_PartitionRunsTest
