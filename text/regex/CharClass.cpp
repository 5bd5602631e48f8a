/*
 * Parses bracketed character classes and builds the nodes for them. A class is a set of 256 bits
 * for codes that take a single byte and a sorted list of code ranges for the others, with a flag
 * for negation. parseCharClass runs parseClassBody over the tokens of fetchClassToken; the body
 * holds the last value back until it knows whether a range follows, and merges nested classes and
 * "&&" operands as plain sets. On the way the parse environment learns whether PCRE2 could read
 * the same pattern. Errors are negative return values.
 */
#include "text/regex/CharClass.h"

#include "text/regex/CharStepping.h"
#include "text/regex/CodecDescriptor.h"
#include "text/regex/ErrorCodes.h"
#include "text/regex/ParseEnv.h"
#include "text/regex/PatternSyntax.h"
#include "text/regex/RegexRecord.h"
#include "text/regex/SharedClassCache.h"
#include "text/regex/SyntaxBits.h"
#include "text/regex/SyntaxNode.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace {

using Range = std::pair<CodePoint, CodePoint>;
using Ranges = std::vector<Range>;

// The largest 32-bit code. Adding 1 to it wraps to 0, which the range arithmetic below has to
// avoid.
constexpr CodePoint MaxCode = 0xFFFFFFFFu;

// Where the ranges begin when a class takes in "all multi-byte characters": at 0 if no character
// of the encoding fits one byte, else right after ASCII.
CodePoint multiByteStart(const CodecDescriptor* codec) { return codec->minCharLength > 1 ? 0 : 0x80; }

// The name PCRE2 gives the class of a property, alike on ASCII text; null
// where it has none.
const char* pcreAsciiPropertyName(int ctype)
{
    switch (ctype) {
    case CtypeAlpha:
        return "L";
    case CtypeDigit:
        return "Nd";
    case CtypeLower:
        return "Ll";
    case CtypeUpper:
        return "Lu";
    case CtypeSpace:
        return "Xsp";
    case CtypeWord:
        return "Xwd";
    case CtypeAlnum:
        return "Xan";
    default:
        return nullptr;
    }
}

// Whether PCRE2 reads a POSIX bracket of this class (by its ASCII tables)
// as the engine reads it in a Unicode encoding, on ASCII text.
bool posixBracketAsciiAlike(int ctype)
{
    // ASCII tables count "$" and "+" as punctuation, while Unicode files them under symbols.
    return ctype != CtypePunct;
}

// A list is its number of ranges followed by pairs: {2, 10, 20, 30, 40} is 10 to 20 and 30 to 40.
// A null list is an empty set.
Ranges toRanges(const uint32_t* list)
{
    Ranges out;
    if (!list)
        return out;
    const uint32_t n = list[0];
    out.reserve(n);
    for (uint32_t i = 0; i < n; ++i)
        out.emplace_back(list[1 + 2 * i], list[2 + 2 * i]);
    return out;
}

// The class's own buffer goes before the static list; the two are not added together.
Ranges classRanges(const Node* cc)
{
    if (cc->ranges)
        return toRanges(cc->ranges->data);
    return toRanges(cc->staticRanges);
}

// Sorts the ranges and joins those that overlap or touch: 5 to 9 and 1 to 4 become 1 to 9. The
// functions that walk ranges in order rely on this form. A range that ends at MaxCode is tested
// first, because its end plus 1 would wrap to 0 and the ranges inside it would not be joined.
Ranges normalise(Ranges v)
{
    std::sort(v.begin(), v.end());
    Ranges out;
    for (const Range& r : v) {
        if (!out.empty() && (out.back().second == MaxCode || r.first <= out.back().second + 1)) {
            out.back().second = std::max(out.back().second, r.second);
        } else {
            out.push_back(r);
        }
    }
    return out;
}

// Expects sorted, disjoint ranges. With 0x90 to 0x9F taken out of 0x80 to MaxCode it leaves 0x80
// to 0x8F and 0xA0 to MaxCode; an empty input gives the whole span.
Ranges complement(const Ranges& v, CodePoint low, CodePoint high)
{
    Ranges out;
    // 64 bits wide, so that after a range ending at MaxCode the next code is 2^32, above any high,
    // and nothing more is added.
    uint64_t next = low;
    for (const Range& r : v) {
        if (r.second < low)
            continue;
        if (r.first > high)
            break;
        if (r.first > next)
            out.emplace_back(static_cast<CodePoint>(next), r.first - 1);
        next = static_cast<uint64_t>(r.second) + 1;
    }
    if (next <= high)
        out.emplace_back(static_cast<CodePoint>(next), high);
    return out;
}

// Walks two sorted lists together. The range that ends first cannot meet anything further on, so
// that one is passed over. 0 to 10 and 20 to 30 against 5 to 25 give 5 to 10 and 20 to 25.
Ranges intersect(const Ranges& a, const Ranges& b)
{
    Ranges out;
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const CodePoint lo = std::max(a[i].first, b[j].first);
        const CodePoint hi = std::min(a[i].second, b[j].second);
        if (lo <= hi)
            out.emplace_back(lo, hi);
        if (a[i].second < b[j].second)
            ++i;
        else
            ++j;
    }
    return out;
}

// Replaces whatever ranges the class had, its own or static. The old buffer goes first, so after
// an error the class has no ranges at all. An empty set is kept as no list rather than as a list
// of length 0.
int storeRanges(Node* cc, const Ranges& v)
{
    if (cc->ranges) {
        freeRangeBuffer(cc->ranges);
        cc->ranges = nullptr;
    }
    cc->staticRanges = nullptr;
    if (v.empty())
        return 0;
    if (v.size() > MaxCodeRanges)
        return ErrorTooManyMultiByteRanges;
    auto* buffer = static_cast<RangeBuffer*>(std::malloc(sizeof(RangeBuffer)));
    if (!buffer)
        return ErrorMemory;
    // Counted in 32-bit words: one for the number of ranges and two for each, so 3 ranges take 7.
    buffer->capacity = static_cast<int>(1 + 2 * v.size());
    buffer->data = static_cast<uint32_t*>(std::malloc(sizeof(uint32_t) * static_cast<size_t>(buffer->capacity)));
    if (!buffer->data) {
        std::free(buffer);
        return ErrorMemory;
    }
    buffer->data[0] = static_cast<uint32_t>(v.size());
    for (size_t i = 0; i < v.size(); ++i) {
        buffer->data[1 + 2 * i] = v[i].first;
        buffer->data[2 + 2 * i] = v[i].second;
    }
    cc->ranges = buffer;
    return 0;
}

