#include "text/regex/RegexSearch.h"

#include "text/regex/ByteReader.h"
#include "text/regex/CodecDescriptor.h"
#include "text/regex/ErrorCodes.h"
#include "text/regex/MatchRegion.h"
#include "text/regex/MatchStackLoan.h"
#include "text/regex/PatternSyntax.h"
#include "text/regex/RegexMatcher.h"
#include "text/regex/RegexRecord.h"
#include "text/regex/RequiredString.h"
#include "text/regex/StepBudget.h"
#include "text/regex/SubjectRun.h"
#include "text/regex/Utf8NewlineScan.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

struct Search {
    const ByteReader* ctx;
    re_pattern_buffer* reg;
    const CodecDescriptor* codec;
    int64_t end;
    MatchArgs args;
    MatchRegion* region;

    SubjectRun* run;

    uint8_t byteAt(int64_t x) const { return run->at(x); }
    // A character that the end cuts short runs to the end, so that the end
    // itself is still tried as a start.
    int len(int64_t x) const
    {
        if (codec->maxCharLength == 1)
            return 1;
        int n;
        if (codec == &CodecUtf8) {
            const uint8_t lead = byteAt(x);
            if (lead < 0x80)
                return 1;
            n = codec->charLength(&lead);
        } else {
            n = codec->subjectCharLength(ctx, x);
        }
        if (n <= 0)
            return 1;
        return x < end && n > end - x ? static_cast<int>(end - x) : n;
    }
    int64_t head(int64_t x) const
    {
        return codec->maxCharLength == 1 ? x : codec->subjectCharHead(ctx, ctx->readStart, x);
    }
    int64_t prevHead(int64_t x) const { return x > ctx->readStart ? head(x - 1) : -1; }
    bool fixedWidth() const { return codec->minCharLength == codec->maxCharLength; }

    bool lineEndAt(int64_t x) const
    {
        if (x >= end)
            return false;
        if (!(reg->options & CrLfNewline))
            return codec->subjectIsNewline(ctx, x, end);
        const CodePoint c = codec->subjectToCode(ctx, x, end);
        if (c == 0x0A)
            return true;
        if (c == 0x0D) {
            const int64_t n = x + len(x);
            if (n < end && codec->subjectToCode(ctx, n, end) == 0x0A)
                return true;
        }
        return codec->subjectIsNewline(ctx, x, end);
    }

    // One try: >= 0 the start (done), -1 go on, < -1 an error.
    int64_t attempt(int64_t s, int64_t prev, int64_t* result)
    {
        args.start = s;
        const int64_t r = matchAtProgram(ctx, reg, end, s, prev, &args);
        if (r >= 0) {
            if (reg->options & FindLongest)
                return -1;
            *result = s;
            return 1;
        }
        if (r < -1) {
            *result = r;
            return 1;
        }
        return -1;
    }

    // attempt for a forward search, which ends where the required string
    // lies no more (the result then -1).
    int64_t attemptForward(int64_t s, int64_t prev, int64_t* result)
    {
        if (requiredGone(s)) {
            *result = -1;
            return 1;
        }
        return attempt(s, prev, result);
    }

    // The first head at or after x, given a head at or before it.
    int64_t headAtOrAfter(int64_t knownHead, int64_t x) const
    {
        if (fixedWidth() && codec->minCharLength == 1)
            return x;
        // Malformed text can put x several bytes past the end of the character
        // that its head announces: step until at or past it.
        int64_t h = codec->subjectCharHead(ctx, knownHead, x);
        while (h < x)
            h += len(h);
        return h;
    }

    bool exactAt(int64_t q) const { return stringAt(reg->exactStart, reg->exactEnd - reg->exactStart, q); }

    bool stringAt(const uint8_t* e, int64_t n, int64_t q) const
    {
        if (q + n > end)
            return false;
        for (int64_t i = 0; i < n; ++i) {
            if (byteAt(q + i) != e[i])
                return false;
        }
        return true;
    }

