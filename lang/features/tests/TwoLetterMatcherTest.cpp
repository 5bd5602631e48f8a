// The two-letter matcher gives the general matcher's anchored value.
#include "lang/features/TwoLetterMatcher.h"

#include "widgets/FuzzyMatcher.h"

#include <random>

#include <gtest/gtest.h>

namespace test_TwoLetterMatcherTest {

int32_t generalValue(const std::string& pattern, const std::string& text)
{
    FuzzyMatcher matcher(pattern, FuzzyMatcher::FuzzyAnchored);
    return matcher.match(text);
}

// Each row holds a way a pair of positions is weighed: a part start after a
// blank, punctuation or a small letter, a first letter inside a part with and
// without the second after it, both letters starting parts, a typed capital,
// the same letter twice, symbols that are no punctuation, room for the
// second letter, letters on both sides of a boundary of 8 units.
TEST(TwoLetterMatcher, GivesTheGeneralMatchersValue)
{
    const struct {
        const char* pattern;
        const char* text;
    } rows[] = {
        {"ab", "xab"},          {"ab", "x_a_b"},     {"ab", "xAb"},     {"AB", "xAB"},       {"Ab", "XaB"},
        {"ab", "acb"},          {"ab", "xacb"},      {"ab", "x_acb"},   {"ab", "zzab"},      {"ba", "b_a"},
        {"ab", "aXb"},          {"ab", "xaXb"},      {"ab", "caab"},    {"a_", "a_B"},       {"ba", "QbA"},
        {"ab", "x$a+b"},        {"ab", "x a b"},     {"ab", "ba"},      {"ab", "xa"},        {"aa", "banana"},
        {"aa", "aXa"},          {"st", "std_string"}, {"st", "fastest"}, {"st", "SomeThing"}, {"ST", "SomeThing"},
        {"gl", "GL_GLEXT_VERSION"}, {"_s", "__size_t"}, {"in", "pthread_mutex_init"}, {"1x", "v1x2"},
        {"ab", "a.b.a.b"},      {"ab", "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxab"}, {"ab", "xxxxxxxab"},
        {"ab", "xxxxxxxaXxxxxxxb"}, {"Ab", "xxxxxxxxxxxxxxxA"},
    };
    for (const auto& row : rows) {
        TwoLetterMatcher matcher(row.pattern);
        ASSERT_TRUE(matcher.usable());
        EXPECT_EQ(matcher.match(row.text, static_cast<uint32_t>(std::string(row.text).size())),
                  generalValue(row.pattern, row.text))
            << row.pattern << " in " << row.text;
    }
}

// Random texts from few letters, so that the typed ones occur often, in
// every way the rows above name, up to the longest text taken.
TEST(TwoLetterMatcher, AgreesWithTheGeneralMatcherOnRandomTexts)
{
    const std::string units = "abAB_ .$9cC";
    std::mt19937 random(7);
    int matched = 0;
    for (int i = 0; i < 20000; ++i) {
        std::string pattern = {units[random() % units.size()], units[random() % units.size()]};
        std::string text(3 + random() % (TwoLetterMatcher::LongestText - 2), ' ');
        for (char& c : text)
            c = units[random() % units.size()];
        TwoLetterMatcher matcher(pattern);
        const int32_t value = matcher.match(text.data(), static_cast<uint32_t>(text.size()));
        ASSERT_EQ(value, generalValue(pattern, text)) << pattern << " in " << text;
        matched += value > 0;
    }
    EXPECT_GT(matched, 10000) << "most texts match: the values were compared, not only the misses";
}

TEST(TwoLetterMatcher, TakesOnlyTwoAsciiLettersAndShortAsciiTexts)
{
    EXPECT_FALSE(TwoLetterMatcher("a").usable());
    EXPECT_FALSE(TwoLetterMatcher("abc").usable());
    EXPECT_FALSE(TwoLetterMatcher("\xC3\xA9").usable());
    EXPECT_FALSE(TwoLetterMatcher::takes(2, true)) << "a whole-text match is weighed otherwise";
    EXPECT_FALSE(TwoLetterMatcher::takes(TwoLetterMatcher::LongestText + 1, true));
    EXPECT_FALSE(TwoLetterMatcher::takes(10, false));
    EXPECT_TRUE(TwoLetterMatcher::takes(3, true));
}

} // namespace test_TwoLetterMatcherTest
