#include "text/document/DocumentRegex.h"

#include "text/regex/ByteSet.h"
#include "text/regex/CodecDescriptor.h"
#include "text/regex/DeluxeRegex.h"
#include "text/regex/MatchContext.h"
#include "text/regex/PatternSyntax.h"
#include "text/regex/Pcre2JitContext.h"
#include "text/regex/RegexFacade.h"
#include "text/regex/RegexRecord.h"
#include "text/regex/RegexSearch.h"
#include "text/regex/RequiredString.h"
#include "text/regex/StepBudget.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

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

// Start positions one call of search covers: a slice's empty answer lets the
// next slice stop early where the string every match holds occurs no more.
constexpr int64_t kSearchSlice = 1 << 20;

// Positions that the candidate scans pass over for one step of the budget.
constexpr uint64_t kPositionsPerStep = 64;

// Spends from the context's budget, if it has one; false when that ends the search.
bool spendOn(MatchContext& context, uint64_t steps)
{
    return !context.budget || context.budget->spend(steps);
}

// Bytes that a search reads again: free while its one pass over the text
// lasts, a step each after that, as the engine counts the runs it reads.
bool spendReads(MatchContext& context, int64_t bytes)
{
    StepBudget* budget = context.budget;
    if (!budget || bytes <= 0)
        return true;
    const auto n = static_cast<uint64_t>(bytes);
    if (n <= budget->freeReads) {
        budget->freeReads -= n;
        return !budget->exhausted();
    }
    const uint64_t past = n - budget->freeReads;
    budget->freeReads = 0;
    return budget->spend(past);
}