    // Folded comparison from q (a character head); the last character may
    // fold beyond the stored string, which may have been cut.
    bool foldedAt(int64_t q) const
    {
        const uint8_t* e = reg->exactStart;
        const uint8_t* eEnd = reg->exactEnd;
        int64_t x = q;
        while (e < eEnd) {
            if (x >= end)
                return false;
            uint8_t buf[32];
            const int n = codec->subjectFoldCase(ctx, static_cast<int>(reg->caseFoldFlag), &x, end, buf);
            const int64_t cmp = std::min<int64_t>(n, eEnd - e);
            for (int64_t i = 0; i < cmp; ++i) {
                if (buf[i] != e[i])
                    return false;
            }
            e += cmp;
        }
        return true;
    }

    // The first q in from .. stop where the exact string lies, reading runs
    // in place: memchr for its first byte, then a compare; the positions whose
    // string would cross a run's end are compared byte by byte.
    int64_t scanExact(int64_t from, int64_t stop)
    {
        return scanString(reg->exactStart, reg->exactEnd - reg->exactStart, from, stop);
    }

    int64_t scanString(const uint8_t* e, int64_t n, int64_t from, int64_t stop)
    {
        int64_t q = from;
        while (q <= stop) {
            int64_t count = 0;
            const uint8_t* p = run->runFrom(q, &count);
            const int64_t fit = std::min(count - n, stop - q); // last offset whose string fits in the run
            if (p && fit >= 0) {
                const uint8_t* at = p;
                const uint8_t* limit = p + fit + 1;
                while (at < limit) {
                    at = static_cast<const uint8_t*>(std::memchr(at, e[0], static_cast<size_t>(limit - at)));
                    if (!at)
                        break;
                    if (std::memcmp(at + 1, e + 1, static_cast<size_t>(n - 1)) == 0)
                        return q + (at - p);
                    ++at;
                }
                q += fit + 1;
                continue;
            }
            if (byteAt(q) == e[0] && stringAt(e, n, q))
                return q;
            ++q;
        }
        return -1;
    }

    // A string every match holds at least a distance past its start: the
    // record's required one, else the scanned string where it may lie
    // anywhere after the start. The starts of a forward search only grow,
    // so the place where it next lies is looked for again only once they
    // pass it, and a search where it lies no more ends: the starts left would
    // each be tried in vain, many of them reading on to the end.
    const uint8_t* required = nullptr;
    int64_t requiredLength = 0;
    int64_t requiredDistance = 0;
    RequiredString::Fold requiredFolded = RequiredString::Exact;
    int64_t requiredAt = -2; // -2: not looked for yet
    // The last start that the place found vouches for: none is asked for
    // before it (INT64_MAX without a string; INT64_MIN before the first look).
    int64_t requiredVouchesUpTo = INT64_MAX;

    void findRequiredString()
    {
        if (reg->requiredLength > 0) {
            required = reg->requiredString;
            requiredLength = reg->requiredLength;
            requiredDistance = reg->requiredDistance;
            requiredFolded = static_cast<RequiredString::Fold>(reg->requiredFolded);
        } else if ((reg->optimizeKind == OptimizeExact || reg->optimizeKind == OptimizeExactSunday
                    || reg->optimizeKind == OptimizeExactSundayByChars)
                   && reg->dmax == InfiniteDistance && reg->exactEnd > reg->exactStart) {
            required = reg->exactStart;
            requiredLength = reg->exactEnd - reg->exactStart;
            requiredDistance = reg->dmin;
        }
        if (required)
            requiredVouchesUpTo = INT64_MIN;
    }

    // The first place at or after from where the folded required string may
    // begin (RequiredString): runs read in place, the places that cross a
    // run's end through the reader.
    int64_t scanFoldedRequired(int64_t from)
    {
        const int64_t n = requiredLength;
        const auto reader = [this](int64_t x) { return byteAt(x); };
        for (int64_t q = from; q < end;) {
            int64_t count = 0;
            const uint8_t* p = run->runFrom(q, &count);
            if (!p || count <= 0) {
                if (RequiredString::mayBeginAt(reader, q, end, required, n, requiredFolded))
                    return q;
                ++q;
                continue;
            }
            count = std::min(count, end - q);
            const int64_t hit = RequiredString::find(p, count, required, n, requiredFolded);
            if (hit >= 0)
                return q + hit;
            for (int64_t k = std::max(q, q + count - n + 1); k < q + count; ++k) {
                if (RequiredString::mayBeginAt(reader, k, end, required, n, requiredFolded))
                    return k;
            }
            q += count;
        }
        return -1;
    }

