// "\d" and "\s" outside brackets share one class per encoding. Many regexes
// on many threads read the same node: none of them may change it, and each
// must match as if it had built its own.

#include "text/regex/CodecDescriptor.h"
#include "text/regex/MatchContext.h"
#include "text/regex/MatchRegion.h"
#include "text/regex/PatternSyntax.h"
#include "text/regex/RegexFacade.h"
#include "text/regex/RegexGlobals.h"
#include "text/regex/RegexRecord.h"
#include "text/regex/RegexSearch.h"
#include "text/regex/SharedClassCache.h"
#include "text/regex/SubjectSource.h"
#include "text/regex/SyntaxNode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace test_SharedClassCacheTests {

namespace {

using Matches = std::vector<std::pair<int64_t, int64_t>>;

// Collects the matches from left to right as byte-offset pairs of start and end. Any negative
// result from the search ends the scan, so the list holds just what was found up to then.
Matches allMatches(RegexEngine::re_pattern_buffer* reg, const std::string& text)
{
    const int64_t end = static_cast<int64_t>(text.size());
    MemorySubject memory{text.data(), end};
    MatchContext context;
    installMemorySubject(context, &memory);
    MatchRegion* region = MatchRegion::create();
    Matches out;
    // The bound is inclusive so that a pattern able to match nothing is also tried at the very end
    // of the text.
    for (int64_t from = 0; from <= end;) {
        const int64_t at = regexSearch(&context, reg, end, from, end, region);
        if (at < 0)
            break;
        out.emplace_back(at, region->ends[0]);
        // The next search starts where this match ended. An empty match ends where it began, so
        // the start moves on one byte; otherwise the same match would be found forever. A match
        // {3, 9} resumes at 9, an empty one at 5 resumes at 6.
        from = region->ends[0] > at ? region->ends[0] : at + 1;
    }
    MatchRegion::free(region);
    return out;
}

// An ASCII pattern in UTF-8 or UTF-16LE.
std::string patternIn(const char* ascii, const CodecDescriptor* codec)
{
    std::string out;
    for (const char* p = ascii; *p; ++p) {
        out += *p;
        // Codecs are told apart by address. The zero goes after the character because the low byte
        // comes first: "\d" becomes 5C 00 64 00.
        if (codec == &CodecUtf16LE)
            out += '\0';
    }
    return out;
}

// Digits and spaces of several scripts, with ASCII look-alikes around them.
const std::string text = "a1 \u0663\u0664\u0665\u00a0x\t\u0967\u2003 9z\u3000\u0e52_\u2028b \u00a0\u00a0 12";

struct Case {
    const char* pattern;
    unsigned options;
    Matches expected;
};

// Byte offsets into `text` above, as a Unicode-aware engine elsewhere finds them.
const Case cases[] = {
    {"\\d+", 0, {{1, 2}, {3, 9}, {13, 16}, {20, 21}, {25, 28}, {39, 41}}},
    {"\\s+", 0, {{2, 3}, {9, 11}, {12, 13}, {16, 20}, {22, 25}, {29, 32}, {33, 39}}},
    {"\\D\\d", 0, {{0, 2}, {2, 5}, {12, 16}, {19, 21}, {22, 28}, {38, 40}}},
    {"\\S+", 0, {{0, 2}, {3, 9}, {11, 12}, {13, 16}, {20, 22}, {25, 29}, {32, 33}, {39, 41}}},
    {"(?a)\\d+", 0, {{1, 2}, {20, 21}, {39, 41}}},
    {"[\\d]+", IgnoreCase, {{1, 2}, {3, 9}, {13, 16}, {20, 21}, {25, 28}, {39, 41}}},
    {"\\h+", 0, {{0, 2}, {20, 21}, {32, 33}, {39, 41}}},
};

// The contents a shared class is built with: its bits, flags and list.
struct ClassImage {
    int kind;
    int classFlags;
    uint32_t bits[8];
    // Both lists are compared by address, so a node whose list was swapped for another one no
    // longer equals its image.
    const uint32_t* staticRanges;
    const RangeBuffer* ranges;
    bool operator==(const ClassImage& o) const
    {
        return kind == o.kind && classFlags == o.classFlags && std::memcmp(bits, o.bits, sizeof bits) == 0
               && staticRanges == o.staticRanges && ranges == o.ranges;
    }
};

// Copies the bits by value, so a later write to the node can't reach the image and hide itself.
ClassImage imageOf(const Node* n)
{
    ClassImage image{n->kind, n->classFlags, {}, n->staticRanges, n->ranges};
    std::memcpy(image.bits, n->bits, sizeof image.bits);
    return image;
}

// The table runs first because the lookups below find only classes that some compiled pattern has
// already asked for: "\\d+" and "\\S+" put the two in place.
TEST(SharedClassCache, EscapesOutsideBracketsMatchAsAPrivateClassWould)
{
    std::string error;
    for (const Case& c : cases) {
        auto regex = compileRegex(std::string(c.pattern), c.options, &CodecUtf8, &regexSyntax, &error);
        ASSERT_TRUE(regex) << c.pattern << ": " << error;
        EXPECT_EQ(allMatches(regex.get(), text), c.expected) << c.pattern;
    }
    const Node* digit = findSharedCtypeClass(&CodecUtf8, CtypeDigit, false);
    const Node* notSpace = findSharedCtypeClass(&CodecUtf8, CtypeSpace, true);
    ASSERT_TRUE(digit);
    ASSERT_TRUE(notSpace);
    // Exact equality, so a further flag set on the node by any of the compiles above would fail
    // here.
    EXPECT_EQ(digit->classFlags, ClassShared);
    EXPECT_EQ(notSpace->classFlags, ClassShared | ClassNegated);
    // The encoding's own table, not a copy.
    CodePoint limit = 0;
    const CodeRangeList* list = nullptr;
    ASSERT_EQ(CodecUtf8.ctypeRanges(CtypeDigit, &limit, &list), 0);
    EXPECT_EQ(digit->staticRanges, list);
    EXPECT_EQ(digit->ranges, nullptr);
    // A short list is copied into each regex.
    EXPECT_EQ(findSharedCtypeClass(&CodecUtf8, CtypeXdigit, false), nullptr);

    // The engine's end frees the classes; the next use builds them again.
    releaseRegexGlobals();
    // The lookup doesn't build a class, hence null until the next compile. The nodes in digit and
    // notSpace are gone by now and must not be read again.
    EXPECT_EQ(findSharedCtypeClass(&CodecUtf8, CtypeDigit, false), nullptr);
    auto again = compileRegex(std::string("\\d+"), 0, &CodecUtf8, &regexSyntax, &error);
    ASSERT_TRUE(again);
    // Row 0 of the table is the "\\d+" one; keep it first.
    EXPECT_EQ(allMatches(again.get(), text), cases[0].expected);
    EXPECT_NE(findSharedCtypeClass(&CodecUtf8, CtypeDigit, false), nullptr);
}

// Takes the answers and the class contents on one thread, lets eight threads compile and match the
// same patterns, then compares both.
TEST(SharedClassCache, ManyThreadsCompilingLeaveTheSharedClassesAsBuilt)
{
    // Both negated forms must stay in this list: the lookups below expect "\D" and "\S" to have
    // been built by it.
    const char* const patterns[] = {"\\d+", "\\s+", "\\D\\d", "\\S+", "(?i)\\d+\\s", "[\\d\\s]+", "(?i)[^\\s]+x",
                                    "(\\d)\\1", "\\s*\\d{2,}", "(?=\\d)\\w+", "\\d|\\s", "(?a)\\d+"};
    const CodecDescriptor* const codecs[] = {&CodecUtf8, &CodecUtf16LE};
    std::vector<std::string> subjects;
    subjects.push_back(text);
    // The same text in UTF-16LE, for the other encoding's table.
    {
        std::u16string wide = u"a1 \u0663\u0664\u0665\u00a0x\t\u0967\u2003 9z\u3000\u0e52_\u2028b \u00a0\u00a0 12";
        // The size counts 16-bit units, so it is doubled: 25 units give 50 bytes. Taking them as
        // they lie in memory gives UTF-16LE on a little-endian machine.
        subjects.emplace_back(reinterpret_cast<const char*>(wide.data()), wide.size() * 2);
    }

    // Expected matches, each pattern compiled alone first.
    std::string error;
    // Indexed by codec, then by pattern, in step with codecs, subjects and patterns.
    std::vector<std::vector<Matches>> expected(2);
    for (int e = 0; e < 2; ++e) {
        for (const char* p : patterns) {
            auto regex = compileRegex(patternIn(p, codecs[e]), 0, codecs[e], &regexSyntax, &error);
            ASSERT_TRUE(regex) << p << ": " << error;
            expected[e].push_back(allMatches(regex.get(), subjects[e]));
        }
    }
    // Keeps the comparison from passing on empty lists alone.
    ASSERT_FALSE(expected[0][0].empty());
    // Two codecs, two types and two signs give eight images, taken before any thread starts.
    std::vector<std::pair<const Node*, ClassImage>> before;
    for (const CodecDescriptor* codec : codecs) {
        for (int ctype : {CtypeDigit, CtypeSpace}) {
            for (bool negated : {false, true}) {
                const Node* n = findSharedCtypeClass(codec, ctype, negated);
                ASSERT_TRUE(n) << codec->name << " " << ctype << " " << negated;
                before.emplace_back(n, imageOf(n));
            }
        }
    }

    constexpr int threadCount = 8;
    // Each thread writes only its own element, so no lock is needed; the counts are read after the
    // joins.
    std::vector<int> mismatches(threadCount, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        // t is captured by value because the loop changes it while earlier threads are still
        // running.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                for (int e = 0; e < 2; ++e) {
                    // With twelve patterns, thread 3 begins at index 3 and wraps from 11 to 0, so
                    // different patterns are compiled at the same moment.
                    for (size_t i = 0; i < std::size(patterns); ++i) {
                        // Each thread walks the list from its own place.
                        const size_t k = (i + static_cast<size_t>(t)) % std::size(patterns);
                        // A string of its own for each compile; the outer one would be shared by
                        // all threads.
                        std::string message;
                        auto regex = compileRegex(patternIn(patterns[k], codecs[e]), 0, codecs[e], &regexSyntax,
                                                  &message);
                        // A failed compile counts as a mismatch too, and is tested first so that a
                        // null regex is never searched.
                        if (!regex || allMatches(regex.get(), subjects[static_cast<size_t>(e)]) != expected[e][k])
                            ++mismatches[static_cast<size_t>(t)];
                    }
                }
            }
        });
    }
    for (std::thread& th : threads)
        th.join();
    for (int t = 0; t < threadCount; ++t)
        EXPECT_EQ(mismatches[static_cast<size_t>(t)], 0) << "thread " << t;
    // The regexes are destroyed by now but the cache still holds the nodes, as nothing has
    // released the globals since the images were taken.
    for (const auto& [node, image] : before)
        EXPECT_TRUE(imageOf(node) == image);
}

} // namespace

} // namespace test_SharedClassCacheTests
