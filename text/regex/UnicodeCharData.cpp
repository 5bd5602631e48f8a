// The Unicode records' character types, property names and case folding,
// answered from the generated Unicode tables.

#include "text/regex/UnicodeCharData.h"

#include "text/regex/ErrorCodes.h"
#include "text/regex/UnicodeData.h"

#include <algorithm>

namespace unicode {

namespace {

// The cap on entries caseFoldsOfString writes. Its add helper silently drops further ones, so the
// items array passed in must have room for 13 entries.
constexpr int MaxCaseFoldItems = 13;

// Both lists are binary searched, the main one first, so each must stay sorted by ascending folded
// code. A null result means that no entry in either list folds to this code.
const UnicodeData::CaseUnfold1* findUnfold1(uint32_t folded)
{
    for (const auto& [list, count] : {std::make_pair(UnicodeData::CaseUnfolds1, UnicodeData::CaseUnfolds1Count),
                                      std::make_pair(UnicodeData::CaseUnfolds1DottedI,
                                                     UnicodeData::CaseUnfolds1DottedICount)}) {
        const auto* end = list + count;
        const auto* found = std::lower_bound(
            list, end, folded, [](const UnicodeData::CaseUnfold1& u, uint32_t c) { return u.folded < c; });
        if (found != end && found->folded == folded)
            return found;
    }
    return nullptr;
}

// The code points that fold to the two or three given codes.
int unfoldsOfSequence(const uint32_t* codes, int count, const uint32_t** out)
{
    // Both the two-code and three-code tables are scanned linearly. On a match, out points into
    // the static table and must not be freed. With no match, or any other count, the result is 0
    // and out is left unset, so callers must check the count before reading it.
    if (count == 2) {
        for (const auto& [list, n] : {std::make_pair(UnicodeData::CaseUnfolds2, UnicodeData::CaseUnfolds2Count),
                                      std::make_pair(UnicodeData::CaseUnfolds2DottedI,
                                                     UnicodeData::CaseUnfolds2DottedICount)}) {
            for (int i = 0; i < n; ++i) {
                if (list[i].folded[0] == codes[0] && list[i].folded[1] == codes[1]) {
                    *out = list[i].codes;
                    return list[i].count;
                }
            }
        }
    } else if (count == 3) {
        for (int i = 0; i < UnicodeData::CaseUnfolds3Count; ++i) {
            const auto& u = UnicodeData::CaseUnfolds3[i];
            if (u.folded[0] == codes[0] && u.folded[1] == codes[1] && u.folded[2] == codes[2]) {
                *out = u.codes;
                return u.count;
            }
        }
    }
    return 0;
}

// The folding of a code point (itself when it has none) as 1..3 codes.
int foldingOf(CodePoint code, uint32_t* out)
{
    // Unlike foldCode, which returns 0 for a code without a folding, this always yields at least
    // one code, so callers need no special case. The out array needs room for three.
    if (const UnicodeData::CaseFold* f = UnicodeData::findCaseFold(code)) {
        std::copy(f->to, f->to + f->count, out);
        return f->count;
    }
    out[0] = code;
    return 1;
}

// Every code point with the same single folding as f, f itself included.
int singleVariants(uint32_t f, uint32_t* out)
{
    // f goes in first and the table's codes follow, so out needs one slot more than the largest
    // unfold list. The result is never below 1, which the combination loop in caseFoldsOfString
    // relies on.
    int n = 0;
    out[n++] = f;
    if (const auto* u = findUnfold1(f)) {
        for (int i = 0; i < u->count; ++i)
            out[n++] = u->codes[i];
    }
    return n;
}

// Reports each ordered pair of codes that share a folding: three codes give 6 calls, a single code
// gives none. A nonzero visitor result stops the walk and is passed up unchanged.
int visitPairs(const uint32_t* codes, int count, CaseFoldVisitor visitor, void* data)
{
    for (int i = 0; i < count; ++i) {
        for (int j = 0; j < count; ++j) {
            if (i == j)
                continue;
            const CodePoint to = codes[j];
            if (const int r = visitor(codes[i], &to, 1, data))
                return r;
        }
    }
    return 0;
}

} // namespace

bool isCodeInCtype(CodePoint code, int ctype)
{
    if (ctype < 0 || ctype > UnicodeData::MaxCtype)
        return false;
    return UnicodeData::isCodeInCtype(code, ctype);
}

// The unnamed CodePoint output is never written. On an error, ranges is left untouched too.
int ctypeRanges(int ctype, CodePoint*, const CodeRangeList** ranges)
{
    const uint32_t* list = UnicodeData::ctypeRanges(ctype);
    if (!list)
        return ErrorTypeBug;
    *ranges = list;
    return 0;
}

// Normalizes the name before the lookup by dropping spaces, hyphens and underscores and lowering
// ASCII letters, so "Upper_Case" is looked up as "uppercase". The buffer is not null-terminated,
// hence the explicit length. Any non-ASCII character, or too many kept characters, is an error.
int propertyNameToCtype(const CodecDescriptor* codec, const uint8_t* p, const uint8_t* end)
{
    char name[UnicodeData::MaxPropertyNameLength + 1];
    size_t length = 0;
    while (p < end) {
        const int n = codec->charLength(p);
        const CodePoint c = codec->toCode(p, end);
        // Stepping at least one byte keeps the loop moving even when the codec reports no positive
        // length.
        p += n > 0 ? n : 1;
        if (c == ' ' || c == '-' || c == '_')
            continue;
        if (c >= 0x80 || length >= static_cast<size_t>(UnicodeData::MaxPropertyNameLength))
            return ErrorInvalidCharPropertyName;
        name[length++] = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 0x20 : c);
    }
    const int ctype = UnicodeData::ctypeOfPropertyName(name, length);
    return ctype > 0 ? ctype : ErrorInvalidCharPropertyName;
}