    bool requiredGone(int64_t s)
    {
        if (s <= requiredVouchesUpTo)
            return false;
        if (requiredAt == -1)
            return true;
        requiredAt = requiredFolded != RequiredString::Exact ? scanFoldedRequired(s + requiredDistance)
                                    : scanString(required, requiredLength, s + requiredDistance, end - requiredLength);
        if (requiredAt < 0)
            return true;
        requiredVouchesUpTo = requiredAt - requiredDistance;
        return false;
    }

    // The folded Sunday scan: windows whose skip byte (one past the string)
    // lies in the same run are tested in place, the others through the
    // reader. Where characters differ in length every match is as long as
    // the string, so a window is compared only when its last byte can end it.
    int64_t scanFolded(int64_t from, int64_t stop)
    {
        const int64_t n = reg->exactEnd - reg->exactStart;
        const uint8_t* skips = reg->map;
        const uint8_t* fold = reg->foldedBytes;
        const uint8_t* e = reg->exactStart;
        auto candidate = [&](auto byte, int64_t at) {
            if (!fold)
                return skips[byte(n - 1)] == 1 && foldedAt(at);
            int64_t k = n - 1;
            while (k >= 0 && fold[byte(k)] == e[k])
                --k;
            return k < 0;
        };
        int64_t q = from;
        while (q <= stop) {
            int64_t count = 0;
            const uint8_t* p = run->runFrom(q, &count);
            const int64_t fit = std::min(count - n - 1, stop - q);
            if (p && fit >= 0) {
                int64_t i = 0;
                while (i <= fit) {
                    if (candidate([p, i](int64_t k) { return p[i + k]; }, q + i))
                        return q + i;
                    i += skips[p[i + n]];
                }
                q += i;
                continue;
            }
            if (candidate([this, q](int64_t k) { return byteAt(q + k); }, q))
                return q;
            if (q + n >= end)
                return -1;
            q += skips[byteAt(q + n)];
        }
        return -1;
    }

    // The first head q in from .. stop (from a head) whose byte is marked
    // in the map, or -1; *qprev (when given) gets the head before q when q
    // lies past from, else stays. Without one, *past (when given) gets the
    // first head after stop and *qprev the last head scanned.
    int64_t scanMap(const uint8_t* map, int64_t q, int64_t stop, int64_t* qprev, int64_t* past = nullptr)
    {
        int64_t last = -1;
        while (q <= stop) {
            int64_t count = 0;
            const uint8_t* p = run->runFrom(q, &count);
            if (p && (codec->maxCharLength == 1 || codec == &CodecUtf8)) {
                // In place: a byte per step while the text is ASCII, a
                // whole character otherwise, exactly as stepping would.
                const int64_t n = std::min(count, stop - q + 1);
                int64_t i = 0;
                int64_t before = -1;
                const bool single = codec->maxCharLength == 1;
                while (i < n) {
                    const uint8_t b = p[i];
                    if (map[b]) {
                        if (qprev && (i > 0 || last >= 0))
                            *qprev = i > 0 ? q + before : last;
                        return q + i;
                    }
                    before = i;
                    if (single || b < 0x80) {
                        ++i;
                    } else {
                        const int m = codec->charLength(&b);
                        i += m > 0 ? m : 1;
                    }
                }
                last = q + before;
                q += i;
                continue;
            }
            if (map[byteAt(q)]) {
                if (qprev && last >= 0)
                    *qprev = last;
                return q;
            }
            last = q;
            q += len(q);
        }
        if (past)
            *past = q;
        if (qprev && last >= 0)
            *qprev = last;
        return -1;
    }

