/*
 * Checks how text with key tokens in angle brackets becomes 16-bit units. A recognised token gives
 * one unit, while a token that is no key goes through as text, one unit per character; encode
 * returns the units as a string.
 */
#include "app/KeySequenceEncoder.h"

#include <gtest/gtest.h>

namespace test_KeySequenceEncoderTest {

namespace {

struct EncodeCase {
    const char* text;
    bool stripKeypad;
    std::vector<uint16_t> units;
};

} // namespace

TEST(KeySequenceEncoderTest, TokensBecomeOneUnitAndOtherTextStays)
{
    // Modifiers sit in the high byte: Ctrl adds 0x0400 to C (0x43), giving 0x0443. With
    // stripKeypad the keypad bit 0x2000 is dropped, so Num+5 gives 0x0035, the same as a typed 5.
    const EncodeCase cases[] = {
        {"ab", true, {'a', 'b'}},
        {"  a  ", true, {'a'}},
        {"<Escape>", true, {0x0100}},
        {"<Ctrl+C>", true, {0x0443}},
        {"<Ctrl+Shift+Return>", true, {0x0704}},
        {"<Num+5>", true, {0x0035}},
        {"<Num+5>", false, {0x2035}},
        {"<less>x<great>", true, {'<', 'x', '>'}},
        {"<enter>", true, {0x0104}},
        {"<cancel>", true, {0x0108}},
        // Named regex groups and tokens that are no key stay as text.
        {"(?P<w>)", true, {'(', '?', 'P', '<', 'w', '>', ')'}},
        {"?<a>", true, {'?', '<', 'a', '>'}},
        {"<NoSuchKey>", true, {'<', 'N', 'o', 'S', 'u', 'c', 'h', 'K', 'e', 'y', '>'}},
        {"<>", true, {'<', '>'}},
        {"<", true, {'<'}},
    };
    for (const EncodeCase& c : cases) {
        std::vector<uint16_t> units;
        for (const KeySequenceEncoder::Unit& unit : KeySequenceEncoder::encodeUnits(QString::fromUtf8(c.text), c.stripKeypad))
            units.push_back(unit.code);
        EXPECT_EQ(units, c.units) << c.text;
    }
}

TEST(KeySequenceEncoderTest, KeysBeyondOneByteStayText)
{
    // Ж is a key of its own whose code needs more than a byte.
    const auto units = KeySequenceEncoder::encodeUnits(QString::fromUtf8("<Ctrl+Ж>"), true);
    // Eight units are the eight characters of the token, brackets included: it stays text as a
    // whole.
    ASSERT_EQ(units.size(), 8u);
    for (const KeySequenceEncoder::Unit& unit : units)
        EXPECT_FALSE(unit.fromToken);
    EXPECT_EQ(KeySequenceEncoder::encode("<F1>a", true), QString(QChar(0x0130)) + 'a');
}

} // namespace test_KeySequenceEncoderTest
