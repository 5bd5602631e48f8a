// US-ASCII and the single-byte code pages: every byte is one character.

#include "text/regex/CodePageData.h"
#include "text/regex/EncodingSupport.h"
#include "text/regex/ErrorCodes.h"

using namespace encoding;

namespace {

int oneByte(const uint8_t*) { return 1; }
int subjectOneByte(const ByteReader*, int64_t) { return 1; }

// The bound is tested before the byte is read, so p == end is simply no newline.
bool byteIsNewline(const uint8_t* p, const uint8_t* end) { return p < end && *p == 0x0A; }
bool subjectByteIsNewline(const ByteReader* reader, int64_t position, int64_t end)
{
    return position < end && reader->at(position) == 0x0A;
}

// Gives 0 at the end of the text, which a caller cannot tell from a real zero byte without testing
// p itself.
CodePoint byteToCode(const uint8_t* p, const uint8_t* end) { return p < end ? *p : 0; }
CodePoint subjectByteToCode(const ByteReader* reader, int64_t position, int64_t)
{
    return reader->at(position);
}

// A code of 256 or more yields an error value in place of a length, so callers must test the
// result before they use it as a size.
int byteCodeLength(CodePoint code) { return code < 256 ? 1 : ErrorInvalidCodePointValue; }
// Keeps only the low eight bits: 0x141 would be written as 0x41. Codes therefore need to pass
// byteCodeLength first.
int byteCodeToBytes(CodePoint code, uint8_t* out)
{
    out[0] = static_cast<uint8_t>(code);
    return 1;
}

// With one byte to a character each position is already a character's head, so the position comes
// back as given and no text is read.
const uint8_t* byteCharHead(const uint8_t*, const uint8_t* s) { return s; }
int64_t subjectByteCharHead(const ByteReader*, int64_t, int64_t s) { return s; }

// The page is a template argument rather than a parameter, so each page gets its own set of static
// functions, whose plain addresses fit the descriptor's slots without any extra data pointer.
template <const CodePageData* Page>
struct CodePageOps {
    // Returns how many bytes it wrote, one or two, so out needs room for two. The sharp s becomes
    // "ss" only when the flags ask for folds to several characters; otherwise it goes through the
    // page's lower table like the other bytes.
    static int foldByte(int flags, uint8_t byte, uint8_t* out)
    {
        if (Page->sharpS && byte == 0xDF && (flags & MultiCharFold)) {
            out[0] = 's';
            out[1] = 's';
            return 2;
        }
        out[0] = Page->lower[byte];
        return 1;
    }

    // Moves *p on by one byte even when the fold writes two; the result counts bytes written, not
    // bytes read. At the end it returns 0 and leaves *p alone.
    static int foldCase(int flags, const uint8_t** p, const uint8_t* end, uint8_t* out)
    {
        if (*p >= end)
            return 0;
        const uint8_t byte = **p;
        ++*p;
        return foldByte(flags, byte, out);
    }

    static int subjectFoldCase(const ByteReader* reader, int flags, int64_t* position, int64_t,
                               uint8_t* out)
    {
        const uint8_t byte = reader->at(*position);
        ++*position;
        return foldByte(flags, byte, out);
    }

    // Reports the ASCII folds first, then the page's own pairs, then the sharp s. A non-zero
    // result from the visitor ends the walk at once and is passed on to the caller.
    static int applyAllCaseFolds(int flags, CaseFoldVisitor visitor, void* data)
    {
        if (const int r = asciiApplyAllCaseFolds(flags, visitor, data))
            return r;
        // Each pair is reported in both directions, so the visitor learns the partner from either
        // side. The code pointer refers to a local and holds only during the call.
        for (int i = 0; i < Page->pairCount; ++i) {
            const CodePoint upper = Page->pairs[i][0];
            const CodePoint lower = Page->pairs[i][1];
            if (const int r = visitor(upper, &lower, 1, data))
                return r;
            if (const int r = visitor(lower, &upper, 1, data))
                return r;
        }
        // Reported from 0xDF to "ss" only; caseFoldsOfString also covers the way back.
        if (Page->sharpS) {
            const CodePoint ss[2] = {'s', 's'};
            if (const int r = visitor(0xDF, ss, 2, data))
                return r;
        }
        return 0;
    }

