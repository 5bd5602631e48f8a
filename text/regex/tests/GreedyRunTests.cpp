// A greedy run of one single-character test (a word type or a byte set) is
// stepped in one go: before a literal it keeps only the positions where the
// literal's first byte stands, and it reads whole-character bytes in place
// from the subject's runs. Every match here is checked against PCRE2, with
// subjects laid out in one buffer and in runs of a few bytes, so that the
// literal sits inside a run, at its end, nowhere, and across run edges.

#include "text/regex/CodecDescriptor.h"
#include "text/regex/ErrorCodes.h"
#include "text/regex/MatchContext.h"
#include "text/regex/MatchRegion.h"
#include "text/regex/PatternSyntax.h"
#include "text/regex/RegexFacade.h"
#include "text/regex/RegexRecord.h"
#include "text/regex/SubjectSource.h"

#include "EngineTestSupport.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "RunSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace test_GreedyRunTests {

namespace {

struct RegionDeleter {
    void operator()(MatchRegion* r) const { MatchRegion::free(r); }
};

// Every match with its groups, as "[start,end (g1s,g1e)...]".
std::string engineMatches(const std::shared_ptr<RegexEngine::re_pattern_buffer>& reg, MatchContext& context,
                          int64_t end)
{
    std::ostringstream out;
    std::unique_ptr<MatchRegion, RegionDeleter> region(MatchRegion::create());
    int64_t from = 0;
    while (from <= end) {
        const int64_t r = searchRegex(context, reg, end, from, end, region.get());
        if (r < 0) {
            if (r != -1)
                out << "error " << r;
            break;
        }
        out << "[" << region->starts[0] << "," << region->ends[0];
        for (int g = 1; g < region->count; ++g)
            out << " (" << region->starts[g] << "," << region->ends[g] << ")";
        out << "]";
        from = region->ends[0] > r ? region->ends[0] : r + 1;
    }
    return out.str();
}

std::string pcreMatches(const std::string& pattern, const std::string& subject, uint32_t options)
{
    int code = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* re = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options, &code,
                                   &offset, nullptr);
    if (!re)
        return "no pattern";
    pcre2_match_data* data = pcre2_match_data_create_from_pattern(re, nullptr);
    uint32_t captures = 0;
    pcre2_pattern_info(re, PCRE2_INFO_CAPTURECOUNT, &captures);
    std::ostringstream out;
    const size_t end = subject.size();
    size_t from = 0;
    while (from <= end) {
        const int rc = pcre2_match(re, reinterpret_cast<PCRE2_SPTR>(subject.data()), end, from, 0, data, nullptr);
        if (rc < 0)
            break;
        const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data);
        out << "[" << ov[0] << "," << ov[1];
        for (uint32_t g = 1; g <= captures; ++g) {
            if (static_cast<int>(g) < rc && ov[2 * g] != PCRE2_UNSET)
                out << " (" << ov[2 * g] << "," << ov[2 * g + 1] << ")";
            else
                out << " (-1,-1)";
        }
        out << "]";
        from = ov[1] > ov[0] ? ov[1] : ov[0] + 1;
    }
    pcre2_match_data_free(data);
    pcre2_code_free(re);
    return out.str();
}

struct Corpus {
    const CodecDescriptor* codec;
    uint32_t pcreOptions;
    std::vector<std::string> alphabet;
    std::vector<const char*> patterns;
};

// Patterns whose run is followed by a literal that the run's test can also
// accept (so the run keeps alternatives), with groups around the run and the
// literal, the literal's first byte a multi-byte lead in UTF-8, and the
// possessive runs that a disjoint follower or the pattern's end makes.
const char* const runPatterns[] = {
    "\\w+ing", "\\b\\w+ing\\b", "\\w*i", "\\w+n\\b", "(\\w+)(ing)", "(\\w*)g", "\\w+ing|\\w+g", "[a-z]+ng",
    "[^ ]+gx", "[^g]*ng", "\\w+(?=ing)", "\\W+ ", "[a-z]+", "\\w+ ", "(\\w+) \\1", "^\\w+$", "\\w+é", "[^ ]+é",
};

