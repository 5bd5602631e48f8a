#include "StorageTestSupport.h"

#include "text/storage/BasicStorageHost.h"
#include "text/storage/CSuperBuffer32.h"
#include "text/storage/LinePartition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace test_LinePartitionTest {

using namespace StorageTest;

namespace {
// A text just past the sparse threshold, with every kind of line end.
QByteArray manyLines(int lines)
{
    QByteArray text;
    text.reserve(lines * 4);
    static const char* const ends[] = {"\n", "\r\n", "\r", "\n"};
    for (int i = 0; i < lines; ++i) {
        text.append(QByteArray(1 + i % 13, char('a' + i % 26)));
        text.append(ends[i % 4]);
    }
    return text;
}

::testing::AssertionResult sampledMatch(CSuperBufferBase& storage, const QByteArray& text, std::mt19937& random)
{
    const std::vector<int64_t> starts = lineStartsOf(text);
    if (storage.lineCount() != static_cast<int64_t>(starts.size()))
        return ::testing::AssertionFailure() << "line count " << storage.lineCount() << " not " << starts.size();
    // Most probes near the edits, a few anywhere (each of those expands a block).
    for (int probe = 0; probe < 30; ++probe) {
        const int64_t line = probe < 25 ? random() % 20000 : random() % starts.size();
        if (storage.positionFromLine(line) != starts[line])
            return ::testing::AssertionFailure() << "line " << line;
        const int64_t position = probe < 25 ? random() % 150000 : random() % (text.size() + 1);
        const int64_t expected = std::upper_bound(starts.begin(), starts.end(), position) - starts.begin() - 1;
        if (storage.lineFromPosition(position) != expected)
            return ::testing::AssertionFailure() << "position " << position;
    }
    return ::testing::AssertionSuccess();
}
} // namespace

TEST(LinePartition, SparseIndexStaysExact)
{
    std::mt19937 random(17);
    uint32_t seed = 5;
    BasicStorageHost host;
    CSuperBuffer32 storage(&host);
    QByteArray model = manyLines(SparsePartition::kSparseThreshold + 5000);
    ASSERT_TRUE(edit(storage, 0, 0, model));
    ASSERT_TRUE(storage.lines().isSparse());
    EXPECT_LT(storage.lines().blockCount(), 1000);
    ASSERT_TRUE(sampledMatch(storage, model, random));
    for (int step = 0; step < 80; ++step) {
        // Edits cluster in a window so that they meet expanded and packed blocks.
        const int64_t position = 20000 + random() % 60000;
        const int64_t deleted = random() % 2 ? random() % (step % 25 == 0 ? 30000 : 40) : 0;
        const QByteArray text = randomText(seed, static_cast<int>(random() % (step % 30 == 0 ? 20000 : 30)));
        ASSERT_TRUE(edit(storage, position, deleted, text));
        model.replace(static_cast<int>(position), static_cast<int>(deleted), text);
        ASSERT_TRUE(sampledMatch(storage, model, random)) << step;
    }
    EXPECT_EQ(host.states.array().count(), storage.lineCount());
}

TEST(LinePartition, QueriesExpandABlockOnce)
{
    CSuperBuffer32 storage(nullptr);
    const QByteArray text = manyLines(SparsePartition::kSparseThreshold);
    edit(storage, 0, 0, text);
    ASSERT_TRUE(storage.lines().isSparse());
    const int64_t blocks = storage.lines().blockCount();
    const std::vector<int64_t> starts = lineStartsOf(text);
    const int64_t line = 500000 + 3;
    EXPECT_EQ(storage.positionFromLine(line), starts[line]);
    const int64_t expanded = storage.lines().blockCount();
    EXPECT_GT(expanded, blocks);
    EXPECT_EQ(storage.positionFromLine(line + 1), starts[line + 1]);
    EXPECT_EQ(storage.lines().blockCount(), expanded);
    // The last line always begins a block; a CR LF at a block's end adds no line.
    EXPECT_EQ(storage.positionFromLine(storage.lineCount() - 1), starts.back());
}

// Asking for every line expands every block until the index packs itself
// again, and again as the walk goes on: each answer stays exact throughout,
// and the table never holds much more than the room for expanded lines.
TEST(LinePartition, AWalkOverEveryLineRepacksTheIndexAndStaysExact)
{
    CSuperBuffer32 storage(nullptr);
    const QByteArray text = manyLines(SparsePartition::kSparseThreshold + 20000);
    edit(storage, 0, 0, text);
    ASSERT_TRUE(storage.lines().isSparse());
    const int64_t packed = storage.lines().blockCount();
    const std::vector<int64_t> starts = lineStartsOf(text);
    int64_t previous = 0;
    int64_t most = 0;
    int64_t repacks = 0;
    for (int64_t line = 0; line < static_cast<int64_t>(starts.size()); ++line) {
        ASSERT_EQ(storage.positionFromLine(line), starts[static_cast<size_t>(line)]) << line;
        const int64_t blocks = storage.lines().blockCount();
        repacks += blocks < previous ? 1 : 0;
        previous = blocks;
        most = std::max(most, blocks);
    }
    EXPECT_GE(repacks, 5);
    // One block's lines may go past the room before the next query packs them.
    EXPECT_LE(most, packed + SparsePartition::kRepackRoom + SparsePartition::kBlockBytes);
    std::mt19937 random(3);
    for (int probe = 0; probe < 2000; ++probe) {
        const int64_t position = random() % (text.size() + 1);
        const int64_t expected = std::upper_bound(starts.begin(), starts.end(), position) - starts.begin() - 1;
        ASSERT_EQ(storage.lineFromPosition(position), expected) << position;
    }
}

TEST(LinePartition, LongInsertionsInSparseModeKeepTheirFirstLinesExact)
{
    CSuperBuffer32 storage(nullptr);
    edit(storage, 0, 0, manyLines(SparsePartition::kSparseThreshold));
    ASSERT_TRUE(storage.lines().isSparse());
    const int64_t at = storage.positionFromLine(10);
    const int64_t before = storage.lines().blockCount();
    QByteArray lines;
    for (int i = 0; i < 150; ++i)
        lines.append(QByteArray(300, 'q') + '\n');
    edit(storage, at, 0, lines);
    // 100 exact lines, then one block every 10,240 bytes for the other 50 lines of 301 bytes.
    EXPECT_EQ(storage.lines().blockCount() - before, 100 + (50 * 301) / SparsePartition::kBlockBytes);
}

} // namespace test_LinePartitionTest
