// regexbench PATTERN FILE
//
// Loads FILE, then counts the non-overlapping matches of PATTERN (multi-line
// mode: "^" and "$" at line ends) the way a search over document storage
// does: PCRE2 JIT runs on the windows that the match context's refill hands
// out, straight in the storage; a match that runs into a window's end is
// finished on a short copy across the edge. Prints one figure per line.

#include "FileSubject.h"

#include "text/regex/MatchContext.h"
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
    Counter(pcre2_code* code, const FileSubject& file, MatchContext& context)
        : code_(code)
        , file_(file)
        , context_(context)
        , window_(context.window)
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
    std::vector<char> copy_;
};

double secondsSince(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: regexbench PATTERN FILE\n");
        return 2;
    }
    int jitResult = 0;
    pcre2_code* code = compilePcre2Pattern(argv[1], PCRE2_MULTILINE, false, false, &jitResult);
    if (!code) {
        std::fprintf(stderr, "regexbench: PCRE2 rejects the pattern\n");
        return 2;
    }
    // Matches that run into a window's end must come back as partial.
    if (Pcre2::jitEnabled())
        jitResult = pcre2_jit_compile(code, PCRE2_JIT_COMPLETE | PCRE2_JIT_PARTIAL_HARD);
    if (jitResult != 0)
        std::fprintf(stderr, "regexbench: no JIT code (%d), matching interpreted\n", jitResult);

    FileSubject file;
    std::string error;
    const auto loadStarted = std::chrono::steady_clock::now();
    if (!file.load(argv[2], &error)) {
        std::fprintf(stderr, "regexbench: %s\n", error.c_str());
        pcre2_code_free(code);
        return 1;
    }
    const double loadSeconds = secondsSince(loadStarted);

    MatchContext context;
    installSubjectSource(context, &file);
    Counter counter(code, file, context);
    const auto started = std::chrono::steady_clock::now();
    const int64_t matches = counter.count(&error);
    const double seconds = secondsSince(started);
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
