#include "text/storage/GapBuffer.h"

#include <gtest/gtest.h>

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
