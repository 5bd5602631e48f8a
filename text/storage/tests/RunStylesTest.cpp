#include "text/storage/RunStyles.h"
#include "text/storage/SkipPartition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>

namespace test_RunStylesTest {

namespace {
template <typename Store>
std::vector<std::tuple<int64_t, int64_t, int>> runsOf(const Store& store)
{
    std::vector<std::tuple<int64_t, int64_t, int>> runs;
    for (int32_t r = 0; r < store.runCount(); ++r)
        runs.emplace_back(store.runStart(r), store.runEnd(r), static_cast<int>(store.valueOfRun(r)));
    return runs;
}
using Runs = std::vector<std::tuple<int64_t, int64_t, int>>;
} // namespace

TEST(RunStyles, FillsMergeWithEqualNeighbours)
{
    Uint8RunStyles store(100);
    EXPECT_EQ(store.runFromPosition(100), 0);
    EXPECT_EQ(store.endOfRunAt(50), 100);
    bool changed = true;
    EXPECT_FALSE(store.fillRange(10, 5, 10, &changed));
    EXPECT_TRUE(changed);
    EXPECT_EQ(runsOf(store), (Runs{{0, 10, 0}, {10, 20, 5}, {20, 100, 0}}));
    EXPECT_TRUE(store.fillRange(10, 5, 10, &changed));
    EXPECT_FALSE(changed);
    EXPECT_TRUE(store.fillRange(20, 5, 10));
    EXPECT_EQ(runsOf(store), (Runs{{0, 10, 0}, {10, 30, 5}, {30, 100, 0}}));
    EXPECT_TRUE(store.fillRange(0, 0, 100));
    EXPECT_EQ(runsOf(store), (Runs{{0, 100, 0}}));
}

TEST(RunStyles, DeletionsMergeAndEmptyStores)
{
    Uint32RunStyles store(100);
    store.fillRange(10, 5, 10);
    store.deleteRange(10, 20);
    EXPECT_EQ(runsOf(store), (Runs{{0, 80, 0}}));
    store.fillRange(5, 3, 5);
    store.deleteRange(0, store.length());
    EXPECT_EQ(runsOf(store), (Runs{{0, 0, 0}}));
    EXPECT_EQ(store.runFromPosition(7), 0);
    EXPECT_EQ(store.runStart(-1), 0);
}

TEST(RunStyles, InsertSpaceModes)
{
    const struct {
        int mode;
        Runs expected;
    } cases[] = {
        {0, {{0, 15, 0}, {15, 20, 5}, {20, 30, 0}}},
        {1, {{0, 10, 0}, {10, 20, 5}, {20, 30, 0}}},
        {2, {{0, 15, 0}, {15, 20, 5}, {20, 30, 0}}},
    };
    for (const auto& c : cases) {
        Uint16RunStyles store(25);
        store.fillRange(10, 5, 5);
        store.insertSpace(10, 5, c.mode);
        EXPECT_EQ(runsOf(store), c.expected) << c.mode;
    }
    Uint64RunStyles store(20);
    store.fillRange(5, 9, 10);
    store.applyLengthChange(7, 0);
    store.applyLengthChange(10, -5);
    EXPECT_EQ(runsOf(store), (Runs{{0, 5, 0}, {5, 10, 9}, {10, 15, 0}}));
    store.applyLengthChange(5, 5);
    EXPECT_EQ(runsOf(store), (Runs{{0, 5, 0}, {5, 15, 9}, {15, 20, 0}}));
    // Out-of-range calls leave the store alone.
    store.fillRange(20, 3, 5);
    store.deleteRange(25, 5);
    store.insertSpace(-1, 5, 1);
    EXPECT_EQ(store.length(), 20);
}

TEST(RunStyles, SetRunValueJoinsNeighbours)
{
    Uint8RunStyles store(30);
    store.fillRange(10, 1, 10);
    store.fillRange(20, 2, 10);
    store.setRunValue(1, 2);
    EXPECT_EQ(runsOf(store), (Runs{{0, 10, 0}, {10, 30, 2}}));
    store.setRunValue(1, 0);
    EXPECT_EQ(runsOf(store), (Runs{{0, 30, 0}}));
}

// Clearing a bit over a stretch of runs at once leaves the runs that
// setRunValue on each, from the last back, leaves (the lexer marks a line of
// millions of runs for restyling so), in both partition families; and the
// next run with a bit set is the first such in order.
template <typename Store>
void clearBitsAgainstSetRunValue(int64_t length)
{
    std::mt19937 random(11);
    for (int round = 0; round < 40; ++round) {
        Store bulk(length);
        Store single(length);
        // The runs lie in the first bytes; the rest of a long store is one run.
        for (int64_t p = 0; p < std::min<int64_t>(length, 400);) {
            // Words with and without the low bit, equal but for it side by side at times.
            const int value = static_cast<int>(random() % 6);
            const int64_t count = 1 + random() % 5;
            bulk.fillRange(p, value, count);
            single.fillRange(p, value, count);
            p += count;
        }
        const int32_t first = static_cast<int32_t>(random() % bulk.runCount());
        const int32_t last = std::min<int32_t>(bulk.runCount() - 1, first + static_cast<int32_t>(random() % 50));
        std::vector<int32_t> setAt;
        for (int32_t run = 0; run < single.runCount(); ++run) {
            if (single.valueOfRun(run) & 1)
                setAt.push_back(run);
        }
        for (int32_t from : {0, first, last, single.runCount()}) {
            const auto next = std::lower_bound(setAt.begin(), setAt.end(), from);
            EXPECT_EQ(bulk.nextRunWithBits(from, 1), next == setAt.end() ? single.runCount() : *next);
        }
        bulk.clearValueBits(first, last, 1);
        for (int32_t run = last; run >= first; --run)
            single.setRunValue(run, static_cast<uint8_t>(single.valueOfRun(run) & ~1u));
        ASSERT_EQ(runsOf(bulk), runsOf(single)) << round;
    }
}

TEST(RunStyles, ClearingABitOverRunsEqualsSettingEachRun)
{
    clearBitsAgainstSetRunValue<Uint8RunStyles>(400);
    clearBitsAgainstSetRunValue<Uint8SkipRunStyles>(SkipPartition::kSkipThreshold + 400);
}

// Any sequence of fills, insertions and deletions matches a plain array, in
// both partition families; the skip store is pushed into skip mode first.
template <typename Store>
void randomAgainstModel(int64_t initialLength, int steps)
{
    std::mt19937 random(5);
    Store store(initialLength);
    std::vector<int> model(static_cast<size_t>(initialLength), 0);
    if (initialLength > 0) {
        for (int64_t p = 0; p + 2 <= initialLength; p += 2)
            store.fillRange(p, static_cast<int>(p / 2 % 2 + 1), 1);
        for (int64_t p = 0; p + 2 <= initialLength; p += 2)
            model[static_cast<size_t>(p)] = static_cast<int>(p / 2 % 2 + 1);
    }
    for (int step = 0; step < steps; ++step) {
        const int64_t length = static_cast<int64_t>(model.size());
        const int64_t window = std::min<int64_t>(length + 1, 3000);
        const int64_t position = random() % window;
        const int64_t count = 1 + random() % 40;
        const int kind = random() % 3;
        if (kind == 0 && position < length) {
            const int value = random() % 3;
            store.fillRange(position, value, count);
            for (int64_t i = position; i < std::min(length, position + count); ++i)
                model[static_cast<size_t>(i)] = value;
        } else if (kind == 1) {
            const int mode = random() % 3;
            const int before = position > 0 ? model[static_cast<size_t>(position - 1)] : 0;
            const int at = position < length ? model[static_cast<size_t>(position)] : before;
            const bool runStart = position == 0 || position == length || before != at;
            int value = mode == 0 && position > 0 && runStart ? before : at;
            if (mode == 2)
                value = 0;
            if (position == length)
                value = mode == 2 ? 0 : (length ? model.back() : 0);
            store.insertSpace(position, count, mode);
            model.insert(model.begin() + position, static_cast<size_t>(count), value);
        } else if (position < length) {
            store.deleteRange(position, count);
            model.erase(model.begin() + position, model.begin() + std::min(length, position + count));
        }
        ASSERT_EQ(store.length(), static_cast<int64_t>(model.size()));
        for (int probe = 0; probe < 8 && !model.empty(); ++probe) {
            const int64_t at = random() % std::min<int64_t>(static_cast<int64_t>(model.size()), 3100);
            ASSERT_EQ(static_cast<int>(store.valueAt(at)), model[static_cast<size_t>(at)]) << step << " at " << at;
        }
    }
    for (int32_t r = 0; r + 1 < store.runCount(); ++r) {
        ASSERT_LT(store.runStart(r), store.runEnd(r));
        ASSERT_NE(store.valueOfRun(r), store.valueOfRun(r + 1));
    }
}

TEST(RunStyles, RandomEditsMatchAnArray)
{
    randomAgainstModel<Uint8RunStyles>(0, 5000);
}

TEST(RunStyles, RandomEditsMatchAnArrayInSkipMode)
{
    randomAgainstModel<Uint8SkipRunStyles>(SkipPartition::kSkipThreshold + 10, 3000);
}

// Exported attributes fill a store front to back, with gaps of value 0, equal
// neighbours and ranges that overlap the last run: the runs come out as the
// fills say, however the last run was reached.
TEST(RunStyles, FrontToBackFillsKeepRunsExact)
{
    Uint64RunStyles store(std::numeric_limits<int64_t>::max());
    const struct {
        int64_t position;
        int64_t length;
        int value;
    } fills[] = {{0, 5, 7}, {5, 3, 7}, {8, 2, 9}, {12, 4, 9}, {16, 1, 0}, {16, 2, 3}, {17, 3, 4}, {25, 5, 4}, {30, 2, 0}};
    for (const auto& f : fills)
        store.fillRange(f.position, static_cast<uint64_t>(f.value), f.length);
    const int64_t end = std::numeric_limits<int64_t>::max();
    EXPECT_EQ(runsOf(store), (Runs{{0, 8, 7}, {8, 10, 9}, {10, 12, 0}, {12, 16, 9}, {16, 17, 3}, {17, 20, 4},
                                 {20, 25, 0}, {25, 30, 4}, {30, end, 0}}));
}

// A batch of fills must leave exactly the runs that the fills one by one leave:
// batches that ascend inside the last run (touching ranges, values equal to
// the run before, a first range at the last run's start) and ones that do not.
template <typename Store>
static void checkBatchesMatchSingleFills(unsigned seed, int64_t length)
{
    using Value = decltype(std::declval<Store>().valueOfRun(0));
    std::mt19937 random(seed);
    Store batched(length);
    Store single(length);
    int64_t front = 0;
    for (int round = 0; round < 400; ++round) {
        const int count = int(random() % 6);
        std::vector<int64_t> starts;
        std::vector<int64_t> ends;
        std::vector<Value> values;
        const bool ascending = random() % 4 != 0;
        int64_t at = ascending ? batched.runStart(batched.runCount() - 1) + int64_t(random() % 3) : 0;
        for (int i = 0; i < count; ++i) {
            int64_t start = ascending ? at + int64_t(random() % 3) : int64_t(random() % uint64_t(std::min<int64_t>(front, 1 << 20) + 40));
            int64_t end = start + 1 + int64_t(random() % 5);
            if (!ascending && random() % 8 == 0)
                end = length; // to the end of the store
            starts.push_back(start);
            ends.push_back(end);
            values.push_back(static_cast<Value>(random() % 4));
            at = end;
        }
        batched.fillRanges(starts.data(), ends.data(), values.data(), count);
        for (int i = 0; i < count; ++i) {
            single.fillRange(starts[size_t(i)], values[size_t(i)], ends[size_t(i)] - starts[size_t(i)]);
            front = std::max(front, std::min(ends[size_t(i)], length));
        }
        ASSERT_EQ(runsOf(batched), runsOf(single)) << "round " << round;
        if (random() % 50 == 0) { // start over now and then: small stores too
            batched.reset(length, 0);
            single.reset(length, 0);
            front = 0;
        }
    }
}

TEST(RunStyles, BatchedFillsMatchSingleFills)
{
    for (unsigned seed = 1; seed <= 20; ++seed) {
        checkBatchesMatchSingleFills<Uint8RunStyles>(seed, 1 << 20);
        checkBatchesMatchSingleFills<Uint8SkipRunStyles>(seed, 1 << 20);
        // Wide positions, as the terminal's scrolled colours use.
        checkBatchesMatchSingleFills<Uint64RunStyles>(seed, std::numeric_limits<int64_t>::max());
    }
}

} // namespace test_RunStylesTest
