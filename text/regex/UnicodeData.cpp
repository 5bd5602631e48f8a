/*
 * Looks up code points, property names and case folds in sorted tables by binary search. A range
 * list holds its pair count first and then inclusive low and high ends, so ctypeRanges can hand
 * out the bare array and isCodeInRanges can search it without a separate length. Lookups by code
 * or name depend on the ascending order of their tables, since a miss ends the search without a
 * scan.
 */
#include "text/regex/UnicodeData.h"

#include "text/regex/UnicodeDataTables.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace UnicodeData {

const uint32_t* ctypeRanges(int ctype)
{
    // MaxCtype is itself a valid index; an id outside the table gives null.
    if (ctype < 0 || ctype > MaxCtype)
        return nullptr;
    return Tables::CtypeRanges[ctype];
}

bool isCodeInRanges(const uint32_t* ranges, uint32_t code)
{
    // Pairs start at ranges[1]; find the first whose high end is not below the code.
    const uint32_t count = ranges[0];
    uint32_t low = 0;
    uint32_t high = count;
    while (low < high) {
        const uint32_t middle = low + (high - low) / 2;
        if (ranges[2 * middle + 2] < code)
            low = middle + 1;
        else
            high = middle;
    }
    // With pairs 41-5A and 61-7A, code 5F stops at the second pair, whose low end 61 is above it,
    // so the answer is no. A code above the last pair leaves low equal to count, which must be
    // tested before the pair is read.
    return low < count && ranges[2 * low + 1] <= code;
}

bool isCodeInCtype(uint32_t code, int ctype)
{
    assert(ctype >= 0 && ctype <= MaxCtype);
    // The Latin-1 table keeps one bit per ctype for a code, so the shift is valid just for the
    // ctypes up to CtypeAscii; others search their ranges.
    if (ctype <= CtypeAscii && code < 256)
        return (Latin1CtypeBits[code] >> ctype) & 1;
    return isCodeInRanges(Tables::CtypeRanges[ctype], code);
}

int ctypeOfPropertyName(const char* name, size_t length)
{
    // Byte order, a name before every longer name that it begins.
    const auto compare = [name, length](const char* stored) {
        const size_t storedLength = std::strlen(stored);
        const int order = std::memcmp(stored, name, std::min(storedLength, length));
        if (order != 0)
            return order;
        return storedLength < length ? -1 : storedLength > length ? 1 : 0;
    };
    int low = 0;
    int high = PropertyNameCount;
    while (low < high) {
        const int middle = low + (high - low) / 2;
        const int order = compare(PropertyNames[middle].name);
        if (order == 0)
            return PropertyNames[middle].ctype;
        if (order < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return -1;
}

int scriptOfCode(uint32_t code)
{
    const Tables::ScriptRange* end = Tables::ScriptRanges + Tables::ScriptRangeCount;
    const Tables::ScriptRange* found = std::lower_bound(
        Tables::ScriptRanges, end, code, [](const Tables::ScriptRange& range, uint32_t c) { return range.high < c; });
    if (found == end || found->low > code)
        return -1;
    return found->ctype;
}

const CaseFold* findCaseFold(uint32_t code)
{
    // The folds lie in two separately sorted lists, so each gets its own search and the first list
    // wins.
    for (const auto& [list, count] : {std::make_pair(CaseFolds, CaseFoldsCount),
                                      std::make_pair(CaseFoldsDottedI, CaseFoldsDottedICount)}) {
        const CaseFold* end = list + count;
        const CaseFold* found =
            std::lower_bound(list, end, code, [](const CaseFold& fold, uint32_t c) { return fold.from < c; });
        if (found != end && found->from == code)
            return found;
    }
    return nullptr;
}

} // namespace UnicodeData
