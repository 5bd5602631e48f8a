/*
 * Feeds outline definitions to Outline::read and checks the kind of each rule, the capture groups
 * it keeps, the size limits and the packing of item codes. Cases written as text go through
 * readOutline, while the limit case builds its JSON value in loops and calls read directly. A
 * rejected rule shows as a missing entry and a diagnostic, whereas an unknown type makes the read
 * itself fail.
 */
#include "FeatureFixture.h"
#include "app/JsonFile.h"
#include "lang/features/Outline.h"

#include <gtest/gtest.h>
#include <json/value.h>

namespace test_OutlineRulesTest {

using namespace Lang;

// Returns the outline even when the read fails, so a caller that must tell failure from an empty
// outline has to pass result.
std::unique_ptr<Outline> readOutline(const char* text, bool* result = nullptr)
{
    auto outline = std::make_unique<Outline>();
    const bool ok = outline->read(parseJson(QByteArray(text)), QStringLiteral("test.outline"));
    if (result)
        *result = ok;
    return outline;
}

TEST(OutlineRules, KindsFollowTypeAndKeys)
{
    struct Case {
        const char* file;
        uint8_t kind; // 0: dropped
        size_t items;
        const char* what;
    };
    // A block counts two items, one for its begin and one for its end. The indent case has an end
    // that would not compile, but the rule stays because that type does not read the key.
    const Case cases[] = {
        {R"J({"type":"syntax","patterns":[{"name":"a","match":"x","end":"y"}]})J", RulePattern, 1, "match ignores end"},
        {R"J({"type":"syntax","masks":[{"name":"a","begin":"x","end":"y"}]})J", RuleMask, 1, "mask keeps begin"},
        {R"J({"type":"syntax","patterns":[{"name":"a","scope":"entity.name"}]})J", RuleScope, 1, "scope only"},
        {R"J({"type":"indent","patterns":[{"name":"a","begin":"x","end":"("}]})J", RulePattern, 1, "indent reads no end"},
        {R"J({"type":"syntax","patterns":[{"name":"a","middle":"else"}]})J", RuleBranchedBlock, 1, "a middle alone"},
        {R"J({"type":"syntax","patterns":[{"name":"a","begin":"if","middle":"else"}]})J", 0, 0, "begin and middle, no end"},
        {R"J({"type":"syntax","patterns":[{"name":"a","begin":"if","end":"fi"}]})J", RuleBlock, 2, "block"},
        {R"J({"type":"tag","patterns":[{"name":"a","begin":"<"}]})J", 0, 0, "tag without end"},
        {R"J({"type":"syntax","patterns":[{"name":"a","match":"x","ignoreString":1}]})J", 0, 0, "flag of the wrong type"},
    };
    for (const Case& c : cases) {
        FeatureDiagnostics diagnostics;
        auto outline = readOutline(c.file);
        if (c.kind == 0) {
            EXPECT_TRUE(outline->rules.empty()) << c.what;
            EXPECT_FALSE(diagnostics.lines().isEmpty()) << c.what;
            continue;
        }
        // This has to stop the test on a mismatch, since the checks below index rules[0].
        ASSERT_EQ(outline->rules.size(), 1u) << c.what;
        EXPECT_EQ(outline->rules[0]->kind(), c.kind) << c.what;
        EXPECT_EQ(outline->rules[0]->items.size(), c.items) << c.what;
    }
}

TEST(OutlineRules, CapturesAreThoseOfTheLastPatternThatATitleShows)
{
    // Named groups 1 to 32; only the 32nd is named in a title.
    std::string groups;
    for (int i = 1; i <= 32; ++i)
        groups += "(?<" + std::string(i == 32 ? "late" : "g" + std::to_string(i)) + ">x)";
    std::string file = R"J({"type":"syntax","patterns":[
        {"name":"f","begin":"(?<kind>fn) (?<name>\\w+)","end":"(?<tail>end)"},
        {"name":"g","match":"(?<name>\\w+)(?<other>!)"},
        {"name":"h","match":"GROUPS"}],
        "regions":[{"sequence":["g"],"title":"${name} ${late} ${tail:none}","icon":"fn"},{"sequence":["f"]},{"sequence":["h"]}]})J";
    // The 32 generated groups cannot stand in the raw string, so the placeholder's six characters
    // are swapped for them.
    file.replace(file.find("GROUPS"), 6, groups);
    auto outline = readOutline(file.c_str());
    ASSERT_EQ(outline->rules.size(), 3u);
    // f keeps only its end pattern's group, which the title names.
    ASSERT_NE(outline->rules[0]->captures, nullptr);
    // The titles name the groups name, late and tail. In f both begin and end have such a group,
    // and the end pattern comes last, so tail is found as its group 1 while name gives -1.
    EXPECT_EQ(outline->rules[0]->captureGroup("tail"), 1);
    EXPECT_EQ(outline->rules[0]->captureGroup("name"), -1);
    EXPECT_EQ(outline->rules[1]->captureGroup("name"), 1);
    // Group 2, other, exists in the pattern, but no title names it, so its name comes back empty.
    EXPECT_EQ(outline->rules[1]->captureName(2), QByteArray());
    EXPECT_EQ(outline->rules[1]->captureName(1), QByteArray("name"));
    // A group numbered 32 or higher is never recorded.
    EXPECT_EQ(outline->rules[2]->captures, nullptr);
    // Three regions are listed but four are held: entry 0 is there besides them, so the region of
    // g is number 1 and that of h number 3.
    ASSERT_EQ(outline->regions.size(), 4u);
    EXPECT_EQ(outline->regions[1]->icon, "fn");
    EXPECT_EQ(outline->regions[1]->index(), 1);
    EXPECT_EQ(outline->regions[3]->index(), 3);
}

