/*
 * Checks the functions that count how many leading bytes or 16-bit units are ASCII, that is, below
 * 0x80. Fixed cases cover the edges, then random buffers compare the fast forms with the scalar
 * ones, which serve as the reference.
 */
#include "app/AsciiPrefix.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace test_AsciiPrefixTest {

TEST(AsciiPrefix, BlocksAndRestsFindTheFirstNonAsciiByte)
{
    struct Case {
        int count;
        int firstHigh; // -1: none
        int expected;
    };
    // A negative count gives 0 like an empty one. With 35 bytes, position 33 lies past two runs of
    // sixteen, in the rest.
    const Case cases[] = {{0, -1, 0}, {-3, -1, 0}, {15, -1, 15}, {16, -1, 16}, {40, 20, 20}, {35, 33, 33}, {35, 0, 0},
                          {17, 16, 16}};
    for (const Case& c : cases) {
        std::vector<char> bytes(size_t(std::max(c.count, 1)), 'a');
        if (c.firstHigh >= 0)
            bytes[size_t(c.firstHigh)] = char(0x80);
        EXPECT_EQ(asciiPrefixLength(bytes.data(), c.count), c.expected) << c.count << " " << c.firstHigh;
    }
    // A zero byte is ASCII and does not end the prefix; 0x7F is the last value that counts, so the
    // result is 2.
    const char edges[] = {0x00, 0x7F, char(0xFF)};
    EXPECT_EQ(asciiPrefixLength(edges, 3), 2);
}

TEST(AsciiPrefix, SixteenBitUnitsEndAtLatinOneAndSurrogates)
{
    std::vector<uint16_t> units(16, 'a');
    EXPECT_EQ(asciiPrefixLength16(units.data(), 8), 8);
    units[9] = 0x80;
    EXPECT_EQ(asciiPrefixLength16(units.data(), 16), 9);
    EXPECT_EQ(asciiPrefixLength16(units.data(), 12), 9);
    // From 0x8000 up a unit is negative when read as signed, so a signed comparison would wrongly
    // take it for ASCII.
    for (const uint16_t high : {uint16_t(0xFF), uint16_t(0x100), uint16_t(0xD800), uint16_t(0xDFFF), uint16_t(0x8000)}) {
        units.assign(16, 0x7F);
        units[3] = high;
        EXPECT_EQ(asciiPrefixLength16(units.data(), 16), 3) << high;
    }
    EXPECT_EQ(asciiPrefixLength16(units.data(), 0), 0);
}

TEST(AsciiPrefix, EveryVectorFormAgreesWithTheScalarFormOnRandomBuffers)
{
    const std::vector<AsciiPrefix16Form> forms = asciiPrefixLength16Forms();
#if defined(__x86_64__) || defined(__i386__)
    ASSERT_GE(forms.size(), 1u);
#endif
    // A fixed seed repeats the same buffers in each run.
    std::mt19937 random(20240611);
    for (int round = 0; round < 20000; ++round) {
        const int count = int(random() % 70);
        // Shifts the start, so that blocks are also read from unaligned addresses.
        const int offset = int(random() % 16);
        std::vector<char> bytes(size_t(count + offset + 1));
        std::vector<uint16_t> units(size_t(count + offset + 1));
        // Zero in one round of eight gives a buffer that is ASCII throughout.
        const unsigned rare = random() % 8;
        for (size_t i = 0; i < bytes.size(); ++i) {
            const bool high = random() % 64 < rare;
            bytes[i] = char(high ? 0x80 + random() % 128 : random() % 128);
            units[i] = uint16_t(high ? 0x80 + random() % 0xFF80 : random() % 128);
        }
        ASSERT_EQ(asciiPrefixLength(bytes.data() + offset, count), asciiPrefixLengthScalar(bytes.data() + offset, count));
        const int64_t expected16 = asciiPrefixLength16Scalar(units.data() + offset, count);
        ASSERT_EQ(asciiPrefixLength16(units.data() + offset, count), expected16);
        // Each block form, not only the one this processor gets.
        for (size_t form = 0; form < forms.size(); ++form)
            ASSERT_EQ(forms[form](units.data() + offset, count), expected16) << "form " << form;
    }
}

} // namespace test_AsciiPrefixTest
