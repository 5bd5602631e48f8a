#pragma once

// Building blocks shared by the encoding records. Only the record sources
// include this header.

#include "text/regex/ByteReader.h"
#include "text/regex/CodecDescriptor.h"
#include "text/regex/CodePageData.h"

#include <cstdint>

namespace encoding {

// Byte access for the algorithms that are written once for both forms: bytes in
// memory relative to a base pointer, or a subject through its reader.
struct MemoryBytes {
    const uint8_t* base;
    uint8_t operator()(int64_t i) const { return base[i]; }
};
struct SubjectBytes {
    const ByteReader* reader;
    uint8_t operator()(int64_t i) const { return reader->at(i); }
};

inline bool asciiIsCtype(CodePoint code, int ctype)
{
    return code < 128 && ctype >= 0 && ctype < 15 && (typesUsAscii[code] >> ctype) & 1;
}

inline CodePoint asciiLower(CodePoint c)
{
    return c >= 'A' && c <= 'Z' ? c + 0x20 : c;
}

// The POSIX bracket names that every record knows ("Alnum" ... "Word", case
// ignored); the ctype or the invalid-property error.
int posixPropertyNameToCtype(const CodecDescriptor* codec, const uint8_t* p, const uint8_t* end);

// Case folding of the encodings that fold ASCII letters and nothing else.
int asciiApplyAllCaseFolds(int foldFlags, CaseFoldVisitor visitor, void* data);
int asciiCaseFoldsOfString(const uint8_t* p, const uint8_t* end, CaseFoldItem* items);

// Range-list membership by binary search.
bool codeInRangeList(const CodeRangeList* list, CodePoint code);

inline bool alwaysTrue(const uint8_t*, const uint8_t*) { return true; }
inline bool neverTrue(const uint8_t*, const uint8_t*) { return false; }
int noCtypeRanges(int ctype, CodePoint* singleByteLimit, const CodeRangeList** ranges);

// Writes the significant bytes of a code, high first; their number.
inline int bigEndianBytes(CodePoint code, uint8_t* out)
{
    int n = 0;
    if (code & 0xff000000u)
        out[n++] = static_cast<uint8_t>(code >> 24);
    if (code & 0xffff0000u)
        out[n++] = static_cast<uint8_t>(code >> 16);
    if (code & 0xffffff00u)
        out[n++] = static_cast<uint8_t>(code >> 8);
    out[n++] = static_cast<uint8_t>(code);
    return n;
}

inline int significantBytes(CodePoint code)
{
    return code > 0xffffff ? 4 : code > 0xffff ? 3 : code > 0xff ? 2 : 1;
}

} // namespace encoding
