/*
 * Checks the functions that move between character boundaries, on short texts whose byte offsets
 * can be counted by hand. Most cases use a three-byte character, so that a position can fall
 * inside one. The first two tests read through a ByteReader and answer with offsets, with -1 where
 * there is no such position; the last works on plain pointers and expects null there.
 */
#include "text/regex/ByteReader.h"
#include "text/regex/CharStepping.h"
#include "text/regex/CodecDescriptor.h"

#include <gtest/gtest.h>

#include <string>

namespace test_CharSteppingTests {

namespace {

// The reader points to memory, and memory points into text, so the members must stay in this
// order: they are initialized as declared. A copied Subject would still point into the one it was
// copied from.
struct Subject {
    explicit Subject(std::string bytes)
        : text(std::move(bytes))
        , memory{text.data(), static_cast<int64_t>(text.size())}
        , reader{memoryByteReader, &memory}
    {
    }
    std::string text;
    MemorySubject memory;
    ByteReader reader;
};

} // namespace

TEST(CharStepping, ContextOperations)
{
    // The characters start at offsets 0, 1 and 4, and the text is 5 bytes long.
    Subject s("a\xe2\x82\xac" "b");  // a, euro sign (3 bytes), b
    EXPECT_EQ(adjustToCharHead(&s.reader, &CodecUtf8, 2, false), 1);
    // The last argument chooses the direction: offset 2 lies inside the euro sign and goes back to
    // 1 or on to 4. A position already on a head stays, as the next line shows.
    EXPECT_EQ(adjustToCharHead(&s.reader, &CodecUtf8, 2, true), 4);
    EXPECT_EQ(adjustToCharHead(&s.reader, &CodecUtf8, 1, true), 1);
    EXPECT_EQ(nextCharHead(&s.reader, &CodecUtf8, 3), 4);
    EXPECT_EQ(nextCharHead(&s.reader, &CodecUtf8, 0), 1);
    EXPECT_EQ(nextCharHead(&s.reader, &CodecUtf8, 1), 4);
    // At the start this form stays at 0, while prevCharHeadAt below answers -1.
    EXPECT_EQ(prevCharHead(&CodecUtf8, &s.reader, 0), 0);
    EXPECT_EQ(prevCharHead(&CodecUtf8, &s.reader, 4), 1);
    // Offset 3 is inside the character that starts at 1, so the previous one is at 0.
    EXPECT_EQ(prevCharHead(&CodecUtf8, &s.reader, 3), 0);
    EXPECT_EQ(charLengthAt(&CodecUtf8, &s.reader, 1), 3);
    EXPECT_EQ(charLengthAt(&CodecUsAscii, &s.reader, 1), 1);
    EXPECT_EQ(countChars(&CodecUtf8, &s.reader, 0, 5), 3);
    EXPECT_EQ(countChars(&CodecUtf8, &s.reader, 4, 4), 0);
    // UTF-8 reads the whole character around offset 2; the single-byte codec reads just the byte
    // 82 there.
    EXPECT_EQ(codePointAtSubject(&s.reader, &CodecUtf8, 2, 5), 0x20ACu);
    EXPECT_EQ(codePointAtSubject(&s.reader, &CodecIso8859_1, 2, 5), 0x82u);
    EXPECT_TRUE(isCtypeAt(&CodecUtf8, &s.reader, 0, 5, CtypeAlpha));

    Subject ae("a\xc3\xa9");
    EXPECT_EQ(countChars(&CodecUtf8, &ae.reader, 0, 3), 2);
}

TEST(CharStepping, SubjectForms)
{
    Subject ascii("abc");
    // Three steps back from offset 2 would pass the start, while two steps reach it.
    EXPECT_EQ(stepBackAt(&CodecUsAscii, &ascii.reader, 2, 3), -1);
    EXPECT_EQ(stepBackAt(&CodecUsAscii, &ascii.reader, 2, 2), 0);
    EXPECT_EQ(prevCharHeadAt(&CodecUsAscii, &ascii.reader, 1, 1), -1);
    EXPECT_EQ(prevCharHeadAt(&CodecUsAscii, &ascii.reader, 0, 2), 1);
    EXPECT_EQ(strLengthAt(&CodecUsAscii, &ascii.reader, 0, 3), 3);
    // A range whose end lies before its start counts as empty.
    EXPECT_EQ(strLengthAt(&CodecUsAscii, &ascii.reader, 3, 1), 0);
    EXPECT_EQ(strByteLengthNullAt(&CodecUsAscii, &ascii.reader, 1), 2);

    Subject euro("\xe2\x82\xac" "x");
    int64_t prev = 0;
    // When the position is moved forward, prev receives the head of the character it was in. In
    // the second call it is already on a head, and prev becomes -1.
    EXPECT_EQ(rightAdjustCharHeadWithPrevAt(&CodecUtf8, &euro.reader, 0, 2, &prev), 3);
    EXPECT_EQ(prev, 0);
    EXPECT_EQ(rightAdjustCharHeadWithPrevAt(&CodecUtf8, &euro.reader, 0, 3, &prev), 3);
    EXPECT_EQ(prev, -1);
    EXPECT_EQ(leftAdjustAt(&CodecUtf8, &euro.reader, 2), 0);
    EXPECT_EQ(nextCharPosition(&CodecUtf8, &euro.reader, 0), 3);
}

TEST(CharStepping, PointerForms)
{
    // The length is given because the text holds zero bytes. The units are a, b, NUL and c, so the
    // count stops after two characters or four bytes, though a zero byte already stands at offset
    // 1.
    const std::string utf16("a\0b\0\0\0c\0", 8);
    const auto* u = reinterpret_cast<const uint8_t*>(utf16.data());
    EXPECT_EQ(strLengthNull(&CodecUtf16LE, u), 2);
    EXPECT_EQ(strByteLengthNull(&CodecUtf16LE, u), 4);
    // A zero high byte followed by a zero low byte is not a NUL character.
    const std::string straddle("\x00\x01\x00\x00", 4);
    EXPECT_EQ(strLengthNull(&CodecUtf16BE, reinterpret_cast<const uint8_t*>(straddle.data())), 1);
    EXPECT_EQ(strByteLengthNull(&CodecUsAscii, reinterpret_cast<const uint8_t*>("hello")), 5);

    const std::string text = "a\xe2\x82\xac" "b";
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    const uint8_t* end = p + text.size();
    EXPECT_EQ(leftAdjust(&CodecUtf8, p, p + 3), p + 1);
    EXPECT_EQ(rightAdjustCharHead(&CodecUtf8, p, p + 3), p + 4);
    const uint8_t* prev = nullptr;
    EXPECT_EQ(rightAdjustCharHeadWithPrev(&CodecUtf8, p, p + 2, &prev), p + 4);
    EXPECT_EQ(prev, p + 1);
    EXPECT_EQ(pointerPrevCharHead(&CodecUtf8, p, p + 4), p + 1);
    EXPECT_EQ(pointerPrevCharHead(&CodecUtf8, p, p), nullptr);
    EXPECT_EQ(pointerStepBack(&CodecUtf8, p, end, 2), p + 1);
    // Three characters lie before end, so a fourth step back has nowhere to go.
    EXPECT_EQ(pointerStepBack(&CodecUtf8, p, end, 4), nullptr);
    EXPECT_EQ(stepForward(&CodecUtf8, p, end, 2), p + 4);
    // Reaching end exactly is a valid result; one step more gives null.
    EXPECT_EQ(stepForward(&CodecUtf8, p, end, 3), end);
    EXPECT_EQ(stepForward(&CodecUtf8, p, end, 4), nullptr);
    EXPECT_EQ(strLength(&CodecUtf8, p, end), 3);
    // The limit cuts the euro sign, so the second step would pass it and the result is null.
    EXPECT_EQ(stepForward(&CodecUtf8, p, p + 2, 2), nullptr);

    EXPECT_EQ(defaultEncoding(), &CodecUtf8);
    // The default encoding outlives this test, so it is set back to UTF-8 afterwards.
    setDefaultEncoding(&CodecUsAscii);
    EXPECT_EQ(defaultEncoding(), &CodecUsAscii);
    setDefaultEncoding(&CodecUtf8);
}

} // namespace test_CharSteppingTests
