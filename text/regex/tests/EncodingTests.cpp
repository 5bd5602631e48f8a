/*
 * Checks codec records on small hand-written inputs: lookup by name, line ends, code conversion,
 * character heads, case folding and character types. Inputs mostly go through ExactBytes, whose
 * heap block ends with the text, so that a memory checker can notice a read beyond it. Several
 * tests ask the same question twice, once with pointers and once through a ByteReader over a
 * MemorySubject, and expect both forms to agree or to stay within the text. The tests share no
 * state and can run in any order.
 */
#include "text/regex/ByteReader.h"
#include "text/regex/CharStepping.h"
#include "text/regex/CodecDescriptor.h"
#include "text/regex/ErrorCodes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace test_EncodingTests {

namespace {

// Bytes in a heap block of exactly their size, so that a read past the end is caught.
class ExactBytes {
public:
    // The length comes from the std::string, so zero bytes inside it are kept. A bare literal
    // would be cut at its first zero, which is why callers with such texts pass a std::string
    // built with a length. Empty input still gets a one-byte block, but end() then equals begin().
    explicit ExactBytes(const std::string& bytes)
        : size_(bytes.size())
        , data_(new uint8_t[bytes.size() ? bytes.size() : 1])
    {
        std::memcpy(data_.get(), bytes.data(), bytes.size());
    }
    const uint8_t* begin() const { return data_.get(); }
    const uint8_t* end() const { return data_.get() + size_; }
    int64_t size() const { return static_cast<int64_t>(size_); }

private:
    size_t size_;
    std::unique_ptr<uint8_t[]> data_;
};

// Returns the bytes that foldCase wrote for the start of text. The count it returns sets the
// length of the result, so zero bytes, as in UTF-16 output, survive. The result has to fit in 32
// bytes.
std::string folded(const CodecDescriptor* codec, const std::string& text, int flags)
{
    ExactBytes bytes(text);
    const uint8_t* p = bytes.begin();
    uint8_t out[32];
    const int n = codec->foldCase(flags, &p, bytes.end(), out);
    return std::string(reinterpret_cast<const char*>(out), static_cast<size_t>(n));
}

} // namespace

// Fixes the position of three records, so inserting or reordering entries before them makes this
// test fail.
TEST(Encodings, RecordsAreListedInLookupOrderAndFoundByName)
{
    const CodecDescriptor* const* records = codecRecords();
    EXPECT_STREQ(records[0]->name, "US-ASCII");
    EXPECT_STREQ(records[16]->name, "UTF-8");
    EXPECT_STREQ(records[31]->name, "GB18030");
    // Pointers are compared, not contents: each name must lead back to the very record that
    // carries it, which also rules out two records with the same name.
    for (int i = 0; i < CodecRecordCount; ++i)
        EXPECT_EQ(findCodecByName(records[i]->name), records[i]);
    // The lower-case spelling must find the record too, and an unknown name gives null rather than
    // a default.
    EXPECT_EQ(findCodecByName("shift_jis"), &CodecShiftJis);
    EXPECT_EQ(findCodecByName("ISO-8859-12"), nullptr);
    EXPECT_TRUE(isUnicodeCodec(&CodecUtf16LE));
    EXPECT_FALSE(isUnicodeCodec(&CodecGb18030));
}

