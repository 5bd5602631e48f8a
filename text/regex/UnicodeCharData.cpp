// The Latin-1 part of the Unicode character data. Code points above U+00FF
// have no types and no case folds here yet.

#include "text/regex/UnicodeCharData.h"

#include "text/regex/CodePageData.h"
#include "text/regex/EncodingSupport.h"
#include "text/regex/ErrorCodes.h"

namespace unicode {

namespace {

// The Latin-1 table of the Unicode records differs from the ISO-8859-1 code
// page in three rows: the soft hyphen is also a control, U+0085 is printable.
bool latin1IsCtype(CodePoint code, int ctype)
{
    if (code == 0xAD && ctype == CtypeCntrl)
        return true;
    if (code == 0x85 && ctype == CtypePrint)
        return true;
    return (codePageIso8859_1.types[code] >> ctype) & 1;
}

} // namespace

bool isCodeInCtype(CodePoint code, int ctype)
{
    if (ctype < 0 || ctype >= CtypeFirstProperty)
        return false;
    return code < 256 && latin1IsCtype(code, ctype);
}

int ctypeRanges(int, CodePoint*, const CodeRangeList**)
{
    return ErrorNoSupportInConfig;
}

int propertyNameToCtype(const CodecDescriptor* codec, const uint8_t* p, const uint8_t* end)
{
    return encoding::posixPropertyNameToCtype(codec, p, end);
}

int foldCode(CodePoint code, CodePoint* out)
{
    if (code == 0xDF) {
        out[0] = 's';
        out[1] = 's';
        return 2;
    }
    if (code < 256 && codePageIso8859_1.lower[code] != code) {
        out[0] = codePageIso8859_1.lower[code];
        return 1;
    }
    return 0;
}

int applyAllCaseFolds(int foldFlags, CaseFoldVisitor visitor, void* data)
{
    if (const int r = encoding::asciiApplyAllCaseFolds(foldFlags, visitor, data))
        return r;
    for (int i = 0; i < codePageIso8859_1.pairCount; ++i) {
        const CodePoint upper = codePageIso8859_1.pairs[i][0];
        const CodePoint lower = codePageIso8859_1.pairs[i][1];
        if (const int r = visitor(upper, &lower, 1, data))
            return r;
        if (const int r = visitor(lower, &upper, 1, data))
            return r;
    }
    if (foldFlags & MultiCharFold) {
        const CodePoint ss[2] = {'s', 's'};
        if (const int r = visitor(0xDF, ss, 2, data))
            return r;
    }
    return 0;
}

int caseFoldsOfString(const CodecDescriptor* codec, int, const uint8_t* p, const uint8_t* end,
                      CaseFoldItem* items)
{
    if (p >= end)
        return 0;
    const int length = codec->charLength(p);
    if (length > end - p)
        return 0;
    const CodePoint code = codec->toCode(p, end);
    if (code >= 256)
        return 0;
    CodePoint other = code;
    if (code >= 'A' && code <= 'Z')
        other = code + 0x20;
    else if (code >= 'a' && code <= 'z')
        other = code - 0x20;
    else {
        for (int i = 0; i < codePageIso8859_1.pairCount; ++i) {
            if (codePageIso8859_1.pairs[i][0] == code)
                other = codePageIso8859_1.pairs[i][1];
            else if (codePageIso8859_1.pairs[i][1] == code)
                other = codePageIso8859_1.pairs[i][0];
        }
    }
    if (other == code)
        return 0;
    items[0].byteLength = length;
    items[0].codeCount = 1;
    items[0].codes[0] = other;
    return 1;
}

} // namespace unicode
