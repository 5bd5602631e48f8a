/*
 * Checks where PaintSegmentRun ends a run of segments that can be drawn with one text call.
 * Segments are built by hand, one for a character, and a helper walks them run by run and joins
 * the pieces with bars, so an expected split reads as a string such as "ab|c|d".
 */
#include "text/layout/PaintSegmentRun.h"
#include "text/layout/TextStyle.h"

#include <gtest/gtest.h>

#include <set>

namespace test_TextRunMergeTest {

namespace {

// One segment per character; '#' stands for a control character.
std::vector<PaintSegment> segmentsOf(const QString& text, TextStyle* style)
{
    std::vector<PaintSegment> out;
    for (QChar c : text) {
        PaintSegment s;
        s.style = style;
        // A control character is one segment with a three-letter text, so "a#b" makes three
        // segments and not five.
        s.text = c == QLatin1Char('#') ? QStringLiteral("NUL") : QString(c);
        s.kind = c == QLatin1Char('#') ? PaintSegment::ControlChar : PaintSegment::Text;
        out.push_back(s);
    }
    return out;
}

// The runs as text pieces joined by "|".
QString runs(const std::vector<PaintSegment>& segments, bool fixedWidth, std::set<size_t> carets = {})
{
    QStringList pieces;
    for (size_t i = 0; i < segments.size();) {
        // The end is exclusive and becomes the next start, so a run has to take in at least one
        // segment or this loop would not finish. The callback says whether a caret stands on a
        // segment.
        const size_t end = PaintSegmentRun::runEnd(segments, i, fixedWidth, [&](size_t k) { return carets.count(k) > 0; });
        QString piece;
        for (size_t k = i; k < end; ++k)
            piece += segments[k].text;
        pieces << piece;
        i = end;
    }
    return pieces.join('|');
}

} // namespace

TEST(TextRunMergeTest, WordCharactersJoinUntilSomethingDiffers)
{
    TextStyle style;
    // Off the grid, letters, digits and the underscore join; a dot, a space and a control
    // character stand alone, even two spaces side by side.
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"ab_1 cd", "ab_1| |cd"},
        {"a#b", "a|NUL|b"},
        {"x.y", "x|.|y"},
        {"  ", " | "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(runs(segmentsOf(c.text, &style), false), QString(c.expected)) << c.text;

    // In fixed-width layout even word characters stay one to a run.
    EXPECT_EQ(runs(segmentsOf("abc", &style), true), QString("a|b|c"));
}

TEST(TextRunMergeTest, OnTheGridVisibleAsciiJoinsButNotSpacesControlsOrFittedGlyphs)
{
    TextStyle style;
    const auto onGrid = [&style](const QString& text) {
        std::vector<PaintSegment> segments = segmentsOf(text, &style);
        for (PaintSegment& s : segments)
            s.onGrid = true;
        // Segments hold a pointer to the style, not a copy, so the style is captured by reference
        // and must live as long as they do.
        return segments;
    };
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"^[[40;1R", "^[[40;1R"},
        {"x.y", "x.y"},
        {"a-> b", "a->| |b"},
        {"a#.", "a|NUL|."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(runs(onGrid(c.text), false), QString(c.expected)) << c.text;

    auto segments = onGrid("a.b");
    // The fitted glyph breaks the run on both sides, just as a caret on the same segment does in
    // the next check.
    segments[1].fitted = true;
    EXPECT_EQ(runs(segments, false), QString("a|.|b")) << "a glyph placed in its cells stands alone";
    EXPECT_EQ(runs(onGrid("a.b"), false, {1}), QString("a|.|b"));
}

TEST(TextRunMergeTest, CaretAttributeAndStyleSplitARun)
{
    TextStyle style, other;
    // A caret on segment 2 ends the run before it and leaves its own character alone, so "d"
    // starts afresh.
    EXPECT_EQ(runs(segmentsOf("abcd", &style), false, {2}), QString("ab|c|d"));

    auto segments = segmentsOf("abcd", &style);
    // Segments 2 and 3 share the attribute, so the split falls before them and not between them.
    segments[2].attribute = 0x04;
    segments[3].attribute = 0x04;
    EXPECT_EQ(runs(segments, false), QString("ab|cd"));
    segments = segmentsOf("abcd", &style);
    // The two styles are built alike, yet a different object is enough to split the run.
    segments[1].style = &other;
    EXPECT_EQ(runs(segments, false), QString("a|b|cd"));
    segments = segmentsOf("abcd", &style);
    segments[3].part = 1;
    EXPECT_EQ(runs(segments, false), QString("abc|d"));

    // The 1.5 given to this style is enough to keep characters apart that would otherwise join.
    TextStyle spaced(nullptr, 1.5);
    EXPECT_EQ(runs(segmentsOf("ab", &spaced), false), QString("a|b"));
}

TEST(TextRunMergeTest, LayoutStepKindsMapToPaintKinds)
{
    // The array index is the step number. Steps 0, 1 and 6 are all plain text, so the two
    // numberings do not match and a cast would not do.
    const uint8_t expected[] = {PaintSegment::Text,       PaintSegment::Text,        PaintSegment::ControlChar,
                                PaintSegment::FoldedText, PaintSegment::BracketPair, PaintSegment::HotSpot,
                                PaintSegment::Text};
    for (int step = 0; step < 7; ++step)
        EXPECT_EQ(PaintSegmentRun::kindOfLayoutStep(step), expected[step]) << step;
}

} // namespace test_TextRunMergeTest
