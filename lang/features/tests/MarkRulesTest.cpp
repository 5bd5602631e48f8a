/*
 * Writes a lexer file and a mark file for a small language, loads the language and checks which
 * mark patterns survive, which words they allow inside and outside a comment, and what a second
 * mark file leaves of the first. The steps share one language, so the later reads act on the rules
 * and flags set by the earlier one.
 */
#include "FeatureFixture.h"

#include "lang/features/MarkRules.h"
#include "text/document/Document.h"
#include "text/document/DocumentLanguage.h"

#include <gtest/gtest.h>

namespace test_MarkRulesTest {

TEST(MarkRules, ReadingKeepsOnlyCompiledRulesAndReplacesTheSet)
{
    FeatureFixture fixture;
    fixture.write("k", "k.lexer", R"({"scopeName": "source.k", "patterns": [{"match": "#.*", "name": "comment.line"}]})");
    fixture.write("k", "k.mark", R"({"autoMark": false, "marks": [
        {"match": ""}, {"match": "("}, {"match": "[a-z]+", "scope": "comment"}, {"match": "x+"}]})");
    Lang::Language* language = fixture.language("k", "source.k");
    Lang::MarkRules* rules = Lang::MarkRules::of(*language);
    ASSERT_TRUE(rules);
    EXPECT_FALSE(language->flags.load() & Lang::Language::AutoMark);
    // Of the four listed marks the empty one and the unclosed bracket are dropped, so [a-z]+ gets
    // index 0 and x+ index 1, and selectors keeps step with rules.
    ASSERT_EQ(rules->rules.size(), 2u) << "an empty or broken pattern takes no index";
    EXPECT_EQ(rules->rules[1].index, 1);
    EXPECT_TRUE(rules->selectors[0]);
    EXPECT_FALSE(rules->selectors[1]) << "no scope: every scope";

    // "cd" is 5 to 7 and "12" is 8 to 10, both in the comment; "ab" is 0 to 2 and "xx" 11 to 13.
    auto document = fixture.document(language, "ab # cd 12\nxx");
    struct Case {
        int64_t start;
        int64_t end;
        bool allowed;
    };
    // In the comment the scoped rule applies: words must be lower-case letters; elsewhere only x+.
    const Case cases[] = {{5, 7, true}, {8, 10, false}, {0, 2, false}, {11, 13, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(rules->allowsWord(*language, *document, c.start, c.end), c.allowed) << c.start;
        // The editor's word marking asks through the document's language.
        DocumentLanguage* asked = document->language();
        EXPECT_EQ(asked->allowsWordMark(*document, c.start, c.end), c.allowed) << c.start;
    }

    const QString second = fixture.write("k", "second.mark", R"({"marks": []})");
    EXPECT_TRUE(Lang::readMarkFile(*language, second));
    EXPECT_NE(Lang::MarkRules::of(*language), nullptr);
    EXPECT_TRUE(Lang::MarkRules::of(*language)->rules.empty());
    // The second file has no autoMark key, yet the flag the first one cleared is set again: a read
    // does not keep the old value.
    EXPECT_TRUE(language->flags.load() & Lang::Language::AutoMark);
    EXPECT_FALSE(Lang::readMarkFile(*language, fixture.dir.path() + "/k/none.mark"));
}

} // namespace test_MarkRulesTest