    // The first candidate position q >= from (a head for the folded and map
    // kinds) with q <= last, or -1.
    int64_t scanForward(int64_t from, int64_t fromHead, int64_t last)
    {
        const int64_t n = reg->exactEnd - reg->exactStart;
        switch (reg->optimizeKind) {
        case OptimizeExact:
        case OptimizeExactSunday:
            return scanExact(from, std::min(last, end - n));
        case OptimizeExactSundayByChars: {
            const int64_t stop = std::min(last, end - n);
            int64_t q = from;
            while (q <= stop) {
                int64_t i = n - 1;
                while (i >= 0 && byteAt(q + i) == reg->exactStart[i])
                    --i;
                if (i < 0)
                    return q;
                if (q + n >= end)
                    return -1;
                q += reg->map[byteAt(q + n)];
            }
            return -1;
        }
        case OptimizeFoldedSunday:
            return scanFolded(from, std::min(last, end - n));
        case OptimizeFoldedSundayByChars: {
            const int64_t stop = std::min(last, end - n);
            int64_t q = headAtOrAfter(fromHead, from);
            while (q <= stop) {
                if (reg->map[byteAt(q + n - 1)] == 1 && foldedAt(q))
                    return q;
                if (q + n >= end)
                    return -1;
                const int64_t target = q + reg->map[byteAt(q + n)];
                while (q < target)
                    q += len(q);
            }
            return -1;
        }
        case OptimizeExactFolded: {
            int64_t q = headAtOrAfter(fromHead, from);
            // The string lies at the start: only the lead bytes of its first
            // character's case variants can begin it.
            const bool leads = reg->hasStartMap && reg->dmin == 0 && reg->dmax == 0;
            while (q <= last && q < end) {
                if (leads) {
                    q = scanMap(reg->startMap, q, std::min(last, end - 1), nullptr);
                    if (q < 0)
                        return -1;
                }
                if (foldedAt(q))
                    return q;
                q += len(q);
            }
            return -1;
        }
        case OptimizeMap:
            return scanMap(reg->map, headAtOrAfter(fromHead, from), std::min(last, end - 1), nullptr);
        default:
            return from <= last ? from : -1;
        }
    }

    // The skip table of the backward exact scan: for each byte, how far the
    // window may move down when that byte is the window's first. Built on
    // first need and published once, so that searches of one record on
    // several threads may race to build it without harm.
    const int32_t* backwardSkips()
    {
        int32_t* table = __atomic_load_n(&reg->backwardTable, __ATOMIC_ACQUIRE);
        if (table)
            return table;
        const int32_t n = static_cast<int32_t>(reg->exactEnd - reg->exactStart);
        table = static_cast<int32_t*>(std::malloc(256 * sizeof(int32_t)));
        if (!table)
            return nullptr;
        for (int b = 0; b < 256; ++b)
            table[b] = n;
        for (int32_t j = n - 1; j >= 1; --j)
            table[reg->exactStart[j]] = j;
        int32_t* expected = nullptr;
        if (!__atomic_compare_exchange_n(&reg->backwardTable, &expected, table, false, __ATOMIC_ACQ_REL,
                                         __ATOMIC_ACQUIRE)) {
            std::free(table);
            return expected;
        }
        return table;
    }

