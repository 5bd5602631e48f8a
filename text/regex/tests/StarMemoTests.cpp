// Look-aheads that read to the line's end keep what failed in a StarMemo
// across the anchored matches of one subject: every answer must be the one
// a match without the memo gives, whatever order the starts come in.

#include "text/regex/CodecDescriptor.h"
#include "text/regex/DeluxeRegex.h"
#include "text/regex/MatchContext.h"
#include "text/regex/RegexRecord.h"
#include "text/regex/StarMemo.h"

#include <gtest/gtest.h>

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
        // What a match took before decides: nothing is kept.
        {R"((\w)(?=.*\1))", false},
        {R"((?=(a.*b)?\1))", false},
    };
    const std::string subjects[] = {
        "a=1;b=c=>\nd=e==f;x=>\n  q = (r) =>  \n",
        "ab;xa;cd;bxa;ay\nba cdc;da\ny;xyq\nqqx;aa",
        std::string(300, 'a') + "=;=x" + std::string(200, 'b') + "c d=>\nxy=q",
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
            for (const bool backwards : {false, true}) {
                StarMemo memo;
                kept.starMemo = &memo;
                for (int64_t i = 0; i <= memory.length; ++i) {
                    const int64_t at = backwards ? memory.length - i : i;
                    EXPECT_EQ(matchDeluxeRegexAt(kept, regex, at, memory.length), expected[static_cast<size_t>(at)])
                        << c.pattern << " at " << at << (backwards ? " backwards" : "");
                }
                kept.starMemo = nullptr;
            }
        }
    }
}

} // namespace test_StarMemoTests
