/*
 * Tests a gap buffer's allocation policy, its range checks and the content it holds after edits.
 * The larger tests apply the same edits to a standard container used as a model and then compare
 * the two. Positions and sizes come from a generator with a fixed seed, so a failure repeats
 * exactly. Where an edit takes its range from the model's size, the buffer must be edited before
 * the model, or the two ranges would differ.
 */
#include "text/storage/GapBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace test_GapBufferTest {

TEST(GapBuffer, GrowsByHalfAfterAnExactFirstAllocation)
{
    GapBuffer<int> buffer;
    ASSERT_TRUE(buffer.insertFromArray(0, std::vector<int>{1, 2}.data(), 2));
    EXPECT_EQ(buffer.allocated(), 2);
    // The first allocation fits its two elements exactly, so a third forces growth, to 4 and not
    // just to the 3 needed.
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
    // Reading an element of a buffer without storage gives 0.
    EXPECT_EQ(buffer.valueAt(0), 0);
}

TEST(GapBuffer, ShrinksOnlyLargeBuffersThatMostlyEmptied)
{
    GapBuffer<unsigned char> large;
    large.reAllocate(2000000);
    large.insertValue(0, 1, 1900000);
    EXPECT_EQ(large.allocated(), 2000000);
    // This leaves 900000 elements in room for 2000000, so the block shrinks but keeps 3515 spare
    // elements.
    large.deleteRange(100, 1000000);
    EXPECT_EQ(large.length(), 900000);
    EXPECT_EQ(large.allocated(), 903515);

    GapBuffer<unsigned char> small;
    small.reAllocate(1000000);
    small.insertValue(0, 1, 999000);
    // Only 99000 of 1000000 elements remain, a smaller share than above, yet the block keeps its
    // size because it was not large to begin with.
    small.deleteRange(0, 900000);
    EXPECT_EQ(small.allocated(), 1000000);
}

TEST(GapBuffer, RangeEdges)
{
    GapBuffer<int> buffer;
    buffer.insertValue(0, 5, 10);
    // A count that runs past the end is clipped: 8 and 9 go, and the call still succeeds. Starting
    // at the end itself, as the next delete does, fails.
    EXPECT_TRUE(buffer.deleteRange(8, 100));
    EXPECT_EQ(buffer.length(), 8);
    EXPECT_FALSE(buffer.deleteRange(8, 1));
    // Inserting at position 8, equal to the length, appends. The length is then 9, so position 10
    // would leave a hole and gives null.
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
    // The cast comes before the addition so that the sum is made in 64 bits; in 32 bits it would
    // overflow before the call.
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
    // The comma first steps the seed, wrapping at 32 bits, then returns its upper 24 bits. The low
    // bits are dropped because they repeat with short periods in such a generator.
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 8); };
    std::string chunk(64 * 1024, 0);
    while (model.size() < (size_t(40) << 20)) {
        for (char& c : chunk)
            c = static_cast<char>(next());
        // About one chunk in four goes to a random place, which moves the gap; the others are
        // appended.
        const int64_t at = model.empty() ? 0 : static_cast<int64_t>(next() % 4 == 0 ? next() % model.size() : model.size());
        ASSERT_TRUE(buffer.insertFromArray(at, chunk.data(), static_cast<int64_t>(chunk.size())));
        model.insert(static_cast<size_t>(at), chunk);
    }
    ASSERT_GT(static_cast<size_t>(buffer.allocated()), model.size());
    // Copied while the buffer is at its largest. The deletes below must not show in the copy, so
    // its expected content is saved too.
    const GapBuffer<char> copy(buffer);
    const std::string copyModel = model;
    // Shrinks within the mapping, then back onto the heap.
    ASSERT_TRUE(buffer.deleteRange(1000, static_cast<int64_t>(model.size()) / 2));
    model.erase(1000, model.size() / 2);
    // Leaves exactly 1000000 bytes, few enough for the heap, as the check on allocated() confirms.
    ASSERT_TRUE(buffer.deleteRange(0, static_cast<int64_t>(model.size()) - 1000000));
    model.erase(0, model.size() - 1000000);
    EXPECT_LT(static_cast<size_t>(buffer.allocated()), kGapBufferMappedFrom);

    auto contents = [](const GapBuffer<char>& b) {
        std::string read(static_cast<size_t>(b.length()), 0);
        b.copyRange(&read[0], 0, b.length());
        return read;
    };
    // Compared inside EXPECT_TRUE so that a failure does not print megabytes of bytes.
    EXPECT_TRUE(contents(buffer) == model);
    EXPECT_TRUE(contents(copy) == copyModel);
}

