// Character heads, lengths and codes of the multi-byte records checked at every
// offset of random texts against the boundaries that the C library's iconv gives.

#include "text/regex/ByteReader.h"
#include "text/regex/CodecDescriptor.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace test_EncodingBoundaryTests {

namespace {

// The two vectors grow together, so heads[i] and codePoints[i] describe the same character. No
// length is stored: character i ends where heads[i + 1] begins, and the last one ends at
// bytes.size().
struct EncodedText {
    std::vector<uint8_t> bytes;
    std::vector<int64_t> heads;        // the start of each character, in order
    std::vector<uint32_t> codePoints;  // what each character was made from
};

// Encodes one code point, or returns nothing when the charset has no such character.
std::vector<uint8_t> encodeOne(iconv_t cd, uint32_t code)
{
    uint8_t in[4];
    // The converter is opened for UTF-32LE input, so this plain copy of the integer is right only
    // on a little-endian host.
    std::memcpy(in, &code, 4);
    uint8_t out[16];
    char* inPtr = reinterpret_cast<char*>(in);
    char* outPtr = reinterpret_cast<char*>(out);
    size_t inLeft = 4;
    size_t outLeft = sizeof out;
    // A call with null buffers puts the descriptor back into its initial state, so nothing left by
    // the previous character, such as a failed conversion, affects this one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1))
        return {};
    // iconv has moved outPtr past the last byte it wrote, which makes it the end of the result.
    return std::vector<uint8_t>(out, reinterpret_cast<uint8_t*>(outPtr));
}

// Picks a range first and a code inside it second, so the four codes 0x0A to 0x0D come up as often
// as the whole of 0x4E00 to 0x9FFF. The ranges leave out the surrogates 0xD800 to 0xDFFF, which
// are not characters.
uint32_t randomCodePoint(std::mt19937& rng)
{
    struct Range {
        uint32_t low;
        uint32_t high;
    };
    static const Range ranges[] = {
        {0x20, 0x7E},      {0x0A, 0x0D},      {0xA0, 0x24F},     {0x370, 0x4FF},   {0x2000, 0x206F},
        {0x3000, 0x30FF},  {0x4E00, 0x9FFF},  {0xAC00, 0xD7A3},  {0xFF01, 0xFF9F}, {0xE000, 0xE0FF},
        {0x10000, 0x10FFFF}, {0xA0, 0x7FF},   {0x3400, 0x4DBF},  {0xF900, 0xFAFF},
    };
    const Range& r = ranges[rng() % (sizeof ranges / sizeof ranges[0])];
    // Both bounds are inclusive, hence the + 1: for 0x0A to 0x0D the remainder is taken by 4 and
    // gives 0 to 3.
    return r.low + rng() % (r.high - r.low + 1);
}

// Draws codes until the wanted number has been accepted; a rejected draw is replaced by another,
// so the loop needs a charset that can encode some of the ranges. The same seed and charset give
// the same text again.
EncodedText randomText(const char* charset, int characters, uint32_t seed)
{
    // iconv_open takes the target charset first and the source second.
    iconv_t cd = iconv_open(charset, "UTF-32LE");
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << charset;
    EncodedText text;
    std::mt19937 rng(seed);
    while (static_cast<int>(text.heads.size()) < characters) {
        const uint32_t code = randomCodePoint(rng);
        std::vector<uint8_t> bytes = encodeOne(cd, code);
        // Byte-order marks and shift sequences have no place inside a text.
        if (bytes.empty() || bytes.size() > 4 || code == 0xFEFF)
            continue;
        // The head has to be recorded before the bytes are appended, while the size is still the
        // offset of the new character's first byte.
        text.heads.push_back(static_cast<int64_t>(text.bytes.size()));
        text.codePoints.push_back(code);
        text.bytes.insert(text.bytes.end(), bytes.begin(), bytes.end());
    }
    iconv_close(cd);
    return text;
}

// Pairs the name that iconv knows a charset by with the record tested against it; both must mean
// the same encoding.
struct Case {
    const char* charset;
    const CodecDescriptor* codec;
    bool codesAreCodePoints; // UTF-16/32 decode to code points, the others to their bytes
};

const Case cases[] = {
    {"GB18030", &CodecGb18030, false}, {"SHIFT_JIS", &CodecShiftJis, false}, {"CP932", &CodecCp932, false},
    {"EUC-JP", &CodecEucJp, false},    {"EUC-KR", &CodecEucKr, false},      {"EUC-CN", &CodecEucCn, false},
    {"EUC-TW", &CodecEucTw, false},    {"BIG5", &CodecBig5, false},         {"UTF-8", &CodecUtf8, true},
    {"UTF-16LE", &CodecUtf16LE, true}, {"UTF-16BE", &CodecUtf16BE, true},   {"UTF-32LE", &CodecUtf32LE, true},
    {"UTF-32BE", &CodecUtf32BE, true},
};

} // namespace

