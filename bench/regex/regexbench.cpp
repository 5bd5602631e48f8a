// regexbench [--engine] [--utf8] [--no-prefilter] PATTERN FILE
//
// Loads FILE into 64-bit document storage by reference (as the file loader
// does), then counts the non-overlapping matches of PATTERN (multi-line mode:
// "^" and "$" at line ends) the way a search over document storage does:
// PCRE2 JIT runs on the windows that the match context's refill hands out,
// straight in the storage's pieces; a match that runs into a window's end is
// finished on a short copy across the edge. With --engine the regex engine
// searches instead, reading the storage through the match context's byte
// reader (--utf8: the pattern and text as UTF-8, else US-ASCII). Where every match holds a literal and stays within a line (see
// lineBoundLiteral) and PCRE2 knows no first byte, the PCRE2 path first
// finds the literal with memmem and starts matching at its line;
// --no-prefilter turns that off. Prints one
// figure per line; "seconds" is the search alone.

#include "BenchContext.h"
#include "app/ProcessSetup.h"
#include "bench/regex/RequiredLiteral.h"
#include "bench/regex/StorageSubject.h"

#include "bench/storage/ChunkLoader.h"
#include "text/storage/CSuperBuffer64.h"

#include "text/regex/CodecDescriptor.h"
#include "text/regex/MatchContext.h"
#include "text/regex/MatchRegion.h"
#include "text/regex/PatternSyntax.h"
#include "text/regex/RegexFacade.h"
#include "text/regex/ErrorCodes.h"
#include "text/regex/Pcre2JitContext.h"
#include "text/regex/Pcre2Pattern.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <cstring>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

class Counter {
public:
    // reach: how far past its start a match may read, or -1 when unbounded.
    Counter(pcre2_code* code, const SubjectSource& file, MatchContext& context, int64_t reach)
        : code_(code)
        , file_(file)
        , context_(context)
        , window_(context.window)
        , reach_(reach)
    {
        uint32_t lookbehind = 0;
        pcre2_pattern_info(code, PCRE2_INFO_MAXLOOKBEHIND, &lookbehind);
        // Bytes before a search position that "^", "\b" and look-behind may
        // inspect; a window start needs that much of the previous window.
        contextBytes_ = 4 * std::max<int64_t>(lookbehind, 1) + 4;
    }

    // The number of matches, or -1 with a message on a PCRE2 error.
    int64_t count(std::string* error)
    {
        const int64_t length = file_.length();
        int64_t matches = 0;
        int64_t pos = 0;
        bool acrossEdge = false;
        while (pos <= length) {
            int64_t start = 0;
            int64_t end = 0;
            int r = 0;
            if (!acrossEdge) {
                if (pos < window_.start || pos >= window_.start + window_.length)
                    window_.refill(&window_, context_.userData, pos);
                acrossEdge = window_.length == 0
                             || (window_.start > 0 && pos - window_.start < contextBytes_);
                if (!acrossEdge && !literal_.empty()) {
                    const int64_t skipped = skipToLiteralLine(pos);
                    if (skipped > pos) {
                        pos = skipped;
                        continue;
                    }
                }
            }
            if (acrossEdge) {
                r = matchAcrossEdge(pos, &start, &end);
            } else {
                const bool last = window_.start + window_.length >= length;
                const int64_t windowEnd = window_.start + window_.length;
                if (!last && reach_ >= 0 && pos < windowEnd - reach_) {
                    // A match that starts more than its reach before the window's
                    // end cannot run past it: complete matching, which keeps
                    // PCRE2's start-of-match optimisations, finds it exactly.
                    r = Pcre2::match(code_, window_.buffer, window_.length, pos - window_.start, 0,
                                     window_.jit.get());
                    if (r > 0 && window_.start + static_cast<int64_t>(window_.jit->ovector[0]) < windowEnd - reach_) {
                        start = window_.start + static_cast<int64_t>(window_.jit->ovector[0]);
                        end = window_.start + static_cast<int64_t>(window_.jit->ovector[1]);
                        ++matches;
                        pos = end > start ? end : end + 1;
                        continue;
                    }
                    if (r < 0 && r != PCRE2_ERROR_NOMATCH) {
                        PCRE2_UCHAR text[256];
                        pcre2_get_error_message(r, text, sizeof text);
                        *error = reinterpret_cast<const char*>(text);
                        return -1;
                    }
                    // Nothing starts before the last reach of the window.
                    pos = windowEnd - reach_;
                }
                r = Pcre2::match(code_, window_.buffer, window_.length, pos - window_.start,
                                 last ? 0 : PCRE2_PARTIAL_HARD, window_.jit.get());
                if (r > 0) {
                    start = window_.start + static_cast<int64_t>(window_.jit->ovector[0]);
                    end = window_.start + static_cast<int64_t>(window_.jit->ovector[1]);
                } else if (r == PCRE2_ERROR_PARTIAL) {
                    pos = window_.start + static_cast<int64_t>(window_.jit->ovector[0]);
                    acrossEdge = true;
                    continue;
                } else if (r == PCRE2_ERROR_NOMATCH) {
                    pos = window_.start + window_.length;
                    if (last)
                        break;
                    continue;
                }
            }
            if (r == PCRE2_ERROR_NOMATCH) {
                pos = end;
                acrossEdge = false;
                if (pos >= length)
                    break;
                continue;
            }
            if (r <= 0) {
                PCRE2_UCHAR text[256];
                pcre2_get_error_message(r, text, sizeof text);
                *error = r == 0 ? std::string("too many groups") : reinterpret_cast<const char*>(text);
                return -1;
            }
            ++matches;
            acrossEdge = false;
            pos = end > start ? end : end + 1;
        }
        return matches;
    }

