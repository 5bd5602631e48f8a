#include "lang/grammar/ScopeSelector.h"

#include "text/regex/Pcre2JitContext.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace test_ScopeSelectorTests {

namespace {

struct MatchCase {
    const char* selector;
    const char* scopes;
    int32_t score;
};

// Matching and ranking of converted selectors and authors' expressions.
const MatchCase matchCases[] = {
    // Whole names and name prefixes up to a dot.
    {"source.c", "source.c", 8},
    {"source.c", "source.cpp", -1},
    {"source.c", "source.c.embedded", 8},
    {"string", "source.js string.quoted.double.js", 16},
    {"source", "source.c string.quoted", 6},
    {"String", "string.quoted", -1},
    // Only the first place a plain name occurs is tried; a wildcard tries on.
    {"meta.sub", "meta.substring meta.sub", -1},
    {"meta.sub*", "meta.substring meta.sub", 14},
    {"*.quoted", "string.quoted.double", 13},
    {"source.*", "source.c", 8},
    {"*", "a b", 1},
    // A digit ends a name and is dropped, so the rest must end the scope.
    {"markup.heading.1", "markup.heading.1", -1},
    {"h1", "h", 1},
    // Sequences must go deeper, in order.
    {"meta.tag string", "text.html meta.tag string.quoted", 25},
    {"string meta.tag", "text.html meta.tag string.quoted", -1},
    {"a a", "a", -1},
    // Exclusions fail the alternative wherever the excluded scope lies.
    {"string - comment", "source.js comment.line string.quoted", -1},
    {"string - comment", "string.quoted comment.line", -1},
    {"string - comment", "source.js string.quoted", 16},
    {"- comment", "source.js string.quoted", 0},
    {"a -- b", "a b", 3},
    {"a -- b", "a", -1},
    {"a-b", "a-b", 3},
    {"a -b", "a b", -1},
    {"a -b", "a c", 1},
    // Alternatives: the first that matches gives the score.
    {"comment, string", "source string.quoted", 13},
    {"source, string", "source string", 6},
    {"comment | string", "string", 6},
    {", , a", "a", 1},
    // Groups.
    {"(a, b) c", "a c", 3},
    {"(a, b) c", "b c", 3},
    {"(a, b) c", "a", -1},
    {"source - (comment, string)", "source string", -1},
    {"source - (comment, string)", "source keyword", 6},
    {"(a", "a", 1},
    {") a", "a", 1},
    {"()", "a", 0},
    // Side prefixes are read past.
    {"L:source.c", "source.c", 8},
    {"R:string", "source string", 13},
    // Empty selectors select everything.
    {"", "anything here", 0},
    {" \t\r\n", "anything", 0},
    // Authors' expressions score the end of their first match.
    {" /^source/ ", "source.c", 6},
    {"/string/", "source string.quoted", 13},
    {"/String/", "source string.quoted", -1},
    {"//", "source", 0},
    {"/(?<n>string)/", "source string", 13},
    // Expressions that do not compile: textual match, or never a match.
    {"/[/", "source", -1},
    {"/(/", "(", -1},
};

TEST(ScopeSelector, MatchTable)
{
    for (const bool jit : {true, false}) {
        Pcre2::setJitEnabled(jit);
        for (const MatchCase& c : matchCases) {
            ScopeSelector selector(c.selector);
            EXPECT_EQ(matchScopeSelector(&selector, c.scopes), c.score)
                << "'" << c.selector << "' against '" << c.scopes << "'" << (jit ? "" : " without JIT");
            // A compiled selector scores the same on every later test.
            EXPECT_EQ(matchScopeSelector(&selector, c.scopes), c.score) << c.selector;
        }
    }
    Pcre2::setJitEnabled(true);
}

TEST(ScopeSelector, NullSelectorMatchesEverything)
{
    EXPECT_EQ(matchScopeSelector(nullptr, "source.c"), 0);
    EXPECT_EQ(matchScopeSelector(nullptr, ""), 0);
}

TEST(ScopeSelector, KindsAndWhatIsKept)
{
    struct Case {
        const char* selector;
        uint8_t kind;
        const char* keptText;
    };
    const Case cases[] = {
        {"source.c string", ScopeSelector::Converted, ""},
        {"", ScopeSelector::Converted, ""},
        {"  /^a/  ", ScopeSelector::AuthorPattern, ""},
        {"/[/", ScopeSelector::Walked, "/[/"},
        {" /(/ ", ScopeSelector::NeverMatches, "/(/"},
        {"/*/", ScopeSelector::NeverMatches, "/*/"},
    };
    for (const Case& c : cases) {
        ScopeSelector selector(c.selector);
        EXPECT_EQ(selector.text(), QByteArray(c.selector));
        EXPECT_EQ(selector.kind(), c.kind) << c.selector;
        EXPECT_EQ(selector.text(), QByteArray(c.keptText)) << c.selector;
        EXPECT_EQ(selector.pattern() != nullptr, c.kind >= ScopeSelector::Converted) << c.selector;
        EXPECT_TRUE(selector.refusal().isEmpty()) << c.selector;
    }
}

TEST(ScopeSelector, ConversionLiterals)
{
    const QByteArray a = "(?>((?!a).)*)((?<=\\A)|(?<=\\s))a(?=\\.|\\s|\\Z)";
    const QByteArray b = "(?>((?!b).)*)((?<=\\A)|(?<=\\s))b(?=\\.|\\s|\\Z)";
    const QByteArray c = "(?>((?!c).)*)((?<=\\A)|(?<=\\s))c(?=\\.|\\s|\\Z)";
    struct Case {
        const char* selector;
        QByteArray expression;
    };
    const Case cases[] = {
        {"a", a},
        {"a - b, c", "(?!" + b + ")" + a + "|" + c},
        {"(a | b) c", "(" + a + "|" + b + ")" + c},
        {"- b", "(?!" + b + ")"},
        {"x.y+-z", "(?>((?!x\\.y\\+\\-z).)*)((?<=\\A)|(?<=\\s))x\\.y\\+\\-z(?=\\.|\\s|\\Z)"},
        {"*.q", ".*?((?<=\\A)|(?<=\\s)).*?\\S*\\.q(?=\\.|\\s|\\Z)"},
        {"p*", ".*?((?<=\\A)|(?<=\\s))p\\S*(?=\\.|\\s|\\Z)"},
        {"a,", a},
        {"", ""},
    };
    for (const Case& k : cases)
        EXPECT_EQ(convertScopeSelector(k.selector), k.expression) << k.selector;
}

// The textual match serves selectors whose expression would not compile; it
// is called here directly on fresh selectors, which still hold their text.
TEST(ScopeSelector, WalkTable)
{
    const MatchCase cases[] = {
        {"", "source", 0},
        {"source", "Source.c", 6},
        {"source.c", "source.cpp", -1},
        {"source.c", "source.c.x", 8},
        // Every scope is tried, not only the first place the text occurs.
        {"meta.sub", "meta.substring meta.sub", 23},
        {"a b", "a b", 3},
        {"b a", "a b", -1},
        {"string - comment", "comment string", -1},
        {"string - comment", "string", 6},
        {"- x", "y", 0},
        // The best alternative wins.
        {"a, b", "a x b", 5},
        {"a | zz", "zz", 2},
        {"12", "12", -1},
        {"a -- b", "a b", 3},
        {"L:a", "a", 1},
        {"/[/", "source", -1},
    };
    for (const MatchCase& c : cases) {
        const ScopeSelector selector(c.selector);
        EXPECT_EQ(walkScopeSelector(&selector, c.scopes), c.score) << "'" << c.selector << "' against '" << c.scopes
                                                                  << "'";
    }
}

// Selector texts of any size or nesting give an answer or are refused.
TEST(ScopeSelector, SizeAndNestingAreBounded)
{
    // Nested to the limit: still converted and matched.
    {
        const QByteArray text = QByteArray(ScopeSelector::MaximumDepth, '(') + "a";
        ScopeSelector selector(text);
        EXPECT_EQ(matchScopeSelector(&selector, "a"), 1);
        EXPECT_TRUE(selector.refusal().isEmpty());
    }
    // One deeper, and far deeper: refused with a reason, never a deep recursion.
    for (const int depth : {ScopeSelector::MaximumDepth + 1, 1000000}) {
        ScopeSelector selector(QByteArray(depth, '(') + "a" + QByteArray(depth, ')'));
        EXPECT_EQ(matchScopeSelector(&selector, "a"), -1);
        EXPECT_EQ(selector.kind(), ScopeSelector::NeverMatches);
        EXPECT_FALSE(selector.refusal().isEmpty());
        bool tooDeep = false;
        EXPECT_TRUE(convertScopeSelector(selector.text(), &tooDeep).isEmpty());
        EXPECT_TRUE(tooDeep);
    }
    // Too long.
    {
        ScopeSelector selector(QByteArray(ScopeSelector::MaximumLength + 1, 'a'));
        EXPECT_EQ(matchScopeSelector(&selector, "a"), -1);
        EXPECT_EQ(selector.kind(), ScopeSelector::NeverMatches);
        EXPECT_FALSE(selector.refusal().isEmpty());
    }
    // An author's expression nested past what PCRE2 accepts never matches.
    {
        ScopeSelector selector("/" + QByteArray(5000, '(') + "a" + QByteArray(5000, ')') + "/");
        EXPECT_EQ(matchScopeSelector(&selector, "a"), -1);
        EXPECT_EQ(selector.kind(), ScopeSelector::NeverMatches);
    }
    // A long sequence whose expression is too large for PCRE2 falls back on
    // the textual match.
    {
        QByteArray text;
        QByteArray scopes;
        for (int i = 0; i < 4000; ++i) {
            text += "x ";
            scopes += i ? " x" : "x";
        }
        ScopeSelector selector(text);
        EXPECT_EQ(matchScopeSelector(&selector, scopes), scopes.size());
        EXPECT_EQ(selector.kind(), ScopeSelector::Walked);
        EXPECT_EQ(matchScopeSelector(&selector, "x x"), -1);
    }
}

// Backtracking that would run for ever stops at the selectors' own match
// limit: no match.
TEST(ScopeSelector, RunawayMatchesEndWithoutAMatch)
{
    const QByteArray runaway = QByteArray(40, 'a') + "b";
    ScopeSelector author("/(a+)+$/");
    EXPECT_EQ(matchScopeSelector(&author, runaway), -1);
    ScopeSelector quick("/a+/");
    EXPECT_EQ(matchScopeSelector(&quick, runaway), 40);
    // Each start in the run of 'a's backtracks through about 2^21 steps before
    // the final "ac" matches: a few million in all, past the selectors' limit
    // but within the regular-expression layer's general one, so only the
    // selectors' own limit turns this into no match.
    ScopeSelector slow("/(a+)+c/");
    EXPECT_EQ(matchScopeSelector(&slow, QByteArray(21, 'a') + "b ac"), -1);
    EXPECT_EQ(matchScopeSelector(&slow, QByteArray(12, 'a') + "b ac"), 16) << "a shorter run matches";

    QByteArray scopes;
    for (int i = 0; i < 200; ++i)
        scopes += "s.t ";
    ScopeSelector stars("* * * * * * * * * * z");
    EXPECT_EQ(matchScopeSelector(&stars, scopes), -1);
    EXPECT_EQ(matchScopeSelector(&stars, scopes + "z"), scopes.size() + 1);
}

TEST(ScopeSelector, ThreadsCompileAndMatchTheSameSelectors)
{
    std::vector<std::unique_ptr<ScopeSelector>> selectors;
    for (const MatchCase& c : matchCases)
        selectors.push_back(std::make_unique<ScopeSelector>(c.selector));
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int round = 0; round < 20; ++round) {
                for (size_t i = 0; i < selectors.size(); ++i) {
                    if (matchScopeSelector(selectors[i].get(), matchCases[i].scopes) != matchCases[i].score)
                        ++wrong;
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace

} // namespace test_ScopeSelectorTests
