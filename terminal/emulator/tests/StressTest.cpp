// Seeded random streams through the fuzz target's harness: whatever a host
// sends, the byte path must not crash or trip a sanitizer, the cursor stays
// on the screen and no more lines or bytes reach the history than it keeps,
// also while they wait for the refresh.
#include "fuzz/TerminalByteHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace test_StressTest {

TEST(Stress, RandomStreamsThroughTheWholeBytePath)
{
    // Pieces that make random bytes look like real sequences more often:
    // introducers, parameters, finals, and whole sequences with huge numbers
    // where sizes and offsets are computed from them.
    static const char* const pieces[] = {"\x1b[", "\x1b]0;", "\x1bP", "\x1b\\", "\x07", ";", "?", "1049h", "\x9b",
        "\xE4\xB8\xAD", "\xF0\x9F\x98\x80", "\xCC\x81", "\r\n", "\x1b[?7l", "\x1b[4h", "99999", "m", "H", "\x18",
        "2147483647", ";2147483647", "$z", "${", "$x", "$r", "$t", "$v", "*y", "*x", "r", "s", "b", "J",
        "\x1b[?69h", "\x1b[?6h", "\x1b[?6l", "\x1b[3;5r", "\x1b[2;6s", "\x1b#8", "\x1b#8\x1b[2J", "\x1b[2J",
        "\x1b[3J", "\x1b[2*x", "\x1b[1;1;2147483647;2147483647$z", "\x1b[88;1;1;2147483647;2147483647$x",
        "\x1b[1;1;2147483647;2147483647;7$t", "\x1b[1;1;2147483647;2147483647;1;2147483647;2147483647;1$v",
        "\x1b[1;1;1;1;2147483647;2147483647*y", "\x1b[2147483647;2147483647H", "\x1b[2147483647d",
        "\x1b[2147483647`", "\x1b[2147483647b", "\x1b[4;2147483647r", "\x1b[5;2147483647s"};
    std::mt19937 rng(20240601);
    int fed = 0;
    int mostHeld = 0;
    int limit = 0;
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> data;
        data.push_back(uint8_t(rng()));
        data.push_back(uint8_t(rng()));
        data.push_back(uint8_t(rng()));
        const int length = int(rng() % 4000);
        while (int(data.size()) < length) {
            if (rng() % 3 == 0) {
                const char* piece = pieces[rng() % (sizeof(pieces) / sizeof(pieces[0]))];
                while (*piece)
                    data.push_back(uint8_t(*piece++));
            } else {
                data.push_back(uint8_t(rng() % 4 == 0 ? rng() : 0x20 + rng() % 0x60));
            }
        }
        const TerminalByteOutcome o = feedTerminalBytes(data.data(), data.size());
        if (!o.fed)
            continue;
        ++fed;
        ASSERT_GE(o.cursorRow, 0) << "round " << round;
        ASSERT_LT(o.cursorRow, o.rows) << "round " << round;
        ASSERT_GE(o.cursorColumn, 0) << "round " << round;
        ASSERT_LT(o.cursorColumn, o.columns) << "round " << round;
        ASSERT_LE(o.scrolledLineCount, o.scrollbackLimit) << "round " << round;
        ASSERT_LE(o.heldScrolledLines, 2 * o.scrollbackLimit) << "round " << round;
        ASSERT_LE(o.heldScrolledBytes, o.heldScrolledBytesBound) << "round " << round;
        mostHeld = std::max(mostHeld, o.heldScrolledLines);
        limit = o.scrollbackLimit;
    }
    EXPECT_GT(fed, 250);
    // Some streams scrolled more than the limit out before the refresh, or the
    // bounds above tested nothing.
    EXPECT_GT(mostHeld, limit);
}

} // namespace test_StressTest
