#include "widgets/FuzzyMatcher.h"

#include <gtest/gtest.h>

#include <QColor>

namespace {

struct ValueCase {
    const char* pattern;
    const char* text;
    int mode;
    int32_t value;
};

} // namespace

TEST(FuzzyMatcher, MatchValues)
{
    const ValueCase cases[] = {
        {"", "", FuzzyMatcher::FuzzyDefault, 100},
        {"", "anything", FuzzyMatcher::FuzzyDefault, 100},
        {"abcd", "abc", FuzzyMatcher::FuzzyDefault, 0},
        {"abc", "abc", FuzzyMatcher::FuzzyDefault, 33},
        {"abc", "ABC", FuzzyMatcher::FuzzyDefault, 30},
        {"ab", "ab", FuzzyMatcher::FuzzyDefault, 19},
        {"ab", "aB", FuzzyMatcher::FuzzyDefault, 18},
        {"ab", "abc", FuzzyMatcher::FuzzyDefault, 7},
        {"ab", "ba", FuzzyMatcher::FuzzyDefault, 0},
        {"abc", "cbaxx", FuzzyMatcher::FuzzyDefault, 0},
        {"fb", "foo_bar", FuzzyMatcher::FuzzyDefault, 9},
        {"fb", "fab", FuzzyMatcher::FuzzyDefault, 4},
        {"fb", "foo_bar", FuzzyMatcher::FuzzyWordStart, 10},
        {"ab", "xaxb_ac", FuzzyMatcher::FuzzyAnchored, 0},
        {"ab", "xab", FuzzyMatcher::FuzzyAnchored, 5},
        {"a", "xa", FuzzyMatcher::FuzzyAnchored, 1},
        // The best alignment, not the first: the word-start chain wins.
        {"fb", "fxbx foo_bar", FuzzyMatcher::FuzzyDefault, 9},
        // Exact bit: an upper-case text character equal to the pattern's.
        {"B", "aB", FuzzyMatcher::FuzzyDefault, 4},
        {"aB", "xaBc", FuzzyMatcher::FuzzyDefault, 8},
    };
    for (const ValueCase& c : cases) {
        FuzzyMatcher matcher(c.pattern, c.mode);
        EXPECT_EQ(matcher.matchText(QString::fromUtf8(c.text)), c.value) << c.pattern << " / " << c.text;
        EXPECT_EQ(matcher.match(c.text), c.value) << "bytes: " << c.pattern << " / " << c.text;
    }
}

TEST(FuzzyMatcher, WholeTextFlagAndPositions)
{
    FuzzyMatcher matcher(FuzzyMatcher::FuzzyDefault);
    EXPECT_EQ(matcher.matchText(QString()), 100);
    EXPECT_TRUE(matcher.wholeTextMatched());

    matcher.setPattern("abc");
    EXPECT_GT(matcher.matchText("AbC"), 0);
    EXPECT_TRUE(matcher.wholeTextMatched());
    EXPECT_EQ(matcher.matchText("abd"), 0);
    EXPECT_FALSE(matcher.wholeTextMatched());

    matcher.setPattern("fb");
    EXPECT_EQ(matcher.matchText("foo_bar"), 9);
    EXPECT_EQ(matcher.bestPositions(), (std::vector<int32_t>{0, 4}));
}

TEST(FuzzyMatcher, NonAsciiPatternsAndTexts)
{
    FuzzyMatcher matcher("é", FuzzyMatcher::FuzzyDefault);
    EXPECT_EQ(matcher.match("eee"), 0);
    EXPECT_GT(matcher.match("caf\xc3\xa9s"), 0);
    // A non-ASCII text against an ASCII pattern runs by UTF-16 units.
    FuzzyMatcher ascii("cs", FuzzyMatcher::FuzzyDefault);
    EXPECT_EQ(ascii.match("caf\xc3\xa9s"), ascii.matchText(QString::fromUtf8("caf\xc3\xa9s")));
    EXPECT_GT(ascii.match("caf\xc3\xa9s"), 0);
}

TEST(FuzzyMatcher, ScoreRanksShortPlainTextsFirst)
{
    FuzzyMatcher matcher("a", FuzzyMatcher::FuzzyDefault);
    EXPECT_EQ(matcher.matchText("abc"), matcher.matchText("a_b_c"));
    EXPECT_DOUBLE_EQ(matcher.score("abc"), 3.0 + 1.0 / 7.0);
    EXPECT_DOUBLE_EQ(matcher.score("a_b_c"), 3.0 + 1.0 / 15.0);
    EXPECT_EQ(matcher.score("xyz"), 0.0);

    FuzzyMatcher empty(FuzzyMatcher::FuzzyDefault);
    EXPECT_DOUBLE_EQ(empty.score(QString()), 100.0);
    EXPECT_GT(empty.score("x"), 100.0);
}

TEST(FuzzyMatcher, HighlightMarksRunsAndEscapesText)
{
    FuzzyMatcher matcher("fb", FuzzyMatcher::FuzzyDefault);
    EXPECT_EQ(matcher.highlightHtml("foo_bar", QColor(), QColor()), "<b>f</b>oo_<b>b</b>ar");
    EXPECT_EQ(matcher.highlightHtml("<x&\">", QColor(), QColor()), "&lt;x&amp;&quot;&gt;");

    matcher.setPattern("ab");
    EXPECT_EQ(matcher.highlightHtml("<ab>", QColor(), QColor()), "&lt;<b>ab</b>&gt;");
    EXPECT_EQ(matcher.highlightHtml("AB", QColor(Qt::red), QColor()),
              "<span style=\"color: #ffff0000; background-color: transparent\"><b>AB</b></span>");

    FuzzyMatcher empty(FuzzyMatcher::FuzzyDefault);
    EXPECT_EQ(empty.highlightHtml("a<b", QColor(), QColor()), "a&lt;b");
}

TEST(FuzzyMatcher, WalkBudgetBoundsPathologicalTexts)
{
    // Thousands of feasible alignments: the walk stops at its budget and
    // still reports the best alignment it found.
    const QString text = QString(200, 'a');
    FuzzyMatcher matcher("aaaaaa", FuzzyMatcher::FuzzyDefault);
    EXPECT_GT(matcher.matchText(text + "b"), 0);
}
