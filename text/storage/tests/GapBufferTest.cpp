#include "text/storage/GapBuffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace test_GapBufferTest {

TEST(GapBuffer, GrowsByHalfAfterAnExactFirstAllocation)
{
    GapBuffer<int> buffer;
    ASSERT_TRUE(buffer.insertFromArray(0, std::vector<int>{1, 2}.data(), 2));
    EXPECT_EQ(buffer.allocated(), 2);
    ASSERT_TRUE(buffer.insert(2, 3));
    EXPECT_EQ(buffer.allocated(), 4);
    EXPECT_EQ(buffer.valueAt(2), 3);
}

TEST(GapBuffer, DeletingEverythingFreesTheStorage)
{
    GapBuffer<unsigned char> buffer;
    buffer.insertValue(0, 7, 100);
    EXPECT_TRUE(buffer.deleteRange(0, 100));
    EXPECT_EQ(buffer.allocated(), 0);
    EXPECT_EQ(buffer.valueAt(0), 0);
}

TEST(GapBuffer, ShrinksOnlyLargeBuffersThatMostlyEmptied)
{
    GapBuffer<unsigned char> large;
    large.reAllocate(2000000);
    large.insertValue(0, 1, 1900000);
    EXPECT_EQ(large.allocated(), 2000000);
    large.deleteRange(100, 1000000);
    EXPECT_EQ(large.length(), 900000);
    EXPECT_EQ(large.allocated(), 903515);

    GapBuffer<unsigned char> small;
    small.reAllocate(1000000);
    small.insertValue(0, 1, 999000);
    small.deleteRange(0, 900000);
    EXPECT_EQ(small.allocated(), 1000000);
}

TEST(GapBuffer, RangeEdges)
{
    GapBuffer<int> buffer;
    buffer.insertValue(0, 5, 10);
    EXPECT_TRUE(buffer.deleteRange(8, 100));
    EXPECT_EQ(buffer.length(), 8);
    EXPECT_FALSE(buffer.deleteRange(8, 1));
    EXPECT_NE(buffer.insertValue(8, 9, 1), nullptr);
    EXPECT_EQ(buffer.valueAt(8), 9);
    EXPECT_EQ(buffer.insertValue(10, 9, 1), nullptr);
    EXPECT_EQ(buffer.length(), 9);
    EXPECT_FALSE(buffer.insertFromArray(-1, nullptr, 1));
    buffer.setValueAt(50, 1);
    EXPECT_EQ(buffer.valueAt(-1), 0);
}

TEST(GapBuffer, OverflowingSizeThrows)
{
    GapBuffer<unsigned char> buffer;
    EXPECT_THROW(buffer.reAllocate(-1), std::runtime_error);
    EXPECT_THROW(buffer.reAllocate(int64_t(INT32_MAX) + 1), std::runtime_error);
}

// Large buffers live in mappings that grow in place or move; buffers that
// cross between the heap and a mapping on growing, shrinking or copying must
// keep every byte.
TEST(GapBuffer, KeepsItsBytesAcrossHeapAndMappedStorage)
{
    GapBuffer<char> buffer;
    std::string model;
    uint32_t seed = 7;
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 8); };
    std::string chunk(64 * 1024, 0);
    while (model.size() < (size_t(40) << 20)) {
        for (char& c : chunk)
            c = static_cast<char>(next());
        const int64_t at = model.empty() ? 0 : static_cast<int64_t>(next() % 4 == 0 ? next() % model.size() : model.size());
        ASSERT_TRUE(buffer.insertFromArray(at, chunk.data(), static_cast<int64_t>(chunk.size())));
        model.insert(static_cast<size_t>(at), chunk);
    }
    ASSERT_GT(static_cast<size_t>(buffer.allocated()), model.size());
    const GapBuffer<char> copy(buffer);
    const std::string copyModel = model;
    // Shrinks within the mapping, then back onto the heap.
    ASSERT_TRUE(buffer.deleteRange(1000, static_cast<int64_t>(model.size()) / 2));
    model.erase(1000, model.size() / 2);
    ASSERT_TRUE(buffer.deleteRange(0, static_cast<int64_t>(model.size()) - 1000000));
    model.erase(0, model.size() - 1000000);
    EXPECT_LT(static_cast<size_t>(buffer.allocated()), kGapBufferMappedFrom);

    auto contents = [](const GapBuffer<char>& b) {
        std::string read(static_cast<size_t>(b.length()), 0);
        b.copyRange(&read[0], 0, b.length());
        return read;
    };
    EXPECT_TRUE(contents(buffer) == model);
    EXPECT_TRUE(contents(copy) == copyModel);
}

TEST(GapBuffer, MatchesAPlainVectorUnderRandomEdits)
{
    GapBuffer<int> buffer;
    std::vector<int> model;
    uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 8); };
    for (int step = 0; step < 20000; ++step) {
        const int position = model.empty() ? 0 : static_cast<int>(next() % (model.size() + 1));
        if (next() % 3) {
            const int count = static_cast<int>(next() % 5) + 1;
            const int value = static_cast<int>(next());
            buffer.insertValue(position, value, count);
            model.insert(model.begin() + position, count, value);
        } else if (!model.empty()) {
            const int at = position == static_cast<int>(model.size()) ? position - 1 : position;
            const int count = std::min<int>(static_cast<int>(next() % 7) + 1, static_cast<int>(model.size()) - at);
            buffer.deleteRange(at, count);
            model.erase(model.begin() + at, model.begin() + at + count);
        }
    }
    ASSERT_EQ(buffer.length(), static_cast<int>(model.size()));
    for (size_t i = 0; i < model.size(); ++i)
        ASSERT_EQ(buffer.valueAt(static_cast<int64_t>(i)), model[i]) << i;
}

} // namespace test_GapBufferTest