int64_t engineSearch(MatchContext& context, const DeluxeRegex& regex, int64_t end, int64_t start, int64_t range)
{
    context.resultKind = 2;
    return regexSearch(&context, regex.engine, end, start, start, range,
                       context.keepRegion ? context.region : nullptr, context.budget);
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

// The window could not show the text there: nothing can be said.
constexpr int64_t kUnknown = -2;

// A string that every match holds at least a distance past its start, as
// the engine's own optimisation found it: its bytes, or (folded) its ASCII
// letters in lower case, looked for as RequiredString does.
struct Needed {
    const uint8_t* bytes = nullptr;
    int64_t length = 0;
    int64_t distance = 0;
    RequiredString::Fold fold = RequiredString::Exact;
};

// The one the engine scans for (exact strings only), unless that lies at a
// fixed distance from the start (where it finds the candidates, and says
// little of the text after them) and the engine knows another.
bool requiredLiteral(const DeluxeRegex& regex, Needed* needed)
{
    const RegexEngine::re_pattern_buffer& e = *regex.engine;
    const bool exact = e.optimizeKind == OptimizeExact || e.optimizeKind == OptimizeExactSunday ||
                       e.optimizeKind == OptimizeExactSundayByChars;
    if (e.requiredLength > 0 && (!exact || e.dmin == e.dmax)) {
        *needed = Needed{e.requiredString, e.requiredLength, e.requiredDistance,
                          static_cast<RequiredString::Fold>(e.requiredFolded)};
        return true;
    }
    if (!exact || !e.exactStart || e.exactEnd <= e.exactStart || e.dmin == InfiniteDistance)
        return false;
    *needed = Needed{e.exactStart, e.exactEnd - e.exactStart, e.dmin, RequiredString::Exact};
    return true;
}

// The first place in [from, end) where the string may lie (whole, or
// RequiredString's "may begin" when folded), read through the context's
// window as the matcher reads the text; -1 for none.
int64_t findLiteral(MatchContext& context, const Needed& needed, int64_t from, int64_t end)
{
    MatchWindow& window = context.window;
    const int64_t length = needed.length;
    const auto reader = [&context](int64_t x) { return static_cast<uint8_t>(context.at(x)); };
    for (int64_t p = from; p < end && (needed.fold != RequiredString::Exact || p + length <= end);) {
        if (context.budget && context.budget->stopRequested())
            return kUnknown;
        if (!window.holds(p))
            window.refill(&window, context.userData, p);
        if (!window.holds(p))
            return kUnknown;
        const int64_t windowEnd = std::min(window.start + window.length, end);
        const int64_t hit =
            RequiredString::find(reinterpret_cast<const uint8_t*>(window.buffer) + (p - window.start), windowEnd - p,
                                 needed.bytes, length, needed.fold);
        if (hit >= 0)
            return p + hit;
        if (windowEnd >= end)
            return -1;
        // An occurrence that begins in the window's last bytes runs into the next run.
        for (int64_t q = std::max(p, windowEnd - length + 1); q < windowEnd && q + length <= end; ++q) {
            if (RequiredString::mayBeginAt(reader, q, end, needed.bytes, length, needed.fold))
                return q;
        }
        p = windowEnd;
    }
    return -1;
}

// findLiteral through the memo: a stretch already scanned is not scanned again.
int64_t literalFrom(MatchContext& context, const DeluxeRegex& regex, const Needed& needed, int64_t from, int64_t end,
                    LiteralMemo* memo)
{
    if (memo->regex == &regex && memo->end == end && memo->from <= from && (memo->at == -1 || memo->at >= from))
        return memo->at;
    const int64_t at = findLiteral(context, needed, from, end);
    if (at != kUnknown)
        *memo = LiteralMemo{&regex, from, end, at, memo->scanned + (at == -1 ? end : at + needed.length) - from};
    return at;
}

// Candidates from the fixed string: a scan of the window finds it, each
// find is one anchored match. Where the string may cross into the next
// window, the engine searches that short stretch itself.
int64_t literalSearch(MatchContext& context, const Regex& regex, int64_t end, int64_t start, int64_t range,
                      const uint8_t* literal, int64_t length, int64_t distance, LiteralMemo* memo)
{
    MatchWindow& window = context.window;
    // A string that every match holds further on: where the text holds it
    // no more, the candidates left cannot match, and each would have read
    // on to the end of the text (for callers that keep a memo, as search).
    Needed far;
    // The same string at the same distance (often a copy of it) is the one
    // just found: looking for it again would read the text twice.
    bool required = memo && requiredLiteral(*regex, &far)
                    && (far.distance != distance || far.fold != RequiredString::Exact || far.length != length
                        || std::memcmp(far.bytes, literal, static_cast<size_t>(length)) != 0);
    int64_t farAt = -1;
    for (int64_t p = start; p <= range;) {
        if (!spendOn(context, 1))
            return kLimitExceeded;
        const int64_t at = p + distance;
        if (!window.holds(at))
            window.refill(&window, context.userData, at);
        if (!window.holds(at))
            return engineSearch(context, *regex, end, p, range);
        const int64_t windowEnd = window.start + window.length;
        const int64_t lastAt = std::min(windowEnd - length, range + distance);
        if (at <= lastAt) {
            const int64_t hit =
                RequiredString::find(reinterpret_cast<const uint8_t*>(window.buffer) + (at - window.start),
                                     lastAt - at + length, literal, length, RequiredString::Exact);
            if (hit >= 0) {
                const int64_t candidate = at + hit - distance;
                if (required && candidate + far.distance > farAt) {
                    farAt = literalFrom(context, *regex, far, candidate + far.distance, end, memo);
                    if (farAt == -1)
                        return -1;
                    required = farAt != kUnknown;
                }
                const int64_t matched = matchAt(context, regex, candidate, end);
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

// Whether PCRE2 on the window reads the text before a start at offset as
// the full match would: the look-behind and the character before "^" lie
// in the window. What holds at an offset holds at every later one.
bool windowReadsBefore(const MatchWindow& w, const DeluxeRegex& r, int64_t offset)
{
    if (!w.buffer || !w.jit || offset < 0 || offset < r.maxLookbehind)
        return false;
    return !((r.flags & DeluxeRegex::HasStartAnchor) && w.start > 0 && offset < r.unitBytes);
}

// The window's text up to the subject's end, without a UTF-8 character cut
// short where the window ends first.
int64_t windowSubjectLength(const MatchWindow& w, const DeluxeRegex& r, int64_t end)
{
    const int64_t length = std::min(end - w.start, w.length);
    return r.unitBytes > 1 && w.start + length < end ? completeUtf8Length(w.buffer, length) : length;
}

// Whether the window's own scan (made for this stretch or one it begins)
// shows no CR where the pattern must not see one, and valid UTF-8 where
// PCRE2 reads it.
bool windowScanHolds(MatchWindow& w, const DeluxeRegex& r, int64_t subjectLength)
{
    if (r.newlineCheck != DeluxeRegex::NoCr && r.unitBytes == 1)
        return true;
    scanWindow(w, subjectLength);
    return !((r.newlineCheck == DeluxeRegex::NoCr && w.scanFoundCr) || (r.unitBytes > 1 && !w.scanValidUtf8)
             || (r.needsAsciiWindow && !w.scanAscii));
}

// Whether PCRE2 reads the text of the current window as the engine does,
// by the window's scans.
bool pcreReadsWindow(MatchWindow& w, const DeluxeRegex& r, int64_t end)
{
    return windowScanHolds(w, r, windowSubjectLength(w, r, end));
}

// The match options for a subject that stops subjectLength into the window:
// partial matching only where text follows.
uint32_t windowOptions(const MatchWindow& w, const DeluxeRegex& r, int64_t subjectLength, int64_t end)
{
    uint32_t options = w.pcreOptions;
    if (w.start + subjectLength >= end)
        options &= ~static_cast<uint32_t>(PCRE2_PARTIAL_HARD | PCRE2_PARTIAL_SOFT);
    if (r.flags & DeluxeRegex::NotEmpty)
        options |= PCRE2_NOTEMPTY;
    return options;
}

// How far past a candidate a stitched subject may reach: a match that reads
// on further (a look-ahead over a line of megabytes) is the engine's. The
// copy starts short and grows while the match runs into its end: most
// candidates at a run's edge need a few bytes, and every one of them pays
// for the copy. A copy up to the kept span is kept for the thread's next
// call, and only matches shorter than half of it are stitched at all.
constexpr int64_t kStitchStartSpan = 16 * 1024;
// How far past its candidate a first anchored call may read. PCRE2's work
// inside a call is hidden from the budget (its match limit counts
// back-tracking, not the characters its loops pass over): a match that runs
// on further comes back partial, and the call that reads on is paid for by
// the bytes it may read. Starts that each read on to the end of a long line
// then cost the square of the line in steps, not unseen time.
constexpr int64_t kAnswerReach = 4096;
constexpr int64_t kStitchKeptSpan = 1024 * 1024;
constexpr int64_t kStitchLongestSpan = 16 * 1024 * 1024;

// The anchored match at a candidate inside the current window, straight
// through PCRE2, where the window already shows that PCRE2 answers there as
// the full anchored match would (the same tests, the CR and UTF-8 scan of
// this very window already made). False when it cannot tell: the caller then
// takes the full anchored match, which gives the same answer at a higher
// cost per call.
bool windowAnswers(MatchContext& context, const DeluxeRegex& r, int64_t at, int64_t end, int64_t* length,
                   bool* cutAtEdge = nullptr)
{
    MatchWindow& w = context.window;
    const int64_t offset = at - w.start;
    const int64_t minimum = static_cast<uint32_t>(r.minLength);
    // A window that begins after the text read before the candidate, or ends
    // before the shortest match, cuts the match as its storage run does.
    const bool lateStart =
        offset >= 0 && offset < static_cast<int64_t>(r.maxLookbehind) + 4 && w.start > context.readStart;
    const bool edge = w.buffer && w.jit && at <= end && minimum < kStitchKeptSpan / 2
                      && (lateStart || (offset + minimum >= w.length && w.start + w.length < end));
    if (cutAtEdge)
        *cutAtEdge = edge;
    if (at > end || !windowReadsBefore(w, r, offset) || offset + minimum >= w.length)
        return false;
    const int64_t subjectLength = windowSubjectLength(w, r, end);
    if (w.start + subjectLength < end && offset + minimum >= subjectLength) {
        if (cutAtEdge)
            *cutAtEdge = minimum < kStitchKeptSpan / 2;
        return false;
    }
    if (!windowScanHolds(w, r, subjectLength))
        return false;
    int64_t reach = subjectLength;
    if (subjectLength - offset > minimum + kAnswerReach) {
        reach = offset + minimum + kAnswerReach;
        if (r.unitBytes > 1)
            reach = completeUtf8Length(w.buffer, reach);
    }
    bool hasJit = false;
    const pcre2_real_code_8* code = r.anchoredForm(&hasJit);
    const auto run = [&](int64_t subject) {
        const uint32_t options = windowOptions(w, r, subject, end);
        int answer = Pcre2::matchWithin(context.budget, StepBudget::StepsPerPosition, code, hasJit, w.buffer,
                                        subject, offset, options, w.jit.get());
        while (cutAtEdge && answer == PCRE2_ERROR_JIT_STACKLIMIT && w.jit->growStack())
            answer = Pcre2::matchWithin(context.budget, StepBudget::StepsPerPosition, code, hasJit, w.buffer,
                                        subject, offset, options, w.jit.get());
        return answer;
    };
    int result = run(reach);
    if (result == PCRE2_ERROR_PARTIAL && reach < subjectLength) {
        if (!spendReads(context, subjectLength - reach))
            return false;
        result = run(subjectLength);
    }
    if (cutAtEdge)
        *cutAtEdge = result == PCRE2_ERROR_PARTIAL;
    if (result != PCRE2_ERROR_NOMATCH && result <= 0)
        return false;
    if (result > 0 && r.groupsApart) {
        if (cutAtEdge)
            *cutAtEdge = false;
        return false;
    }
    w.pcreResult = result;
    context.resultKind = result > 0 ? 1 : 0;
    *length = result > 0 ? static_cast<int64_t>(w.jit->ovector[1]) - static_cast<int64_t>(w.jit->ovector[0]) : -1;
    return true;
}

// The anchored match at a candidate whose match ran into the end of the
// window (the text is stored in runs): PCRE2 answers on a copy of the text
// that reaches further, rather than the engine, which is many times slower
// at reading a long line. The window is filled again at the candidate
// afterwards, and the match's offsets are made relative to it. False when it
// cannot tell: the caller then takes the full anchored match.
bool stitchedAnswers(MatchContext& context, const DeluxeRegex& r, int64_t at, int64_t end, int64_t* length)
{
    MatchWindow& w = context.window;
    const int64_t first = context.readStart;
    if (!w.jit || r.maxLookbehind < 0 || r.maxLookbehind > 4096 || at < first)
        return false;
    // From a character's start before what the look-behind, "^" and "\b" read.
    int64_t from = std::max(first, at - static_cast<int64_t>(r.maxLookbehind) - 4);
    while (from > first && (static_cast<uint8_t>(context.at(from)) & 0xC0) == 0x80)
        --from;
    // PCRE2 would take the copy's start for "\A".
    if ((r.flags & DeluxeRegex::HasTextStartAnchor) && from == at && at > 0)
        return false;
    const char* const oldBuffer = w.buffer;
    const int64_t oldStart = w.start;
    const int64_t oldLength = w.length;
    const WindowScan scan = w.scan;
    const bool scanFoundCr = w.scanFoundCr;
    const bool scanValidUtf8 = w.scanValidUtf8;
    const bool scanAscii = w.scanAscii;
    thread_local std::vector<char> copy;
    bool answered = false;
    for (int64_t span = kStitchStartSpan; span <= kStitchLongestSpan; span *= 4) {
        const int64_t last = std::min(end, at + span);
        copy.resize(static_cast<size_t>(last - from));
        int64_t p = from;
        while (p < last) {
            w.refill(&w, context.userData, p);
            if (!w.buffer || p < w.start || p >= w.start + w.length)
                break;
            const int64_t n = std::min(last, w.start + w.length) - p;
            std::memcpy(copy.data() + (p - from), w.buffer + (p - w.start), static_cast<size_t>(n));
            p += n;
        }
        if (p < last)
            break;
        w.buffer = copy.data();
        w.start = from;
        w.length = last - from;
        scanWindow(w, windowSubjectLength(w, r, end));
        bool cut = false;
        answered = windowAnswers(context, r, at, end, length, &cut);
        if (answered || !cut || last >= end)
            break;
    }
    // The window the callers expect: one of the text's own, holding the candidate.
    w.refill(&w, context.userData, at);
    // A copy up to the kept span (with the look-behind's lead before the
    // candidate) is kept for the thread's later calls, which near a run's
    // edge come one after another; a longer one is not: one long line would
    // hold its memory for good.
    if (copy.size() > static_cast<size_t>(kStitchKeptSpan + 4096 + 8))
        std::vector<char>().swap(copy);
    if (w.buffer == oldBuffer && w.start == oldStart && w.length == oldLength) {
        w.scan = scan;
        w.scanFoundCr = scanFoundCr;
        w.scanValidUtf8 = scanValidUtf8;
        w.scanAscii = scanAscii;
    } else {
        w.scan = WindowScan();
    }
    if (!answered || !w.holds(at))
        return false;
    if (context.resultKind == 1) {
        // The groups are read as offsets from the window's start.
        const int64_t shift = from - w.start;
        for (int i = 0; i < 2 * w.pcreResult; ++i) {
            size_t& v = w.jit->ovector[i];
            if (v == PCRE2_UNSET)
                continue;
            if (static_cast<int64_t>(v) + shift < 0)
                return false;
            v = static_cast<size_t>(static_cast<int64_t>(v) + shift);
        }
    }
    return true;
}

// What one unanchored call over the window tells of the starts from a candidate.
enum class WindowFind {
    Found,   // a match begins at the position, none before it
    None,    // no match begins up to the position
    Unknown, // none before the position; the window cannot tell there
    NotHere, // the window cannot answer at the candidate itself
    Failed,  // the call failed (a limit): starts one at a time from here
};

// How far one unanchored call may look for a start, and how much text past
// that it reads: a match that runs on further comes back partial, and the
// loop then takes that start one at a time. This keeps a call with few starts
// from reading to the end of a long window, also where the JIT code does not
// keep to the offset limit (it does not with partial matching).
// Both stay short for the reason of kAnswerReach: within one call a start may
// read up to the span and reach past it unseen, and so may every start of
// the span, which bounds the work one call can hide to the span times that.
constexpr int64_t kWindowFindSpan = 4096;
constexpr int64_t kWindowFindReach = 4096;

// The first match that begins in [at, lastStart], found by one unanchored
// PCRE2 call over the window. Each start it passes over must pass every test
// of windowAnswers: those that hold for the candidate hold for every later
// start (look-behind, the character before "^", the window scan), and only
// starts that leave room for the shortest match before the window's end are
// taken. The subject may end before the window does, which can only turn an
// answer into a partial match.
WindowFind windowFind(MatchContext& context, const DeluxeRegex& r, const pcre2_real_code_8* code, bool hasJit,
                      int64_t at, int64_t end, int64_t lastStart, int64_t* position)
{
    MatchWindow& w = context.window;
    const int64_t offset = at - w.start;
    const int64_t minimum = static_cast<uint32_t>(r.minLength);
    if (!code || at > end || !windowReadsBefore(w, r, offset) || !w.jit->matchContext)
        return WindowFind::NotHere;
    const int64_t windowSubject = windowSubjectLength(w, r, end);
    int64_t limit = std::min({w.length - minimum - 1, end - w.start, lastStart - w.start});
    if (w.start + windowSubject < end)
        limit = std::min(limit, windowSubject - minimum - 1);
    if (offset > limit || !windowScanHolds(w, r, windowSubject))
        return WindowFind::NotHere;
    int64_t subjectLength = windowSubject;
    if (subjectLength - limit > minimum + kWindowFindReach) {
        subjectLength = limit + minimum + kWindowFindReach;
        if (r.unitBytes > 1)
            subjectLength = completeUtf8Length(w.buffer, subjectLength);
        limit = std::min(limit, subjectLength - minimum - 1);
        if (offset > limit)
            return WindowFind::NotHere;
    }
    const uint32_t options = windowOptions(w, r, subjectLength, end);
    // The limit belongs to this call only: the anchored form, matched through
    // the same context, is not compiled for one and would fail with it set.
    pcre2_set_offset_limit(w.jit->matchContext, static_cast<PCRE2_SIZE>(limit));
    // Each start the call passes over may take what a start takes for free.
    const uint64_t starts = static_cast<uint64_t>(std::max<int64_t>(1, limit - offset + 1));
    const int result = Pcre2::matchWithin(context.budget, starts * StepBudget::StepsPerPosition, code, hasJit,
                                          w.buffer, subjectLength, offset, options, w.jit.get());
    pcre2_set_offset_limit(w.jit->matchContext, PCRE2_UNSET);
    if (result < 0 && result != PCRE2_ERROR_NOMATCH && result != PCRE2_ERROR_PARTIAL)
        return WindowFind::Failed;
    // Starts are tried in order: whatever came back past the limit says
    // only that none up to the limit matched.
    const int64_t found = result == PCRE2_ERROR_NOMATCH ? -1 : static_cast<int64_t>(w.jit->ovector[0]);
    if (found < 0 || found > limit) {
        *position = w.start + limit;
        return WindowFind::None;
    }
    *position = w.start + found;
    // A partial match, or groups that did not fit, still mark where the call
    // stopped: the starts before it have no match.
    if (result == 0 || result == PCRE2_ERROR_PARTIAL)
        return WindowFind::Unknown;
    w.pcreResult = result;
    context.resultKind = 1;
    return WindowFind::Found;
}

} // namespace

bool cannotMatchFrom(MatchContext& context, const Regex& regex, int64_t end, int64_t start, LiteralMemo* memo)
{
    Needed needed;
    if (!regex || !regex->engine || !context.window.refill || start < 0 || !requiredLiteral(*regex, &needed))
        return false;
    LiteralMemo local;
    return literalFrom(context, *regex, needed, start + needed.distance, end, memo ? memo : &local) == -1;
}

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
int64_t search(MatchContext& context, const Regex& regex, int64_t end, int64_t start, int64_t range,
               LiteralMemo* memo)
{
    if (!regex || !regex->engine)
        return -1;
    MatchWindow& window = context.window;
    if (range < start || !window.refill)
        return engineSearch(context, *regex, end, start, range);
    // A plain text (which has no second form) is looked for so too: the
    // engine's own search of each short slice of starts costs more to set
    // up than the scan of its bytes.
    const uint8_t* literal = nullptr;
    int64_t literalLength = 0;
    int64_t distance = 0;
    if (fixedLiteral(*regex, &literal, &literalLength, &distance))
        return literalSearch(context, regex, end, start, range, literal, literalLength, distance, memo);
    if (!regex->pcre)
        return engineSearch(context, *regex, end, start, range);
    // The start bytes are those of non-empty matches: a pattern that can
    // match empty may begin at any character.
    const bool mayMatchEmpty = regex->minLength == 0 && !(regex->flags & DeluxeRegex::NotEmpty);
    const uint8_t* table = mayMatchEmpty ? anyByteTable() : startTable(*regex);
    const bool utf8 = regex->engine->encoding == &CodecUtf8;
    // A string that every match holds ends the search where it no longer
    // occurs far enough ahead of the candidate (for callers that keep a memo).
    // Only candidates tried one at a time look for it: an unanchored call
    // passes over the rest as fast as that scan would.
    Needed needed;
    bool required = memo && requiredLiteral(*regex, &needed);
    int64_t literalAt = -1;
    // Most candidates are tried straight on the window, without the full
    // anchored match's per-call tests.
    const bool direct = !(context.options & (NotBeginOfLine | NotEndOfLine));
    // Where the window can answer, one unanchored call stands for the
    // anchored matches at every candidate up to the next match; the starts
    // up to oneByOne take the anchored match one at a time.
    bool searchHasJit = false;
    const pcre2_real_code_8* searchForm = direct ? regex->searchForm(&searchHasJit) : nullptr;
    bool unanchored = searchForm != nullptr;
    int64_t oneByOne = -1;
    for (int64_t p = start; p <= range;) {
        if (!window.holds(p))
            window.refill(&window, context.userData, p);
        if (!window.holds(p))
            return engineSearch(context, *regex, end, p, range);
        const auto* bytes = reinterpret_cast<const uint8_t*>(window.buffer);
        // A window of well-formed text that PCRE2 does not read as the engine
        // does (a CR where line ends matter, text beyond ASCII where the
        // pattern needs ASCII) is the engine's: its own search passes over
        // the starts there faster than it answers them one by one. Its starts
        // are the characters' heads, as below; in malformed UTF-8 the engine
        // would step over bytes that begin a start here.
        if (direct && !pcreReadsWindow(window, *regex, end) && (!utf8 || window.scanValidUtf8)) {
            const int64_t last = std::min(range, window.start + window.length - 1);
            int64_t from = p;
            while (utf8 && from <= last && (bytes[from - window.start] & 0xC0) == 0x80)
                ++from;
            if (from <= last) {
                const int64_t found = engineSearch(context, *regex, end, from, last);
                if (found != -1)
                    return found;
            }
            p = last + 1;
            continue;
        }
        const int64_t stop = std::min(window.length, range - window.start + 1);
        int64_t i = p - window.start;
        while (i < stop && (!table[bytes[i]] || (utf8 && (bytes[i] & 0xC0) == 0x80)))
            ++i;
        if (i >= stop) {
            p = window.start + stop;
            continue;
        }
        const int64_t candidate = window.start + i;
        // A candidate costs a step, and so does each stretch of positions
        // passed over without one.
        if (!spendOn(context, 1 + static_cast<uint64_t>(candidate - p) / kPositionsPerStep))
            return kLimitExceeded;
        if (unanchored && candidate > oneByOne) {
            int64_t at = -1;
            const int64_t lastStart = std::min(range, candidate + kWindowFindSpan);
            switch (windowFind(context, *regex, searchForm, searchHasJit, candidate, end, lastStart, &at)) {
            case WindowFind::Found: {
                // A start the loop would have passed by is not taken on trust,
                // nor groups that the engine reads otherwise.
                const uint8_t first = bytes[at - window.start];
                if (table[first] && !(utf8 && (first & 0xC0) == 0x80) && !regex->groupsApart)
                    return at;
                p = oneByOne = at;
                continue;
            }
            case WindowFind::None:
                p = at + 1;
                continue;
            case WindowFind::Unknown:
                p = oneByOne = at;
                continue;
            case WindowFind::Failed:
                unanchored = false;
                break;
            case WindowFind::NotHere:
                break;
            }
        }
        if (required && candidate + needed.distance > literalAt) {
            literalAt = literalFrom(context, *regex, needed, candidate + needed.distance, end, memo);
            if (literalAt == -1)
                return -1;
            required = literalAt != kUnknown;
            // The scan may have moved the window; the candidate reads it back.
            if (!window.holds(candidate)) {
                p = candidate;
                continue;
            }
        }
        int64_t length = -1;
        bool cut = false;
        if (!(direct && (windowAnswers(context, *regex, candidate, end, &length, &cut)
                         || (cut && stitchedAnswers(context, *regex, candidate, end, &length)))))
            length = matchDeluxeRegexAt(context, regex, candidate, end);
        if (length >= 0)
            return candidate;
        if (length < -1)
            return length;
        p = candidate + 1;
    }
    return -1;
}

int64_t searchWithin(MatchContext& context, const Regex& regex, int64_t end, int64_t start, int64_t range,
                     StepBudget& budget)
{
    StepBudget* const outer = context.budget;
    context.budget = &budget;
    const int64_t lowest = std::min(start, range);
    budget.freeReads = std::max<uint64_t>(budget.freeReads, end > lowest ? static_cast<uint64_t>(end - lowest) : 0);
    const int step = start <= range ? 1 : -1;
    // Once a slice has come back empty, a forward search stops where the
    // string that every match holds occurs no more, instead of asking slice
    // after slice (each of which would look for that string to the end).
    LiteralMemo memo;
    int64_t found = -1;
    for (int64_t from = start;;) {
        if (step > 0 && from != start && cannotMatchFrom(context, regex, end, from, &memo))
            break;
        const int64_t to = step > 0 ? std::min(range, from + kSearchSlice - 1) : std::max(range, from - kSearchSlice + 1);
        found = search(context, regex, end, from, to, &memo);
        if (found != -1 || to == range)
            break;
        // A slice passed over without a match costs its positions: where the
        // fast scans pass over text almost for free (a string looked for by
        // its skip table, backward), a search of a deep history would never
        // reach the pause mark and would hold the GUI thread to its end.
        if (!spendOn(context, static_cast<uint64_t>(std::abs(to - from) + 1) / kPositionsPerStep)) {
            found = kLimitExceeded;
            break;
        }
        from = to + step;
    }
    context.budget = outer;
    if (found < -1 && found != kReadError && budget.exhausted()) {
        if (budget.stopRequested())
            return kStopped;
        return budget.paused() ? kPaused : kLimitExceeded;
    }
    return found;
}

// A match that runs into the end of the window (a look-ahead over a long
// line stored in runs) is answered on a longer stretch of the text, not by
// the engine; every other one as matchDeluxeRegex answers it.
int64_t matchAt(MatchContext& context, const Regex& regex, int64_t position, int64_t end)
{
    if (!regex)
        return -1;
    const MatchWindow& window = context.window;
    const DeluxeRegex& r = *regex;
    if (r.pcre && window.refill && window.holds(position)
        && !(context.options & (NotBeginOfLine | NotEndOfLine))
        && !(r.flags & (DeluxeRegex::HasTextStartAnchor | DeluxeRegex::LineStartOnly))) {
        int64_t length = -1;
        bool cut = false;
        if (windowAnswers(context, r, position, end, &length, &cut))
            return length;
        if (cut && stitchedAnswers(context, r, position, end, &length))
            return length;
    }
    return matchDeluxeRegexAt(context, regex, position, end);
}

int64_t matchEnd(const MatchContext& context)
{
    return regexGroupEnd(context, 0);
}

} // namespace DocumentRegex
