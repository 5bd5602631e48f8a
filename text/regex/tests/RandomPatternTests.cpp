// Seeded random patterns: whatever the parser and the compiler are given,
// they answer with a program or an error, and the matcher with a result;
// where PCRE2 reads the pattern the same way, both find the same spans.

// First: the POSIX regex header that it includes decides how the engine's
// record is named below.
#include <gtest/gtest.h>

#include "RandomPattern.h"

#include "text/regex/CodecDescriptor.h"
#include "text/regex/DeluxeRegex.h"
#include "text/regex/ErrorCodes.h"
#include "text/regex/MatchContext.h"
#include "text/regex/MatchRegion.h"
#include "text/regex/PatternSyntax.h"
#include "text/regex/RegexFacade.h"
#include "text/regex/RegexRecord.h"

#include <algorithm>
#include <memory>
#include <random>
#include <string>

namespace test_RandomPatternTests {

namespace {

struct RegionDeleter {
    void operator()(MatchRegion* r) const { MatchRegion::free(r); }
};

TEST(RandomPatterns, CompileAndMatchWithoutFaultAndAgreeWithPcre2)
{
    // Random patterns can back-track exponentially; a small step budget keeps
    // the test short (such a match ends in an error, which is fine here).
    const uint64_t savedSteps = matchStepLimit();
    setMatchStepLimit(20000);
    std::mt19937 rng(424242);
    int compiled = 0;
    int agreed = 0;
    const unsigned optionSets[] = {0, IgnoreCase, CrLfNewline | NoPlainCapture | FindNotEmpty, DotMatchesNewline,
                                   FindLongest, WholeWord, Extended};
    for (int i = 0; i < 700; ++i) {
        const std::string pattern = RandomPattern::pattern(rng, 1 + static_cast<int>(rng() % 12));
        const unsigned options = optionSets[rng() % (sizeof optionSets / sizeof optionSets[0])];
        const CodecDescriptor* codec = (rng() % 3 == 0) ? &CodecUsAscii : &CodecUtf8;
        std::string error;
        auto reg = compileRegex(pattern, options, codec, &regexSyntax, &error);
        // The anchored fast path and the engine must agree wherever PCRE2 answers.
        auto deluxe = DeluxeRegex::create(pattern, options, codec, &error);
        EXPECT_EQ(static_cast<bool>(reg), static_cast<bool>(deluxe)) << pattern;
        if (!reg)
            continue;
        ++compiled;
        for (int k = 0; k < 2; ++k) {
            const std::string subject = RandomPattern::subject(rng, 24);
            const int64_t end = static_cast<int64_t>(subject.size());
            MatchContext context;
            MemorySubject memory{subject.data(), end};
            installMemorySubject(context, &memory);
            std::unique_ptr<MatchRegion, RegionDeleter> region(MatchRegion::create());
            const int64_t forward = searchRegex(context, reg, end, 0, end, region.get());
            const int64_t backward = searchRegex(context, reg, end, end, 0, region.get());
            if (forward < -1 || backward < -1) {
                EXPECT_EQ(std::min(forward, backward), ErrorMatchStepLimitOver) << pattern;
                continue;
            }
            // Forward finds the first start, backward the last: both or neither
            // (unless "\G", which stands for where each search starts).
            if (pattern.find("\\G") == std::string::npos) {
                EXPECT_EQ(forward >= 0, backward >= 0) << pattern << " on " << subject;
                if (forward >= 0) {
                    EXPECT_LE(forward, backward) << pattern;
                }
            }
            MatchContext plain;
            installMemorySubject(plain, &memory);
            std::unique_ptr<MatchRegion, RegionDeleter> r1(MatchRegion::create());
            std::unique_ptr<MatchRegion, RegionDeleter> r2(MatchRegion::create());
            context.region = r1.get();
            plain.region = r2.get();
            for (int64_t at = 0; at <= end; ++at) {
                // Matches begin at character heads.
                if (codec == &CodecUtf8 && at < end && (static_cast<uint8_t>(subject[at]) & 0xC0) == 0x80)
                    continue;
                const int64_t a = matchDeluxeRegexAt(context, deluxe, at, end);
                const int kind = context.resultKind;
                const int64_t b = matchEngineRegex(reg, plain, at, end, r2.get(), 0);
                if (b < -1)
                    break; // the step budget ran out
                ASSERT_EQ(a, b) << "/" << pattern << "/ options " << std::hex << options << std::dec << " at " << at
                                << " on \"" << subject << "\" kind " << kind;
                if (a >= 0 && at < end) {
                    ASSERT_TRUE(deluxe->mayStartWith(static_cast<uint8_t>(subject[at])))
                        << "/" << pattern << "/ options " << std::hex << options << std::dec << " matches at " << at
                        << " on \"" << subject << "\" outside its start bytes";
                }
                if (a >= 0 && kind == 1) {
                    for (int g = 0; g < deluxe->captureCount(); ++g) {
                        ASSERT_EQ(regexGroupStart(context, g), regionGroupStart(r2.get(), g)) << pattern << " group " << g;
                        ASSERT_EQ(regexGroupEnd(context, g), regionGroupEnd(r2.get(), g)) << pattern << " group " << g;
                    }
                    ++agreed;
                }
            }
        }
    }
    setMatchStepLimit(savedSteps);
    EXPECT_GT(compiled, 300);
    EXPECT_GT(agreed, 50);
}

} // namespace

} // namespace test_RandomPatternTests
