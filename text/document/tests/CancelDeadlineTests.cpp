/*
 * Checks that a CancelDeadline sets its atomic byte once its milliseconds have run out, and that
 * destroying it earlier leaves the byte at zero.
 */
#include "testing/TestSupport.h"
#include "text/document/CancelDeadline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace test_CancelDeadlineTests {

TEST(CancelDeadline, AnEarlierDeadlineArmedLaterStillGoesFirst)
{
    std::atomic<uint8_t> late{0};
    std::atomic<uint8_t> soon{0};
    auto far = std::make_unique<CancelDeadline>(late, 3600 * 1000);
    {
        CancelDeadline near(soon, 5);
        // The keeper sleeps until the far deadline unless the near one wakes it.
        EXPECT_TRUE(TestSupport::waitUntil([&] { return soon.load() != 0; }));
    }
    EXPECT_EQ(late.load(), 0);
    // Destroying the deadline an hour early must disarm it without setting its byte.
    far.reset();
    EXPECT_EQ(late.load(), 0);
}

TEST(CancelDeadline, OneDisarmedLeavesTheOthersArmed)
{
    std::atomic<uint8_t> kept{0};
    std::atomic<uint8_t> dropped{0};
    CancelDeadline keep(kept, 20);
    {
        CancelDeadline drop(dropped, 3600 * 1000);
    }
    // The keeper must still serve the 20 ms deadline after the hour-long one has been withdrawn.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return kept.load() != 0; }));
    EXPECT_EQ(dropped.load(), 0);
}

} // namespace test_CancelDeadlineTests
