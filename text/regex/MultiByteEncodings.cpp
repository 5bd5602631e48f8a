// The East Asian multi-byte encodings: EUC-JP, EUC-KR, EUC-CN, EUC-TW,
// Shift_JIS, CP932, Big5 and GB18030. Lengths are those that a lead byte
// announces, never validated against the bytes after it.

#include "text/regex/EncodingSupport.h"
#include "text/regex/ErrorCodes.h"

using namespace encoding;

namespace {

// ---- Lead-byte lengths and trail bytes ---------------------------------------

int eucJpLength(uint8_t b) { return b == 0x8E ? 2 : b == 0x8F ? 3 : (b >= 0xA1 && b <= 0xFE) ? 2 : 1; }
// Serves EUC-CN and Big5 as well, whose two-byte characters begin with the same lead bytes.
int eucKrLength(uint8_t b) { return b >= 0xA1 && b <= 0xFE ? 2 : 1; }
int eucTwLength(uint8_t b) { return b == 0x8E ? 4 : (b >= 0xA1 && b <= 0xFE) ? 2 : 1; }
// The bytes 0xA0 to 0xDF between the two lead ranges stand alone, among them the half-width
// katakana.
int sjisLength(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC) ? 2 : 1; }

// Trail bytes overlap both ASCII letters and lead bytes, so a byte in this range does not tell by
// itself whether it begins a character; trailHead has to look at the bytes before it.
bool sjisTrail(uint8_t b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }
bool big5Trail(uint8_t b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFE); }

// The values are the column numbers of gbStates, whose fifth column stands for a position before
// the start, so they cannot be reordered alone.
enum Gb18030Class { GbSingle = 0, GbTrail = 1, GbDigit = 2, GbLead = 3 };

// Digits get a class of their own because a digit after a lead byte announces four bytes. Lead
// bytes may also stand second, and bytes such as 0x20, 0x7F or 0xFF fall through to GbSingle.
int gbClass(uint8_t b)
{
    if (b >= 0x30 && b <= 0x39)
        return GbDigit;
    if ((b >= 0x40 && b <= 0x7E) || b == 0x80)
        return GbTrail;
    if (b >= 0x81 && b <= 0xFE)
        return GbLead;
    return GbSingle;
}

// GB18030 is the one encoding whose length needs the byte after the lead:
// reads(i + 1) tells whether that byte may be read.
template <typename Bytes>
int gbLength(Bytes bytes, int64_t i, bool nextReadable)
{
    if (gbClass(bytes(i)) != GbLead || !nextReadable)
        return 1;
    // 81 30 gives 4, 81 40 and 81 81 give 2, and 81 20 gives 1, as a space cannot follow a lead
    // byte.
    const int next = gbClass(bytes(i + 1));
    return next == GbDigit ? 4 : (next == GbTrail || next == GbLead) ? 2 : 1;
}

// ---- Heads -------------------------------------------------------------------

template <typename Bytes, typename Length>
int64_t eucHeadFrom(Bytes bytes, Length length, int64_t p, int64_t s)
{
    // p must begin a character. If that character reaches past s, it is the one that holds s.
    const int64_t q = p + length(bytes(p));
    if (q > s)
        return p;
    // From q on the bytes are taken as pairs, so the distance to s is rounded down to an even
    // number: with q = 1 and s = 4 the distance 3 becomes 2, and the head is 3.
    return q + ((s - q) & ~int64_t(1));
}

// Walks back over bytes that may be either half of a pair until one outside 0xA1 to 0xFE, or
// start, gives a fixed point, then counts pairs forward. For 41 A4 A2 A4 A4 and s = 4 it stops at
// 0, the ASCII byte ends at 1, and the head is 3. When the run reaches start, start itself must
// begin a character.
template <typename Bytes, typename Length>
int64_t eucHead(Bytes bytes, Length length, int64_t start, int64_t s)
{
    if (s <= start)
        return s;
    int64_t p = s;
    while (p > start) {
        const uint8_t b = bytes(p);
        if (b < 0xA1 || b > 0xFE)
            break;
        --p;
    }
    return eucHeadFrom(bytes, length, p, s);
}