// The set a class stands for, negation applied: bits and ranges.
struct ClassSet {
    uint32_t bits[8];
    Ranges ranges;
};

// Set operations cannot work on a class that is stored as "not these", so the negation is carried
// out here. In a multi-byte encoding a negated "a" becomes the 255 other bits and every code from
// multiByteStart to MaxCode. Encodings with single bytes only have no ranges to deal with.
ClassSet materialise(const Node* cc, const CodecDescriptor* codec)
{
    ClassSet set;
    std::memcpy(set.bits, cc->bits, sizeof set.bits);
    set.ranges = codec->maxCharLength > 1 ? classRanges(cc) : Ranges();
    if (cc->classFlags & ClassNegated) {
        for (uint32_t& w : set.bits)
            w = ~w;
        if (codec->maxCharLength > 1)
            set.ranges = complement(set.ranges, multiByteStart(codec), MaxCode);
    }
    return set;
}

int storeSet(Node* cc, const ClassSet& set)
{
    std::memcpy(cc->bits, set.bits, sizeof set.bits);
    // The set already has the negation in it; a flag left standing would turn it round a second
    // time.
    cc->classFlags &= ~ClassNegated;
    return storeRanges(cc, normalise(set.ranges));
}

// cc = cc AND other (cc OR other).
int combineClasses(Node* cc, const Node* other, bool intersection, const CodecDescriptor* codec)
{
    ClassSet a = materialise(cc, codec);
    const ClassSet b = materialise(other, codec);
    for (int i = 0; i < 8; ++i)
        a.bits[i] = intersection ? (a.bits[i] & b.bits[i]) : (a.bits[i] | b.bits[i]);
    if (codec->maxCharLength > 1) {
        if (intersection) {
            // intersect needs sorted input, while the union may simply append, as storeSet puts
            // the result in order.
            a.ranges = intersect(normalise(a.ranges), normalise(b.ranges));
        } else {
            a.ranges.insert(a.ranges.end(), b.ranges.begin(), b.ranges.end());
        }
    }
    return storeSet(cc, a);
}

// Being below 256 is not enough: in UTF-8 the code 0xE9 takes two bytes and so belongs to the
// ranges.
bool isSingleByteValue(const CodecDescriptor* codec, CodePoint code)
{
    return code < 256 && codec->codeLength(code) == 1;
}

// Adds a set of code points given as ranges: codes below the limit as bits,
// the rest as ranges.
int addRangesToClass(Node* cc, const Ranges& v, CodePoint limit)
{
    // Starts from the ranges the class has, so the new ones are added to them. With a limit of
    // 128, the range 0x60 to 0x17F sets the bits 0x60 to 0x7F and adds the range 0x80 to 0x17F. A
    // limit of 0 sends everything to the ranges.
    Ranges rest = classRanges(cc);
    for (const Range& r : v) {
        if (r.first < limit) {
            const CodePoint hi = std::min<CodePoint>(r.second, std::min<CodePoint>(limit - 1, 255));
            for (CodePoint c = r.first; c <= hi; ++c)
                bitsetSet(cc->bits, static_cast<int>(c));
        }
        if (r.second >= limit)
            rest.emplace_back(std::max(r.first, limit), r.second);
    }
    return storeRanges(cc, normalise(rest));
}

struct PosixName {
    const char* name;
    int ctype;
};

// No name here may be the beginning of another: parsePosixBracket takes the first that fits and
// then insists on ":]".
const PosixName posixNames[] = {
    {"alnum", CtypeAlnum}, {"alpha", CtypeAlpha}, {"blank", CtypeBlank},   {"cntrl", CtypeCntrl},
    {"digit", CtypeDigit}, {"graph", CtypeGraph}, {"lower", CtypeLower},   {"print", CtypePrint},
    {"punct", CtypePunct}, {"space", CtypeSpace}, {"upper", CtypeUpper},   {"xdigit", CtypeXdigit},
    {"ascii", CtypeAscii}, {"word", CtypeWord},
};

// Whether the pattern at p spells the ASCII text (compared by code point).
bool spells(const uint8_t* p, const uint8_t* end, const CodecDescriptor* codec, const char* text,
            const uint8_t** after)
{
    // Characters are decoded before they are compared, so this also works where a letter takes
    // more than one byte. The end position is handed back only after a full match.
    for (const char* t = text; *t; ++t) {
        if (p >= end || codec->toCode(p, end) != static_cast<uint8_t>(*t))
            return false;
        patternFetch(&p, end, codec);
    }
    *after = p;
    return true;
}

// Whether ":]" comes before the next unescaped "]".
bool posixCloseAhead(const uint8_t* p, const uint8_t* end, ParseEnv* env)
{
    const CodecDescriptor* codec = env->codec;
    while (p < end) {
        const CodePoint c = patternFetch(&p, end, codec);
        if (c == ':' && patternPeekIs(p, end, codec, ']'))
            return true;
        if (c == ']')
            return false;
        // The first meta character is the escape; the character after it is skipped, so that an
        // escaped "]" does not end the search.
        if (c == env->syntax->metaChars[0] && p < end)
            patternFetch(&p, end, codec);
    }
    return false;
}

