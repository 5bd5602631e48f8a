// Look-aheads that read to the line's end keep what failed in a StarMemo
// across the anchored matches of one subject: every answer must be the one
// a match without the memo gives, whatever order the starts come in.

#include "text/regex/CodecDescriptor.h"
#include "text/regex/DeluxeRegex.h"
#include "text/regex/ErrorCodes.h"
#include "text/regex/MatchContext.h"
#include "text/regex/RegexMatcher.h"
#include "text/regex/RegexRecord.h"
#include "text/regex/StarMemo.h"
#include "text/regex/StepBudget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace test_StarMemoTests {

TEST(StarMemo, AnswersAsWithoutItInAnyOrderOfStarts)
{
    struct Case {
        const char* pattern;
        bool memoized;
    };
    const Case cases[] = {
        {R"((?<![!=])(=)(?!=)(?=\s*\S)(?!\s*.*=>\s*$))", true},
        // A look-ahead that holds, then a part after it that fails: no run failed.
        {R"((?=.*x)a)", true},
        {R"((?=.*x)\w+;)", true},
        {R"((?>(?=.*y))b|c)", true},
        {R"((?!.*;)\w+)", true},
        {R"((?=(a|b.*c)d))", true},
        {R"((?=.*(?=.*q$))\w)", true},
        {R"((?=.*=)(?!.*==))", true},
        // A repeat written out in full holds no counter.
        {R"((?=(?:.*a){2}))", true},
        // Loops of look-aheads that pass over most characters, as in a
        // type-argument look-ahead; what holds (and captures) is found anew.
        {R"(\w*(?=<\w+(?=[.;])([^(<>]|\(([^()]|\([^()]*\))*\)|(?<==)>)*(?<!=)>))", true},
        {R"((?=(\w+)([^;]|;;)*(;$)))", true},
        {R"((?!([^<>]|<[^<>]*>)*;$)\w)", true},
        {R"((?>(?=([^x]|y)*z))a|b)", true},
        {R"((?=('([^'\\]|\\.)*'|[^'])*=>))", true},
        // A loop of words stops soon on real text: left to the fast path.
        {R"((?=\w*x))", false},
        // What a match took before decides: nothing is kept.
        {R"((\w)(?=.*\1))", false},
        {R"((?=(a.*b)?\1))", false},
        {R"((\w)(?=([^;])*\1))", false},
    };
    const std::string subjects[] = {
        "a=1;b=c=>\nd=e==f;x=>\n  q = (r) =>  \n",
        "ab;xa;cd;bxa;ay\nba cdc;da\ny;xyq\nqqx;aa",
        std::string(300, 'a') + "=;=x" + std::string(200, 'b') + "c d=>\nxy=q",
        "for(i=0;i<e.length;i++)m[i]='l';f(a<b.c,(x<y.z));g=x=>y<z.w>;h<k.l>='q\\';y';\nv<w.x;(u)>z;",
    };
    for (const Case& c : cases) {
        std::string error;
        auto regex = DeluxeRegex::create(c.pattern, 0, &CodecUtf8, &error);
        ASSERT_TRUE(regex) << c.pattern << ": " << error;
        ASSERT_TRUE(regex->engine);
        EXPECT_EQ(regex->engine->lookAheadStarMemo != 0, c.memoized) << c.pattern;
        for (const std::string& subject : subjects) {
            MemorySubject memory{subject.data(), static_cast<int64_t>(subject.size())};
            MatchContext plain, kept;
            installMemorySubject(plain, &memory);
            installMemorySubject(kept, &memory);
            std::vector<int64_t> expected;
            for (int64_t at = 0; at <= memory.length; ++at)
                expected.push_back(matchDeluxeRegexAt(plain, regex, at, memory.length));
            // The engine itself: the fast path may take short lines.
            for (const bool backwards : {false, true}) {
                StarMemo memo;
                for (int64_t i = 0; i <= memory.length; ++i) {
                    const int64_t at = backwards ? memory.length - i : i;
                    EXPECT_EQ(matchRegexAt(&kept, regex->engine, memory.length, at, at, nullptr, 0, nullptr, &memo),
                              expected[static_cast<size_t>(at)])
                        << c.pattern << " at " << at << (backwards ? " backwards" : "");
                }
            }
        }
    }
}