// Finds the head where trail bytes overlap ASCII. A byte that cannot be a trail is its own head;
// otherwise the run of possible lead bytes before s decides by its length. In Shift_JIS 41 83 5C
// with s = 2, the walk stops at 1, whose character covers s, so the head is 1; in 83 83 41 the
// first two bytes pair up and 41 stands alone.
template <typename Bytes, typename Length, typename Trail>
int64_t trailHead(Bytes bytes, Length length, Trail trail, int64_t start, int64_t s)
{
    if (s <= start || !trail(bytes(s)))
        return s;
    int64_t p = s;
    // The byte before p is no lead byte once this ends, so whether it is a single or a trail, a
    // character begins at p.
    while (p > start && length(bytes(p - 1)) == 2)
        --p;
    return eucHeadFrom(bytes, length, p, s);
}

// States 0..22 of the backward automaton; answers are encoded as 100 + k for s - k.
const uint8_t gbStates[23][5] = {
    {100, 1, 2, 3, 100},        {100, 100, 100, 4, 100},    {100, 100, 100, 6, 100},
    {100, 100, 15, 4, 100},     {101, 101, 101, 5, 101},    {100, 100, 100, 4, 100},
    {101, 101, 8, 5, 101},      {101, 101, 8, 11, 101},     {101, 101, 101, 9, 101},
    {103, 103, 10, 13, 103},    {103, 103, 103, 7, 103},    {103, 103, 103, 12, 103},
    {101, 101, 101, 11, 101},   {101, 101, 101, 14, 101},   {103, 103, 103, 13, 103},
    {100, 100, 100, 16, 100},   {102, 102, 17, 19, 102},    {102, 102, 102, 18, 102},
    {100, 100, 15, 21, 100},    {100, 100, 100, 20, 100},   {102, 102, 102, 19, 102},
    {102, 102, 102, 22, 102},   {100, 100, 100, 21, 100},
};

// Runs the automaton backward from s, one byte class per step, until an entry of 100 or more gives
// the answer. For 20 81 40 with s on the 40, the states go 0, 1, 4, and the space then yields 101,
// so the head is s - 1, the byte 81.
template <typename Bytes>
int64_t gbHead(Bytes bytes, int64_t start, int64_t s)
{
    if (s < start)
        return s;
    int state = 0;
    int64_t p = s;
    for (;;) {
        // A position before start selects the last column and reads no byte. That column holds
        // answers in all rows, so the loop ends there at the latest.
        const int next = p < start ? gbStates[state][4] : gbStates[state][gbClass(bytes(p))];
        if (next >= 100)
            return s - (next - 100);
        state = next;
        --p;
    }
}

// ---- The Japanese case pairs and properties ------------------------------------

struct CaseRun {
    // Both bounds belong to the run. A lower-case code is its upper-case partner plus offset, and
    // the two ranges of a run must not overlap, or otherCase would take a lower-case code for an
    // upper-case one.
    CodePoint upperFirst;
    CodePoint upperLast;
    CodePoint offset;
};

// The last two runs are one alphabet, split because the lower-case codes skip 0x847F, whose low
// byte is no trail: 0x844E maps to 0x847E, but 0x844F maps to 0x8480, one further.
const CaseRun sjisCaseRuns[] = {
    {0x8260, 0x8279, 0x21}, {0x839F, 0x83B6, 0x20}, {0x8440, 0x844E, 0x30}, {0x844F, 0x8460, 0x31},
};
const CaseRun eucJpCaseRuns[] = {
    {0xA3C1, 0xA3DA, 0x20}, {0xA6A1, 0xA6B8, 0x20}, {0xA7A1, 0xA7C1, 0x30},
};

// Maps in both directions: with the first Shift_JIS run, 0x8260 gives 0x8281 and 0x8281 gives
// 0x8260. A code outside the runs comes back unchanged, which callers read as having no other
// case.
template <size_t N>
CodePoint otherCase(const CaseRun (&runs)[N], CodePoint code)
{
    for (const CaseRun& run : runs) {
        if (code >= run.upperFirst && code <= run.upperLast)
            return code + run.offset;
        if (code >= run.upperFirst + run.offset && code <= run.upperLast + run.offset)
            return code - run.offset;
    }
    return code;
}