// Runs both newline functions on texts that begin with a line end, or with something close to one,
// and expects the same answer from each.
TEST(Encodings, LineEndsDependOnTheRecord)
{
    struct Case {
        const CodecDescriptor* codec;
        std::string text;
        bool newline;
    };
    // US-ASCII takes the line feed but not the carriage return, while UTF-8 also takes 0x0B, 0x0C,
    // U+0085, U+2028 and U+2029. Byte 0x85 in ISO-8859-1 is no line end although U+0085 is one in
    // UTF-8. Cut-off forms such as E2 80, or half a UTF-16 unit, must give false.
    const Case cases[] = {
        {&CodecUsAscii, "\n", true},          {&CodecUsAscii, "\r", false},
        {&CodecIso8859_1, "\x85", false},     {&CodecUtf8, "\r", true},
        {&CodecUtf8, "\x0b", true},           {&CodecUtf8, "\x0c", true},
        {&CodecUtf8, "\xc2\x85", true},       {&CodecUtf8, "\xc2", false},
        {&CodecUtf8, "\xe2\x80\xa8", true},   {&CodecUtf8, "\xe2\x80\xa9", true},
        {&CodecUtf8, "\xe2\x80", false},      {&CodecUtf16LE, std::string("\x0d\x00", 2), true},
        {&CodecUtf16BE, std::string("\x20\x28", 2), true}, {&CodecUtf16LE, std::string("\x0a", 1), false},
        {&CodecUtf32LE, std::string("\x85\x00\x00\x00", 4), true}, {&CodecEucJp, "\r", false},
    };
    for (const Case& c : cases) {
        ExactBytes bytes(c.text);
        EXPECT_EQ(c.codec->isNewline(bytes.begin(), bytes.end()), c.newline) << c.codec->name;
        MemorySubject subject{reinterpret_cast<const char*>(bytes.begin()), bytes.size()};
        const ByteReader reader{memoryByteReader, &subject};
        EXPECT_EQ(c.codec->subjectIsNewline(&reader, 0, bytes.size()), c.newline) << c.codec->name;
    }
    // At the end nothing is a line end, whatever the reader would answer there.
    const char lf[] = "\n\n";
    // The subject is two bytes long, so the reader would deliver the line feed at position 1. With
    // the end also given as 1, false can only come from comparing the position with the end.
    MemorySubject subject{lf, 2};
    const ByteReader reader{memoryByteReader, &subject};
    for (int i = 0; i < CodecRecordCount; ++i)
        EXPECT_FALSE(codecRecords()[i]->subjectIsNewline(&reader, 1, 1)) << codecRecords()[i]->name;
}

TEST(Encodings, Utf8KeepsInvalidBytesAndRejectsCodesItCannotWrite)
{
    // A byte that cannot start a UTF-8 character gets a code far above the valid ones, here
    // 0xFFFFFFFE for 0xFE, and codeToBytes turns that code back into the single byte. Text with
    // such bytes can thus be converted and restored unchanged.
    ExactBytes fe("\xfe");
    EXPECT_EQ(CodecUtf8.toCode(fe.begin(), fe.end()), 0xFFFFFFFEu);
    uint8_t out[8];
    ASSERT_EQ(CodecUtf8.codeToBytes(0xFFFFFFFEu, out), 1);
    EXPECT_EQ(out[0], 0xFE);
    // The two functions report the same unwritable code with different errors, so a caller cannot
    // test for just one of them.
    EXPECT_EQ(CodecUtf8.codeToBytes(0x80000000u, out), ErrorTooBigWideCharValue);
    EXPECT_EQ(CodecUtf8.codeLength(0x80000000u), ErrorInvalidCodePointValue);
    // The old six-byte form holds 31 bits: one in the lead and six in each of five continuation
    // bytes. 0x7FFFFFFF sets them all, so the lead is 0xFC | 1 = 0xFD.
    EXPECT_EQ(CodecUtf8.codeToBytes(0x7FFFFFFF, out), 6);
    EXPECT_EQ(out[0], 0xFD);

    // The letter is at offset 0, the three-byte character at 1 to 3, and the stray bytes at 4 and
    // 5.
    ExactBytes text("a\xe2\x82\xac\x80\x80");
    EXPECT_EQ(CodecUtf8.charHead(text.begin(), text.begin() + 2), text.begin() + 1);
    EXPECT_EQ(CodecUtf8.charHead(text.begin(), text.begin() + 3), text.begin() + 1);
    // Stray continuation bytes belong to the nearest earlier lead.
    EXPECT_EQ(CodecUtf8.charHead(text.begin(), text.begin() + 5), text.begin() + 1);
    // With no lead byte anywhere before it, the search must stop at the start of the text instead
    // of running on.
    ExactBytes stray("\x80\x80");
    EXPECT_EQ(CodecUtf8.charHead(stray.begin(), stray.begin() + 1), stray.begin());
}

