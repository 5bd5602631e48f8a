// Input: one byte of option choices, then the pattern, a NUL, the subject.
// Every pattern must compile or fail with an error code; every match must
// end with a result; the search must find what trying every start finds;
// the facade and the engine must give the same answer.

#include "text/regex/CodecDescriptor.h"
#include "text/regex/DeluxeRegex.h"
#include "text/regex/MatchContext.h"
#include "text/regex/MatchRegion.h"
#include "text/regex/PatternSyntax.h"
#include "text/regex/RegexFacade.h"
#include "text/regex/RegexMatcher.h"
#include "text/regex/RegexRecord.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const unsigned optionChoices[] = {0, IgnoreCase, Extended, DotMatchesNewline, CrLfNewline | NoPlainCapture | FindNotEmpty,
                                  FindLongest, WholeWord, AsciiOnly};
const CodecDescriptor* const codecChoices[] = {&CodecUtf8, &CodecUsAscii, &CodecShiftJis, &CodecUtf16LE};

void fail(const char* what, const std::string& pattern)
{
    std::fprintf(stderr, "%s: /%s/\n", what, pattern.c_str());
    std::abort();
}

// Every character start of the subject and its end, or nothing where the
// subject is long or its characters are malformed.
std::vector<int64_t> characterStarts(const MatchContext& context, const CodecDescriptor* codec,
                                     const std::string& subject)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(subject.data());
    const int64_t end = static_cast<int64_t>(subject.size());
    std::vector<int64_t> starts;
    if (end > 4096)
        return starts;
    for (int64_t at = 0; at < end;) {
        starts.push_back(at);
        // The lead byte may need the byte after it to tell its length.
        const int n = at + 1 < end ? codec->charLength(bytes + at) : 1;
        if (n <= 0 || at + n > end)
            return {};
        for (int64_t k = at; k < at + n; ++k) {
            if (codec->subjectCharHead(&context, 0, k) != at)
                return {};
        }
        at += n;
    }
    starts.push_back(end);
    return starts;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static bool limited = [] {
        setMatchStepLimit(100000);
        return true;
    }();
    (void)limited;
    const uint8_t choice = data[0];
    const unsigned options = optionChoices[choice & 7];
    const CodecDescriptor* codec = codecChoices[(choice >> 3) & 3];
    const char* rest = reinterpret_cast<const char*>(data + 1);
    const size_t restSize = size - 1;
    const char* nul = static_cast<const char*>(std::memchr(rest, 0, restSize));
    const std::string pattern(rest, nul ? static_cast<size_t>(nul - rest) : restSize);
    const std::string subject = nul ? std::string(nul + 1, rest + restSize) : std::string("abc\nxyz");

    std::string error;
    auto reg = compileRegex(pattern, options, codec, &regexSyntax, &error);
    if (!reg) {
        if (error.empty())
            fail("compile failed without a message", pattern);
        return 0;
    }
    const int64_t end = static_cast<int64_t>(subject.size());
    MemorySubject memory{subject.data(), end};
    MatchContext context;
    installMemorySubject(context, &memory);
    MatchRegion* region = MatchRegion::create();
    const int64_t forward = searchRegex(context, reg, end, 0, end, region);
    if (forward >= 0 && (region->ends[0] > end || region->ends[0] < 0))
        fail("match beyond the subject", pattern);
    const int64_t backward = searchRegex(context, reg, end, end, 0, region);
    if (forward > end || backward > end || (backward >= 0 && region->ends[0] > end))
        fail("match beyond the subject", pattern);
    // A range that ends before it starts holds no match.
    if (searchRegex(context, reg, end / 2 - 1, end, end + 1, region) != -1)
        fail("match in a reversed range", pattern);

    // The search passes over starts by what the optimiser learned of the
    // pattern; none of that may skip the first start where it matches.
    // Malformed text has no one answer to where characters start, so only
    // texts where stepping forwards and finding heads backwards agree count.
    const std::vector<int64_t> starts = characterStarts(context, codec, subject);
    if (!(options & FindLongest) && forward >= -1 && !starts.empty()) {
        int64_t first = -1;
        for (int64_t at : starts) {
            const int64_t r = matchRegexAt(&context, reg.get(), end, 0, at, nullptr, 0);
            if (r < -1 || r >= 0) {
                first = r < -1 ? r : at;
                break;
            }
        }
        if (first >= -1 && first != forward)
            fail("search and trying every start disagree", pattern);
    }

    if (codec == &CodecUtf8 || codec == &CodecUsAscii) {
        auto deluxe = DeluxeRegex::create(pattern, options, codec, &error);
        if (!deluxe)
            fail("facade rejects what the engine accepts", pattern);
        MatchContext plain;
        installMemorySubject(plain, &memory);
        context.region = region;
        for (int64_t at = 0; at <= end; ++at) {
            if (codec == &CodecUtf8 && at < end && (static_cast<uint8_t>(subject[at]) & 0xC0) == 0x80)
                continue;
            const int64_t a = matchDeluxeRegexAt(context, deluxe, at, end);
            const int64_t b = matchEngineRegex(reg, plain, at, end, nullptr, 0);
            if (b < -1)
                break;
            if (a != b)
                fail("facade and engine disagree", pattern);
        }
        if (matchDeluxeRegexAt(context, deluxe, end, end / 2 - 1) != -1)
            fail("facade matches in a reversed range", pattern);
    }
    MatchRegion::free(region);
    return 0;
}