// Maps upper to lower only, so folding a code twice gives the same result as folding it once.
template <size_t N>
CodePoint lowerCase(const CaseRun (&runs)[N], CodePoint code)
{
    for (const CaseRun& run : runs) {
        if (code >= run.upperFirst && code <= run.upperLast)
            return code + run.offset;
    }
    return code;
}

// Reports the ASCII folds first, then both directions of each pair, since a visitor is told one
// source code at a time. A nonzero answer from the visitor stops the walk and is passed on.
template <size_t N>
int applyRuns(const CaseRun (&runs)[N], int flags, CaseFoldVisitor visitor, void* data)
{
    if (const int r = asciiApplyAllCaseFolds(flags, visitor, data))
        return r;
    for (const CaseRun& run : runs) {
        for (CodePoint upper = run.upperFirst; upper <= run.upperLast; ++upper) {
            const CodePoint lower = upper + run.offset;
            if (const int r = visitor(upper, &lower, 1, data))
                return r;
            if (const int r = visitor(lower, &upper, 1, data))
                return r;
        }
    }
    return 0;
}

// In these lists the first number counts the ranges, and a first and last code follow for each; a
// changed range list needs its count changed too.
const CodeRangeList sjisHiragana[] = {1, 0x829F, 0x82F1};
// Single-byte codes stand beside two-byte ones here. The two-byte part breaks at 0x837F, because
// 0x7F is not a trail byte.
const CodeRangeList sjisKatakana[] = {4, 0xA6, 0xAF, 0xB1, 0xDD, 0x8340, 0x837E, 0x8380, 0x8396};
const CodeRangeList sjisHan[] = {4, 0x8157, 0x8157, 0x889F, 0x9872, 0x989F, 0x9FFC, 0xE040, 0xEAA4};
// The Shift_JIS list with two further ranges, from 0xED40 and from 0xFA5C.
const CodeRangeList cp932Han[] = {6, 0x8157, 0x8157, 0x889F, 0x9872, 0x989F, 0x9FFC,
                                  0xE040, 0xEAA4, 0xED40, 0xEEEC, 0xFA5C, 0xFC4B};
const CodeRangeList sjisLatin[] = {4, 0x41, 0x5A, 0x61, 0x7A, 0x8260, 0x8279, 0x8281, 0x829A};
const CodeRangeList sjisGreek[] = {2, 0x839F, 0x83B6, 0x83BF, 0x83D6};
const CodeRangeList sjisCyrillic[] = {3, 0x8440, 0x8460, 0x8470, 0x847F, 0x8480, 0x8491};

const CodeRangeList eucJpHiragana[] = {1, 0xA4A1, 0xA4F3};
// The ranges under 0x8E are the half-width katakana, which take two bytes here but one in
// Shift_JIS.
const CodeRangeList eucJpKatakana[] = {3, 0x8EA6, 0x8EAF, 0x8EB1, 0x8EDD, 0xA5A1, 0xA5F6};
const CodeRangeList eucJpHan[] = {4, 0xA1B8, 0xA1B8, 0xB0A1, 0xCFD3, 0xD0A1, 0xF4A6, 0x8FB0A1, 0x8FEDF3};
const CodeRangeList eucJpLatin[] = {4, 0x41, 0x5A, 0x61, 0x7A, 0xA3C1, 0xA3DA, 0xA3E1, 0xA3FA};
const CodeRangeList eucJpGreek[] = {2, 0xA6A1, 0xA6B8, 0xA6C1, 0xA6D8};
const CodeRangeList eucJpCyrillic[] = {2, 0xA7A1, 0xA7C1, 0xA7D1, 0xA7F1};

// The order in this and the next two tables must be that of japanesePropertyNames: a name's index
// there becomes the ctype, and the ctype picks the list here.
const CodeRangeList* const sjisProperties[6] = {sjisHiragana, sjisKatakana, sjisHan,
                                                sjisLatin, sjisGreek, sjisCyrillic};
