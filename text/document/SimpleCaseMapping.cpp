/*
 * Maps single code points by binary search in sorted tables, after answering ASCII for lower and
 * upper case by arithmetic.
 */
#include "text/document/SimpleCaseMapping.h"

#include "text/document/SimpleCaseTables.h"

#include <algorithm>

namespace {

uint32_t lookUp(const CasePair* pairs, size_t count, uint32_t code, uint32_t otherwise)
{
    const CasePair* end = pairs + count;
    const CasePair* it =
        std::lower_bound(pairs, end, code, [](const CasePair& pair, uint32_t wanted) { return pair.code < wanted; });
    // A search for a missing code stops at the next larger one or at the end, so both must be
    // ruled out.
    return it != end && it->code == code ? it->mapped : otherwise;
}

} // namespace

namespace SimpleCaseMapping {

uint32_t toLower(uint32_t code)
{
    if (code < 0x80)
        return code >= 'A' && code <= 'Z' ? code + 32 : code;
    return lookUp(kSimpleLower, kSimpleLowerCount, code, code);
}

uint32_t toUpper(uint32_t code)
{
    if (code < 0x80)
        return code >= 'a' && code <= 'z' ? code - 32 : code;
    return lookUp(kSimpleUpper, kSimpleUpperCount, code, code);
}

uint32_t toTitle(uint32_t code)
{
    // The letter a (0x61) has no entry of its own, so it takes its upper case, 0x41.
    return lookUp(kSimpleTitle, kSimpleTitleCount, code, toUpper(code));
}

} // namespace SimpleCaseMapping
