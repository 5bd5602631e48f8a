#include "EngineTestSupport.h"

#include "text/regex/CodecDescriptor.h"
#include "text/regex/ErrorCodes.h"
#include "text/regex/MatchContext.h"
#include "text/regex/MatchRegion.h"
#include "text/regex/PatternSyntax.h"
#include "text/regex/RegexFacade.h"
#include "text/regex/RegexRecord.h"

#include <memory>

namespace EngineTest {

namespace {

struct RegionDeleter {
    void operator()(MatchRegion* r) const { MatchRegion::free(r); }
};

Found run(const std::string& pattern, const std::string& subject, unsigned options, const CodecDescriptor* codec,
          const PatternSyntax* syntax, int64_t from, int64_t range)
{
    Found f;
    std::string error;
    auto reg = compileRegex(pattern, options, codec ? codec : &CodecUtf8, syntax ? syntax : &regexSyntax, &error);
    if (!reg) {
        f.start = compileCode(pattern, options, codec, syntax);
        return f;
    }
    MatchContext context;
    MemorySubject memory{subject.data(), static_cast<int64_t>(subject.size())};
    installMemorySubject(context, &memory);
    std::unique_ptr<MatchRegion, RegionDeleter> region(MatchRegion::create());
    const int64_t end = static_cast<int64_t>(subject.size());
    const int64_t start = from < 0 ? end : from;
    f.start = searchRegex(context, reg, end, start, range < 0 ? end : range, region.get());
    if (f.start >= 0) {
        f.start = region->starts[0];
        f.end = region->ends[0];
        for (int g = 1; g < region->count; ++g)
            f.groups.emplace_back(region->starts[g], region->ends[g]);
    }
    return f;
}

} // namespace

int compileCode(const std::string& pattern, unsigned options, const CodecDescriptor* codec,
                const PatternSyntax* syntax, std::string* message)
{
    re_pattern_buffer* reg = nullptr;
    ErrorInfo info;
    const auto* p = reinterpret_cast<const uint8_t*>(pattern.data());
    const int r = newRegexRecord(&reg, p, p + pattern.size(), options, codec ? codec : &CodecUtf8,
                                 syntax ? syntax : &regexSyntax, &info);
    if (message) {
        char text[ErrorMessageBufferSize];
        errorCodeToText(text, r, &info);
        *message = r ? text : "";
    }
    freeRegexRecord(reg);
    return r;
}

Found search(const std::string& pattern, const std::string& subject, unsigned options, const CodecDescriptor* codec,
             const PatternSyntax* syntax, int64_t from)
{
    return run(pattern, subject, options, codec, syntax, from, static_cast<int64_t>(subject.size()));
}

Found searchBackward(const std::string& pattern, const std::string& subject, unsigned options,
                     const CodecDescriptor* codec, int64_t from)
{
    return run(pattern, subject, options, codec, nullptr, from < 0 ? static_cast<int64_t>(subject.size()) : from, 0);
}

std::vector<Found> searchAll(const std::string& pattern, const std::string& subject, unsigned options,
                             const CodecDescriptor* codec)
{
    std::vector<Found> all;
    int64_t from = 0;
    const int64_t end = static_cast<int64_t>(subject.size());
    while (from <= end) {
        Found f = search(pattern, subject, options, codec, nullptr, from);
        if (f.start < 0)
            break;
        all.push_back(f);
        from = f.end > f.start ? f.end : f.end + 1;
    }
    return all;
}

std::string describe(const Found& f)
{
    if (f.start == -1)
        return "none";
    if (f.start < -1)
        return "error " + std::to_string(f.start);
    return std::to_string(f.start) + "-" + std::to_string(f.end);
}

} // namespace EngineTest