const CodeRangeList* const cp932Properties[6] = {sjisHiragana, sjisKatakana, cp932Han,
                                                 sjisLatin, sjisGreek, sjisCyrillic};
const CodeRangeList* const eucJpProperties[6] = {eucJpHiragana, eucJpKatakana, eucJpHan,
                                                 eucJpLatin, eucJpGreek, eucJpCyrillic};

// Must stay in lower case, as the lookup lowers the pattern's letters but not these.
const char* const japanesePropertyNames[6] = {"hiragana", "katakana", "han", "latin", "greek", "cyrillic"};

// Compares without regard to ASCII case and returns CtypeFirstProperty plus the index, so "Han"
// gives an offset of 2. Names unknown here go on to the POSIX lookup.
int japanesePropertyNameToCtype(const CodecDescriptor* codec, const uint8_t* p, const uint8_t* end)
{
    const int64_t length = end - p;
    for (int i = 0; i < 6; ++i) {
        const char* name = japanesePropertyNames[i];
        int64_t k = 0;
        while (k < length && name[k] != '\0' && asciiLower(p[k]) == static_cast<uint8_t>(name[k]))
            ++k;
        // Both must end together: "hangul" stops after "han" with input left over, and "hira" ends
        // with part of the name left.
        if (k == length && name[k] == '\0')
            return CtypeFirstProperty + i;
    }
    return posixPropertyNameToCtype(codec, p, end);
}

// Answers for the six script properties alone; for other types it returns an error and leaves both
// outputs unset.
template <const CodeRangeList* const (&Properties)[6]>
int japaneseCtypeRanges(int ctype, CodePoint* singleByteLimit, const CodeRangeList** ranges)
{
    if (ctype < CtypeFirstProperty || ctype >= CtypeFirstProperty + 6)
        return ErrorNoSupportInConfig;
    *singleByteLimit = 0x80;
    *ranges = Properties[ctype - CtypeFirstProperty];
    return 0;
}

// Multi-byte codes of the Shift_JIS family: from 256 to 0xFFFF with a trail byte low.
bool sjisMultiByteCode(CodePoint code) { return code >= 256 && code <= 0xFFFF && sjisTrail(code & 0xFF); }

// Types of a code above ASCII: multi-byte characters are graphic, printable word characters.
bool multiByteCtype(int ctype)
{
    return ctype == CtypeGraph || ctype == CtypePrint || ctype == CtypeWord;
}

// Properties are tested before the ASCII split, because the Latin lists hold ASCII letters too. A
// code from 128 up that is not multi-byte has no other type: the Shift_JIS byte 0xB1 is katakana,
// but not a word character.
template <const CodeRangeList* const (&Properties)[6], bool (*IsMultiByte)(CodePoint)>
bool japaneseIsCodeInCtype(CodePoint code, int ctype)
{
    if (ctype >= CtypeFirstProperty && ctype < CtypeFirstProperty + 6)
        return codeInRangeList(Properties[ctype - CtypeFirstProperty], code);
    if (code < 128)
        return asciiIsCtype(code, ctype);
    return IsMultiByte(code) && multiByteCtype(ctype);
}

// A test of size alone; whether the bytes have their high bits set is checked in eucJpCodeLength.
bool eucJpMultiByteCode(CodePoint code) { return code > 0xFF && code <= 0xFFFFFF; }

// ---- Code lengths and bytes ------------------------------------------------------

int eucJpCodeLength(CodePoint code)
{
    if (code < 0x80)
        return 1;
    // All bytes of a multi-byte code need their high bit: 0xA4A2 gives 2 and 0x8FB0A1 gives 3,
    // while 0xA441 fails both masks and is an error.
    if (code <= 0xFFFF && (code & 0x8080) == 0x8080)
        return 2;
    if (code <= 0xFFFFFF && (code & 0x808080) == 0x808080)
        return 3;
    return ErrorInvalidCodePointValue;
}