TEST(Encodings, CodeLengthsAndConversions)
{
    for (int i = 0; i < CodecRecordCount; ++i) {
        const CodecDescriptor* codec = codecRecords()[i];
        // 256 is the first value that does not fit in one byte, so records with one-byte
        // characters must refuse it.
        if (codec->maxCharLength == 1) {
            EXPECT_EQ(codec->codeLength(256), ErrorInvalidCodePointValue) << codec->name;
        }
    }
    // A lone lead byte such as 0x81 gives length 0 in Shift_JIS, not an error, whereas EUC-JP
    // reports an error for its 0x81 below. Callers have to handle both results.
    EXPECT_EQ(CodecShiftJis.codeLength(0x81), 0);
    EXPECT_EQ(CodecShiftJis.codeLength(0x41), 1);
    EXPECT_EQ(CodecShiftJis.codeLength(0x82A0), 2);
    EXPECT_EQ(CodecEucJp.codeLength(0x81), ErrorInvalidCodePointValue);
    EXPECT_EQ(CodecEucKr.codeLength(0xB0A1), 2);
    EXPECT_EQ(CodecGb18030.codeLength(0x81308130), 4);

    uint8_t out[8];
    EXPECT_EQ(CodecEucJp.codeToBytes(0xA1, out), ErrorInvalidCodePointValue);
    // 0x1F600 - 0x10000 is 0xF600. Its upper ten bits, 0x3D, give the unit 0xD83D and its lower
    // ten, 0x200, give 0xDE00; with the low byte first that is 3D D8 00 DE.
    ASSERT_EQ(CodecUtf16LE.codeToBytes(0x1F600, out), 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 4), std::string("\x3d\xd8\x00\xde", 4));
    ExactBytes pair(std::string("\x3d\xd8\x00\xde", 4));
    EXPECT_EQ(CodecUtf16LE.toCode(pair.begin(), pair.end()), 0x1F600u);
}

TEST(Encodings, JapanesePropertiesAndHeads)
{
    const std::string hiragana = "hiragana";
    const auto* name = reinterpret_cast<const uint8_t*>(hiragana.data());
    // The record is passed to its own function, and the name is given as a begin and end pointer,
    // so it needs no terminating zero.
    const int ctype = CodecShiftJis.propertyNameToCtype(&CodecShiftJis, name, name + hiragana.size());
    EXPECT_EQ(ctype, CtypeFirstProperty);
    EXPECT_TRUE(CodecShiftJis.isCodeInCtype(0x82A0, ctype));
    const std::string han = "Han";
    const auto* hanName = reinterpret_cast<const uint8_t*>(han.data());
    // The same code 0xED40 is Han in CP932 but not in Shift_JIS, so the two records cannot share
    // one property table for it.
    const int hanType = CodecCp932.propertyNameToCtype(&CodecCp932, hanName, hanName + han.size());
    EXPECT_TRUE(CodecCp932.isCodeInCtype(0xED40, hanType));
    EXPECT_FALSE(CodecShiftJis.isCodeInCtype(0xED40, hanType));
    // Script properties belong to the Japanese records tested above; EUC-KR must answer with an
    // error, not with a type number that would match nothing.
    EXPECT_EQ(CodecEucKr.propertyNameToCtype(&CodecEucKr, name, name + hiragana.size()),
              ErrorInvalidCharPropertyName);
    // The standard type names are matched without regard to case.
    const std::string word = "wOrD";
    const auto* wordName = reinterpret_cast<const uint8_t*>(word.data());
    EXPECT_EQ(CodecEucKr.propertyNameToCtype(&CodecEucKr, wordName, wordName + word.size()), CtypeWord);
    // In EUC-KR this two-byte code counts as a word character but not as alphabetic, so one type
    // must not be inferred from the other.
    EXPECT_TRUE(CodecEucKr.isCodeInCtype(0xB0A1, CtypeWord));
    EXPECT_FALSE(CodecEucKr.isCodeInCtype(0xB0A1, CtypeAlpha));

    // The literal is split because a hex escape takes in every hex digit that follows, and the A
    // would otherwise join \xa0. The bytes are 41, 82 A0, 41 and a lead byte with no trail.
    ExactBytes sjis("A\x82\xa0" "A\x82");
    EXPECT_EQ(CodecShiftJis.charHead(sjis.begin(), sjis.begin() + 2), sjis.begin() + 1);
    // A lone trail-capable byte after a one-byte character is a head of its own.
    EXPECT_EQ(CodecShiftJis.charHead(sjis.begin(), sjis.begin() + 3), sjis.begin() + 3);
}