    // The last q in lower .. from where the exact string lies, byte by byte
    // (the windows around a candidate are tried at heads only). Runs the
    // reader lends are scanned in place with memrchr; elsewhere long
    // distances use the skip table.
    int64_t scanExactBackward(int64_t from, int64_t lower)
    {
        const int64_t n = reg->exactEnd - reg->exactStart;
        const uint8_t* e = reg->exactStart;
        int64_t q = std::min(from, end - n);
        while (q >= lower) {
            const int64_t runStart = run->runStartOf(q);
            int64_t count = 0;
            const uint8_t* p = runStart <= q ? run->runFrom(runStart, &count) : nullptr;
            if (p) {
                const int64_t runEnd = runStart + count;
                // The strings that cross the run's end.
                while (q >= lower && q >= runStart && q + n > runEnd) {
                    if (byteAt(q) == e[0] && exactAt(q))
                        return q;
                    --q;
                }
                if (q < lower || q < runStart)
                    continue;
                const int64_t lo = std::max(runStart, lower);
                const uint8_t* base = p + (lo - runStart);
                size_t length = static_cast<size_t>(q - lo + 1);
                while (length > 0) {
                    const auto* at = static_cast<const uint8_t*>(memrchr(base, e[0], length));
                    if (!at)
                        break;
                    if (std::memcmp(at + 1, e + 1, static_cast<size_t>(n - 1)) == 0)
                        return runStart + (at - p);
                    length = static_cast<size_t>(at - base);
                }
                q = lo - 1;
                continue;
            }
            // The table pays for itself only over a long distance.
            const int32_t* skips = (kind() == OptimizeExact || (!reg->backwardTable && q - lower < 100))
                                       ? nullptr
                                       : backwardSkips();
            while (q >= lower) {
                if (byteAt(q) == e[0] && exactAt(q))
                    return q;
                q -= skips ? skips[byteAt(q)] : 1;
            }
            return -1;
        }
        return -1;
    }

    int kind() const { return reg->optimizeKind; }

    // Whether the exact string at q ends where a line does, when the
    // pattern puts a line-end anchor right after it.
    bool lineEndFollows(int64_t q) const
    {
        if (!(reg->subAnchor & AnchorLineEnd))
            return true;
        const int64_t x = q + (reg->exactEnd - reg->exactStart);
        return x >= end || lineEndAt(x);
    }

    // In UTF-8: the start of the first line that begins after x, where any
    // line end the encoding knows counts; -1 when none follows.
    int64_t utf8LineStartAfter(int64_t x)
    {
        while (x < end) {
            int64_t count = 0;
            const uint8_t* p = run->runFrom(x, &count);
            int64_t at = -1;
            if (p) {
                count = std::min(count, end - x);
                const uint8_t* hit = findUtf8NewlineLead(p, static_cast<size_t>(count));
                if (!hit) {
                    x += count;
                    continue;
                }
                at = x + (hit - p);
            } else {
                at = x;
            }
            if (lineEndAt(at))
                return at + len(at);
            x = at + 1;
        }
        return -1;
    }

    // The start of the first line that begins after x (one past the next
    // LF at or after x), or -1; for encodings where only LF ends a line.
    int64_t lineStartAfter(int64_t x)
    {
        while (x < end) {
            int64_t count = 0;
            const uint8_t* p = run->runFrom(x, &count);
            if (!p) {
                if (byteAt(x) == 0x0A)
                    return x + 1;
                ++x;
                continue;
            }
            count = std::min(count, end - x);
            const auto* at = static_cast<const uint8_t*>(std::memchr(p, 0x0A, static_cast<size_t>(count)));
            if (at)
                return x + (at - p) + 1;
            x += count;
        }
        return -1;
    }

    // The last head q in lower .. from whose byte is marked in the map.
    int64_t scanMapBackward(const uint8_t* map, int64_t from, int64_t lower)
    {
        const bool single = codec->maxCharLength == 1;
        int64_t q = std::min(from, end - 1);
        if (!single && codec != &CodecUtf8) {
            for (q = head(q); q >= lower; q = prevHead(q)) {
                if (map[byteAt(q)])
                    return q;
            }
            return -1;
        }
        // A head is any byte but a continuation byte in UTF-8, and the first.
        while (q >= lower) {
            const int64_t runStart = run->runStartOf(q);
            int64_t count = 0;
            const uint8_t* p = runStart <= q ? run->runFrom(runStart, &count) : nullptr;
            const int64_t lo = p ? std::max(runStart, lower) : q;
            for (; q >= lo; --q) {
                const uint8_t b = p ? p[q - runStart] : byteAt(q);
                if (map[b] && (single || q == 0 || (b & 0xC0) != 0x80))
                    return q;
            }
        }
        return -1;
    }