int twoFrom256CodeLength(CodePoint code) { return code >= 256 ? 2 : 1; }
int significantCodeLength(CodePoint code) { return significantBytes(code); }

// A lone lead byte gives 0, not an error: 0x82 gives 0, 0xB1 gives 1 and 0x8260 gives 2. 0x827F is
// an error, since 0x7F cannot be a trail.
int sjisCodeLength(CodePoint code)
{
    if (code < 256)
        return sjisLength(static_cast<uint8_t>(code)) == 1 ? 1 : 0;
    if (code <= 0xFFFF && sjisTrail(code & 0xFF))
        return 2;
    return ErrorInvalidCodePointValue;
}

// Writes the high byte when it is not zero, then the low byte, which covers the codes that
// sjisCodeLength accepts. Unlike checkedCodeToBytes, it makes no check of its own.
int sjisCodeToBytes(CodePoint code, uint8_t* out)
{
    int n = 0;
    if (code & 0xFF00)
        out[n++] = static_cast<uint8_t>(code >> 8);
    out[n++] = static_cast<uint8_t>(code);
    return n;
}

// ---- One family's operations from its traits ------------------------------------

// Traits: length(Bytes, i, nextReadable), head(Bytes, start, s), allowsReverse(byte),
// foldCode(code) and the record's own address.
template <typename Traits>
struct MultiByte {
    // There is no end to test against, so the next byte counts as readable: for GB18030, the byte
    // after a lead byte at p must exist.
    static int charLength(const uint8_t* p) { return Traits::length(MemoryBytes{p}, 0, true); }
    static int subjectCharLength(const ByteReader* reader, int64_t position)
    {
        return Traits::length(SubjectBytes{reader}, position, true);
    }

    // One byte settles it, as 0x0A lies below the trail bytes of all these encodings; p has to be
    // at the start of a character.
    static bool isNewline(const uint8_t* p, const uint8_t* end) { return p < end && *p == 0x0A; }
    static bool subjectIsNewline(const ByteReader* reader, int64_t position, int64_t end)
    {
        return position < end && reader->at(position) == 0x0A;
    }

    // Joins the bytes high first, so 82 60 becomes 0x8260. A character cut off by end gives the
    // code of the bytes that are there: the four-byte EUC-TW lead 8E followed by A1 and the end
    // gives 0x8EA1.
    template <typename Bytes>
    static CodePoint decode(Bytes bytes, int64_t i, int64_t end)
    {
        const int n = Traits::length(bytes, i, i + 1 < end);
        CodePoint code = 0;
        for (int k = 0; k < n && i + k < end; ++k)
            code = (code << 8) | bytes(i + k);
        return code;
    }

    static CodePoint toCode(const uint8_t* p, const uint8_t* end)
    {
        return p < end ? decode(MemoryBytes{p}, 0, end - p) : 0;
    }
    static CodePoint subjectToCode(const ByteReader* reader, int64_t position, int64_t end)
    {
        return position < end ? decode(SubjectBytes{reader}, position, end) : 0;
    }

    // Significant bytes, high first, checked against the length their first byte announces.
    static int checkedCodeToBytes(CodePoint code, uint8_t* out)
    {
        // The bytes are in out before the check, so an error leaves them there. In EUC-KR 0xB0A1
        // passes, but 0x4142 fails, because 41 announces one byte and two were written. The n > 1
        // keeps GB18030 from reading a second byte that was not written.
        const int n = bigEndianBytes(code, out);
        if (Traits::length(MemoryBytes{out}, 0, n > 1) != n)
            return ErrorInvalidCodePointValue;
        return n;
    }

    // Writes the folded character to out and returns its byte count. An ASCII lead is lowered
    // directly; otherwise the bytes are joined, folded and split again, so Shift_JIS 82 60 becomes
    // 82 81. A code without a fold is copied byte for byte.
    template <typename Bytes>
    static int fold(Bytes bytes, int64_t i, int length, uint8_t* out)
    {
        const uint8_t lead = bytes(i);
        if (lead < 0x80) {
            out[0] = static_cast<uint8_t>(asciiLower(lead));
            return 1;
        }
        CodePoint code = 0;
        for (int k = 0; k < length; ++k)
            code = (code << 8) | bytes(i + k);
        const CodePoint lower = Traits::foldCode(code);
        if (lower != code)
            return bigEndianBytes(lower, out);
        for (int k = 0; k < length; ++k)
            out[k] = bytes(i + k);
        return length;
    }

