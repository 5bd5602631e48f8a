// Seeded random streams through the fuzz target's harness: whatever a host
// sends, the byte path must neither crash nor trip a sanitizer.
#include "fuzz/TerminalByteHarness.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

TEST(Stress, RandomStreamsThroughTheWholeBytePath)
{
    // Pieces that make random bytes look like real sequences more often.
    static const char* const pieces[] = {"\x1b[", "\x1b]0;", "\x1bP", "\x1b\\", "\x07", ";", "?", "1049h", "\x9b",
        "\xE4\xB8\xAD", "\xF0\x9F\x98\x80", "\xCC\x81", "\r\n", "\x1b[?7l", "\x1b[4h", "99999", "m", "H", "\x18"};
    std::mt19937 rng(20240601);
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
        feedTerminalBytes(data.data(), data.size());
    }
    SUCCEED();
}
