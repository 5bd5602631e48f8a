/*
 * Turns patterns into reference-counted compiled records, runs searches and single-position
 * matches with them, and reads group positions and names back. Running a match and reading its
 * result are separate steps joined by the MatchContext: the run functions set resultKind to 2, and
 * the group readers use that value to choose between the context's region and a PCRE2 offset
 * vector (kind 1). Readers therefore describe whatever the context last held, so call them after a
 * run and before the context is reused. Name lookups work on the record's name table and need a
 * region only to tell which groups took part.
 */
#include "text/regex/RegexFacade.h"

#include "text/regex/CodecDescriptor.h"
#include "text/regex/ErrorCodes.h"
#include "text/regex/HashTable.h"
#include "text/regex/MatchContext.h"
#include "text/regex/MatchRegion.h"
#include "text/regex/ParseEnv.h"
#include "text/regex/PatternSyntax.h"
#include "text/regex/Pcre2JitContext.h"
#include "text/regex/RegexGlobals.h"
#include "text/regex/RegexMatcher.h"
#include "text/regex/RegexRecord.h"
#include "text/regex/RegexSearch.h"

// Must come before pcre2.h, which uses it to map its generic names to the 8-bit library.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstdlib>
#include <cstring>

namespace {

// Takes ownership of a raw record. The custom deleter is needed because the record comes from
// malloc and has its own release routine, so plain delete would be wrong.
std::shared_ptr<re_pattern_buffer> share(re_pattern_buffer* reg)
{
    if (!reg)
        return {};
    return std::shared_ptr<re_pattern_buffer>(reg, [](re_pattern_buffer* r) { freeRegexRecord(r); });
}

// State handed to collectName through the table walk's void pointer. A caller fills either names,
// to list all pairs, or region and matches together, to list only groups that matched; outputs
// left null are skipped.
struct NameWalk {
    std::vector<std::pair<std::string, int>>* names = nullptr;
    const MatchRegion* region = nullptr;
    std::vector<NamedGroupMatch>* matches = nullptr;
    int count = 0;
};

// Runs once per table entry, ignoring the key. A name can belong to several groups, so one entry
// may yield several results.
int collectName(HashWord, HashWord value, void* data)
{
    auto* walk = static_cast<NameWalk*>(data);
    const auto* e = reinterpret_cast<const NameEntry*>(value);
    const std::string name(reinterpret_cast<const char*>(e->name), static_cast<size_t>(e->nameLength));
    ++walk->count;
    for (int i = 0; i < e->groupCount; ++i) {
        const int g = e->groups[i];
        if (walk->names)
            walk->names->emplace_back(name, g);
        // The count check keeps a group number beyond the region from indexing past its arrays; a
        // start of -1 marks a group that took no part in the match.
        if (walk->matches && walk->region && g < walk->region->count && walk->region->starts[g] != -1) {
            NamedGroupMatch m;
            m.group = g;
            m.name = name;
            m.start = walk->region->starts[g];
            m.end = walk->region->ends[g];
            walk->matches->push_back(m);
        }
    }
    return HashContinue;
}

} // namespace

// Returns a raw record that the caller must release with freeRegexRecord, or null on failure. The
// error text is written only on failure, so a caller's string keeps its old content after success.
re_pattern_buffer* compileEngineRegex(const uint8_t* begin, const uint8_t* end, unsigned options,
                                      const CodecDescriptor* codec, const PatternSyntax* syntax, std::string* error)
{
    // Held until return, so compilations through here run one at a time, including the cleanup of
    // a failed one.
    std::lock_guard<std::mutex> lock(regexGlobalMutex());
    ErrorInfo info;
    // Preset so that a failed malloc takes the same error path as a failed init or compile.
    int r = ErrorMemory;
    auto* reg = static_cast<re_pattern_buffer*>(std::malloc(sizeof(re_pattern_buffer)));
    if (reg) {
        // malloc leaves the memory indeterminate; zeroing it means that fields not reached before
        // a failure read as zero when the record is freed.
        std::memset(reg, 0, sizeof(re_pattern_buffer));
        r = initRegexRecord(reg, options, codec, syntax);
        if (r == 0)
            r = compileRegexProgram(reg, begin, end, &info);
    }
    if (r != 0) {
        freeRegexRecord(reg);
        if (error) {
            char message[ErrorMessageBufferSize];
            errorCodeToText(message, r, &info);
            *error = message;
        }
        return nullptr;
    }
    return reg;
}

std::shared_ptr<re_pattern_buffer> compileRegex(const char* begin, const char* end, unsigned options,
                                                const CodecDescriptor* codec, const PatternSyntax* syntax,
                                                std::string* error)
{
    return share(compileEngineRegex(reinterpret_cast<const uint8_t*>(begin), reinterpret_cast<const uint8_t*>(end),
                                    options, codec, syntax, error));
}