    static int foldCase(int, const uint8_t** p, const uint8_t* end, uint8_t* out)
    {
        if (*p >= end)
            return 0;
        int length = Traits::length(MemoryBytes{*p}, 0, end - *p > 1);
        // A character cut off by the end is folded as the bytes that remain, so *p never moves
        // past end.
        if (length > end - *p)
            length = static_cast<int>(end - *p);
        const int written = fold(MemoryBytes{*p}, 0, length, out);
        *p += length;
        return written;
    }

    // Has no end test of its own, unlike foldCase: the position must lie on a character, which is
    // taken at its full announced length.
    static int subjectFoldCase(const ByteReader* reader, int, int64_t* position, int64_t, uint8_t* out)
    {
        const SubjectBytes bytes{reader};
        const int length = bytes(*position) < 0x80 ? 1 : Traits::length(bytes, *position, true);
        const int written = fold(bytes, *position, length, out);
        *position += length;
        return written;
    }

    // Offers the other case as a single item, in whichever direction applies: EUC-JP A3 C1 gives a
    // byte length of 2 and the code 0xA3E1. A cut-off character, or one without a partner, gives
    // none.
    static int caseFoldsOfString(int, const uint8_t* p, const uint8_t* end, CaseFoldItem* items)
    {
        if (p >= end)
            return 0;
        if (*p < 0x80)
            return asciiCaseFoldsOfString(p, end, items);
        const int length = Traits::length(MemoryBytes{p}, 0, end - p > 1);
        if (length > end - p)
            return 0;
        const CodePoint code = decode(MemoryBytes{p}, 0, end - p);
        const CodePoint other = Traits::otherCase(code);
        if (other == code)
            return 0;
        items[0].byteLength = length;
        items[0].codeCount = 1;
        items[0].codes[0] = other;
        return 1;
    }

    static const uint8_t* charHead(const uint8_t* start, const uint8_t* s)
    {
        if (s <= start)
            return s;
        // The head functions work on positions, so start becomes position 0 and the result is
        // added back to it.
        return start + Traits::head(MemoryBytes{start}, 0, s - start);
    }
    static int64_t subjectCharHead(const ByteReader* reader, int64_t start, int64_t s)
    {
        // Needs no test for s <= start as charHead has, since the head functions themselves return
        // s then.
        return Traits::head(SubjectBytes{reader}, start, s);
    }

    // True when the byte cannot be a later byte of a character, so that finding it while going
    // backward does not leave its role open. An empty range answers false.
    static bool allowsReverseMatch(const uint8_t* p, const uint8_t* end)
    {
        return p < end && Traits::allowsReverse(*p);
    }
};

// Fits a length function of one byte to the signature that MultiByte calls; the flag for the next
// byte is ignored, as the lead byte decides alone.
template <int (*Length)(uint8_t)>
struct TableLength {
    template <typename Bytes>
    static int length(Bytes bytes, int64_t i, bool)
    {
        return Length(bytes(i));
    }
};

// With both maps the identity, fold copies multi-byte characters as they are and caseFoldsOfString
// offers folds for ASCII alone.
struct NoCaseRuns {
    static CodePoint foldCode(CodePoint code) { return code; }
    static CodePoint otherCase(CodePoint code) { return code; }
};

struct EucJpTraits : TableLength<eucJpLength> {
    template <typename Bytes>
    static int64_t head(Bytes bytes, int64_t start, int64_t s)
    {
        return eucHead(bytes, eucJpLength, start, s);
    }
    // 0x8E and 0x8F are admitted because trail bytes start at 0xA1, so these two can only begin a
    // character.
    static bool allowsReverse(uint8_t b) { return b <= 0x7E || b == 0x8E || b == 0x8F; }
    static CodePoint foldCode(CodePoint code) { return lowerCase(eucJpCaseRuns, code); }
    // The leading :: is needed: inside the struct, the member's name hides the function template.
    static CodePoint otherCase(CodePoint code) { return ::otherCase(eucJpCaseRuns, code); }
};