// After "[:": 1 when a POSIX bracket was added, 0 when "[" is literal and the
// position is to go back to right after it, or an error.
int parsePosixBracket(Node* cc, const uint8_t** src, const uint8_t* end, ParseEnv* env)
{
    const CodecDescriptor* codec = env->codec;
    const uint8_t* p = *src;
    bool negated = false;
    if (patternPeekIs(p, end, codec, '^')) {
        patternFetch(&p, end, codec);
        negated = true;
    }
    if (strLength(codec, p, end) >= 3) {
        for (const PosixName& n : posixNames) {
            const uint8_t* after = nullptr;
            if (spells(p, end, codec, n.name, &after)) {
                const uint8_t* closeEnd = nullptr;
                // "[:alphabet:]" begins with "alpha" but does not close after it, which is an
                // error and not a literal "[".
                if (!spells(after, end, codec, ":]", &closeEnd))
                    return ErrorInvalidPosixBracketType;
                // AsciiOnly narrows the brackets too, unless UnicodePosixBrackets exempts them.
                const bool asciiOnly = (env->options & AsciiOnly) && !(env->options & UnicodePosixBrackets);
                const int r = addCtypeToClass(cc, n.ctype, negated, asciiOnly, env);
                if (r < 0)
                    return r;
                if (isUnicodeCodec(codec)) {
                    if (posixBracketAsciiAlike(n.ctype))
                        env->pcreNeedsAscii = true;
                    else
                        env->pcreIncompatible = true;
                }
                *src = closeEnd;
                return 1;
            }
        }
    }
    // Not a name of the table: the first ":" within 20 characters decides.
    const uint8_t* q = p;
    // "foo:]" is an error, because an unknown name is properly closed. In "a:b:]" the first ":" is
    // not followed by "]", so the whole is no bracket and "[" is literal.
    for (int i = 0; i < 20 && q < end; ++i) {
        const CodePoint c = patternFetch(&q, end, codec);
        if (c == ']')
            break;
        if (c == ':') {
            if (patternPeekIs(q, end, codec, ']'))
                return ErrorInvalidPosixBracketType;
            break;
        }
    }
    return 0;
}

// What the last token left waiting: nothing, a value meant for the bits, a value meant for the
// ranges, or a whole class that has been added already and only matters to a following "-".
enum class Pending { None, Byte, Code, Class };

// Start is before the first member, Value after a value or a class, Range after "a-" with its
// upper end still to come, and Complete right after a closed range. The pending value is not in
// the class until flushPending puts it there.
struct ClassState {
    enum { Start, Value, Range, Complete } state = Start;
    Pending pending = Pending::None;
    CodePoint value = 0;
};

int flushPending(Node* cc, ClassState& st)
{
    if (st.pending == Pending::Byte) {
        bitsetSet(cc->bits, static_cast<int>(st.value));
    } else if (st.pending == Pending::Code) {
        const int r = addCodeRange(&cc->ranges, st.value, st.value);
        if (r < 0)
            return r;
    }
    st.pending = Pending::None;
    return 0;
}

// Two byte values only set bits. From a byte up to a longer character, such as "a" to U+0101 in
// UTF-8, the bits are set up to 255 and the full range is stored as well; classHasCode chooses
// between the two by the character's length. A reversed range adds nothing where the syntax allows
// it and is an error elsewhere.
int addValueRange(Node* cc, Pending lowKind, CodePoint low, Pending highKind, CodePoint high, ParseEnv* env)
{
    if (low > high) {
        if (isBehavior(env, AllowEmptyRangeInCClass))
            return 0;
        return ErrorEmptyRangeInCharClass;
    }
    if (lowKind == Pending::Byte && highKind == Pending::Byte) {
        if (high > 255)
            return ErrorInvalidCodePointValue;
        for (CodePoint c = low; c <= high; ++c)
            bitsetSet(cc->bits, static_cast<int>(c));
        return 0;
    }
    if (lowKind == Pending::Byte) {
        for (CodePoint c = low; c <= std::min<CodePoint>(high, 255); ++c)
            bitsetSet(cc->bits, static_cast<int>(c));
    }
    return addCodeRange(&cc->ranges, low, high);
}

// A value of the class: a byte value or a code point, from a character,
// code-point or raw-byte token (raw bytes gathered into one character).
int classValue(PatternToken* tok, const uint8_t** src, const uint8_t* end, ParseEnv* env, Pending* kind,
               CodePoint* value)
{
    const CodecDescriptor* codec = env->codec;
    // In a multi-byte encoding raw bytes have to make up a character: in UTF-8 "\xC3\xA9" becomes
    // the code 0xE9. The first byte tells how many are wanted, and the rest must be raw bytes in
    // the same notation. "\xC3\251" mixes hexadecimal with octal, stops at one byte of two and is
    // refused.
    if (tok->kind == TokenRawByte && codec->maxCharLength > 1) {
        uint8_t bytes[8] = {0};
        int count = 0;
        bytes[count++] = static_cast<uint8_t>(tok->code);
        const int base = tok->base;
        const int wanted = codec->charLength(bytes);
        while (count < wanted && count < codec->maxCharLength) {
            // Read ahead through a copy of the position, so a token that does not belong to the
            // character stays for the caller.
            const uint8_t* p = *src;
            PatternToken next;
            const int r = fetchClassToken(&next, &p, end, env);
            if (r < 0)
                return r;
            if (next.kind != TokenRawByte || next.base != base)
                break;
            bytes[count++] = static_cast<uint8_t>(next.code);
            *src = p;
        }
        if (count < codec->minCharLength || count < wanted)
            return ErrorTooShortMultiByteString;
        if (count == 1) {
            *kind = Pending::Byte;
            *value = bytes[0];
            return 0;
        }
        *kind = Pending::Code;
        *value = codec->toCode(bytes, bytes + count);
        return 0;
    }
    const CodePoint code = tok->code;
    if (tok->kind == TokenRawByte) {
        *kind = Pending::Byte;
        *value = code & 0xff;
        return 0;
    }
    const int length = codec->codeLength(code);
    if (length < 0)
        return length;
    *kind = code < 256 && length == 1 ? Pending::Byte : Pending::Code;
    *value = code;
    return 0;
}

int parseClassBody(Node* cc, const uint8_t** src, const uint8_t* end, ParseEnv* env);

} // namespace

void freeRangeBuffer(RangeBuffer* buffer)
{
    if (!buffer)
        return;
    std::free(buffer->data);
    std::free(buffer);
}