// The end comes from the stored size, not from a terminator, so NUL bytes inside the pattern are
// kept.
std::shared_ptr<re_pattern_buffer> compileRegex(const std::string& pattern, unsigned options,
                                                const CodecDescriptor* codec, const PatternSyntax* syntax,
                                                std::string* error)
{
    return compileRegex(pattern.data(), pattern.data() + pattern.size(), options, codec, syntax, error);
}

std::shared_ptr<re_pattern_buffer> compileRegex(const QByteArray& pattern, unsigned options,
                                                const CodecDescriptor* codec, const PatternSyntax* syntax,
                                                std::string* error)
{
    return compileRegex(pattern.constData(), pattern.constData() + pattern.size(), options, codec, syntax, error);
}

// Returns -1 for a null regex before touching resultKind, so the readers still reflect the
// previous result. The context readers look at context.region, not at the region argument; if a
// different region is passed, read it with the regionGroup functions.
int64_t searchRegex(MatchContext& context, const std::shared_ptr<re_pattern_buffer>& regex, int64_t end,
                    int64_t start, int64_t range, MatchRegion* region)
{
    if (!regex)
        return -1;
    context.resultKind = 2;
    return regexSearch(&context, regex.get(), end, start, start, range, region, context.budget);
}

// With keepRegion off, a null region is passed, so rely on the return value rather than on group
// positions.
int64_t searchRegex(MatchContext& context, const std::shared_ptr<re_pattern_buffer>& regex, int64_t end,
                    int64_t start, int64_t range)
{
    return searchRegex(context, regex, end, start, range, context.keepRegion ? context.region : nullptr);
}

// Tries one position instead of a range. Passing `at` twice makes the gpos argument equal to the
// match position.
int64_t matchEngineRegex(const std::shared_ptr<re_pattern_buffer>& regex, MatchContext& context, int64_t at,
                         int64_t end, MatchRegion* region, unsigned options)
{
    if (!regex)
        return -1;
    context.resultKind = 2;
    return matchRegexAt(&context, regex.get(), end, at, at, region, options, context.budget);
}

int64_t matchEngineRegex(const std::shared_ptr<re_pattern_buffer>& regex, MatchContext& context, int64_t at,
                         int64_t end)
{
    return matchEngineRegex(regex, context, at, end, context.region, 0);
}

// Lets gpos differ from the position being tried; -1 means use `at`. With at 8, a gpos of 3 passes
// 3 and 8, while -1 passes 8 and 8.
int64_t matchEngineRegexWithGpos(const std::shared_ptr<re_pattern_buffer>& regex, MatchContext& context,
                                 int64_t gpos, int64_t at, int64_t end, unsigned options)
{
    if (!regex)
        return -1;
    context.resultKind = 2;
    return matchRegexAt(&context, regex.get(), end, gpos == -1 ? at : gpos, at, context.region, options,
                        context.budget);
}

// Gives a group's start in the coordinates of the whole subject, or -1 if it has none. PCRE2
// offsets count from the window, so window.start is added: with a window at 100 and an offset of
// 4, the result is 104.
int64_t regexGroupStart(const MatchContext& context, int group)
{
    if (context.resultKind == 1) {
        // A zero or negative pcreResult rejects all groups here, and pairCount bounds the read of
        // the vector itself.
        const Pcre2::JitContext* jit = context.window.jit.get();
        if (!jit || group < 0 || group >= context.window.pcreResult || static_cast<uint32_t>(group) >= jit->pairCount)
            return -1;
        const size_t v = jit->ovector[2 * group];
        // The unset marker must be tested before the addition: it is the largest size_t, which
        // would convert to -1 and turn a window start of 100 into a plausible 99.
        return v == PCRE2_UNSET ? -1 : context.window.start + static_cast<int64_t>(v);
    }
    if (context.resultKind == 2)
        return regionGroupStart(context.region, group);
    return -1;
}

int64_t regexGroupEnd(const MatchContext& context, int group)
{
    if (context.resultKind == 1) {
        const Pcre2::JitContext* jit = context.window.jit.get();
        if (!jit || group < 0 || group >= context.window.pcreResult || static_cast<uint32_t>(group) >= jit->pairCount)
            return -1;
        // Each group occupies two slots, start then end, so group 3 has its end at index 7.
        const size_t v = jit->ovector[2 * group + 1];
        return v == PCRE2_UNSET ? -1 : context.window.start + static_cast<int64_t>(v);
    }
    if (context.resultKind == 2)
        return regionGroupEnd(context.region, group);
    return -1;
}

// For kind 1 the PCRE2 result is passed on unchanged, negative codes included. For kind 2 the
// count covers the region's groups whether or not they took part.
int matchResultCount(const MatchContext& context)
{
    if (context.resultKind == 1)
        return context.window.pcreResult;
    if (context.resultKind == 2)
        return context.region ? context.region->count : 0;
    return 0;
}