// Returns 0 and leaves out untouched when the code has no folding, so the caller must then use the
// code itself.
int foldCode(CodePoint code, CodePoint* out)
{
    const UnicodeData::CaseFold* f = UnicodeData::findCaseFold(code);
    if (!f)
        return 0;
    std::copy(f->to, f->to + f->count, out);
    return f->count;
}

int applyAllCaseFolds(int foldFlags, CaseFoldVisitor visitor, void* data)
{
    for (const auto& [list, count] : {std::make_pair(UnicodeData::CaseUnfolds1, UnicodeData::CaseUnfolds1Count),
                                      std::make_pair(UnicodeData::CaseUnfolds1DottedI,
                                                     UnicodeData::CaseUnfolds1DottedICount)}) {
        for (int k = 0; k < count; ++k) {
            const auto& u = list[k];
            const CodePoint f = u.folded;
            // Single folds are reported in both directions, then between siblings. If a and b both
            // fold to f, the visitor gets a to f, f to a, b to f, f to b, and then a to b and b to
            // a from visitPairs.
            for (int i = 0; i < u.count; ++i) {
                const CodePoint c = u.codes[i];
                if (const int r = visitor(c, &f, 1, data))
                    return r;
                if (const int r = visitor(f, &c, 1, data))
                    return r;
            }
            if (const int r = visitPairs(u.codes, u.count, visitor, data))
                return r;
        }
    }
    if (!(foldFlags & MultiCharFold))
        return 0;
    for (const auto& [list, count] : {std::make_pair(UnicodeData::CaseUnfolds2, UnicodeData::CaseUnfolds2Count),
                                      std::make_pair(UnicodeData::CaseUnfolds2DottedI,
                                                     UnicodeData::CaseUnfolds2DottedICount)}) {
        for (int k = 0; k < count; ++k) {
            const auto& u = list[k];
            // Only the direction from code to sequence is reported, since the visitor takes a
            // single code as its source. Codes sharing the sequence are still paired with each
            // other below.
            for (int i = 0; i < u.count; ++i) {
                if (const int r = visitor(u.codes[i], u.folded, 2, data))
                    return r;
            }
            if (const int r = visitPairs(u.codes, u.count, visitor, data))
                return r;
        }
    }
    for (int k = 0; k < UnicodeData::CaseUnfolds3Count; ++k) {
        const auto& u = UnicodeData::CaseUnfolds3[k];
        for (int i = 0; i < u.count; ++i) {
            if (const int r = visitor(u.codes[i], u.folded, 3, data))
                return r;
        }
        if (const int r = visitPairs(u.codes, u.count, visitor, data))
            return r;
    }
    return 0;
}