namespace {

// A minified line of loops that test with "<": each "<" starts a look-ahead
// whose loop passes over the rest of the line, parenthesized "<" included.
const char* const typeArguments =
    R"(\w*\s*(?=(<\s*\w+(?=\s*[,.<>\[]))([^(<>]|\(([^()]|\(([^()]|\([^()]*\))*\))*\)|(?<==)>)*(?<!=)>\s*`))";

std::string forLoops(int repeats)
{
    std::string line;
    for (int i = 0; i < repeats; ++i)
        line += "for(let i=0;i<error.length;i++)match[i]='line';const r={c:'s',n:0.0086,f:!0};";
    return line;
}

// The engine's answers at every start of the subject, with the memo or
// without, and the steps they took.
std::vector<int64_t> answers(const std::shared_ptr<DeluxeRegex>& regex, const std::string& subject, bool memoized,
                             uint64_t* steps = nullptr)
{
    MemorySubject memory{subject.data(), static_cast<int64_t>(subject.size())};
    MatchContext context;
    installMemorySubject(context, &memory);
    StarMemo memo;
    StepBudget budget;
    std::vector<int64_t> out;
    for (int64_t at = 0; at <= memory.length; ++at)
        out.push_back(matchRegexAt(&context, regex->engine, memory.length, at, at, nullptr, 0, &budget,
                                   memoized ? &memo : nullptr));
    if (steps)
        *steps = budget.spent;
    return out;
}

// The answers of the fast path where it takes them, with the engine's stack at its usual size.
std::vector<int64_t> plainAnswers(const std::shared_ptr<DeluxeRegex>& regex, const std::string& subject)
{
    MemorySubject memory{subject.data(), static_cast<int64_t>(subject.size())};
    MatchContext context;
    installMemorySubject(context, &memory);
    std::vector<int64_t> out;
    for (int64_t at = 0; at <= memory.length; ++at)
        out.push_back(matchDeluxeRegexAt(context, regex, at, memory.length));
    return out;
}

} // namespace

// Tried at every start of a long line, such a look-ahead reads the line about
// once: a line four times as long costs about four times the steps.
TEST(StarMemo, LoopsOfALookAheadCostLinearStepsOnALongLine)
{
    std::string error;
    auto regex = DeluxeRegex::create(typeArguments, 0, &CodecUtf8, &error);
    ASSERT_TRUE(regex) << error;
    uint64_t line = 0, longer = 0;
    const std::vector<int64_t> found = answers(regex, forLoops(50), true, &line);
    answers(regex, forLoops(200), true, &longer);
    ASSERT_GT(line, 0u);
    EXPECT_LT(longer, 6 * line) << line << " then " << longer;
    EXPECT_EQ(found, plainAnswers(regex, forLoops(50)));
}

// A line longer than the match stack holds: the loop is first run from
// points near the line's end, so no start meets the stack's limit, and each
// answers as one with room to spare. A loop inside an atomic group is run so
// only up to the group's end: there a start may still meet the limit, but
// none answers otherwise.
TEST(StarMemo, ALineLongerThanTheStackHoldsIsReadFromItsEndFirst)
{
    struct Case {
        const char* pattern;
        bool readFromTheEnd;
    };
    const Case cases[] = {
        {typeArguments, true},
        {R"(\w(?!([^(<>]|\([^()]*\))*>))", true},
        {R"(\w(?=(?>([^(<>]|\([^()]*\))*)>`))", false},
        {R"(\w(?=(?>x|([^(<>]|\([^()]*\))*>)`))", false},
    };
    const std::string line = forLoops(60) + "x<y.z>`;" + forLoops(60);
    for (const Case& c : cases) {
        std::string error;
        auto regex = DeluxeRegex::create(c.pattern, 0, &CodecUtf8, &error);
        ASSERT_TRUE(regex) << c.pattern << ": " << error;
        const std::vector<int64_t> expected = plainAnswers(regex, line);
        ASSERT_NE(std::count_if(expected.begin(), expected.end(), [](int64_t n) { return n >= 0; }), 0) << c.pattern;
        const uint32_t entries = matchStackLimit();
        setMatchStackLimit(2048);
        const std::vector<int64_t> found = answers(regex, line, true);
        setMatchStackLimit(entries);
        for (size_t at = 0; at < found.size(); ++at) {
            if (!c.readFromTheEnd && found[at] == ErrorMatchStackLimitOver)
                continue;
            EXPECT_EQ(found[at], expected[at]) << c.pattern << " at " << at;
        }
    }
}

} // namespace test_StarMemoTests