// Returns 0 both for an empty match and for no match, so it can't be used to test for success.
int64_t matchLength(const MatchContext& context)
{
    if ((context.resultKind == 1 && context.window.pcreResult > 0)
        || (context.resultKind == 2 && context.region && context.region->count > 0))
        return regexGroupEnd(context, 0) - regexGroupStart(context, 0);
    return 0;
}

int64_t regionGroupStart(const MatchRegion* region, int group)
{
    if (!region || group < 0 || group >= region->count)
        return -1;
    return region->starts[group];
}

int64_t regionGroupEnd(const MatchRegion* region, int group)
{
    if (!region || group < 0 || group >= region->count)
        return -1;
    return region->ends[group];
}

// Out-of-range groups give 0 here, not the -1 of the two position readers.
int64_t regionGroupLength(const MatchRegion* region, int group)
{
    if (!region || group < 0 || group >= region->count)
        return 0;
    return region->ends[group] - region->starts[group];
}

// Appends one pair per name and group without clearing `out`, unlike matchedNamedGroups.
void regexNamedGroups(const re_pattern_buffer* regex, std::vector<std::pair<std::string, int>>* out)
{
    if (!regex || !regex->nameTable)
        return;
    NameWalk walk;
    walk.names = out;
    foreachHashEntry(regex->nameTable, collectName, &walk);
}

// Clears `out` first, so an early return leaves no stale entries. If one name covers groups 2 and
// 5 and both matched, both are listed.
void matchedNamedGroups(const re_pattern_buffer* regex, const MatchRegion* region, std::vector<NamedGroupMatch>* out)
{
    out->clear();
    if (!regex || !region || !regex->nameTable)
        return;
    NameWalk walk;
    walk.region = region;
    walk.matches = out;
    foreachHashEntry(regex->nameTable, collectName, &walk);
}

int regexGroupNumbersOfName(re_pattern_buffer* regex, const uint8_t* name, const uint8_t* nameEnd,
                            const int** numbers)
{
    return nameToGroupNumbers(regex, name, nameEnd, numbers);
}

// Resolves a name to a single group. When several groups share it, the last listed one that
// matched wins: for 2, 5 and 7 with only 2 and 5 set, the result is 5. With no region or no set
// group, it falls back to the last, 7.
int regexGroupNumberOfName(const char* name, const char* nameEnd, re_pattern_buffer* regex,
                           const MatchRegion* region)
{
    if (!regex)
        return ErrorInvalidArgument;
    const int* numbers = nullptr;
    const int n = regexGroupNumbersOfName(regex, reinterpret_cast<const uint8_t*>(name),
                                          reinterpret_cast<const uint8_t*>(nameEnd), &numbers);
    if (n < 0)
        return n;
    if (n == 0)
        return ErrorParserBug;
    if (n == 1)
        return numbers[0];
    if (region) {
        for (int i = n - 1; i >= 0; --i) {
            if (numbers[i] < region->count && region->starts[numbers[i]] != -1)
                return numbers[i];
        }
    }
    return numbers[n - 1];
}

// A negative lookup result skips the loop, so a failed lookup yields an empty vector instead of an
// error code.
std::vector<int> groupNumbersOfName(re_pattern_buffer* regex, const char* name, const char* nameEnd)
{
    std::vector<int> out;
    if (!regex)
        return out;
    const int* numbers = nullptr;
    const int n = regexGroupNumbersOfName(regex, reinterpret_cast<const uint8_t*>(name),
                                          reinterpret_cast<const uint8_t*>(nameEnd), &numbers);
    for (int i = 0; i < n; ++i)
        out.push_back(numbers[i]);
    return out;
}

// Counts names, not groups; a name shared by two groups counts once.
int regexNameCount(const re_pattern_buffer* regex)
{
    if (!regex || !regex->nameTable)
        return 0;
    return regex->nameTable->entryCount;
}

int64_t regexMaxReach(const re_pattern_buffer* regex)
{
    return regex ? regex->maxReach : -1;
}

// Compares compiled programs, not pattern text. Strict mode also needs the same syntax object and
// options.
bool regexEquals(const re_pattern_buffer* a, const re_pattern_buffer* b, bool tolerant)
{
    if (a == b)
        return true;
    if (!a || !b)
        return false;
    // Sizes are compared first so that memcmp reads no more than both programs hold.
    if (a->used != b->used || std::memcmp(a->program, b->program, a->used) != 0 || a->encoding != b->encoding)
        return false;
    if (!tolerant)
        return a->syntax == b->syntax && a->options == b->options;
    // Removes the options each syntax supplies by itself: options 5 under a syntax with 4 leaves
    // 1, which equals options 1 under a syntax with 0. At least one side must also use
    // literalSyntax.
    const unsigned strippedA = a->options & ~a->syntax->options;
    const unsigned strippedB = b->options & ~b->syntax->options;
    return strippedA == strippedB && (a->syntax == &literalSyntax || b->syntax == &literalSyntax);
}