int caseFoldsOfString(const CodecDescriptor* codec, int foldFlags, const uint8_t* p, const uint8_t* end,
                      CaseFoldItem* items)
{
    // Empty input or a character cut off by end gives no items, not an error.
    if (p >= end)
        return 0;
    const int length = codec->charLength(p);
    if (length <= 0 || length > end - p)
        return 0;
    const CodePoint code = codec->toCode(p, end);
    int n = 0;
    // byteLength is the number of input bytes, counted from p, that the item's codes stand for.
    auto add = [&](int byteLength, int count, const uint32_t* codes) {
        if (n >= MaxCaseFoldItems)
            return;
        if (count == 1 && codes[0] == code && byteLength == length)
            return; // the character itself is never an item
        // The same codes for the same byte span can be reached by more than one path below, so
        // repeats are filtered here.
        for (int i = 0; i < n; ++i) {
            if (items[i].byteLength == byteLength && items[i].codeCount == count
                && std::equal(codes, codes + count, items[i].codes))
                return;
        }
        items[n].byteLength = byteLength;
        items[n].codeCount = count;
        std::copy(codes, codes + count, items[n].codes);
        ++n;
    };

    uint32_t folding[3];
    const int foldCount = foldingOf(code, folding);
    if (foldCount == 1) {
        uint32_t variants[UnicodeData::MaxUnfoldCodes + 1];
        const int v = singleVariants(folding[0], variants);
        // For 'A' the folding is 'a' and the variants are 'a' and 'A'. The second is the input
        // itself, so add drops it and only 'a' remains.
        for (int i = 0; i < v; ++i)
            add(length, 1, &variants[i]);
    } else if (foldFlags & MultiCharFold) {
        // The sequences of characters that fold to the same codes: every
        // combination of the case variants of each folded code.
        uint32_t variants[3][UnicodeData::MaxUnfoldCodes + 1];
        int counts[3];
        for (int k = 0; k < foldCount; ++k)
            counts[k] = singleVariants(folding[k], variants[k]);
        // An odometer over the variant lists with the last position turning fastest. Counts of 2
        // and 2 give indexes 00, 01, 10, 11. When the first position wraps as well, k drops below
        // 0 and the loop ends.
        int index[3] = {0, 0, 0};
        for (;;) {
            uint32_t sequence[3];
            for (int k = 0; k < foldCount; ++k)
                sequence[k] = variants[k][index[k]];
            add(length, foldCount, sequence);
            int k = foldCount - 1;
            while (k >= 0 && ++index[k] == counts[k])
                index[k--] = 0;
            if (k < 0)
                break;
        }
        // Single codes with the same multi-code folding. The input character may be among them,
        // and add filters it out.
        const uint32_t* others = nullptr;
        const int o = unfoldsOfSequence(folding, foldCount, &others);
        for (int i = 0; i < o; ++i)
            add(length, 1, &others[i]);
    }

    if (foldFlags & MultiCharFold) {
        // Two or three characters that one code point folds to.
        uint32_t combined[3];
        int combinedCount = 0;
        const uint8_t* q = p;
        for (int chars = 1; chars <= 3 && q < end; ++chars) {
            const int l = codec->charLength(q);
            if (l <= 0 || l > end - q)
                break;
            uint32_t f[3];
            const int c = foldingOf(codec->toCode(q, end), f);
            // A character that itself folds to several codes ends the run. Items found for shorter
            // runs are kept.
            if (c != 1 || combinedCount >= 3)
                break;
            combined[combinedCount++] = f[0];
            q += l;
            // One character was handled above, so lookups start at two. For "Ss" the combined
            // foldings are s, s, which gives the sharp s as an item whose byteLength covers both
            // characters.
            if (chars >= 2) {
                const uint32_t* others = nullptr;
                const int o = unfoldsOfSequence(combined, combinedCount, &others);
                for (int i = 0; i < o; ++i)
                    add(static_cast<int>(q - p), 1, &others[i]);
            }
        }
    }
    // Entries from n onward are not written, so callers may read only the first n.
    return n;
}

int scriptOfCode(CodePoint code)
{
    return UnicodeData::scriptOfCode(code);
}

} // namespace unicode
