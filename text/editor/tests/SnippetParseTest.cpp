/*
 * Parses snippet templates and checks the text and stops that come out of them. The constructor
 * already does the parsing, as some tests read text, stops and resolved values without going
 * further; instantiate then fills the stops from a map of values and moves the ranges to fit the
 * new text. Other tests cover broken syntax, the order of stop names and the limits on depth,
 * stops and expansion. Checks on stop ranges hold for the text as it is after the last of these
 * steps.
 */
#include "text/editor/SnippetTemplate.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace test_SnippetParseTest {

namespace {

struct Stop {
    int64_t start;
    int64_t end;
    std::string name;
};

std::vector<Stop> stopsOf(const SnippetTemplate& t)
{
    std::vector<Stop> out;
    for (const SnippetStop& s : t.stops())
        out.push_back({s.start, s.end, s.name});
    return out;
}

// Every stop range lies inside the text, and start never passes end.
void expectSane(const SnippetTemplate& t, const std::string& label)
{
    for (const SnippetStop& s : t.stops()) {
        EXPECT_LE(0, s.start) << label;
        EXPECT_LE(s.start, s.end) << label;
        EXPECT_LE(s.end, static_cast<int64_t>(t.text().size())) << label;
    }
}

TEST(SnippetParseTest, ExpandsStopsPlaceholdersMirrorsAndDefinitions)
{
    // The short form reads one digit only, so $10 is stop 1 followed by a literal 0, while braces
    // allow 10. A mirror takes the text of its stop: in the fourth row the second stop covers
    // 9..13. A definition with @ leaves an empty stop at its own place and shows its value only in
    // the mirror.
    const struct {
        const char* input;
        const char* text;
        std::vector<Stop> stops;
    } cases[] = {
        {"${1:foo} = $2;", "foo = ;", {{0, 3, "1"}, {6, 6, "2"}}},
        {"$1 = $2;", " = ;", {{0, 0, "1"}, {3, 3, "2"}}},
        {"${1:a${2:b}c}", "abc", {{0, 3, "1"}, {1, 2, "2"}}},
        {"${1:name} and ${1}", "name and name", {{0, 4, "1"}, {9, 13, "1"}}},
        {"${x@hello}<${x}>", "<hello>", {{0, 0, "x"}, {1, 6, "x"}}},
        {"$10", "0", {{0, 0, "1"}}},
        {"${10:x}", "x", {{0, 1, "10"}}},
        {"${ 3 :x}", "x", {{0, 1, "3"}}},
    };
    for (const auto& c : cases) {
        SnippetTemplate t(c.input);
        // An empty map, so the text can come only from the template's own placeholders and
        // definitions.
        t.instantiate(SnippetTemplate::NameMap());
        EXPECT_EQ(t.text(), c.text) << c.input;
        const std::vector<Stop> got = stopsOf(t);
        ASSERT_EQ(got.size(), c.stops.size()) << c.input;
        for (size_t k = 0; k < got.size(); ++k) {
            EXPECT_EQ(got[k].start, c.stops[k].start) << c.input << " stop " << k;
            EXPECT_EQ(got[k].end, c.stops[k].end) << c.input << " stop " << k;
            EXPECT_EQ(got[k].name, c.stops[k].name) << c.input << " stop " << k;
        }
    }
    SnippetTemplate nested("${1:a${2:b}c}");
    // Depth is read without instantiating; the outer stop counts from 0.
    EXPECT_EQ(nested.stops()[0].depth, 0);
    EXPECT_EQ(nested.stops()[1].depth, 1);
}

// Hostile or broken syntax stays literal text and never leaves a stop outside
// the text.
TEST(SnippetParseTest, BrokenSyntaxStaysLiteral)
{
    const struct {
        const char* input;
        const char* text;
        size_t stops;
    } cases[] = {
        {"\\$1", "\\$1", 0},
        {"\\\\$1", "\\\\", 1},
        {"${1:open", "${1:open", 0},
        {"}", "}", 0},
        {"}}${", "}}${", 0},
        {"${}", "${}", 0},
        {"${:}", "${:}", 0},
        {"${@}", "${@}", 0},
        {"$", "$", 0},
        {"$x", "$x", 0},
        {"${1:a\\}b}", "a\\}b", 1},
        {"${${${1}}}", "", 2},
        {"${1:${2:${3:x}}", "${1:x", 2},
        {"a${${}}b", "ab", 1},
    };
    for (const auto& c : cases) {
        SnippetTemplate t(c.input);
        t.instantiate(SnippetTemplate::NameMap());
        EXPECT_EQ(t.text(), c.text) << c.input;
        EXPECT_EQ(t.stops().size(), c.stops) << c.input;
        expectSane(t, c.input);
    }
}

TEST(SnippetParseTest, StopNamesSortNumbersThenNamesThenZero)
{
    std::vector<std::string> names = {"0", "b", "10", "a", "2", "07", "99999999999999999999999"};
    std::sort(names.begin(), names.end(), SnippetNameLess());
    // Numbers compare by value, so 07 comes between 2 and 10, and the longest one has more digits
    // than a 64-bit integer can hold. Zero goes last, behind the names.
    const std::vector<std::string> expected = {"2", "07", "10", "99999999999999999999999", "a", "b", "0"};
    EXPECT_EQ(names, expected);
    // 7 and 07 are equal in value, so neither may be less than the other; std::sort needs an order
    // that never says both.
    EXPECT_FALSE(SnippetNameLess()("7", "07"));
    EXPECT_FALSE(SnippetNameLess()("07", "7"));
}

// Long and deeply nested inputs: nesting past the limit and stops past the
// cap stay literal, and mirrors stop copying once the expansion budget is
// spent, so the result stays bounded.
TEST(SnippetParseTest, LongAndDeepInputsStayBounded)
{
    std::string deep;
    for (int k = 0; k < 5000; ++k)
        deep += "${1:a";
    deep += std::string(5000, '}');
    SnippetTemplate nested(deep);
    nested.instantiate(SnippetTemplate::NameMap());
    expectSane(nested, "deep");
    EXPECT_LE(static_cast<int32_t>(nested.stops().size()), SnippetTemplate::kMaxDepth);

    std::string many;
    for (int k = 0; k < 20000; ++k)
        many += "$1";
    SnippetTemplate plain(many);
    EXPECT_EQ(plain.stops().size(), SnippetTemplate::kMaxStops);
    // Each $1 over the cap keeps its two characters, and those under it add nothing to the text.
    EXPECT_EQ(plain.text().size(), (20000 - SnippetTemplate::kMaxStops) * 2);

    // Copied in full, 1000 mirrors of 100,000 characters would come to 100 million.
    std::string mirrors = "${1:" + std::string(100000, 'x') + "}";
    for (int k = 0; k < 1000; ++k)
        mirrors += "$1";
    SnippetTemplate big(mirrors);
    big.instantiate(SnippetTemplate::NameMap());
    expectSane(big, "mirrors");
    // The placeholder's own text, plus 2000 for 1000 mirrors of two characters should they all
    // stay literal, plus what the budget allows for copies.
    EXPECT_LE(static_cast<int64_t>(big.text().size()), 100000 + 2000 + SnippetTemplate::kMaxExpansion);
}

TEST(SnippetParseTest, ValuesFillStopsButNeverPlaceholders)
{
    SnippetTemplate t("${1:keep} ${2} ${d@def}[${d}]");
    SnippetTemplate::NameMap values;
    // Stop 1 already has a placeholder, so this value must not replace it. Stop 2 has none and
    // takes its value.
    values["1"] = "no";
    values["2"] = "two";
    t.instantiate(values);
    EXPECT_EQ(t.text(), "keep two [def]");
}

} // namespace