// Unpacks the list, adds the range, brings it into order and writes everything back, so the buffer
// stays sorted and disjoint after each call. Bounds in the wrong order are swapped. When there are
// too many ranges or the memory cannot grow, the old contents are kept.
int addCodeRange(RangeBuffer** buffer, CodePoint from, CodePoint to)
{
    if (from > to)
        std::swap(from, to);
    Ranges v = toRanges(*buffer ? (*buffer)->data : nullptr);
    v.emplace_back(from, to);
    v = normalise(v);
    if (v.size() > MaxCodeRanges)
        return ErrorTooManyMultiByteRanges;
    RangeBuffer* b = *buffer;
    if (!b) {
        b = static_cast<RangeBuffer*>(std::malloc(sizeof(RangeBuffer)));
        if (!b)
            return ErrorMemory;
        b->data = nullptr;
        b->capacity = 0;
        *buffer = b;
    }
    const int needed = static_cast<int>(1 + 2 * v.size());
    if (b->capacity < needed) {
        // The first allocation has room for two ranges (1 + 2 × 2 words) and then doubles: three
        // ranges need 7 words and get 10.
        int capacity = b->capacity > 0 ? b->capacity : 5;
        while (capacity < needed)
            capacity *= 2;
        auto* data = static_cast<uint32_t*>(std::realloc(b->data, sizeof(uint32_t) * static_cast<size_t>(capacity)));
        if (!data)
            return ErrorMemory;
        b->data = data;
        b->capacity = capacity;
    }
    b->data[0] = static_cast<uint32_t>(v.size());
    for (size_t i = 0; i < v.size(); ++i) {
        b->data[1 + 2 * i] = v[i].first;
        b->data[2 + 2 * i] = v[i].second;
    }
    return 0;
}

// The length decides where to look: one-byte codes in the bits, longer ones in the ranges.
// Negation is not applied here.
bool classHasCode(const Node* cc, int charLength, CodePoint code)
{
    if (charLength <= 1 && code < 256)
        return bitsetAt(cc->bits, static_cast<int>(code));
    const uint32_t* list = cc->ranges ? cc->ranges->data : cc->staticRanges;
    return list && regexCodeInRangeList(list, code);
}

int addCodeToClass(Node* cc, CodePoint code, ParseEnv* env)
{
    if (isSingleByteValue(env->codec, code)) {
        bitsetSet(cc->bits, static_cast<int>(code));
        return 0;
    }
    return addCodeRange(&cc->ranges, code, code);
}

int addCtypeToClass(Node* cc, int ctype, bool negated, bool asciiOnly, ParseEnv* env)
{
    const CodecDescriptor* codec = env->codec;
    CodePoint limit = 0;
    const CodeRangeList* list = nullptr;
    // An encoding may know a character type as a list of ranges. If it reports that it has no such
    // support, each byte value is asked about further down; any other error goes back to the
    // caller.
    const int r = codec->ctypeRanges(ctype, &limit, &list);
    if (r == 0) {
        Ranges v = toRanges(list);
        // Cut to ASCII before negating, so that a negated ASCII digit class takes in every
        // non-ASCII digit: 0 to 0x2F and 0x3A to MaxCode.
        if (asciiOnly)
            v = intersect(v, Ranges{{0, 127}});
        if (negated)
            v = complement(v, 0, asciiOnly ? MaxCode : 0x7FFFFFFFu);
        return addRangesToClass(cc, v, limit);
    }
    if (r != ErrorNoSupportInConfig)
        return r;
    if (ctype < 1 || ctype > 14)
        return ErrorParserBug;
    const bool multiByte = codec->maxCharLength > 1;
    const CodePoint mbStart = multiByteStart(codec);
    // For these three types every multi-byte character counts as a member. The plain form
    // therefore adds the whole multi-byte span and the negated form leaves it out; with asciiOnly
    // it is the other way round.
    if (ctype == CtypeGraph || ctype == CtypePrint || ctype == CtypeWord) {
        const int maxCode = asciiOnly ? 128 : 256;
        if (!negated) {
            for (int c = 0; c < maxCode; ++c) {
                if (codec->codeLength(static_cast<CodePoint>(c)) == 1
                    && codec->isCodeInCtype(static_cast<CodePoint>(c), ctype))
                    bitsetSet(cc->bits, c);
            }
            if (!asciiOnly && multiByte)
                return addCodeRange(&cc->ranges, mbStart, MaxCode);
        } else {
            for (int c = 0; c < 256; ++c) {
                const int length = codec->codeLength(static_cast<CodePoint>(c));
                // For a negated word class, values that the encoding cannot write as a character
                // are left out; for the other two types they are taken in.
                if (ctype == CtypeWord && length <= 0)
                    continue;
                if (c >= maxCode || !codec->isCodeInCtype(static_cast<CodePoint>(c), ctype))
                    bitsetSet(cc->bits, c);
            }
            if (asciiOnly && multiByte)
                return addCodeRange(&cc->ranges, mbStart, MaxCode);
        }
        return 0;
    }
    // For the remaining types only one-byte characters can be members. A negated class thus holds
    // each byte value that is not a member and all multi-byte characters.
    for (int c = 0; c < 256; ++c) {
        const bool in = codec->codeLength(static_cast<CodePoint>(c)) == 1
                        && (!asciiOnly || c < 128) && codec->isCodeInCtype(static_cast<CodePoint>(c), ctype);
        if (in != negated)
            bitsetSet(cc->bits, c);
    }
    if (negated && multiByte)
        return addCodeRange(&cc->ranges, mbStart, MaxCode);
    return 0;
}

int ctypeClassNode(Node** out, int ctype, bool negated, ParseEnv* env)
{
    const bool asciiOnly = (env->options & AsciiOnly) != 0;
    if (!asciiOnly) {
        // A long Unicode list is worth building once per encoding; a short
        // one costs less to copy than to look up.
        CodePoint limit = 0;
        const CodeRangeList* list = nullptr;
        if (env->codec->ctypeRanges(ctype, &limit, &list) == 0 && list && list[0] >= SharedClassMinRanges) {
            Node* shared = sharedCtypeClass(env->codec, ctype, negated, list, limit);
            if (!shared)
                return ErrorMemory;
            *out = shared;
            return 0;
        }
    }
    Node* cc = newClassNode();
    if (!cc)
        return ErrorMemory;
    // The type is added as it is and the negation left to the flag, since the node holds nothing
    // else. Inside brackets a negated type is mixed with other members, so there addCtypeToClass
    // has to work the negation out.
    const int r = addCtypeToClass(cc, ctype, false, asciiOnly, env);
    if (r < 0) {
        freeNode(cc);
        return r;
    }
    if (negated)
        cc->classFlags |= ClassNegated;
    *out = cc;
    return 0;
}