    // The last head in lower .. from where the folded string lies.
    int64_t scanFoldedBackward(int64_t from, int64_t lower)
    {
        int64_t q = head(std::min(from, end - 1));
        for (; q >= lower; q = prevHead(q)) {
            if (foldedAt(q))
                break;
        }
        return q;
    }

    // The last candidate position in lower .. from, or -1; the sub-anchor of
    // a line start rules out candidates inside a line.
    int64_t scanBackward(int64_t from, int64_t lower)
    {
        const int64_t n = reg->exactEnd - reg->exactStart;
        for (int64_t q = from; q >= lower;) {
            switch (kind()) {
            case OptimizeExact:
            case OptimizeExactSunday:
            case OptimizeExactSundayByChars:
                q = scanExactBackward(q, lower);
                break;
            case OptimizeFoldedSunday: {
                const uint8_t* fold = reg->foldedBytes;
                if (!fold) {
                    q = scanFoldedBackward(q, lower);
                    break;
                }
                for (q = std::min(q, end - n); q >= lower; --q) {
                    int64_t i = 0;
                    while (i < n && fold[byteAt(q + i)] == reg->exactStart[i])
                        ++i;
                    if (i == n)
                        break;
                }
                break;
            }
            case OptimizeExactFolded:
            case OptimizeFoldedSundayByChars:
                q = scanFoldedBackward(q, lower);
                break;
            case OptimizeMap:
                q = scanMapBackward(reg->map, q, lower);
                break;
            default:
                break;
            }
            if (q < lower)
                return -1;
            if (!((reg->subAnchor & AnchorLineBegin) && q > ctx->readStart && !lineEndAt(prevHead(q)))
                && lineEndFollows(q))
                return q;
            --q;
        }
        return -1;
    }

    int64_t forward(int64_t start, int64_t range);
    int64_t backward(int64_t start, int64_t range);
};

int64_t Search::forward(int64_t start, int64_t range)
{
    int64_t result = -1;
    int64_t s = start;
    int64_t prev = prevHead(s);
    const int kind = reg->optimizeKind;
    findRequiredString();

    if (reg->anchor & AnchorLeadingAnyStar) {
        while (s <= range) {
            if (!(reg->anchor & AnchorSearchStart))
                args.gpos = s;
            if (attemptForward(s, prev, &result) > 0)
                return result;
            if (s >= end)
                break;
            prev = s;
            s += len(s);
            if (!(reg->anchor & AnchorLookBehindPresent)) {
                while (s <= range && s < end && !lineEndAt(prev)) {
                    prev = s;
                    s += len(s);
                }
            }
        }
        return -1;
    }
    if (kind == OptimizeNone) {
        for (;;) {
            if (attemptForward(s, prev, &result) > 0)
                return result;
            if (s >= range || s >= end)
                return -1;
            prev = s;
            s += len(s);
            if (s > range)
                return -1;
        }
    }
    if (end - start < reg->thresholdLength)
        return -1;
    const int64_t dmin = reg->dmin;
    const int64_t dmax = reg->dmax == InfiniteDistance ? -1 : static_cast<int64_t>(reg->dmax);
    if (dmax < 0) {
        // The string may lie anywhere after the start: check it exists, then try every position.
        if (scanForward(s + dmin, s, end) < 0)
            return -1;
        for (;;) {
            if (reg->hasStartMap && s <= range && s < end) {
                // Positions whose byte cannot begin a match are passed over;
                // where the scan stops, the loop goes on as it would have.
                int64_t past = -1;
                const int64_t q = scanMap(reg->startMap, s, std::min(range, end - 1), &prev, &past);
                if (q < 0 && prev >= range)
                    return -1;
                s = q < 0 ? past : q;
            }
            if (attemptForward(s, prev, &result) > 0)
                return result;
            if (s >= range || s >= end)
                return -1;
            prev = s;
            s += len(s);
        }
    }
    int64_t scanFrom = s + dmin;
    int64_t scanHead = s;
    while (s <= range) {
        int64_t q = scanForward(scanFrom, scanHead, range + dmax);
        // A match that must start a line cannot start at a candidate inside
        // one; a string that a line end must follow is no candidate elsewhere.
        for (;;) {
            if (q >= 0 && !lineEndFollows(q)) {
                q = scanForward(q + 1, q, range + dmax);
                continue;
            }
            if (!(q > ctx->readStart && (reg->subAnchor & AnchorLineBegin) && !lineEndAt(prevHead(q))))
                break;
            // The next candidate lies at or past the next line's start: found
            // with memchr (only LF ends a line in single-byte encodings) or a
            // scan for the bytes that can begin a UTF-8 line end, not
            // character by character.
            if (codec->maxCharLength == 1 || codec == &CodecUtf8) {
                const int64_t next = codec == &CodecUtf8 ? utf8LineStartAfter(q) : lineStartAfter(q);
                q = next < 0 ? -1 : scanForward(next, next, range + dmax);
            } else {
                q = scanForward(q + len(q), q, range + dmax);
            }
        }
        if (q < 0)
            return -1;
        const int64_t low = std::max(s, q - dmax);
        const int64_t high = std::min(q - dmin, range);
        int64_t x = headAtOrAfter(s, low);
        int64_t xprev = x == s ? prev : prevHead(x);
        while (x <= high) {
            if (attemptForward(x, xprev, &result) > 0)
                return result;
            if (x >= end)
                return -1;
            xprev = x;
            x += len(x);
        }
        s = x;
        prev = xprev;
        scanFrom = std::max(q + 1, s + dmin);
        scanHead = s;
    }
    return -1;
}