// Large blocks start on a huge-page boundary however they grow, move or shrink,
// and keep their bytes.
TEST(GapBuffer, MappedBlocksStayOnHugePageBoundaries)
{
    const size_t huge = size_t(2) << 20;
    const size_t sizes[] = {kGapBufferMappedFrom, 5 << 20, 41 << 20, 9 << 20, (3 << 20) + 17};
    void* block = gapBufferAllocate(sizes[0]);
    ASSERT_NE(block, nullptr);
    std::memset(block, 7, sizes[0]);
    // A neighbour right behind the block makes it move to grow.
    void* neighbour = gapBufferAllocate(sizes[0]);
    size_t current = sizes[0];
    // The first round resizes to the size the block already has. Later rounds grow it to 41 MiB
    // and shrink it again, ending on a size that is no whole number of pages.
    for (size_t size : sizes) {
        void* resized = gapBufferResize(block, current, size);
        ASSERT_NE(resized, nullptr) << size;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(resized) % huge, 0u) << size;
        const unsigned char* bytes = static_cast<const unsigned char*>(resized);
        EXPECT_EQ(bytes[0], 7) << size;
        // The smaller of the two sizes gives the last byte that must survive: going from 41 to 9
        // MiB, that is the last byte of the 9.
        EXPECT_EQ(bytes[std::min(current, size) - 1], 7) << size;
        // Fills the added tail, so that the next round finds a 7 at the end of the old size.
        if (size > current)
            std::memset(static_cast<char*>(resized) + current, 7, size - current);
        block = resized;
        current = size;
    }
    gapBufferFree(block, current);
    gapBufferFree(neighbour, sizes[0]);
}

TEST(GapBuffer, MatchesAPlainVectorUnderRandomEdits)
{
    GapBuffer<int> buffer;
    std::vector<int> model;
    uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 8); };
    for (int step = 0; step < 20000; ++step) {
        // The extra one lets the position equal the length, so inserts also happen at the very
        // end.
        const int position = model.empty() ? 0 : static_cast<int>(next() % (model.size() + 1));
        if (next() % 3) {
            const int count = static_cast<int>(next() % 5) + 1;
            const int value = static_cast<int>(next());
            buffer.insertValue(position, value, count);
            model.insert(model.begin() + position, count, value);
        } else if (!model.empty()) {
            // No element exists at the end position, so a delete there steps back by one; the
            // count is then cut to what remains.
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

// A scrollback appends at the end and drops its oldest elements: dropping them
// moves nothing, their room is taken back before the buffer grows, and every
// kind of edit, copy and reallocation keeps the elements in order.
TEST(GapBuffer, DroppedFrontElementsMoveNothingAndTheirRoomIsReused)
{
    GapBuffer<char> buffer;
    std::string model;
    uint32_t seed = 99;
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 8); };
    std::string chunk;
    int64_t settled = 0;
    for (int step = 0; step < 400; ++step) {
        chunk.assign(static_cast<size_t>(next() % 90000) + 1, static_cast<char>('a' + step % 26));
        ASSERT_TRUE(buffer.insertFromArray(buffer.length(), chunk.data(), static_cast<int64_t>(chunk.size())));
        model += chunk;
        if (model.size() > 3000000) {
            // Drops back to between 2999001 and 3000000 elements, so the front moves by a
            // different amount each time.
            const int64_t drop = static_cast<int64_t>(model.size()) - 3000000 + static_cast<int64_t>(next() % 1000);
            // Address of the first element that survives. If it is the new first part after the
            // delete, nothing was moved.
            const char* kept = buffer.firstPart() + drop;
            ASSERT_TRUE(buffer.deleteRange(0, drop));
            model.erase(0, static_cast<size_t>(drop));
            EXPECT_EQ(buffer.firstPart(), kept) << step;
        }
        // Chunks average about 45000 bytes, so the 3000000 limit is reached after some 67 steps.
        // From step 100 on, appends must fit in the room freed at the front, and the capacity may
        // not change again.
        if (step == 100)
            settled = buffer.allocated();
        if (step > 100)
            ASSERT_EQ(buffer.allocated(), settled) << step;
        if (step % 7 == 0) {
            // Edits elsewhere, with a front dropped by a gap in front of it.
            const int64_t at = static_cast<int64_t>(next() % model.size());
            ASSERT_TRUE(buffer.insertFromArray(at, "xyz", 3));
            model.insert(static_cast<size_t>(at), "xyz");
            ASSERT_TRUE(buffer.deleteRange(0, 5));
            model.erase(0, 5);
            ASSERT_TRUE(buffer.deleteRange(at / 2, 3));
            model.erase(static_cast<size_t>(at / 2), 3);
        }
        if (step % 50 == 0) {
            const GapBuffer<char> copy(buffer);
            std::string read(static_cast<size_t>(copy.length()), 0);
            copy.copyRange(&read[0], 0, copy.length());
            ASSERT_TRUE(read == model) << step;
        }
    }
    std::string read(static_cast<size_t>(buffer.length()), 0);
    buffer.copyRange(&read[0], 0, buffer.length());
    EXPECT_TRUE(read == model);
    // Emptying most of it gives the room back, the dropped front's included.
    ASSERT_TRUE(buffer.deleteRange(10, buffer.length() - 20));
    // Ten elements from each end remain, and the block fits them exactly. The contiguous() call
    // must then return both halves as one piece, although the delete left the gap between them.
    EXPECT_EQ(buffer.allocated(), 20);
    EXPECT_EQ(std::string(buffer.contiguous(), 20), model.substr(0, 10) + model.substr(model.size() - 10));
}

} // namespace test_GapBufferTest