// Records that the pattern bytes between the two positions are to be replaced by the spelling in
// the form for PCRE2. In a pattern "\h\h" the first covers 0 to 2 and the second starts at 2,
// which is in order. A place that is out of order, overlaps the last one or finds no free slot
// makes the pattern incompatible instead.
void notePcreSpelling(const uint8_t* from, const uint8_t* to, const char* spelling, ParseEnv* env)
{
    re_pattern_buffer* reg = env->regex;
    const int count = reg->pcrePropertyCount;
    const auto at = static_cast<uint32_t>(from - env->pattern);
    // Spellings are put in from the last: they must come in pattern order.
    const bool inOrder = count == 0 || reg->pcreProperties[count - 1].at + reg->pcreProperties[count - 1].length <= at;
    if (from < env->pattern || !inOrder || count >= PropertySpellingSlots) {
        env->pcreIncompatible = true;
        return;
    }
    reg->pcreProperties[reg->pcrePropertyCount++] = {at, static_cast<uint32_t>(to - from), spelling};
    if (isUnicodeCodec(env->codec))
        env->pcreNeedsAscii = true;
}

// Grammars name classes by properties ("\\p{upper}") that PCRE2 spells
// otherwise or not at all; in a Unicode encoding, where the two read such a
// class alike on ASCII text, PCRE2's form takes its own name for it.
void notePcreProperty(const uint8_t* name, const uint8_t* nameEnd, int ctype, ParseEnv* env)
{
    const char* spelling = pcreAsciiPropertyName(ctype);
    if (!spelling || !isUnicodeCodec(env->codec)) {
        env->pcreIncompatible = true;
        return;
    }
    notePcreSpelling(name, nameEnd, spelling, env);
}

// Reads a name up to "}" and returns its type. The position moves past the brace only on success;
// otherwise it stays, and the error text is set for the message.
int propertyNameCtype(const uint8_t** src, const uint8_t* end, ParseEnv* env)
{
    const CodecDescriptor* codec = env->codec;
    const uint8_t* start = *src;
    const uint8_t* p = start;
    while (p < end) {
        const uint8_t* before = p;
        const CodePoint c = patternFetch(&p, end, codec);
        if (c == '}') {
            const int ctype = codec->propertyNameToCtype(codec, start, before);
            if (ctype < 0) {
                env->errorText = start;
                env->errorTextEnd = before;
                return ctype;
            }
            *src = p;
            notePcreProperty(start, before, ctype, env);
            return ctype;
        }
        // These characters end the search, so a forgotten brace does not pull the rest of the
        // pattern into the error text. For "up(per}" that text is "up(".
        if (c == '(' || c == ')' || c == '{' || c == '|') {
            env->errorText = start;
            env->errorTextEnd = p;
            return ErrorInvalidCharPropertyName;
        }
    }
    env->errorText = start;
    env->errorTextEnd = end;
    return ErrorInvalidCharPropertyName;
}

int propertyClassNode(Node** out, bool negated, const uint8_t** src, const uint8_t* end, ParseEnv* env)
{
    const int ctype = propertyNameCtype(src, end, env);
    if (ctype < 0)
        return ctype;
    Node* cc = newClassNode();
    if (!cc)
        return ErrorMemory;
    // The ASCII option is passed as false, so a property keeps its full range even when AsciiOnly
    // is set.
    const int r = addCtypeToClass(cc, ctype, false, false, env);
    if (r < 0) {
        freeNode(cc);
        return r;
    }
    if (negated)
        cc->classFlags |= ClassNegated;
    *out = cc;
    return 0;
}

// True when the class holds exactly one code, in the bits or as a range of one point; the code is
// written only then. A negated class is turned down without a look at its members.
bool classSingleMember(const Node* cc, CodePoint* code)
{
    if (cc->classFlags & ClassNegated)
        return false;
    const uint32_t* list = cc->ranges ? cc->ranges->data : cc->staticRanges;
    int members = 0;
    CodePoint found = 0;
    if (list) {
        if (list[0] > 1 || (list[0] == 1 && list[1] != list[2]))
            return false;
        if (list[0] == 1) {
            found = list[1];
            ++members;
        }
    }
    for (int w = 0; w < 8; ++w) {
        uint32_t bits = cc->bits[w];
        while (bits) {
            const int b = __builtin_ctz(bits);
            // Clears the lowest set bit, so the loop runs once for each member and stops at the
            // second. Bit 1 of word 3 is 3 × 32 + 1 = 97, the letter "a".
            bits &= bits - 1;
            found = static_cast<CodePoint>(w * 32 + b);
            if (++members > 1)
                return false;
        }
    }
    if (members != 1)
        return false;
    *code = found;
    return true;
}

namespace {

struct WidenData {
    Node* cc;
    const Node* original;
    ParseEnv* env;
    Node* alternatives; // AltNode chain of multi-character strings
    // Points at the link where the next string is to be hung, which keeps the chain in the order
    // of the visits.
    Node** tail;
    int error;
    Ranges added; // one-point ranges, stored once at the end
};

int widenVisitor(CodePoint from, const CodePoint* to, int toCount, void* data)
{
    auto* d = static_cast<WidenData*>(data);
    const CodecDescriptor* codec = d->env->codec;
    const int fromLength = codec->codeLength(from);
    if (fromLength < 0)
        return 0;
    // Asked of the unwidened copy and not of the class being changed, so a code added by one fold
    // does not bring in further codes through the next.
    const bool in = classHasCode(d->original, fromLength, from);
    if (!in)
        return 0;
    if (toCount == 1) {
        // One-byte targets go straight into the bits. The others are gathered, because storing
        // them one by one would sort and rewrite the list every time.
        if (codec->minCharLength == 1 && to[0] < 256 && codec->codeLength(to[0]) == 1)
            bitsetSet(d->cc->bits, static_cast<int>(to[0]));
        else
            d->added.emplace_back(to[0], to[0]);
        return 0;
    }
    // A set can hold only single characters. A fold such as "ß" to "ss" needs a string beside the
    // class, and a negated class gets none.
    if (d->cc->classFlags & ClassNegated)
        return 0;
    uint8_t bytes[32];
    int length = 0;
    for (int i = 0; i < toCount; ++i) {
        const int n = codec->codeToBytes(to[i], bytes + length);
        if (n < 0)
            return 0;
        length += n;
    }
    Node* s = newStringNode(bytes, bytes + length);
    Node* alt = s ? newAltNode(s, nullptr) : nullptr;
    if (!alt) {
        // The string has no owner yet when its alternative cannot be made, so it is freed here.
        freeNode(s);
        d->error = ErrorMemory;
        return 1;
    }
    s->stringFlags |= StringAmbiguous;
    *d->tail = alt;
    d->tail = &alt->cdr;
    return 0;
}

} // namespace

