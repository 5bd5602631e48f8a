#include "text/document/DocumentRegex.h"

#include "text/regex/ByteSet.h"
#include "text/regex/CodecDescriptor.h"
#include "text/regex/DeluxeRegex.h"
#include "text/regex/MatchContext.h"
#include "text/regex/PatternSyntax.h"
#include "text/regex/RegexFacade.h"
#include "text/regex/RegexRecord.h"
#include "text/regex/RegexSearch.h"

#include <cstring>

namespace DocumentRegex {

namespace {

constexpr unsigned kLiteralOptions = 0x10020; // whole word, not empty

// The bytes that may begin a match, as a table, for the regex last searched
// on this thread.
const uint8_t* startTable(const DeluxeRegex& regex)
{
    thread_local const DeluxeRegex* cachedFor = nullptr;
    thread_local uint8_t table[256];
    if (cachedFor != &regex) {
        if (regex.startBytes)
            fillByteTableFromBits(*regex.startBytes, table);
        else
            std::memset(table, 1, sizeof table);
        cachedFor = &regex;
    }
    return table;
}

const uint8_t* anyByteTable()
{
    static const struct AnyByte {
        uint8_t table[256];
        AnyByte() { std::memset(table, 1, sizeof table); }
    } any;
    return any.table;
}

int64_t engineSearch(MatchContext& context, const DeluxeRegex& regex, int64_t end, int64_t start, int64_t range)
{
    context.resultKind = 2;
    return regexSearch(&context, regex.engine, end, start, start, range,
                       context.keepRegion ? context.region : nullptr);
}

// A string that every match holds at a fixed distance from its start, as the
// engine's own optimisation found it; none (false) for folded or movable ones.
bool fixedLiteral(const DeluxeRegex& regex, const uint8_t** literal, int64_t* length, int64_t* distance)
{
    const RegexEngine::re_pattern_buffer& e = *regex.engine;
    const bool exact = e.optimizeKind == OptimizeExact || e.optimizeKind == OptimizeExactSunday ||
                       e.optimizeKind == OptimizeExactSundayByChars;
    if (!exact || !e.exactStart || e.exactEnd <= e.exactStart || e.dmin != e.dmax || e.dmin == InfiniteDistance)
        return false;
    *literal = e.exactStart;
    *length = e.exactEnd - e.exactStart;
    *distance = e.dmin;
    return true;
}

// Candidates from the fixed string: memmem over the window finds it, each
// find is one anchored match. Where the string may cross into the next
// window, the engine searches that short stretch itself.
int64_t literalSearch(MatchContext& context, const Regex& regex, int64_t end, int64_t start, int64_t range,
                      const uint8_t* literal, int64_t length, int64_t distance)
{
    MatchWindow& window = context.window;
    for (int64_t p = start; p <= range;) {
        const int64_t at = p + distance;
        if (at < window.start || at >= window.start + window.length)
            window.refill(&window, context.userData, at);
        if (!window.buffer || at < window.start || at >= window.start + window.length)
            return engineSearch(context, *regex, end, p, range);
        const int64_t windowEnd = window.start + window.length;
        const int64_t lastAt = std::min(windowEnd - length, range + distance);
        if (at <= lastAt) {
            const void* hit = memmem(window.buffer + (at - window.start), static_cast<size_t>(lastAt - at + length),
                                     literal, static_cast<size_t>(length));
            if (hit) {
                const int64_t candidate = window.start + (static_cast<const char*>(hit) - window.buffer) - distance;
                const int64_t matched = matchDeluxeRegexAt(context, regex, candidate, end);
                if (matched >= 0)
                    return candidate;
                if (matched < -1)
                    return matched;
                p = candidate + 1;
                continue;
            }
            p = lastAt + 1 - distance;
        }
        if (p > range || windowEnd >= end)
            return -1;
        // A literal that begins in this window's last bytes runs into the next.
        const int64_t edgeRange = std::min(range, windowEnd - 1 - distance);
        if (p <= edgeRange) {
            const int64_t found = engineSearch(context, *regex, end, p, edgeRange);
            if (found != -1)
                return found;
        }
        p = std::max(p, edgeRange + 1);
    }
    return -1;
}

} // namespace

Regex compile(const std::string& pattern, bool ignoreCase, const CodecDescriptor* codec, std::string* error)
{
    return DeluxeRegex::create(pattern, CrLfNewline | (ignoreCase ? IgnoreCase : 0u), codec, error);
}

Regex compileLiteral(const std::string& bytes, const CodecDescriptor* codec, std::string* error)
{
    const auto* begin = reinterpret_cast<const uint8_t*>(bytes.data());
    RegexEngine::re_pattern_buffer* engine =
        compileEngineRegex(begin, begin + bytes.size(), kLiteralOptions, codec, &literalSyntax, error);
    if (!engine)
        return nullptr;
    // The engine alone reads a literal; it has no second form.
    auto regex = std::make_shared<DeluxeRegex>();
    regex->engine = engine;
    regex->flags |= DeluxeRegex::NotEmpty;
    return regex;
}

bool isLiteral(const Regex& regex)
{
    return regex && regex->engine && regex->engine->syntax == &literalSyntax;
}

// Forward searches with a fast form try the anchored match only where a
// match can begin, straight in the window of contiguous text; the fast form
// itself hands a position to the engine whenever it might read it otherwise.
int64_t search(MatchContext& context, const Regex& regex, int64_t end, int64_t start, int64_t range)
{
    if (!regex || !regex->engine)
        return -1;
    MatchWindow& window = context.window;
    if (!regex->pcre || range < start || !window.refill)
        return engineSearch(context, *regex, end, start, range);
    const uint8_t* literal = nullptr;
    int64_t literalLength = 0;
    int64_t distance = 0;
    if (fixedLiteral(*regex, &literal, &literalLength, &distance))
        return literalSearch(context, regex, end, start, range, literal, literalLength, distance);
    // The start bytes are those of non-empty matches: a pattern that can
    // match empty may begin at any character.
    const bool mayMatchEmpty = regex->minLength == 0 && !(regex->flags & DeluxeRegex::NotEmpty);
    const uint8_t* table = mayMatchEmpty ? anyByteTable() : startTable(*regex);
    const bool utf8 = regex->engine->encoding == &CodecUtf8;
    for (int64_t p = start; p <= range;) {
        if (p < window.start || p >= window.start + window.length)
            window.refill(&window, context.userData, p);
        if (!window.buffer || p < window.start || p >= window.start + window.length)
            return engineSearch(context, *regex, end, p, range);
        const auto* bytes = reinterpret_cast<const uint8_t*>(window.buffer);
        const int64_t stop = std::min(window.length, range - window.start + 1);
        int64_t i = p - window.start;
        while (i < stop && (!table[bytes[i]] || (utf8 && (bytes[i] & 0xC0) == 0x80)))
            ++i;
        if (i >= stop) {
            p = window.start + stop;
            continue;
        }
        const int64_t candidate = window.start + i;
        const int64_t length = matchDeluxeRegexAt(context, regex, candidate, end);
        if (length >= 0)
            return candidate;
        if (length < -1)
            return length;
        p = candidate + 1;
    }
    return -1;
}

int64_t matchAt(MatchContext& context, const Regex& regex, int64_t position, int64_t end)
{
    if (!regex)
        return -1;
    return matchDeluxeRegexAt(context, regex, position, end);
}

int64_t matchEnd(const MatchContext& context)
{
    return regexGroupEnd(context, 0);
}

} // namespace DocumentRegex