    // Fills items with the alternatives for the text at p and returns their number. byteLength is
    // how much of the text an alternative replaces, codeCount how many characters stand in its
    // place.
    static int caseFoldsOfString(int, const uint8_t* p, const uint8_t* end, CaseFoldItem* items)
    {
        if (p >= end)
            return 0;
        const uint8_t c = *p;
        if (Page->sharpS && c == 0xDF) {
            static const char* const spellings[4] = {"ss", "SS", "sS", "Ss"};
            for (int i = 0; i < 4; ++i) {
                items[i].byteLength = 1;
                items[i].codeCount = 2;
                items[i].codes[0] = static_cast<uint8_t>(spellings[i][0]);
                items[i].codes[1] = static_cast<uint8_t>(spellings[i][1]);
            }
            return 4;
        }
        int n = asciiCaseFoldsOfString(p, end, items);
        if (n > 0) {
            // Two letters s in either case may also stand for one sharp s. At "sS" this adds,
            // after the ASCII items, one that replaces two bytes by the single code 0xDF, so items
            // needs a slot beyond those.
            if (Page->sharpS && (c == 's' || c == 'S') && end - p >= 2 && (p[1] == 's' || p[1] == 'S')) {
                items[n].byteLength = 2;
                items[n].codeCount = 1;
                items[n].codes[0] = 0xDF;
                ++n;
            }
            return n;
        }
        for (int i = 0; i < Page->pairCount; ++i) {
            const uint8_t* pair = Page->pairs[i];
            if (pair[0] == c || pair[1] == c) {
                items[0].byteLength = 1;
                items[0].codeCount = 1;
                // Whichever side of the pair matched, the other side is the alternative. The first
                // pair that holds the byte decides.
                items[0].codes[0] = pair[0] == c ? pair[1] : pair[0];
                return 1;
            }
        }
        return 0;
    }

    static bool isCodeInCtype(CodePoint code, int ctype)
    {
        // These tests guard both the shift and the table index: a negative ctype must not reach
        // the shift, and a code at or past typedLimit has no type here.
        if (ctype < 0 || ctype >= CtypeFirstProperty || code >= static_cast<CodePoint>(Page->typedLimit))
            return false;
        return (Page->types[code] >> ctype) & 1;
    }
};

// The initializers are positional, so their order must follow the fields of CodecDescriptor. The
// macro is defined inside the unnamed namespace but expands below it, which puts the records
// outside that namespace.
#define CODE_PAGE_RECORD(Record, Page, Name)                                                      \
    const CodecDescriptor Record = {                                                              \
        oneByte, subjectOneByte, Name, 1, 1, byteIsNewline, subjectByteIsNewline, byteToCode,     \
        subjectByteToCode, byteCodeLength, byteCodeToBytes, CodePageOps<&Page>::foldCase,         \
        CodePageOps<&Page>::subjectFoldCase, CodePageOps<&Page>::applyAllCaseFolds,               \
        CodePageOps<&Page>::caseFoldsOfString, posixPropertyNameToCtype,                          \
        CodePageOps<&Page>::isCodeInCtype, noCtypeRanges, byteCharHead, subjectByteCharHead,      \
        alwaysTrue, 0}

} // namespace

CODE_PAGE_RECORD(CodecUsAscii, codePageUsAscii, "US-ASCII");
CODE_PAGE_RECORD(CodecIso8859_1, codePageIso8859_1, "ISO-8859-1");
CODE_PAGE_RECORD(CodecIso8859_2, codePageIso8859_2, "ISO-8859-2");
CODE_PAGE_RECORD(CodecIso8859_3, codePageIso8859_3, "ISO-8859-3");
CODE_PAGE_RECORD(CodecIso8859_4, codePageIso8859_4, "ISO-8859-4");
CODE_PAGE_RECORD(CodecIso8859_5, codePageIso8859_5, "ISO-8859-5");
CODE_PAGE_RECORD(CodecIso8859_6, codePageIso8859_6, "ISO-8859-6");
CODE_PAGE_RECORD(CodecIso8859_7, codePageIso8859_7, "ISO-8859-7");
CODE_PAGE_RECORD(CodecIso8859_8, codePageIso8859_8, "ISO-8859-8");
CODE_PAGE_RECORD(CodecIso8859_9, codePageIso8859_9, "ISO-8859-9");
CODE_PAGE_RECORD(CodecIso8859_10, codePageIso8859_10, "ISO-8859-10");
CODE_PAGE_RECORD(CodecIso8859_11, codePageIso8859_11, "ISO-8859-11");
CODE_PAGE_RECORD(CodecIso8859_13, codePageIso8859_13, "ISO-8859-13");
CODE_PAGE_RECORD(CodecIso8859_14, codePageIso8859_14, "ISO-8859-14");
CODE_PAGE_RECORD(CodecIso8859_15, codePageIso8859_15, "ISO-8859-15");
CODE_PAGE_RECORD(CodecIso8859_16, codePageIso8859_16, "ISO-8859-16");
CODE_PAGE_RECORD(CodecKoi8, codePageKoi8, "KOI8");
CODE_PAGE_RECORD(CodecKoi8R, codePageKoi8R, "KOI8-R");
CODE_PAGE_RECORD(CodecCp1251, codePageCp1251, "CP1251");