// Adds the case variants of the members. The result is the class itself or, when some variants are
// longer than one character, an alternation that starts with the class and goes on with those
// strings. After an error the class still belongs to the caller.
int caseFoldWidenClass(Node** out, Node* cc, ParseEnv* env)
{
    Node* original = newClassNode();
    if (!original)
        return ErrorMemory;
    // The copy takes the members without the negation flag. In a negated class the excluded
    // letters are what gets widened, so "[^k]" comes to exclude "K" as well.
    std::memcpy(original->bits, cc->bits, sizeof cc->bits);
    int r = storeRanges(original, classRanges(cc));
    if (r < 0) {
        freeNode(original);
        return r;
    }
    WidenData d{cc, original, env, nullptr, nullptr, 0, {}};
    d.tail = &d.alternatives;
    env->codec->applyAllCaseFolds(static_cast<int>(env->caseFoldFlags), widenVisitor, &d);
    freeNode(original);
    if (!d.error && !d.added.empty()) {
        Ranges all = classRanges(cc);
        all.insert(all.end(), d.added.begin(), d.added.end());
        d.error = storeRanges(cc, normalise(all));
    }
    if (d.error) {
        freeNode(d.alternatives);
        return d.error;
    }
    if (!d.alternatives) {
        *out = cc;
        return 0;
    }
    Node* top = newAltNode(cc, d.alternatives);
    if (!top) {
        freeNode(d.alternatives);
        return ErrorMemory;
    }
    *out = top;
    return 0;
}

// Returns the token's kind, or a negative error. The position moves only on success, and a caller
// can look ahead by passing a copy of its own. An escape that the syntax does not enable stays an
// ordinary character with the letter as its code.
int fetchClassToken(PatternToken* tok, const uint8_t** src, const uint8_t* end, ParseEnv* env)
{
    const CodecDescriptor* codec = env->codec;
    const uint8_t* p = *src;
    *tok = PatternToken();
    if (p >= end) {
        tok->kind = TokenEnd;
        return TokenEnd;
    }
    // The token's start is kept so that a mistaken "[:" can be taken back and octal digits can be
    // read again from the first one.
    tok->backp = p;
    CodePoint c = patternFetch(&p, end, codec);
    tok->kind = TokenChar;
    tok->code = c;
    if (c == ']') {
        tok->kind = TokenClassClose;
    } else if (c == '-') {
        tok->kind = TokenClassRange;
    } else if (c == '[') {
        // "[:" opens a POSIX bracket only if ":]" comes before the next "]". Otherwise "[" opens a
        // nested class where the syntax has them, and is literal where it does not.
        if (isOp(env, OpPosixBracket) && patternPeekIs(p, end, codec, ':') && posixCloseAhead(p, end, env)) {
            patternFetch(&p, end, codec);
            tok->kind = TokenPosixBracketOpen;
        } else if (isOp2(env, Op2CClassSetOp)) {
            tok->kind = TokenClassNestedOpen;
            env->pcreIncompatible = true;
        }
    } else if (c == '&') {
        if (isOp2(env, Op2CClassSetOp) && patternPeekIs(p, end, codec, '&')) {
            patternFetch(&p, end, codec);
            tok->kind = TokenClassAnd;
            env->pcreIncompatible = true;
        }
    } else if (c == env->syntax->metaChars[0] && isBehavior(env, BackslashEscapeInCClass)
               && !isOp2(env, Op2IneffectiveEscape)) {
        if (p >= end)
            return ErrorEndPatternAtEscape;
        c = patternFetch(&p, end, codec);
        tok->code = c;
        tok->escaped = true;
        switch (c) {
        case 'w':
        case 'W':
            if (isOp(env, OpEscWWord)) {
                tok->kind = TokenCharType;
                tok->ctype = CtypeWord;
                tok->negated = c == 'W';
                if (isUnicodeCodec(codec))
                    env->pcreNeedsAscii = true;
            }
            break;
        case 'd':
        case 'D':
        case 's':
        case 'S':
            // Setting bit 0x20 makes an ASCII capital small, so "D" is tested like "d"; the two
            // pairs hang on different syntax switches.
            if ((c | 0x20) == 'd' ? isOp(env, OpEscDDigit) : isOp(env, OpEscSWhiteSpace)) {
                tok->kind = TokenCharType;
                tok->ctype = (c | 0x20) == 'd' ? CtypeDigit : CtypeSpace;
                tok->negated = c == 'D' || c == 'S';
                if (isUnicodeCodec(codec))
                    env->pcreNeedsAscii = true;
            }
            break;
        case 'h':
        case 'H':
            if (isOp2(env, Op2EscHXDigit)) {
                tok->kind = TokenCharType;
                tok->ctype = CtypeXdigit;
                tok->negated = c == 'H';
                // In PCRE2 "\h" means horizontal space, so the hexadecimal digits have to be
                // spelled out for it.
                notePcreSpelling(tok->backp, p, tok->negated ? "[:^xdigit:]" : "[:xdigit:]", env);
            }
            break;
        case 'p':
        case 'P':
            if (patternPeekIs(p, end, codec, '{') && isOp2(env, Op2EscPBraceCharProperty)) {
                patternFetch(&p, end, codec);
                tok->kind = TokenProperty;
                tok->negated = c == 'P';
                if (patternPeekIs(p, end, codec, '^') && isOp2(env, Op2EscPBraceCircumflexNot)) {
                    patternFetch(&p, end, codec);
                    // Two negations cancel: "\P{^upper}" is the same as "\p{upper}".
                    tok->negated = !tok->negated;
                }
            } else {
                env->pcreIncompatible = true; // "\pL" is a property there
            }
            break;
        case 'x':
            if (patternPeekIs(p, end, codec, '{') && isOp(env, OpEscXBraceHex8)) {
                // Scanned on a copy, so that without a digit or the closing brace only the "x" is
                // taken and the "{" is read as the next token.
                const uint8_t* q = p;
                patternFetch(&q, end, codec);
                int digits = 0;
                const int64_t v = scanHex(&q, end, 0, 9, codec, &digits);
                // Up to nine digits are read so that a ninth can be noticed and refused. Eight
                // digits may still be too large: 80000000 is above 0x7fffffff.
                if (digits > 8)
                    return ErrorTooLongWideCharValue;
                if (digits >= 1 && patternPeekIs(q, end, codec, '}')) {
                    if (v > 0x7fffffff)
                        return ErrorTooBigWideCharValue;
                    patternFetch(&q, end, codec);
                    p = q;
                    tok->kind = TokenCodePoint;
                    tok->base = 16;
                    tok->code = static_cast<CodePoint>(v);
                }
                break;
            }
            if (isOp(env, OpEscXHex2)) {
                const int64_t v = scanHex(&p, end, 0, 2, codec, nullptr);
                tok->kind = TokenRawByte;
                tok->base = 16;
                tok->code = static_cast<CodePoint>(v);
                // Here "\xE9" is one raw byte of a character, while PCRE2 in UTF mode reads it as
                // the code point U+00E9.
                if (v >= 0x80 && codec->maxCharLength > 1)
                    env->pcreIncompatible = true;
            }
            break;
        case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7':
            if (isOp(env, OpEscOctal3)) {
                // The first digit has been consumed already, so the scan starts again behind the
                // backslash. "\101" gives 65; "\777" is 511 and is cut to 255.
                const uint8_t* q = tok->backp;
                patternFetch(&q, end, codec); // the backslash
                const int64_t v = scanOctal(&q, end, 3, codec);
                p = q;
                tok->kind = TokenRawByte;
                tok->base = 8;
                tok->code = static_cast<CodePoint>(v & 0xff);
                env->pcreIncompatible = true;
            }
            break;
        default: {
            const int64_t v = controlEscapeValue(c, &p, end, env, true);
            if (v < 0)
                return static_cast<int>(v);
            // A changed value is a control character given as a code point. An unchanged one
            // stands for itself, and only for letters and digits does that set the pattern apart
            // from PCRE2.
            if (static_cast<CodePoint>(v) != c) {
                tok->kind = TokenCodePoint;
                tok->code = static_cast<CodePoint>(v);
            } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) {
                tok->kind = TokenChar; // an escaped punctuation character stands for itself
            } else {
                env->pcreIncompatible = true; // PCRE2 rejects or reads other letters
            }
            break;
        }
        }
    }
    *src = p;
    return tok->kind;
}

