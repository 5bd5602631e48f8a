/*
 * Checks how fold rule files turn into Fold objects: which rules and regions survive, what index
 * they get, and which defaults and limits apply. Most tests pass inline JSON through readFold()
 * and inspect the result in memory, while the last goes through real files and the rules attached
 * to a Language. Two numbering schemes run through the checks: rules count from 0, but regions
 * count from 1 because slot 0 holds null. Dropped entries use up no number in either.
 */
#include "FeatureFixture.h"
#include "app/JsonFile.h"
#include "lang/features/Fold.h"
#include "lang/grammar/Language.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <json/value.h>

namespace test_FoldRulesTest {

using namespace Lang;

// Returns the Fold even when read() fails, so a test can check what a rejected file leaves behind.
// The outcome goes to result only if the caller passes a pointer.
std::unique_ptr<Fold> readFold(const char* text, bool* result = nullptr)
{
    auto fold = std::make_unique<Fold>();
    const bool ok = fold->read(parseJson(QByteArray(text)), QStringLiteral("test.fold"));
    if (result)
        *result = ok;
    return fold;
}

struct KindCase {
    const char* file;
    uint8_t kind;      // of the first rule; 0 when it is dropped
    // Patterns the rule keeps: begin, end, keyword and open make 4 in the tag case, begin, middle
    // and end make 3 in the chain.
    size_t items;
    const char* what;
};

TEST(FoldRules, KindsFollowTypeAndKeys)
{
    // Each file holds a single rule, in patterns or masks, so the loop can look at rules[0] alone.
    // In the level case the end pattern "(" would not compile, and the rule surviving with one
    // item shows that it was never tried.
    const KindCase cases[] = {
        {R"({"type":"syntax","patterns":[{"name":"a","match":"x","end":"y"}]})", RulePattern, 1, "match ignores end"},
        {R"({"type":"syntax","masks":[{"name":"a","begin":"x","end":"y"}]})", RuleMask, 1, "a mask keeps begin only"},
        {R"({"type":"syntax","patterns":[{"name":"a","scope":"comment"}]})", RuleScope, 1, "scope only"},
        {R"({"type":"level","patterns":[{"name":"a","begin":"x","end":"("}]})", RulePattern, 1,
         "level reads no end, not even a bad one"},
        {R"({"type":"tag","patterns":[{"name":"a","begin":"<"}]})", 0, 0, "tag without end"},
        {R"({"type":"tag","patterns":[{"name":"a","begin":"<","end":">","keyword":"\\w+","open":"x"}]})", RuleTag, 4,
         "tag"},
        {R"({"type":"syntax","patterns":[{"name":"a","begin":"\\{","end":"\\}"}]})", RuleBlock, 2, "block"},
        {R"({"type":"syntax","patterns":[{"name":"a","begin":"if","middle":"else"}]})", 0, 0, "chain without end"},
        {R"({"type":"syntax","patterns":[{"name":"a","begin":"if","middle":"else","end":"fi"}]})", RuleBranchedBlock,
         3, "chain"},
        {R"({"type":"syntax","patterns":[{"name":"a","begin":"("}]})", 0, 0, "pattern that does not compile"},
        {R"({"type":"syntax","patterns":[{"name":5,"begin":"x"}]})", 0, 0, "name of the wrong type"},
        {R"({"type":"syntax","patterns":[{"name":"a","begin":"x","isolable":"yes"}]})", 0, 0, "flag of the wrong type"},
        {R"({"type":"syntax","patterns":[{"name":"a","begin":"x","scope":["a",3]}]})", 0, 0, "scope array of the wrong type"},
    };
    for (const KindCase& c : cases) {
        // Created anew for each case, which clears the lines, so a message from an earlier case
        // cannot satisfy the check for a dropped rule.
        FeatureDiagnostics diagnostics;
        auto fold = readFold(c.file);
        if (c.kind == 0) {
            EXPECT_TRUE(fold->rules.empty()) << c.what;
            EXPECT_FALSE(diagnostics.lines().isEmpty()) << c.what;
            continue;
        }
        // Has to stop the test on a mismatch, because the next lines index rules[0].
        ASSERT_EQ(fold->rules.size(), 1u) << c.what;
        EXPECT_EQ(fold->rules[0]->kind(), c.kind) << c.what;
        EXPECT_EQ(fold->rules[0]->items.size(), c.items) << c.what;
    }
}

TEST(FoldRules, DroppedRulesTakeNoIndexAndFlagsHaveDefaults)
{
    // The mask is numbered first and gets 0. "none" has neither a pattern nor a scope and is
    // dropped, so "b" gets 1 and "s" gets 2.
    auto fold = readFold(R"({"type":"syntax","masks":[{"name":"m","match":"#.*"}],
        "patterns":[{"name":"none"},{"name":"b","begin":"\\{","end":"\\}","isolable":true,"ignoreComment":false},
                    {"name":"s","scope":["string.quoted","comment"]}]})");
    ASSERT_EQ(fold->rules.size(), 3u);
    EXPECT_EQ(fold->rules[0]->index(), 0);
    EXPECT_EQ(fold->rules[1]->name, "b");
    EXPECT_EQ(fold->rules[1]->index(), 1);
    EXPECT_TRUE(fold->rules[1]->has(FoldRule::Isolable));
    EXPECT_FALSE(fold->rules[1]->has(FoldRule::IgnoreComment));
    // Not given in the file, so this is the default, while ignoreComment above was switched off
    // explicitly.
    EXPECT_TRUE(fold->rules[1]->has(FoldRule::IgnoreString));
    EXPECT_EQ(fold->rules[2]->index(), 2);
    // Runs parallel to rules, with null for a rule that names no scope.
    ASSERT_EQ(fold->ruleScopes.size(), 3u);
    EXPECT_EQ(fold->ruleScopes[0], nullptr);
    ASSERT_NE(fold->ruleScopes[2], nullptr);
}

TEST(FoldRules, SequencesSplitAroundTheBlockRule)
{
    // The begin/end rule of a sequence becomes its anchor, and the rules around it become prefix
    // and suffix. Of the eight regions four are dropped: an unknown rule name, two block rules in
    // one sequence, an empty sequence and a title of the wrong type. The four kept ones and the
    // null slot make the size 5.
    auto fold = readFold(R"({"type":"syntax","patterns":[
        {"name":"A","match":"a"},{"name":"B","begin":"\\{","end":"\\}"},{"name":"C","match":"c"},
        {"name":"D","match":"d"},{"name":"X","match":"x"},{"name":"Y","match":"y"},{"name":"E","begin":"<","end":">"}],
        "regions":[{"sequence":["A","B","C","D"],"name":"r1","merge":true},{"sequence":["X","Y","B"],"opaque":true},
                   {"sequence":["C","D"]},{"sequence":["A","nope"]},{"sequence":["B","E"]},{"sequence":[]},
                   {"sequence":["A"],"title":7},{"sequence":["D"]}]})");
    ASSERT_EQ(fold->regions.size(), 5u);
    EXPECT_EQ(fold->regions[0], nullptr);
    const FoldRegionRule& r1 = *fold->regions[1];
    EXPECT_EQ(r1.anchor->name, "B");
    ASSERT_EQ(r1.prefix.size(), 1u);
    EXPECT_EQ(r1.prefix[0]->name, "A");
    ASSERT_EQ(r1.suffix.size(), 2u);
    EXPECT_EQ(r1.suffix[1]->name, "D");
    EXPECT_TRUE(r1.merge());
    EXPECT_EQ(r1.index(), 1);
    const FoldRegionRule& r2 = *fold->regions[2];
    ASSERT_EQ(r2.prefix.size(), 2u);
    // The prefix is stored outwards from the anchor: X, Y, B gives Y and then X.
    EXPECT_EQ(r2.prefix[0]->name, "Y");
    EXPECT_EQ(r2.prefix[1]->name, "X");
    EXPECT_TRUE(r2.opaque());
    const FoldRegionRule& r3 = *fold->regions[3];
    // Without a block rule the first entry of the sequence is the anchor.
    EXPECT_EQ(r3.anchor->name, "C");
    ASSERT_EQ(r3.suffix.size(), 1u);
    EXPECT_EQ(r3.suffix[0]->name, "D");
    // Dropped regions take no index.
    EXPECT_EQ(fold->regions[4]->anchor->name, "D");
    EXPECT_EQ(fold->regions[4]->index(), 4);
    EXPECT_TRUE(fold->hasRegions());
}