    // Searching skips to the line of the next occurrence of a literal that
    // every match contains and whose matches stay within one line.
    void setLineBoundLiteral(const std::string& literal) { literal_ = literal; }

private:
    static bool isLineEnd(char c) { return c == '\n' || c == '\r'; }

    // Where the first match at or after pos can start at the earliest, as far
    // as the current window tells: the start of the line that holds the next
    // occurrence of the literal, or of the window's last line when none is
    // in the window (it may straddle the edge). pos itself when the window
    // cannot tell; past the text when no match remains.
    int64_t skipToLiteralLine(int64_t pos) const
    {
        const char* base = window_.buffer;
        const int64_t from = pos - window_.start;
        const int64_t size = window_.length;
        const bool last = window_.start + size >= file_.length();
        const void* hit = memmem(base + from, static_cast<size_t>(size - from), literal_.data(), literal_.size());
        int64_t at = hit ? static_cast<const char*>(hit) - base : size;
        if (!hit && last)
            return file_.length() + 1;
        while (at > from && !isLineEnd(base[at - 1]))
            --at;
        // No line end between pos and the occurrence: the line may have begun
        // before pos, so pos is all that is known.
        return at > from ? window_.start + at : pos;
    }

    // Matches at pos on a copy that reaches from a little before pos across
    // the window edge, widening it while the match keeps running into its end.
    // A no-match result leaves in end the position where searching goes on.
    int matchAcrossEdge(int64_t pos, int64_t* start, int64_t* end)
    {
        const int64_t length = file_.length();
        const int64_t from = std::max<int64_t>(0, pos - contextBytes_);
        for (int64_t span = 64 * 1024;; span *= 2) {
            const int64_t to = std::min(length, pos + span);
            copy_.resize(static_cast<size_t>(to - from));
            file_.copyRange(copy_.data(), from, to - from);
            const bool last = to >= length;
            const int r = Pcre2::match(code_, copy_.data(), to - from, pos - from, last ? 0 : PCRE2_PARTIAL_HARD,
                                       window_.jit.get());
            if (r == PCRE2_ERROR_PARTIAL && !last)
                continue;
            if (r > 0) {
                *start = from + static_cast<int64_t>(window_.jit->ovector[0]);
                *end = from + static_cast<int64_t>(window_.jit->ovector[1]);
            } else if (r == PCRE2_ERROR_NOMATCH) {
                *end = last ? length + 1 : to;
            }
            return r;
        }
    }

    pcre2_code* code_;
    const SubjectSource& file_;
    MatchContext& context_;
    MatchWindow& window_;
    int64_t contextBytes_ = 8;
    int64_t reach_ = -1;
    std::string literal_;
    std::vector<char> copy_;
};

// Counts the matches with the engine's search, one search after the other.
int64_t countWithEngine(const std::string& pattern, const CodecDescriptor* codec, const SubjectSource& file,
                        MatchContext& context, std::string* error)
{
    auto regex = compileRegex(pattern, 0, codec, &regexSyntax, error);
    if (!regex)
        return -1;
    MatchRegion* region = MatchRegion::create();
    const int64_t length = file.length();
    int64_t matches = 0;
    int64_t pos = 0;
    while (pos <= length) {
        const int64_t start = searchRegex(context, regex, length, pos, length, region);
        if (start < 0) {
            if (start != -1) {
                char text[ErrorMessageBufferSize];
                errorCodeToText(text, start, nullptr);
                *error = text;
                matches = -1;
            }
            break;
        }
        ++matches;
        const int64_t end = region->ends[0];
        pos = end > start ? end : start + 1;
    }
    MatchRegion::free(region);
    return matches;
}