TEST(OutlineRules, LimitsAndCodeTables)
{
    Json::Value root(Json::objectValue);
    root["type"] = "level";
    for (int i = 0; i < 513; ++i) {
        Json::Value rule(Json::objectValue);
        rule["name"] = "r" + std::to_string(i);
        rule["match"] = "x";
        root["patterns"].append(rule);
    }
    for (int i = 0; i < 520; ++i) {
        Json::Value region(Json::objectValue);
        // The modulo keeps every sequence on r0 to r511, the rules that fit; r512 is the one over
        // the limit.
        region["sequence"].append("r" + std::to_string(i % 512));
        root["regions"].append(region);
    }
    Outline outline;
    // Going over a limit is no failure: read returns true and leaves out what does not fit.
    ASSERT_TRUE(outline.read(root, QStringLiteral("limits.outline")));
    ASSERT_EQ(outline.rules.size(), 512u);
    EXPECT_EQ(outline.rules[511]->index(), 511);
    ASSERT_EQ(outline.regions.size(), 512u);
    EXPECT_EQ(outline.regions[511]->index(), 511);

    // Starts as true so that the false below can only come from the read.
    bool ok = true;
    EXPECT_TRUE(readOutline(R"J({"type":"nope"})J", &ok)->rules.empty());
    EXPECT_FALSE(ok);
    Outline codes;
    EXPECT_EQ(codes.plainCode, 4u);
    EXPECT_EQ(codes.tokenCode(codes.plainTokenCode(2) >> 2), Outline::kPlainBit | 2u);
    // An item's id sits above the five low bits, and ids 1 to 8191 must survive the round trip.
    // For 8191 the code is 8191 * 32 = 262112. The value 0xFFFFFF, shifted down by five, would be
    // 524287, far above that range, and gives kNoItemId.
    for (uint32_t code = 1; code < 8192; ++code)
        EXPECT_EQ(codes.itemCodeId(code << 5), code);
    EXPECT_EQ(codes.itemCodeId(0xFFFFFFu), Outline::kNoItemId);
    EXPECT_EQ(codes.itemCode(8191), 8191u << 5);
}

} // namespace test_OutlineRulesTest