TEST(FoldRules, LimitsOfRulesAndRegions)
{
    Json::Value root(Json::objectValue);
    root["type"] = "indent";
    Json::Value patterns(Json::arrayValue);
    // One more than the 512 rules that are kept, so r512 is the one cut off.
    for (int i = 0; i < 513; ++i) {
        Json::Value rule(Json::objectValue);
        rule["name"] = "r" + std::to_string(i);
        rule["match"] = "x";
        patterns.append(rule);
    }
    root["patterns"] = patterns;
    Json::Value regions(Json::arrayValue);
    for (int i = 0; i < 520; ++i) {
        Json::Value region(Json::objectValue);
        // The modulo keeps every name within r0 to r511, so no region is dropped for an unknown
        // rule and only the limit can shorten the list.
        region["sequence"].append("r" + std::to_string(i % 512));
        regions.append(region);
    }
    root["regions"] = regions;
    Fold fold;
    ASSERT_TRUE(fold.read(root, QStringLiteral("limits.fold")));
    ASSERT_EQ(fold.rules.size(), 512u);
    EXPECT_EQ(fold.rules[511]->index(), 511);
    EXPECT_EQ(fold.rules[511]->name, "r511");
    // The null slot counts towards the 511, which leaves 510 regions. The last of them, at index
    // 510, came from i = 509 and so anchors on r509.
    ASSERT_EQ(fold.regions.size(), 511u);
    EXPECT_EQ(fold.regions[510]->index(), 510);
    EXPECT_EQ(fold.regions[510]->anchor->name, "r509");
}

