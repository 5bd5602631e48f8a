/*
 * Table-driven checks of two independent helpers: the width class and column count of a code
 * point, and the strict measuring of UTF-8 sequences. Each table row names an input and its
 * expected result, so a new case needs only a new row.
 */
#include "terminal/emulator/CharWidth.h"
#include "terminal/emulator/Utf8.h"

#include <gtest/gtest.h>

namespace test_CharWidthTest {

TEST(CharWidth, ClassesAndColumns)
{
    struct Case {
        uint32_t codePoint;
        int widthClass;
        int columns;
    } cases[] = {
        {0x0041, 1, 1}, {0x3000, 2, 2}, {0x1F600, -6, 2}, {0x0301, -2, 0}, {0x00AD, -1, 1}, {0xE000, -4, 1},
        {0x00A1, -3, 1}, {0x0378, -5, 1}, {0x1FA96, -5, 1}, {0x32FF, 2, 2}, {0x1160, 1, 1}, {0x4E2D, 2, 2},
        {0x20000, 2, 2}, {0x10FFFE, -5, 1},
    };
    // A negative class is not a column count: in the table -6 takes 2 columns, -2 takes 0, and the
    // other negative classes take 1.
    for (const Case& c : cases) {
        EXPECT_EQ(CharWidth::widthClass(c.codePoint), c.widthClass) << std::hex << c.codePoint;
        EXPECT_EQ(CharWidth::columns(c.codePoint), c.columns) << std::hex << c.codePoint;
    }
}

TEST(Utf8, SequenceLengthIsStrict)
{
    struct Case {
        const char* bytes;
        int available;
        int length;
    } cases[] = {
        {"A", 1, 1},
        {"\xC3\xA9", 2, 2},
        {"\xE4\xB8\xAD", 3, 3},
        {"\xF0\x9F\x98\x80", 4, 4},
        {"\xE4\xB8", 2, 3},          // cut by the end: full length, to be completed
        {"\xE4", 1, 3},
        {"\xE4" "A", 2, 1},          // broken: the lead stands alone
        {"\xC0\x80", 2, 1},          // overlong
        {"\xED\xA0\x80", 3, 1},      // surrogate
        {"\xF4\x90\x80\x80", 4, 1},  // beyond U+10FFFF
        {"\x9B", 1, 1},              // a continuation byte on its own
        {"\xE4\x1B[", 3, 1},         // never swallows an escape
    };
    // The length passed is the case's own available count, so a cut-off character is judged
    // without its missing bytes.
    for (const Case& c : cases)
        EXPECT_EQ(Utf8::sequenceLength(reinterpret_cast<const unsigned char*>(c.bytes), c.available), c.length)
            << c.bytes;
    // A lone byte measured as length 1 must decode to the replacement character, not to its own
    // value.
    EXPECT_EQ(Utf8::decode(reinterpret_cast<const unsigned char*>("\x9B"), 1), 0xFFFDu);
}

} // namespace test_CharWidthTest
