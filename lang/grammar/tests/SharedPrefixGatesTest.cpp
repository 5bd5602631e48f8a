#include "GrammarFixture.h"

#include "lang/grammar/GrammarPatterns.h"
#include "lang/grammar/GrammarRule.h"
#include "lang/grammar/Language.h"
#include "lang/grammar/SharedPrefixGates.h"
#include "text/document/Document.h"
#include "text/regex/DeluxeRegex.h"

#include <gtest/gtest.h>

namespace test_SharedPrefixGatesTest {

namespace {

std::unique_ptr<GrammarRule> ruleOf(const QByteArray& pattern)
{
    auto rule = std::make_unique<GrammarRule>();
    rule->pattern = pattern;
    rule->regex = compileGrammarRegex(pattern, GrammarRegexOptions);
    return rule;
}

} // namespace

TEST(SharedPrefixGates, OpeningsCutOnlyWhereTheRestFollowsInSequence)
{
    struct Case {
        const char* pattern;
        int limit;
        int cut;
    };
    const Case cases[] = {
        {R"((^|\G)(\s*)(`{3,}|~{3,})\s*(?i:(c)$))", 33, 24},
        {"(a)(b)c", 7, 6},
        {"(a)(b)c", 5, 3},
        {"(ab)*c", 6, 0},     // the quantifier belongs to the group
        {"(ab){2}c", 8, 0},
        {"(a)(b)|c", 8, 0},   // an alternative at the top
        {"(a)", 3, 0},        // nothing follows
        {R"([(]x(y)z)", 8, 7}, // brackets in a class
        {"[]()](a)b", 9, 8},  // a bracket first in a class is a member
        {R"(\((a)b)", 6, 5},  // an escaped bracket
        {"(?x)(a) (b)c", 12, 0},
        {"(?#(a)(b)c", 12, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sharedPrefixCut(c.pattern, c.limit), c.cut) << c.pattern << " up to " << c.limit;
}

TEST(SharedPrefixGates, SiblingsWithALongOpeningShareOneGate)
{
    std::vector<std::unique_ptr<GrammarRule>> rules;
    for (const char* pattern : {R"((^|\G)(\s*)(`{3,})\s*(c)$)", R"((^|\G) {0,3}(>))", R"((^|\G)(\s*)(`{3,})\s*(py)$)",
                                R"((^|\G)(\s*)(`{3,})\s*(js)$)", R"((^|\G) {0,3}(#))", R"((^|\G) {0,3}(-))"})
        rules.push_back(ruleOf(pattern));
    std::vector<GrammarRule*> children;
    for (const auto& rule : rules)
        children.push_back(rule.get());
    const auto gates = sharedPrefixGates(children);
    ASSERT_EQ(gates.size(), 6u);
    ASSERT_TRUE(gates[0]);
    EXPECT_EQ(gates[2], gates[0]);
    EXPECT_EQ(gates[3], gates[0]);
    // "(^|\G)" and " {0,3}" can match empty: no gate would say more than the first byte.
    EXPECT_FALSE(gates[1] || gates[4] || gates[5]);
    children.pop_back();
    children.erase(children.begin() + 2, children.end());
    EXPECT_FALSE(sharedPrefixGates(children)[0]) << "two siblings are not worth a gate";
}

TEST(SharedPrefixGates, GatedSiblingsColourAsTheirOwnPatternsDo)
{
    GrammarFixture fixture;
    // The opening holds \G and a group the end refers to; the third sibling
    // matches, and a line the gate lets through matches none.
    fixture.write("t", "t.lexer", R"j({"scopeName": "source.t", "patterns": [
        {"begin": "(^|\\G)( *)(`{3,}) *(a)$", "end": "^\\2\\3$", "name": "fa"},
        {"begin": "(^|\\G)( *)(`{3,}) *(b)$", "end": "^\\2\\3$", "name": "fb"},
        {"begin": "(^|\\G)( *)(`{3,}) *(c)$", "end": "^\\2\\3$", "name": "fc"},
        {"match": "`", "name": "tick"}]})j");
    Lang::Language* language = fixture.language("t", "source.t");
    fixture.load(language);
    const QStringList runs = scopeRuns(*lexedDocument(language, "x\n ```c\ny\n ```\n```d\n"));
    const QStringList expected = {"~x\n=source.t", " ```c=source.t fc", "~\ny\n=source.t fc", " ```=source.t fc",
                                  "~\n=source.t", "```=source.t tick", "~d\n=source.t"};
    EXPECT_EQ(runs, expected);
}

} // namespace test_SharedPrefixGatesTest