double secondsSince(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

} // namespace

int main(int argc, char** argv)
{
    setUpProcess();
    bool engine = false;
    bool noPrefilter = false;
    const CodecDescriptor* codec = &CodecUsAscii;
    int arg = 1;
    for (; arg < argc && argv[arg][0] == '-' && argv[arg][1] == '-'; ++arg) {
        if (std::string(argv[arg]) == "--engine")
            engine = true;
        else if (std::string(argv[arg]) == "--utf8")
            codec = &CodecUtf8;
        else if (std::string(argv[arg]) == "--no-prefilter")
            noPrefilter = true;
        else
            break;
    }
    if (argc - arg != 2) {
        std::fprintf(stderr, "usage: regexbench [--engine] [--utf8] [--no-prefilter] PATTERN FILE\n");
        return 2;
    }
    const char* patternArg = argv[arg];
    const char* fileArg = argv[arg + 1];
    BenchContext::requireReadable("regexbench", QString::fromLocal8Bit(fileArg));
    BenchContext::print(BenchContext::describe(QString::fromLocal8Bit(fileArg)),
                        QStringLiteral("rg, pcre2grep (regex/compare.sh)"));
    pcre2_code* code = nullptr;
    if (!engine) {
        int jitResult = 0;
        code = compilePcre2Pattern(patternArg, PCRE2_MULTILINE, false, false, &jitResult);
        if (!code) {
            std::fprintf(stderr, "regexbench: PCRE2 rejects the pattern\n");
            return 2;
        }
        // Matches that run into a window's end must come back as partial.
        if (Pcre2::jitEnabled())
            jitResult = pcre2_jit_compile(code, PCRE2_JIT_COMPLETE | PCRE2_JIT_PARTIAL_HARD);
        if (jitResult != 0)
            std::fprintf(stderr, "regexbench: no JIT code (%d), matching interpreted\n", jitResult);
    }

    CSuperBuffer64 storage(nullptr);
    std::string error;
    const auto loadStarted = std::chrono::steady_clock::now();
    QString loadError;
    if (!ChunkLoader().load(storage, QString::fromLocal8Bit(fileArg), &loadError)) {
        std::fprintf(stderr, "regexbench: %s\n", qPrintable(loadError));
        if (code)
            pcre2_code_free(code);
        return 1;
    }
    const double loadSeconds = secondsSince(loadStarted);
    const StorageSubject file(storage);

    MatchContext context;
    installSubjectSource(context, &file);
    const auto started = std::chrono::steady_clock::now();
    int64_t matches = 0;
    if (engine) {
        matches = countWithEngine(patternArg, codec, file, context, &error);
    } else {
        // The engine knows how far a match can read; PCRE2 does not say.
        auto regex = compileRegex(std::string(patternArg), 0, &CodecUsAscii, &regexSyntax, &error);
        Counter counter(code, file, context, regex ? regexMaxReach(regex.get()) : -1);
        // Where PCRE2 knows a match's first byte its own start-up scan is
        // faster than stopping at every line of the literal.
        uint32_t firstCodeType = 0;
        pcre2_pattern_info(code, PCRE2_INFO_FIRSTCODETYPE, &firstCodeType);
        if (!noPrefilter && firstCodeType == 0)
            counter.setLineBoundLiteral(lineBoundLiteral(patternArg));
        matches = counter.count(&error);
    }
    const double seconds = secondsSince(started);
    if (code)
        pcre2_code_free(code);
    if (matches < 0) {
        std::fprintf(stderr, "regexbench: %s\n", error.c_str());
        return 1;
    }
    const double megabytes = static_cast<double>(file.length()) / 1e6;
    std::printf("matches %lld\n", static_cast<long long>(matches));
    std::printf("seconds %.3f\n", seconds);
    std::printf("MB/s %.1f\n", seconds > 0 ? megabytes / seconds : 0.0);
    std::printf("load MB/s %.1f\n", loadSeconds > 0 ? megabytes / loadSeconds : 0.0);
    if (!storage.readError().isEmpty()) {
        std::fprintf(stderr, "regexbench: %s\n", qPrintable(storage.readError()));
        return 1;
    }
    return 0;
}