// One length function drives both the length and the head search, so the two cannot disagree on
// the lead bytes.
template <int (*Length)(uint8_t)>
struct EucTraits : TableLength<Length>, NoCaseRuns {
    template <typename Bytes>
    static int64_t head(Bytes bytes, int64_t start, int64_t s)
    {
        return eucHead(bytes, Length, start, s);
    }
    static bool allowsReverse(uint8_t b) { return b < 0x7F; }
};

struct SjisTraits : TableLength<sjisLength> {
    template <typename Bytes>
    static int64_t head(Bytes bytes, int64_t start, int64_t s)
    {
        return trailHead(bytes, sjisLength, sjisTrail, start, s);
    }
    static bool allowsReverse(uint8_t b) { return !sjisTrail(b); }
    static CodePoint foldCode(CodePoint code) { return lowerCase(sjisCaseRuns, code); }
    static CodePoint otherCase(CodePoint code) { return ::otherCase(sjisCaseRuns, code); }
};

// Pairs the EUC-KR lead bytes with a wider trail range that reaches into ASCII, hence trailHead in
// place of eucHead.
struct Big5Traits : TableLength<eucKrLength>, NoCaseRuns {
    template <typename Bytes>
    static int64_t head(Bytes bytes, int64_t start, int64_t s)
    {
        return trailHead(bytes, eucKrLength, big5Trail, start, s);
    }
    static bool allowsReverse(uint8_t b) { return !big5Trail(b); }
};

// Has its own length rather than TableLength's, because gbLength needs to know whether the next
// byte may be read.
struct Gb18030Traits : NoCaseRuns {
    template <typename Bytes>
    static int length(Bytes bytes, int64_t i, bool nextReadable)
    {
        return gbLength(bytes, i, nextReadable);
    }
    template <typename Bytes>
    static int64_t head(Bytes bytes, int64_t start, int64_t s)
    {
        return gbHead(bytes, start, s);
    }
    // Digits, trails and leads may all be later bytes of a character, which leaves the single
    // class.
    static bool allowsReverse(uint8_t b) { return gbClass(b) == GbSingle; }
};

template <const CodeRangeList* const (&Properties)[6], bool (*IsMultiByte)(CodePoint)>
struct Japanese {
    static bool isCodeInCtype(CodePoint code, int ctype)
    {
        return japaneseIsCodeInCtype<Properties, IsMultiByte>(code, ctype);
    }
};

// For the encodings without script properties. A code from 128 to 255 has length 1 in the length
// functions used here, and so belongs to no type.
template <int (*CodeLength)(CodePoint)>
bool plainIsCodeInCtype(CodePoint code, int ctype)
{
    if (code < 128)
        return asciiIsCtype(code, ctype);
    return CodeLength(code) > 1 && multiByteCtype(ctype);
}

int applyAsciiFolds(int flags, CaseFoldVisitor visitor, void* data)
{
    return asciiApplyAllCaseFolds(flags, visitor, data);
}
int applySjisFolds(int flags, CaseFoldVisitor visitor, void* data)
{
    return applyRuns(sjisCaseRuns, flags, visitor, data);
}
int applyEucJpFolds(int flags, CaseFoldVisitor visitor, void* data)
{
    return applyRuns(eucJpCaseRuns, flags, visitor, data);
}

} // namespace