TEST(GreedyRuns, MatchLikePcre2InOneBufferAndAcrossRunEdges)
{
    const std::vector<Corpus> corpora = {
        {&CodecUtf8, PCRE2_UTF | PCRE2_UCP | PCRE2_MULTILINE,
         {"i", "n", "g", "x", "é", "ü", "ж", "_", " ", "ing", "é", "\n"},
         {std::begin(runPatterns), std::end(runPatterns)}},
        {&CodecUsAscii, PCRE2_MULTILINE,
         {"i", "n", "g", "x", "A", "_", "9", " ", "ing", "-", "\n"},
         {std::begin(runPatterns), std::end(runPatterns) - 2}},
    };
    std::mt19937 rng(20261214u);
    int compared = 0;
    for (const Corpus& corpus : corpora) {
        std::uniform_int_distribution<size_t> pick(0, corpus.alphabet.size() - 1);
        std::uniform_int_distribution<int> length(0, 24);
        for (const char* pattern : corpus.patterns) {
            std::string error;
            const auto reg = compileRegex(std::string(pattern), 0, corpus.codec, &regexSyntax, &error);
            ASSERT_TRUE(reg) << pattern << ": " << error;
            for (int i = 0; i < 80; ++i) {
                std::string subject;
                for (int n = length(rng); n > 0; --n)
                    subject += corpus.alphabet[pick(rng)];
                const int64_t end = static_cast<int64_t>(subject.size());
                const std::string expected = pcreMatches(pattern, subject, corpus.pcreOptions);

                MatchContext flat;
                MemorySubject memory{subject.data(), end};
                installMemorySubject(flat, &memory);
                ASSERT_EQ(engineMatches(reg, flat, end), expected)
                    << corpus.codec->name << " /" << pattern << "/ on \"" << subject << "\"";
                for (int64_t runLength : {1, 2, 3, 5}) {
                    RunSource source(subject, runLength);
                    MatchContext chopped;
                    installSubjectSource(chopped, &source);
                    ASSERT_EQ(engineMatches(reg, chopped, end), expected)
                        << corpus.codec->name << " /" << pattern << "/ in runs of " << runLength << " on \""
                        << subject << "\"";
                }
                ++compared;
            }
        }
    }
    EXPECT_GT(compared, 0);
}

// Hand-picked subjects where a fault would hide: the literal inside the run,
// at its very end, absent, after a multi-byte character, and a range end
// that cuts the run (the byte just past it could go on the run).
TEST(GreedyRuns, LiteralInsideAtTheEndOrMissing)
{
    struct Row {
        const char* pattern;
        const char* subject;
        int64_t end; // -1: the whole subject
        const char* expected;
    };
    const Row rows[] = {
        {"\\w+ing", "singing", -1, "0-7"},
        {"\\w+ing\\b", "singings", -1, "none"},
        {"\\w+ing\\b", "singing_ings sing", -1, "13-17"},
        {"\\w+i", "iiii", -1, "0-4"},
        {"\\w+i", "iiii", 3, "0-3"},
        {"\\w+i", "abci", 3, "none"},
        {"\\w+i", "i", -1, "none"},
        {"(\\w+)ing", "éingüing", -1, "0-10"},
        {"\\w+é", "éé", -1, "0-4"},
        {"\\w+é", "xé", 2, "none"},
        {"[a-z]+ab", "abababab", -1, "0-8"},
        {"[^ ]+ab", "x ab", -1, "none"},
        // Possessive runs stop at the range end, also inside a character.
        {"^\\w+$", "abcd", 2, "0-2"},
        {"^[a-z]+$", "abcd", 3, "0-3"},
        {"^\\w+$", "aé", 2, "none"},
    };
    for (const Row& row : rows) {
        const std::string subject = row.subject;
        const int64_t end = row.end < 0 ? static_cast<int64_t>(subject.size()) : row.end;
        const auto reg = compileRegex(std::string(row.pattern), 0, &CodecUtf8, &regexSyntax, nullptr);
        ASSERT_TRUE(reg) << row.pattern;
        for (int64_t runLength : {1, 3, 64}) {
            RunSource source(subject, runLength);
            MatchContext context;
            installSubjectSource(context, &source);
            std::unique_ptr<MatchRegion, RegionDeleter> region(MatchRegion::create());
            const int64_t r = searchRegex(context, reg, end, 0, end, region.get());
            const std::string found = r < 0 ? "none" : std::to_string(region->starts[0]) + "-" + std::to_string(region->ends[0]);
            EXPECT_EQ(found, row.expected) << row.pattern << " on \"" << row.subject << "\" to " << end << ", runs of "
                                           << runLength;
        }
    }
}

// The stepped loop must still count a step for every way back it takes and
// give up at the limit, as the loop it stands for does.
TEST(GreedyRuns, StepLimitStillStopsARunThatBacktracks)
{
    const uint64_t saved = matchStepLimit();
    setMatchStepLimit(50);
    // Every "i" is an alternative that the failing "ix" gives back.
    const std::string subject(200, 'i');
    EngineTest::Found f = EngineTest::matchAt("\\w+ix", subject, 0);
    EXPECT_EQ(f.start, ErrorMatchStepLimitOver);
    // The last alternative is taken first: no step is spent on a match there.
    f = EngineTest::matchAt("\\w+ix", subject + "x", 0);
    EXPECT_EQ(EngineTest::describe(f), "0-201");
    setMatchStepLimit(saved);
}

// The loop is recognised by its shape in the program: a change in how the
// compiler lays it out would silently lose the stepping.
TEST(GreedyRuns, CompilerLaysOutThePeekLoop)
{
    EXPECT_EQ(EngineTest::compiled("\\w+ing").program, "WordChar PushAltIfPeekByte 6 WordChar Jump -12 Bytes3 MatchFound");
    EXPECT_EQ(EngineTest::compiled("[a-z]*ab").program, "PushAltIfPeekByte 38 ByteSet Jump -44 Bytes2 MatchFound");
}

} // namespace

} // namespace test_GreedyRunTests