TEST(FoldRules, TypeGreedyAndCodes)
{
    bool ok = true;
    // A missing type and an unknown one both make read() fail and leave no rules, although the
    // pattern itself is valid.
    auto none = readFold(R"({"patterns":[{"name":"a","match":"x"}]})", &ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(none->rules.empty());
    EXPECT_FALSE(none->hasRegions());
    auto wrong = readFold(R"({"type":"outline","patterns":[{"name":"a","match":"x"}]})", &ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(wrong->rules.empty());
    // The default of greedy depends on the type, 1 for syntax and 0 for paragraph, and an explicit
    // value overrides it.
    EXPECT_EQ(readFold(R"({"type":"syntax"})")->greedy, 1);
    EXPECT_EQ(readFold(R"({"type":"paragraph"})")->greedy, 0);
    EXPECT_EQ(readFold(R"({"type":"paragraph","greedy":true})")->greedy, 1);
    EXPECT_EQ(readFold(R"({"type":"indent","greedy":false})")->type, FeatureIndent);

    Fold fold;
    EXPECT_EQ(fold.plainCode, 4u);
    EXPECT_EQ(fold.plainTokenCode(0), 4u);
    // Shifting a code right by two gives the id that tokenCode() takes, so the plain code 4 has id
    // 1.
    EXPECT_EQ(fold.tokenCode(fold.plainTokenCode(3) >> 2), Fold::kPlainBit | 3u);
    // 35 is 32 + 3 and yields the same code as 3.
    EXPECT_EQ(fold.plainTokenCode(35), fold.plainTokenCode(3));
    EXPECT_EQ(fold.spanCodeId(0), 0u);
    EXPECT_EQ(fold.spanCode(fold.spanCodeId(0x12345)), 0x12345u);
}

TEST(FoldRules, FileReplacesTheLanguagesRulesOnlyWhenItParses)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The QFile closes when the lambda returns, which flushes the bytes before readFoldFile()
    // opens the path.
    auto write = [&](const QString& name, const QByteArray& text) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return file.fileName();
    };
    Language language;
    EXPECT_TRUE(readFoldFile(language, write("a.fold", R"({"type":"indent", /* comment */ "patterns":[]})")));
    Fold* first = foldRulesOf(&language);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->type, FeatureIndent);
    // Neither broken JSON nor a missing file touches the rules already attached, which the
    // unchanged pointer shows.
    EXPECT_FALSE(readFoldFile(language, write("b.fold", "{ not json")));
    EXPECT_FALSE(readFoldFile(language, dir.filePath("missing.fold")));
    EXPECT_EQ(foldRulesOf(&language), first);
    // This one parses as JSON but has a type of the wrong kind. The call returns false and still
    // replaces the old rules with an empty Fold, so a false result alone does not mean that the
    // earlier rules were kept.
    EXPECT_FALSE(readFoldFile(language, write("c.fold", R"({"type":3})")));
    ASSERT_NE(foldRulesOf(&language), nullptr);
    EXPECT_NE(foldRulesOf(&language), first);
    EXPECT_TRUE(foldRulesOf(&language)->rules.empty());
}

} // namespace test_FoldRulesTest