int64_t Search::backward(int64_t start, int64_t range)
{
    int64_t result = -1;
    const int kind = reg->optimizeKind;
    int64_t s = start < end ? head(start) : start;
    if (kind != OptimizeNone) {
        if (end - range < reg->thresholdLength)
            return -1;
        const int64_t dmin = reg->dmin;
        const int64_t dmax = reg->dmax == InfiniteDistance ? -1 : static_cast<int64_t>(reg->dmax);
        if (dmax >= 0) {
            // Only the starts that lie at the right distance before a
            // candidate are tried, candidate by candidate downwards.
            while (s >= range) {
                const int64_t q = scanBackward(std::min(s + dmax, end), range + dmin);
                if (q < 0)
                    return -1;
                const int64_t low = std::max(range, q - dmax);
                const int64_t high = q - dmin;
                if (s > high)
                    s = head(high);
                while (s >= low) {
                    const int64_t prev = prevHead(s);
                    if (attempt(s, prev, &result) > 0)
                        return result;
                    if (prev < 0)
                        return -1;
                    s = prev;
                }
            }
            return -1;
        }
        // The string may lie anywhere after a start: the last candidate
        // bounds the starts from above, every start below it is tried.
        const int64_t q = scanBackward(end, range + dmin);
        if (q < 0)
            return -1;
        if (q - dmin < s)
            s = head(q - dmin);
    }
    const bool filter = kind != OptimizeNone && reg->hasStartMap;
    while (s >= range) {
        const int64_t prev = prevHead(s);
        if (!(filter && s < end && !reg->startMap[byteAt(s)]) && attempt(s, prev, &result) > 0)
            return result;
        if (prev < 0)
            break;
        s = prev;
    }
    return -1;
}

} // namespace

