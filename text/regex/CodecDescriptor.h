#pragma once

#include <cstdint>

struct ByteReader;

// Character types shared by every encoding. Numbers from CtypeFirstProperty on
// are encoding-specific properties.
enum Ctype : int {
    CtypeNewline = 0,
    CtypeAlpha = 1,
    CtypeBlank = 2,
    CtypeCntrl = 3,
    CtypeDigit = 4,
    CtypeGraph = 5,
    CtypeLower = 6,
    CtypePrint = 7,
    CtypePunct = 8,
    CtypeSpace = 9,
    CtypeUpper = 10,
    CtypeXdigit = 11,
    CtypeWord = 12,
    CtypeAlnum = 13,
    CtypeAscii = 14,
    CtypeFirstProperty = 15,
};

// Folds that change the number of characters (sharp s to "ss") are allowed
// only with this fold flag.
constexpr int MultiCharFold = 0x40000000;

using CodePoint = uint32_t;

// One way of writing the text at a position in another case: the bytes it
// replaces and the one to three code points it stands for.
struct CaseFoldItem {
    int byteLength = 0;
    int codeCount = 0;
    CodePoint codes[3] = {0, 0, 0};
};

// Visitor of every case-fold relation: (from, to codes, to count, data); a
// non-zero answer stops the walk and is returned.
using CaseFoldVisitor = int (*)(CodePoint from, const CodePoint* to, int toCount, void* data);

// A code-range list: the number n of ranges, then n pairs (low, high) in
// ascending order.
using CodeRangeList = uint32_t;

// Everything the engine needs to know about one character encoding. Each
// operation that reads subject text exists twice: on bytes in memory (pattern
// text) and on a subject read through a ByteReader at 64-bit positions.
// Records are constants identified by their address.
struct CodecDescriptor {
    // Length of the character whose lead byte is at p, as that byte announces it.
    // UTF-16LE and GB18030 also look at the byte after the lead, so p must
    // have one more readable byte; pattern readers check against their end.
    int (*charLength)(const uint8_t* p);
    int (*subjectCharLength)(const ByteReader* reader, int64_t position);
    const char* name;
    int maxCharLength;
    int minCharLength;
    bool (*isNewline)(const uint8_t* p, const uint8_t* end);
    bool (*subjectIsNewline)(const ByteReader* reader, int64_t position, int64_t end);
    CodePoint (*toCode)(const uint8_t* p, const uint8_t* end);
    CodePoint (*subjectToCode)(const ByteReader* reader, int64_t position, int64_t end);
    // Bytes needed for the code point, or a negative error code.
    int (*codeLength)(CodePoint code);
    // Writes the encoded bytes (at most 6); their number or a negative error code.
    int (*codeToBytes)(CodePoint code, uint8_t* out);
    // Writes the folded form of the character at *p, moves *p past it; bytes written.
    int (*foldCase)(int foldFlags, const uint8_t** p, const uint8_t* end, uint8_t* out);
    int (*subjectFoldCase)(const ByteReader* reader, int foldFlags, int64_t* position, int64_t end,
                           uint8_t* out);
    int (*applyAllCaseFolds)(int foldFlags, CaseFoldVisitor visitor, void* data);
    // Fills up to the caller's array (at least 13 items) for the text at p; the item count.
    int (*caseFoldsOfString)(int foldFlags, const uint8_t* p, const uint8_t* end, CaseFoldItem* items);
    int (*propertyNameToCtype)(const CodecDescriptor* codec, const uint8_t* p, const uint8_t* end);
    bool (*isCodeInCtype)(CodePoint code, int ctype);
    // 0 and the range list of the ctype, or a negative error code when the
    // encoding has none (callers then test byte by byte).
    int (*ctypeRanges)(int ctype, CodePoint* singleByteLimit, const CodeRangeList** ranges);
    // First byte of the character that contains s, never before start. Reads
    // the code unit at s (in UTF-16, both of its bytes) and bytes before it.
    const uint8_t* (*charHead)(const uint8_t* start, const uint8_t* s);
    int64_t (*subjectCharHead)(const ByteReader* reader, int64_t start, int64_t s);
    bool (*allowsReverseMatch)(const uint8_t* p, const uint8_t* end);
    unsigned flags;
};

constexpr unsigned CodecUnicode = 1u;

inline bool isUnicodeCodec(const CodecDescriptor* codec)
{
    return codec && (codec->flags & CodecUnicode) != 0;
}

// The 32 records.
extern const CodecDescriptor CodecUsAscii;
extern const CodecDescriptor CodecIso8859_1;
extern const CodecDescriptor CodecIso8859_2;
extern const CodecDescriptor CodecIso8859_3;
extern const CodecDescriptor CodecIso8859_4;
extern const CodecDescriptor CodecIso8859_5;
extern const CodecDescriptor CodecIso8859_6;
extern const CodecDescriptor CodecIso8859_7;
extern const CodecDescriptor CodecIso8859_8;
extern const CodecDescriptor CodecIso8859_9;
extern const CodecDescriptor CodecIso8859_10;
extern const CodecDescriptor CodecIso8859_11;
extern const CodecDescriptor CodecIso8859_13;
extern const CodecDescriptor CodecIso8859_14;
extern const CodecDescriptor CodecIso8859_15;
extern const CodecDescriptor CodecIso8859_16;
extern const CodecDescriptor CodecKoi8;
extern const CodecDescriptor CodecKoi8R;
extern const CodecDescriptor CodecCp1251;
extern const CodecDescriptor CodecUtf8;
extern const CodecDescriptor CodecUtf16LE;
extern const CodecDescriptor CodecUtf16BE;
extern const CodecDescriptor CodecUtf32LE;
extern const CodecDescriptor CodecUtf32BE;
extern const CodecDescriptor CodecEucJp;
extern const CodecDescriptor CodecEucKr;
extern const CodecDescriptor CodecEucCn;
extern const CodecDescriptor CodecEucTw;
extern const CodecDescriptor CodecShiftJis;
extern const CodecDescriptor CodecCp932;
extern const CodecDescriptor CodecBig5;
extern const CodecDescriptor CodecGb18030;

// The records in the order in which names are looked up.
constexpr int CodecRecordCount = 32;
const CodecDescriptor* const* codecRecords();

// The first record, in lookup order, whose name equals the given one with
// letter case ignored; null when none does.
const CodecDescriptor* findCodecByName(const char* name);
