/*
 * Looks up POSIX class names, folds ASCII case and tests code points against range lists. The
 * functions keep no state between calls and don't call one another, so no order is needed. The
 * name lookup reads characters through the codec it is given, while the case folding takes bytes
 * as ASCII.
 */
#include "text/regex/EncodingSupport.h"

#include "text/regex/CodePageData.h"
#include "text/regex/ErrorCodes.h"

namespace encoding {


namespace {

struct PosixName {
    const char* name;
    int ctype;
};

const PosixName posixNames[] = {
    {"alnum", CtypeAlnum}, {"alpha", CtypeAlpha}, {"blank", CtypeBlank}, {"cntrl", CtypeCntrl},
    {"digit", CtypeDigit}, {"graph", CtypeGraph}, {"lower", CtypeLower}, {"print", CtypePrint},
    {"punct", CtypePunct}, {"space", CtypeSpace}, {"upper", CtypeUpper}, {"xdigit", CtypeXdigit},
    {"ascii", CtypeAscii}, {"word", CtypeWord},
};

} // namespace

int posixPropertyNameToCtype(const CodecDescriptor* codec, const uint8_t* p, const uint8_t* end)
{
    // Read the name as code points so that wide encodings compare alike.
    CodePoint name[8];
    int count = 0;
    while (p < end) {
        // The longest table name, "xdigit", has six letters, so an eighth character is refused
        // before the array could overflow.
        if (count == 7)
            return ErrorInvalidCharPropertyName;
        const int length = codec->charLength(p);
        if (length > end - p)
            return ErrorInvalidCharPropertyName;
        name[count++] = asciiLower(codec->toCode(p, end));
        p += length;
    }
    for (const PosixName& candidate : posixNames) {
        int i = 0;
        while (i < count && candidate.name[i] != '\0'
               && static_cast<CodePoint>(static_cast<unsigned char>(candidate.name[i])) == name[i])
            ++i;
        // Both must end together: "alph" leaves a letter of "alpha" over, and "alphas" runs past
        // it.
        if (i == count && candidate.name[i] == '\0')
            return candidate.ctype;
    }
    return ErrorInvalidCharPropertyName;
}

int asciiApplyAllCaseFolds(int, CaseFoldVisitor visitor, void* data)
{
    for (CodePoint upper = 'A'; upper <= 'Z'; ++upper) {
        const CodePoint lower = upper + 0x20;
        // A nonzero result from the visitor ends the walk and is passed on.
        if (const int r = visitor(upper, &lower, 1, data))
            return r;
        if (const int r = visitor(lower, &upper, 1, data))
            return r;
    }
    return 0;
}

int asciiCaseFoldsOfString(const uint8_t* p, const uint8_t* end, CaseFoldItem* items)
{
    if (p >= end)
        return 0;
    const uint8_t c = *p;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
        items[0].byteLength = 1;
        items[0].codeCount = 1;
        items[0].codes[0] = c ^ 0x20;
        return 1;
    }
    return 0;
}

// The list is a count, then that many low/high pairs in ascending order. With 0x30-0x39 and
// 0x41-0x5a, code 0x40 settles on the second pair, whose low end lies above it: false.
bool codeInRangeList(const CodeRangeList* list, CodePoint code)
{
    const uint32_t n = list[0];
    const uint32_t* ranges = list + 1;
    uint32_t low = 0;
    uint32_t high = n;
    // First range whose high end is not below the code.
    while (low < high) {
        const uint32_t mid = (low + high) / 2;
        if (ranges[mid * 2 + 1] < code)
            low = mid + 1;
        else
            high = mid;
    }
    return low < n && ranges[low * 2] <= code;
}

int noCtypeRanges(int, CodePoint*, const CodeRangeList**)
{
    return ErrorNoSupportInConfig;
}

} // namespace encoding