int64_t regexSearch(const ByteReader* ctx, re_pattern_buffer* reg, int64_t end, int64_t gpos, int64_t start,
                    int64_t range, MatchRegion* region, StepBudget* budget)
{
    StepBudget own = StepBudget::forPositions(range >= start ? range - start + 1 : start - range + 1);
    own.freeReads = end > std::min(start, range) ? static_cast<uint64_t>(end - std::min(start, range)) : 0;
    StepBudget& spending = budget ? *budget : own;
    if (spending.exhausted())
        return ErrorMatchStepLimitOver;
    if (region) {
        const int r = MatchRegion::resizeClear(region, reg->groupCount + 1);
        if (r < 0)
            return r;
    }
    // No match begins before the subject's start.
    const int64_t first = ctx->readStart;
    if (range >= start) {
        start = std::max(start, first);
        if (start > range)
            return -1;
    } else {
        if (start < first)
            return -1;
        range = std::max(range, first);
    }
    if (start > end || start < 0)
        return -1;
    Search search{ctx, reg, reg->encoding, end, MatchArgs(), region, nullptr};
    search.args.run.reset(ctx);
    const MatchStackLoan lent(search.args);
    search.run = &search.args.run;
    search.args.region = region;
    search.args.gpos = gpos;
    search.args.steps = spending.spent;
    search.args.stepLimit = std::min(spending.limit, spending.pauseAt);
    search.args.stop = spending.stop;
    search.args.freeReads = spending.freeReads;
    const bool forward = range > start;

    if (reg->anchor != 0 && end > first) {
        const int anchor = reg->anchor;
        int64_t minEnd = -1, maxEnd = -1;
        bool endRule = false;
        if (anchor & AnchorSearchStart) {
            range = forward ? start : start;
        } else if (anchor & AnchorSubjectBegin) {
            if (forward) {
                if (start != 0)
                    return -1;
                range = 0;
            } else {
                if (range > 0)
                    return -1;
                start = range = 0;
            }
        } else if (anchor & AnchorSubjectEnd) {
            minEnd = maxEnd = end;
            endRule = true;
        } else if (anchor & AnchorSubjectEndOrFinalNewline) {
            const int64_t pre = search.head(end - 1);
            if (search.lineEndAt(pre) || reg->encoding->subjectIsNewline(ctx, pre, end)) {
                minEnd = pre;
                if ((reg->options & CrLfNewline) && pre > first
                    && reg->encoding->subjectToCode(ctx, pre, end) == 0x0A) {
                    const int64_t before = search.head(pre - 1);
                    if (reg->encoding->subjectToCode(ctx, before, end) == 0x0D)
                        minEnd = before;
                }
                maxEnd = end;
                endRule = minEnd > first && start <= minEnd;
            } else {
                minEnd = maxEnd = end;
                endRule = true;
            }
        } else if ((anchor & AnchorLeadingAnyStarDotAll) && !(anchor & AnchorLookBehindPresent)) {
            range = start;
        }
        if (endRule) {
            const int64_t amin = reg->anchorMinDistance;
            const int64_t amax = reg->anchorMaxDistance == InfiniteDistance ? INT64_MAX / 4 : reg->anchorMaxDistance;
            if (maxEnd < amin)
                return -1;
            if (forward) {
                if (minEnd - start > amax) {
                    start = minEnd - amax;
                    start = search.headAtOrAfter(search.head(start), start);
                }
                if (maxEnd - range < amin)
                    range = maxEnd - amin;
                if (start > range)
                    return -1;
            } else {
                if (minEnd - range > amax)
                    range = minEnd - amax;
                if (maxEnd - start < amin)
                    start = search.head(maxEnd - amin);
                if (range > start)
                    return -1;
            }
        }
    }

    int64_t result;
    if (end == first) {
        if (reg->thresholdLength != 0)
            return -1;
        search.args.start = end;
        search.args.gpos = gpos;
        const int64_t r = matchAtProgram(ctx, reg, end, end, -1, &search.args);
        result = r >= 0 ? end : r;
    } else if (range >= start && (forward || range == start)) {
        result = search.forward(start, range);
    } else {
        result = search.backward(start, range);
    }
    spending.spent = search.args.steps;
    spending.freeReads = search.args.freeReads;
    if (result == -1 && (reg->options & FindLongest) && search.args.bestLength >= 0)
        return search.args.bestStart;
    if (result < 0 && region && (reg->options & FindNotEmpty))
        MatchRegion::clear(region);
    return result;
}

int64_t regexSearch(const ByteReader* ctx, re_pattern_buffer* reg, int64_t end, int64_t start, int64_t range,
                    MatchRegion* region)
{
    return regexSearch(ctx, reg, end, start, start, range, region);
}
