// regexbench [--engine] PATTERN FILE
//
// Loads FILE, then counts the non-overlapping matches of PATTERN (multi-line
// mode: "^" and "$" at line ends) the way a search over document storage
// does: PCRE2 JIT runs on the windows that the match context's refill hands
// out, straight in the storage; a match that runs into a window's end is
// finished on a short copy across the edge. With --engine the regex engine
// searches instead, reading the storage through the match context's byte
// reader. Prints one figure per line.

#include "FileSubject.h"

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
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

class Counter {
public:
    // reach: how far past its start a match may read, or -1 when unbounded.
    Counter(pcre2_code* code, const FileSubject& file, MatchContext& context, int64_t reach)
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

private:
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
    const FileSubject& file_;
    MatchContext& context_;
    MatchWindow& window_;
    int64_t contextBytes_ = 8;
    int64_t reach_ = -1;
    std::vector<char> copy_;
};

// Counts the matches with the engine's search, one search after the other.
int64_t countWithEngine(const std::string& pattern, const FileSubject& file, MatchContext& context,
                        std::string* error)
{
    auto regex = compileRegex(pattern, 0, &CodecUsAscii, &regexSyntax, error);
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
    const bool engine = argc == 4 && std::string(argv[1]) == "--engine";
    if (argc != 3 && !engine) {
        std::fprintf(stderr, "usage: regexbench [--engine] PATTERN FILE\n");
        return 2;
    }
    const char* patternArg = argv[engine ? 2 : 1];
    const char* fileArg = argv[engine ? 3 : 2];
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

    FileSubject file;
    std::string error;
    const auto loadStarted = std::chrono::steady_clock::now();
    if (!file.load(fileArg, &error)) {
        std::fprintf(stderr, "regexbench: %s\n", error.c_str());
        if (code)
            pcre2_code_free(code);
        return 1;
    }
    const double loadSeconds = secondsSince(loadStarted);

    MatchContext context;
    installSubjectSource(context, &file);
    const auto started = std::chrono::steady_clock::now();
    int64_t matches = 0;
    if (engine) {
        matches = countWithEngine(patternArg, file, context, &error);
    } else {
        // The engine knows how far a match can read; PCRE2 does not say.
        auto regex = compileRegex(std::string(patternArg), 0, &CodecUsAscii, &regexSyntax, &error);
        Counter counter(code, file, context, regex ? regexMaxReach(regex.get()) : -1);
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
    std::printf("map MB/s %.1f\n", loadSeconds > 0 ? megabytes / loadSeconds : 0.0);
    return 0;
}