// Fills the descriptor by position, so the order here must follow its fields. The memory and
// subject versions of each operation come from the same Traits, which keeps the two ways of
// reading in step.
#define MULTI_BYTE_RECORD(Record, Traits, Name, MaxLength, CodeLength, CodeToBytes, ApplyFolds,   \
                          PropertyName, IsCodeInCtype, CtypeRanges)                               \
    const CodecDescriptor Record = {                                                               \
        MultiByte<Traits>::charLength, MultiByte<Traits>::subjectCharLength, Name, MaxLength, 1,   \
        MultiByte<Traits>::isNewline, MultiByte<Traits>::subjectIsNewline,                         \
        MultiByte<Traits>::toCode, MultiByte<Traits>::subjectToCode, CodeLength, CodeToBytes,      \
        MultiByte<Traits>::foldCase, MultiByte<Traits>::subjectFoldCase, ApplyFolds,               \
        MultiByte<Traits>::caseFoldsOfString, PropertyName, IsCodeInCtype, CtypeRanges,            \
        MultiByte<Traits>::charHead, MultiByte<Traits>::subjectCharHead,                           \
        MultiByte<Traits>::allowsReverseMatch, 0}

using EucKrTraits = EucTraits<eucKrLength>;
using EucTwTraits = EucTraits<eucTwLength>;

// The parentheses around the Japanese<...> argument keep the preprocessor from splitting it at its
// comma.
MULTI_BYTE_RECORD(CodecEucJp, EucJpTraits, "EUC-JP", 3, eucJpCodeLength,
                  MultiByte<EucJpTraits>::checkedCodeToBytes, applyEucJpFolds,
                  japanesePropertyNameToCtype,
                  (Japanese<eucJpProperties, eucJpMultiByteCode>::isCodeInCtype),
                  japaneseCtypeRanges<eucJpProperties>);
MULTI_BYTE_RECORD(CodecEucKr, EucKrTraits, "EUC-KR", 2, twoFrom256CodeLength,
                  MultiByte<EucKrTraits>::checkedCodeToBytes, applyAsciiFolds,
                  posixPropertyNameToCtype, plainIsCodeInCtype<twoFrom256CodeLength>, noCtypeRanges);
// Identical to EUC-KR except for its name.
MULTI_BYTE_RECORD(CodecEucCn, EucKrTraits, "EUC-CN", 2, twoFrom256CodeLength,
                  MultiByte<EucKrTraits>::checkedCodeToBytes, applyAsciiFolds,
                  posixPropertyNameToCtype, plainIsCodeInCtype<twoFrom256CodeLength>, noCtypeRanges);
// The maximum of 4 comes from the lead byte 0x8E; other pairs take two bytes.
MULTI_BYTE_RECORD(CodecEucTw, EucTwTraits, "EUC-TW", 4, significantCodeLength,
                  MultiByte<EucTwTraits>::checkedCodeToBytes, applyAsciiFolds,
                  posixPropertyNameToCtype, plainIsCodeInCtype<significantCodeLength>, noCtypeRanges);
MULTI_BYTE_RECORD(CodecShiftJis, SjisTraits, "Shift_JIS", 2, sjisCodeLength, sjisCodeToBytes,
                  applySjisFolds, japanesePropertyNameToCtype,
                  (Japanese<sjisProperties, sjisMultiByteCode>::isCodeInCtype),
                  japaneseCtypeRanges<sjisProperties>);
// Differs from Shift_JIS in its name and in the longer Han list, reached through cp932Properties.
MULTI_BYTE_RECORD(CodecCp932, SjisTraits, "CP932", 2, sjisCodeLength, sjisCodeToBytes,
                  applySjisFolds, japanesePropertyNameToCtype,
                  (Japanese<cp932Properties, sjisMultiByteCode>::isCodeInCtype),
                  japaneseCtypeRanges<cp932Properties>);
MULTI_BYTE_RECORD(CodecBig5, Big5Traits, "Big5", 2, twoFrom256CodeLength,
                  MultiByte<Big5Traits>::checkedCodeToBytes, applyAsciiFolds,
                  posixPropertyNameToCtype, plainIsCodeInCtype<twoFrom256CodeLength>, noCtypeRanges);
MULTI_BYTE_RECORD(CodecGb18030, Gb18030Traits, "GB18030", 4, significantCodeLength,
                  MultiByte<Gb18030Traits>::checkedCodeToBytes, applyAsciiFolds,
                  posixPropertyNameToCtype, plainIsCodeInCtype<significantCodeLength>, noCtypeRanges);