// A placeholder's value takes the values of the mirrors inside it, each in its
// place, until the expansion budget is spent.
TEST(SnippetParseTest, MirrorsInsideAPlaceholderTakeTheirValuesInPlace)
{
    const std::string piece(3000, 'm');
    std::string input = "${1:";
    std::string expected;
    int64_t left = SnippetTemplate::kMaxExpansion;
    for (int k = 0; k < 2000; ++k) {
        input += "<$2>";
        expected += "<";
        // A copy goes in whole or not at all. Once 3000 bytes no longer fit, the remaining mirrors
        // leave just their angle brackets.
        if (left >= static_cast<int64_t>(piece.size())) {
            expected += piece;
            left -= static_cast<int64_t>(piece.size());
        }
        expected += ">";
    }
    // Stop 2 gets its text after all of its mirrors, so its value cannot be filled in during a
    // single pass from left to right.
    input += "}${2:" + piece + "}";
    SnippetTemplate t(input);
    // Asserted first because at() throws on a missing name. The value is there before instantiate
    // has been called.
    ASSERT_EQ(t.resolved().count("1"), 1u);
    EXPECT_EQ(t.resolved().at("1"), expected);
    t.instantiate(SnippetTemplate::NameMap());
    expectSane(t, "mirrors inside");
}

} // namespace test_SnippetParseTest