TEST(Encodings, CaseFolding)
{
    // Folding one character into two needs MultiCharFold; without the flag the sharp s stays as it
    // is. In ISO-8859-5 the byte 0xDF is a Cyrillic letter, so there the flag changes nothing.
    EXPECT_EQ(folded(&CodecIso8859_1, "\xdf", MultiCharFold), "ss");
    EXPECT_EQ(folded(&CodecIso8859_1, "\xdf", 0), "\xdf");
    EXPECT_EQ(folded(&CodecIso8859_1, "\xc0", 0), "\xe0");
    EXPECT_EQ(folded(&CodecIso8859_5, "\xdf", MultiCharFold), "\xdf");
    EXPECT_EQ(folded(&CodecIso8859_5, "\xb0", 0), "\xd0");
    EXPECT_EQ(folded(&CodecUsAscii, "\xc0", 0), "\xc0");
    EXPECT_EQ(folded(&CodecUtf8, "Q", 0), "q");
    EXPECT_EQ(folded(&CodecUtf8, "\xc3\x89", 0), "\xc3\xa9");
    // The full-width letter A folds in EUC-JP and Shift_JIS, but EUC-KR leaves the same bytes
    // alone.
    EXPECT_EQ(folded(&CodecEucJp, "\xa3\xc1", 0), "\xa3\xe1");
    EXPECT_EQ(folded(&CodecEucKr, "\xa3\xc1", 0), "\xa3\xc1");
    EXPECT_EQ(folded(&CodecShiftJis, "\x82\x60", 0), "\x82\x81");
    EXPECT_EQ(folded(&CodecUtf16LE, std::string("A\0", 2), 0), std::string("a\0", 2));

    // Each record's fold relations run both ways.
    struct Count {
        int pairs = 0;
    } count;
    // The callback runs once for each relation and reaches the counter through the data pointer,
    // as it captures nothing. It returns 0 so that the walk continues.
    CodecIso8859_1.applyAllCaseFolds(0, [](CodePoint, const CodePoint*, int, void* data) {
        ++static_cast<Count*>(data)->pairs;
        return 0;
    }, &count);
    // 26 pairs counted both ways make 52, 30 more make 60, and one relation without a counterpart
    // brings the total to 113.
    EXPECT_EQ(count.pairs, 2 * 26 + 2 * 30 + 1);
    // Both walks use the same counter, so it must be cleared before the second.
    count.pairs = 0;
    CodecEucJp.applyAllCaseFolds(0, [](CodePoint, const CodePoint*, int, void* data) {
        ++static_cast<Count*>(data)->pairs;
        return 0;
    }, &count);
    EXPECT_EQ(count.pairs, 2 * 26 + 2 * 83);

    CaseFoldItem items[16];
    ExactBytes sharp("\xdf");
    EXPECT_EQ(CodecIso8859_1.caseFoldsOfString(0, sharp.begin(), sharp.end(), items), 4);
    ExactBytes ss("sS");
    // The second item covers both input bytes and offers the single code 0xDF in their place, even
    // though the flags are 0. The count is asserted first because items[1] is filled only if there
    // are two.
    ASSERT_EQ(CodecIso8859_1.caseFoldsOfString(0, ss.begin(), ss.end(), items), 2);
    EXPECT_EQ(items[1].byteLength, 2);
    EXPECT_EQ(items[1].codes[0], 0xDFu);
}

// The values decoded from broken text do not matter here and are mostly dropped; what counts is
// which bytes are read and where the pointers end up.
TEST(Encodings, MalformedTextNeverReadsPastItsEnd)
{
    // Truncated sequences and lone surrogates at the very end of exact-size
    // buffers: every pointer operation stays inside them.
    struct Case {
        const CodecDescriptor* codec;
        std::string text;
    };
    const Case cases[] = {
        {&CodecUtf8, "ab\xe2\x82"},
        {&CodecUtf8, "\xf0"},
        {&CodecUtf8, "\xfc\x80\x80"},
        {&CodecUtf16LE, std::string("a\0\x3d\xd8", 4)},
        {&CodecUtf16LE, std::string("a\0\x00\xde", 4)},
        {&CodecUtf16LE, std::string("a\0\x3d", 3)},
        {&CodecUtf16BE, std::string("\xd8\x3d", 2)},
        {&CodecUtf32LE, std::string("a\0\0", 3)},
        {&CodecGb18030, "a\x81"},
        {&CodecGb18030, "\x81\x30\x81"},
        {&CodecEucJp, "\x8f\xa1"},
        {&CodecShiftJis, "\x82"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codec->name);
        ExactBytes bytes(c.text);
        const uint8_t* start = bytes.begin();
        const uint8_t* end = bytes.end();
        int64_t steps = 0;
        // The walk relies on boundedCharLength returning at least 1, or it would not finish, and
        // never more than what is left before end. The steps counted here must match what
        // strLength finds.
        for (const uint8_t* p = start; p < end; p += boundedCharLength(c.codec, p, end)) {
            c.codec->toCode(p, end);
            c.codec->isNewline(p, end);
            const uint8_t* q = p;
            uint8_t out[32];
            c.codec->foldCase(0, &q, end, out);
            EXPECT_LE(q, end);
            ++steps;
        }
        EXPECT_EQ(strLength(c.codec, start, end), steps);
        // charHead reads the unit at s, so s stays one unit before the end.
        for (const uint8_t* s = start; s + c.codec->minCharLength <= end; ++s) {
            const uint8_t* head = c.codec->charHead(start, s);
            EXPECT_GE(head, start);
            EXPECT_LE(head, s);
        }
        // Asking for one character more than the text holds must give null, not a pointer clamped
        // to end.
        EXPECT_EQ(stepForward(c.codec, start, end, static_cast<int>(steps) + 1), nullptr);

        // Subject forms read through a reader that answers 0 outside the text.
        MemorySubject subject{reinterpret_cast<const char*>(start), bytes.size()};
        const ByteReader reader{memoryByteReader, &subject};
        // Unlike the pointer loop above, s also takes the end position itself, and may stand less
        // than one unit before it.
        for (int64_t s = 0; s <= bytes.size(); ++s) {
            const int64_t head = c.codec->subjectCharHead(&reader, 0, s);
            EXPECT_GE(head, 0);
            EXPECT_LE(head, s);
            c.codec->subjectToCode(&reader, head, bytes.size());
        }
    }
}