namespace {

// Fills the class from right after "[" to its closing "]". On success the position moves past that
// bracket; on an error the class stays with the caller, who frees it.
int parseClassBody(Node* cc, const uint8_t** src, const uint8_t* end, ParseEnv* env)
{
    const CodecDescriptor* codec = env->codec;
    // Nested classes call this function again, so the depth limit bounds the recursion.
    if (++env->depth > MaxParseDepth)
        return ErrorNestingTooDeep;
    const uint8_t* p = *src;
    PatternToken tok;
    int r = fetchClassToken(&tok, &p, end, env);
    if (r < 0)
        return r;
    bool negated = false;
    // Only an unescaped "^" in first place negates; later it is an ordinary member.
    if (tok.kind == TokenChar && tok.code == '^' && !tok.escaped) {
        negated = true;
        r = fetchClassToken(&tok, &p, end, env);
        if (r < 0)
            return r;
    }
    // So "[]a]" holds "]" and "a", while "[]" alone is an error. The test comes after "^", so
    // "[^]a]" works the same way.
    if (tok.kind == TokenClassClose) {
        // A first "]" is literal when another "]" closes the class later.
        const uint8_t* q = p;
        bool closeAhead = false;
        while (q < end) {
            const CodePoint c = patternFetch(&q, end, codec);
            if (c == ']') {
                closeAhead = true;
                break;
            }
            if (c == env->syntax->metaChars[0] && q < end)
                patternFetch(&q, end, codec);
        }
        if (!closeAhead)
            return ErrorEmptyCharClass;
        tok.kind = TokenChar;
        tok.code = ']';
    }

    // The class that members go into at the moment. It is cc until the first "&&"; from then on cc
    // collects the intersection and each further operand gets a class of its own.
    Node* work = cc;
    Node* product = nullptr; // left operands of "&&", intersected so far
    ClassState st;
    Pending lowKind = Pending::None;
    CodePoint low = 0;
    int error = 0;
    // Frees the temporary classes but not cc, which belongs to the caller.
    auto fail = [&](int code) {
        if (work != cc)
            freeNode(work);
        if (product && product != cc)
            freeNode(product);
        return code;
    };
    // Before "&&" or "]": a range left open ("a-") stands for its value and a
    // literal "-"; then whatever is pending goes into the class.
    auto finishOperand = [&]() {
        if (st.state == ClassState::Range) {
            const int rangeError = addValueRange(work, lowKind, low, lowKind, low, env);
            if (rangeError < 0)
                return rangeError;
            const int dashError = addCodeToClass(work, '-', env);
            if (dashError < 0)
                return dashError;
        }
        return flushPending(work, st);
    };

    for (;;) {
        switch (tok.kind) {
        case TokenEnd:
            return fail(ErrorPrematureEndOfCharClass);
        case TokenChar:
        case TokenCodePoint:
        case TokenRawByte: {
            Pending kind;
            CodePoint value;
            error = classValue(&tok, &p, end, env, &kind, &value);
            if (error < 0)
                return fail(error);
            // A value either closes an open range or becomes the pending one, after its
            // predecessor has been stored. In "a-c" the "a" waits as 97, "-" moves it to low, and
            // "c" sets the bits 97 to 99.
            if (st.state == ClassState::Range) {
                error = addValueRange(work, lowKind, low, kind, value, env);
                if (error < 0)
                    return fail(error);
                st.state = ClassState::Complete;
                st.pending = Pending::None;
            } else {
                error = flushPending(work, st);
                if (error < 0)
                    return fail(error);
                st.pending = kind;
                st.value = value;
                st.state = ClassState::Value;
            }
            break;
        }
        case TokenCharType:
        case TokenPosixBracketOpen:
        case TokenProperty: {
            // A class cannot be the upper end of a range, so "[a-\d]" is an error.
            if (st.state == ClassState::Range)
                return fail(ErrorCharClassValueAtEndOfRange);
            error = flushPending(work, st);
            if (error < 0)
                return fail(error);
            if (tok.kind == TokenCharType) {
                error = addCtypeToClass(work, tok.ctype, tok.negated, (env->options & AsciiOnly) != 0, env);
            } else if (tok.kind == TokenProperty) {
                const int ctype = propertyNameCtype(&p, end, env);
                error = ctype < 0 ? ctype : addCtypeToClass(work, ctype, tok.negated, false, env);
            } else {
                error = parsePosixBracket(work, &p, end, env);
                if (error == 0) {
                    // "[" is literal; go on right after it with ":" next.
                    p = tok.backp;
                    patternFetch(&p, end, codec);
                    st.pending = Pending::Byte;
                    st.value = '[';
                    st.state = ClassState::Value;
                    break;
                }
            }
            if (error < 0)
                return fail(error);
            // The members are in already. This only tells a following "-" that no range can start
            // from here.
            st.pending = Pending::Class;
            st.state = ClassState::Value;
            break;
        }
        case TokenClassRange: {
            // What "-" means depends on what stands before and after it. After a value it opens a
            // range unless the class or the operand ends next, as in "[a-]", where it is literal.
            // The next token is read from a copy of the position, so the loop reads it once more.
            if (st.state == ClassState::Value && st.pending != Pending::Class && st.pending != Pending::None) {
                const uint8_t* q = p;
                PatternToken next;
                error = fetchClassToken(&next, &q, end, env);
                if (error < 0)
                    return fail(error);
                if (next.kind == TokenClassClose || next.kind == TokenClassAnd) {
                    error = flushPending(work, st);
                    if (error < 0)
                        return fail(error);
                    st.pending = Pending::Byte;
                    st.value = '-';
                } else {
                    lowKind = st.pending;
                    low = st.value;
                    st.pending = Pending::None;
                    st.state = ClassState::Range;
                }
            } else if (st.state == ClassState::Value && st.pending == Pending::Class) {
                const uint8_t* q = p;
                PatternToken next;
                error = fetchClassToken(&next, &q, end, env);
                if (error < 0)
                    return fail(error);
                // After a class "-" may only stand last: "[\w-]" has a literal "-", while "[\w-a]"
                // is an error.
                if (next.kind != TokenClassClose && next.kind != TokenClassAnd)
                    return fail(ErrorCharClassValueAtStartOfRange);
                st.pending = Pending::Byte;
                st.value = '-';
            } else if (st.state == ClassState::Start) {
                st.pending = Pending::Byte;
                st.value = '-';
                st.state = ClassState::Value;
            } else if (st.state == ClassState::Range) {
                // A second "-" is the upper end of the open range: "[+--]" goes from 0x2B to 0x2D.
                error = addValueRange(work, lowKind, low, Pending::Byte, '-', env);
                if (error < 0)
                    return fail(error);
                st.state = ClassState::Complete;
            } else {
                // A "-" right after a finished range, as in "[a-c-e]", is literal if the syntax
                // allows it. The class then holds a, b, c, "-" and e.
                if (!isBehavior(env, AllowDoubleRangeOpInCClass))
                    return fail(ErrorUnmatchedRangeSpecifierInCharClass);
                st.pending = Pending::Byte;
                st.value = '-';
                st.state = ClassState::Value;
            }
            break;
        }
        case TokenClassNestedOpen: {
            if (st.state == ClassState::Range)
                return fail(ErrorCharClassValueAtEndOfRange);
            error = flushPending(work, st);
            if (error < 0)
                return fail(error);
            Node* nested = newClassNode();
            if (!nested)
                return fail(ErrorMemory);
            error = parseClassBody(nested, &p, end, env);
            // A nested class is joined to the members before it, with its own negation worked out:
            // "[a[^b]]" is everything but "b". The nested node is only a carrier and is freed on
            // success and failure alike.
            if (error >= 0)
                error = combineClasses(work, nested, false, codec);
            freeNode(nested);
            if (error < 0)
                return fail(error);
            st.pending = Pending::Class;
            st.state = ClassState::Value;
            break;
        }
        case TokenClassAnd: {
            error = finishOperand();
            if (error < 0)
                return fail(error);
            // Everything left of the first "&&" is the first operand and stays in cc. Each later
            // operand is intersected into it and freed: "[a-z&&[^aeiou]]" leaves the consonants.
            if (!product) {
                product = work;
            } else {
                error = combineClasses(product, work, true, codec);
                freeNode(work);
                if (error < 0) {
                    // The operand is freed already; pointing back at cc keeps fail from freeing it
                    // again.
                    work = cc;
                    return fail(error);
                }
            }
            work = newClassNode();
            if (!work) {
                work = cc;
                return fail(ErrorMemory);
            }
            // Each operand starts afresh, so a "-" right after "&&" is literal just as at the
            // start of the class.
            st = ClassState();
            break;
        }
        case TokenClassClose: {
            error = finishOperand();
            if (error < 0)
                return fail(error);
            if (product) {
                // The last operand has no "&&" after it and is intersected here.
                error = combineClasses(product, work, true, codec);
                if (product != cc) {
                    // The intersection ends up in cc.
                    std::memcpy(cc->bits, product->bits, sizeof cc->bits);
                    if (error >= 0)
                        error = storeRanges(cc, classRanges(product));
                    freeNode(product);
                }
                if (work != cc)
                    freeNode(work);
                if (error < 0)
                    return error;
            }
            // Set last, since combining clears the flag and would otherwise take cc for a negated
            // operand. The "^" thus covers the whole expression: "[^a-z&&b]" is everything but
            // "b".
            if (negated)
                cc->classFlags |= ClassNegated;
            *src = p;
            --env->depth;
            return 0;
        }
        default:
            return fail(ErrorParserBug);
        }
        // Each case leaves the position behind what it used, and the next token is fetched here in
        // one place.
        r = fetchClassToken(&tok, &p, end, env);
        if (r < 0)
            return fail(r);
    }
}

} // namespace

// Starts right after the opening "[". The caller gets a node only on success; after an error
// nothing is handed out and the position is unchanged.
int parseCharClass(Node** out, const uint8_t** src, const uint8_t* end, ParseEnv* env)
{
    Node* cc = newClassNode();
    if (!cc)
        return ErrorMemory;
    const int r = parseClassBody(cc, src, end, env);
    if (r < 0) {
        freeNode(cc);
        return r;
    }
    *out = cc;
    return 0;
}
