// UTF-8 in its original form of up to six bytes. Malformed text is not
// rejected: every byte sequence splits into characters of predictable length.

#include "text/regex/EncodingSupport.h"
#include "text/regex/ErrorCodes.h"
#include "text/regex/UnicodeCharData.h"

using namespace encoding;

namespace {

// Character length by first byte. Stray continuation bytes (80 to BF) and FE and FF count as one
// byte, so a step through malformed text advances by at least one. The bytes after a lead are not
// checked for being continuations.
const uint8_t lengthOfLead[256] = {
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,
    3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5, 5, 6, 6, 1, 1,
};

// FE and FF decode to codes of their own, which codeToBytes turns back into the same single byte.
// A six-byte character carries 31 bits, so no decoded sequence can collide with them.
constexpr CodePoint InvalidFE = 0xFFFFFFFEu;
constexpr CodePoint InvalidFF = 0xFFFFFFFFu;

inline bool isContinuation(uint8_t b) { return (b & 0xC0) == 0x80; }

int charLength(const uint8_t* p) { return lengthOfLead[*p]; }
int subjectCharLength(const ByteReader* reader, int64_t position)
{
    return lengthOfLead[reader->at(position)];
}

// Works on pattern memory and on a subject behind a reader alike, through the bytes functor.
// Positions and end share one origin, and each further byte is read after a check that it lies
// before end, so a cut-off C2 or E2 is no newline.
template <typename Bytes>
bool newlineAt(Bytes bytes, int64_t i, int64_t end)
{
    if (i >= end)
        return false;
    const uint8_t b = bytes(i);
    if (b >= 0x0A && b <= 0x0D)
        return true;
    if (b == 0xC2)
        return i + 1 < end && bytes(i + 1) == 0x85;
    if (b == 0xE2)
        return i + 2 < end && bytes(i + 1) == 0x80 && (bytes(i + 2) == 0xA8 || bytes(i + 2) == 0xA9);
    return false;
}

bool isNewline(const uint8_t* p, const uint8_t* end) { return newlineAt(MemoryBytes{p}, 0, end - p); }
bool subjectIsNewline(const ByteReader* reader, int64_t position, int64_t end)
{
    return newlineAt(SubjectBytes{reader}, position, end);
}

// The code of a character of n bytes whose bytes after the lead are read by bytes(1..n-1).
template <typename Bytes>
CodePoint decode(Bytes bytes, int n)
{
    const uint8_t lead = bytes(0);
    // One-byte characters keep their raw value, so a stray 82 decodes to 0x82.
    if (n == 1)
        return lead == 0xFE ? InvalidFE : lead == 0xFF ? InvalidFF : lead;
    // The mask drops the length bits of the lead. For E2 82 AC, n is 3 and the mask 0x0F leaves 2;
    // adding 02 gives 0x82, and adding 2C gives 0x20AC.
    CodePoint code = lead & ((1u << (7 - n)) - 1);
    for (int i = 1; i < n; ++i)
        code = (code << 6) | (bytes(i) & 0x3F);
    return code;
}

CodePoint toCode(const uint8_t* p, const uint8_t* end)
{
    if (p >= end)
        return 0;
    const int n = lengthOfLead[*p];
    // A character cut short by the end of the pattern decodes from what is there.
    const int available = n > end - p ? static_cast<int>(end - p) : n;
    // The shortened count also selects the mask: E2 82 at the end decodes as two bytes to 0x82,
    // and E2 alone stays 0xE2.
    return decode(MemoryBytes{p}, available);
}

// The end is ignored: as many bytes are read as the lead announces.
CodePoint subjectToCode(const ByteReader* reader, int64_t position, int64_t)
{
    const SubjectBytes bytes{reader};
    return decode([&](int64_t i) { return bytes(position + i); }, lengthOfLead[reader->at(position)]);
}

int codeLength(CodePoint code)
{
    if (code < 0x80)
        return 1;
    if (code < 0x800)
        return 2;
    if (code < 0x10000)
        return 3;
    if (code < 0x200000)
        return 4;
    if (code < 0x4000000)
        return 5;
    if (code < 0x80000000u)
        return 6;
    // Reached just for values of 0x80000000 and up, where the two single-byte codes are the
    // exceptions.
    if (code == InvalidFE || code == InvalidFF)
        return 1;
    return ErrorInvalidCodePointValue;
}

int codeToBytes(CodePoint code, uint8_t* out)
{
    if (code < 0x80) {
        out[0] = static_cast<uint8_t>(code);
        return 1;
    }
    // Must come before the range test below, which would refuse these two codes.
    if (code == InvalidFE || code == InvalidFF) {
        out[0] = static_cast<uint8_t>(code & 0xFF);
        return 1;
    }
    if (code >= 0x80000000u)
        return ErrorTooBigWideCharValue;
    const int n = codeLength(code);
    static const uint8_t leads[7] = {0, 0, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};
    // Filled from the last byte, six bits at a time, so that the lead gets what remains. 0x20AC
    // gives AC, then 82, and the remaining 2 joins E0 to make E2.
    for (int i = n - 1; i > 0; --i) {
        out[i] = static_cast<uint8_t>(0x80 | (code & 0x3F));
        code >>= 6;
    }
    out[0] = static_cast<uint8_t>(leads[n] | code);
    return n;
}

// Writes the folding of a non-ASCII character, or its own n bytes (read by
// bytes(0..n-1)) when it has none.
template <typename Bytes>
int writeFolded(Bytes bytes, int n, uint8_t* out)
{
    // Three is the most that foldCode writes; out needs room for three encoded characters, as a
    // folding can be longer than its source.
    CodePoint folded[3];
    const int count = unicode::foldCode(decode(bytes, n), folded);
    if (count == 0) {
        for (int i = 0; i < n; ++i)
            out[i] = bytes(i);
        return n;
    }
    int written = 0;
    for (int i = 0; i < count; ++i)
        written += codeToBytes(folded[i], out + written);
    return written;
}

// Moves *p past the character read and returns the bytes written to out; the two lengths can
// differ. At the end of the pattern it writes nothing and returns 0.
int foldCase(int, const uint8_t** p, const uint8_t* end, uint8_t* out)
{
    if (*p >= end)
        return 0;
    const uint8_t lead = **p;
    if (lead < 0x80) {
        out[0] = static_cast<uint8_t>(asciiLower(lead));
        ++*p;
        return 1;
    }
    const int n = lengthOfLead[lead];
    // A character cut short by the end of the pattern is copied as it stands.
    const int available = n > end - *p ? static_cast<int>(end - *p) : n;
    const MemoryBytes bytes{*p};
    *p += available;
    if (available < n) {
        for (int i = 0; i < available; ++i)
            out[i] = bytes(i);
        return available;
    }
    return writeFolded(bytes, n, out);
}

// Takes the full length from the lead without looking at the end. The old position is kept in at,
// because *position has already moved when writeFolded reads the bytes.
int subjectFoldCase(const ByteReader* reader, int, int64_t* position, int64_t, uint8_t* out)
{
    const int64_t at = *position;
    const uint8_t lead = reader->at(at);
    if (lead < 0x80) {
        out[0] = static_cast<uint8_t>(asciiLower(lead));
        ++*position;
        return 1;
    }
    const int n = lengthOfLead[lead];
    *position += n;
    const SubjectBytes bytes{reader};
    return writeFolded([&](int64_t i) { return bytes(at + i); }, n, out);
}

// Declared ahead because the record below stores its address while its body needs the address of
// the record.
int caseFoldsOfString(int flags, const uint8_t* p, const uint8_t* end, CaseFoldItem* items);

int propertyNameToCtype(const CodecDescriptor* codec, const uint8_t* p, const uint8_t* end)
{
    return unicode::propertyNameToCtype(codec, p, end);
}

int ctypeRanges(int ctype, CodePoint* singleByteLimit, const CodeRangeList** ranges)
{
    const int r = unicode::ctypeRanges(ctype, singleByteLimit, ranges);
    // Code points below 0x80 are the ones UTF-8 stores as a single byte of the same value. The
    // limit is replaced just when the lookup returned 0.
    if (r == 0)
        *singleByteLimit = 0x80;
    return r;
}

template <typename Bytes>
int64_t head(Bytes bytes, int64_t start, int64_t s)
{
    // Walks back to the nearest byte that is not a continuation, or to start. In 61 E2 82 AC,
    // position 3 moves over AC and 82 to 1. The walk has no length limit, so a long run of stray
    // continuations is crossed whole.
    while (s > start && isContinuation(bytes(s)))
        --s;
    return s;
}

const uint8_t* charHead(const uint8_t* start, const uint8_t* s)
{
    if (s <= start)
        return s;
    return start + head(MemoryBytes{start}, 0, s - start);
}

int64_t subjectCharHead(const ByteReader* reader, int64_t start, int64_t s)
{
    if (s <= start)
        return s;
    return head(SubjectBytes{reader}, start, s);
}

} // namespace

// The values are positional and must follow the member order of CodecDescriptor. The 6 and 1 are
// the longest and shortest character in bytes.
const CodecDescriptor CodecUtf8 = {
    charLength, subjectCharLength, "UTF-8", 6, 1, isNewline, subjectIsNewline, toCode, subjectToCode,
    codeLength, codeToBytes, foldCase, subjectFoldCase, unicode::applyAllCaseFolds, caseFoldsOfString,
    propertyNameToCtype, unicode::isCodeInCtype, ctypeRanges, charHead, subjectCharHead, alwaysTrue,
    CodecUnicode};

namespace {

int caseFoldsOfString(int flags, const uint8_t* p, const uint8_t* end, CaseFoldItem* items)
{
    return unicode::caseFoldsOfString(&CodecUtf8, flags, p, end, items);
}

} // namespace