// Checks single memberships where the types are easily confused. The code is a byte value for the
// code pages but a code point for UTF-8, so 0xE9 there means U+00E9 and not a lead byte.
TEST(Encodings, CharacterTypesOfTheCodePages)
{
    struct Case {
        const CodecDescriptor* codec;
        CodePoint code;
        int ctype;
        bool member;
    };
    // Related types do not imply each other in ISO-8859-1: 0x85 is a control but not a space, 0xA0
    // prints but is not graphic, 0xB2 is a word character but not alphanumeric, and 0xD7 is
    // graphic but not punctuation.
    const Case cases[] = {
        {&CodecIso8859_1, 0x85, CtypeCntrl, true},   {&CodecIso8859_1, 0x85, CtypeSpace, false},
        {&CodecIso8859_1, 0xA0, CtypeSpace, true},   {&CodecIso8859_1, 0xA0, CtypeGraph, false},
        {&CodecIso8859_1, 0xA0, CtypePrint, true},   {&CodecIso8859_1, 0xAA, CtypeLower, true},
        {&CodecIso8859_1, 0xDF, CtypeAlnum, true},   {&CodecIso8859_1, 0xB2, CtypeWord, true},
        {&CodecIso8859_1, 0xB2, CtypeAlnum, false},  {&CodecIso8859_1, 0xAD, CtypePunct, true},
        {&CodecIso8859_1, 0xD7, CtypePunct, false},  {&CodecIso8859_1, 0xD7, CtypeGraph, true},
        {&CodecIso8859_1, 0xC0, CtypeUpper, true},   {&CodecUsAscii, 0xC0, CtypeAlpha, false},
        {&CodecUsAscii, '$', CtypePunct, true},      {&CodecUsAscii, '_', CtypeWord, true},
        {&CodecIso8859_5, 0xB0, CtypeUpper, true},   {&CodecKoi8R, 0xC1, CtypeLower, true},
        {&CodecUtf8, 0xE9, CtypeAlpha, true},        {&CodecUtf8, 0xAD, CtypeCntrl, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.codec->isCodeInCtype(c.code, c.ctype), c.member)
            << c.codec->name << " " << std::hex << c.code << " ctype " << std::dec << c.ctype;
    CodePoint limit = 0;
    const CodeRangeList* ranges = nullptr;
    // ISO-8859-1 offers no range list for this type and says so with an error, so callers must be
    // ready to test codes one by one through isCodeInCtype.
    EXPECT_EQ(CodecIso8859_1.ctypeRanges(CtypeAlpha, &limit, &ranges), ErrorNoSupportInConfig);
    // On success the call returns 0 and fills in both outputs. The assertion must come before
    // ranges[0] is read, since the pointer starts out null.
    ASSERT_EQ(CodecEucJp.ctypeRanges(CtypeFirstProperty + 2, &limit, &ranges), 0);
    EXPECT_EQ(limit, 0x80u);
    EXPECT_EQ(ranges[0], 4u);
}

} // namespace test_EncodingTests