// Builds a text whose boundaries are known from the way it was put together, then asks the record
// for them at each offset. The pointer functions and those that read through a ByteReader must
// both give the known answer.
TEST(EncodingBoundaries, HeadsLengthsAndCodesAgreeWithIconvAtEveryOffset)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.charset);
        const EncodedText text = randomText(c.charset, 4000, 1234);
        const int64_t size = static_cast<int64_t>(text.bytes.size());
        // An exact-size copy, so that the checker catches any read past the end.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[static_cast<size_t>(size)]);
        std::memcpy(exact.get(), text.bytes.data(), static_cast<size_t>(size));
        const uint8_t* start = exact.get();
        const uint8_t* end = start + size;
        // The reader keeps only the address of subject, so subject must outlive it.
        MemorySubject subject{reinterpret_cast<const char*>(start), size};
        const ByteReader reader{memoryByteReader, &subject};

        size_t character = 0;
        int failures = 0;
        // Five wrong heads end the walk for this charset, since one slip in the head search tends
        // to repeat at many offsets. Only head mismatches count towards that limit.
        for (int64_t offset = 0; offset < size && failures < 5; ++offset) {
            // Offsets only rise, so the index moves forward and never has to search again. With
            // heads 0, 2 and 3, offset 1 stays with character 0 and offset 2 moves on to character
            // 1.
            while (character + 1 < text.heads.size() && text.heads[character + 1] <= offset)
                ++character;
            const int64_t head = text.heads[character];
            const int64_t next = character + 1 < text.heads.size() ? text.heads[character + 1] : size;
            const int64_t pointerHead = c.codec->charHead(start, start + offset) - start;
            const int64_t subjectHead = c.codec->subjectCharHead(&reader, 0, offset);
            if (pointerHead != head || subjectHead != head) {
                ADD_FAILURE() << "head at offset " << offset << ": " << pointerHead << "/" << subjectHead
                              << ", expected " << head;
                ++failures;
            }
            // The checks below concern whole characters and run once for each, at its first byte.
            if (offset != head)
                continue;
            const int length = static_cast<int>(next - head);
            EXPECT_EQ(c.codec->subjectCharLength(&reader, head), length) << "at " << head;
            // charLength is given no end pointer. A one-byte character at the very end is left
            // out, because a look at the byte after it would leave the buffer.
            if (next < size || length > 1) {
                EXPECT_EQ(c.codec->charLength(start + head), length) << "at " << head;
            }
            const CodePoint code = c.codec->toCode(start + head, end);
            EXPECT_EQ(c.codec->subjectToCode(&reader, head, size), code) << "at " << head;
            if (c.codesAreCodePoints) {
                EXPECT_EQ(code, text.codePoints[character]) << "at " << head;
            } else {
                // For these charsets the code is the character's bytes read as one big-endian
                // number: 0x82 0xA0 becomes 0x82A0.
                CodePoint bytesAsNumber = 0;
                for (int64_t i = head; i < next; ++i)
                    bytesAsNumber = (bytesAsNumber << 8) | start[i];
                EXPECT_EQ(code, bytesAsNumber) << "at " << head;
            }
            // Converting the code back gives the same bytes.
            EXPECT_EQ(c.codec->codeLength(code), length) << "at " << head;
            uint8_t out[8];
            // A wrong length ends the whole test here, as the comparison below would otherwise
            // read bytes of out that were not written.
            ASSERT_EQ(c.codec->codeToBytes(code, out), length) << "at " << head;
            EXPECT_EQ(std::memcmp(out, start + head, static_cast<size_t>(length)), 0) << "at " << head;
        }
    }
}

} // namespace test_EncodingBoundaryTests
