#include "LineLayoutTestHost.h"

#include "text/layout/LineLayout.h"
#include "text/layout/PrintableScan.h"

#include <gtest/gtest.h>

#include <QString>

#include <cmath>
#include <vector>

namespace test_CharWidthTest {

namespace {

// x after stepping over [from, to) one character at a time.
double stepped(LineLayout& layout, int64_t from, int64_t to, double x = 0.0)
{
    for (int64_t p = from; p < to; p = layout.next())
        x = layout.advance(p, to, x);
    return x;
}

} // namespace

TEST(CharWidth, TabStopsFallOnCharacterColumns)
{
    // A fixed-pitch font whose space is not a whole number of pixels: the
    // character after a tab starts on the tab stop's column, whatever came
    // before it on the row.
    struct Case {
        const char* text;
        int32_t tabSize;
        int64_t column; // of the text's last character
    } cases[] = {
        {"a\tB", 4, 4},         {"abc\tB", 4, 4},  {"abcd\tB", 4, 8}, {"abcde\tB", 4, 8},
        {"19\tc", 2, 4},        {"1\tc", 2, 2},    {"\t\tB", 4, 8},  {"abcdefg\tB", 8, 8},
        {"abcdefgh\tB", 8, 16},
    };
    for (const Case& c : cases) {
        LineLayoutTestHost host(c.text);
        ASSERT_NE(host.space, std::floor(host.space)) << "the pinned font's space has a fraction";
        host.document()->setTabSize(c.tabSize);
        LineLayout layout(host, false);
        const int64_t last = host.document()->length() - 1;
        EXPECT_NEAR(stepped(layout, 0, last), c.column * host.space, 1e-6) << c.text;
        LineLayout run(host, false);
        EXPECT_NEAR(run.measureRange(0, last, 0.0), c.column * host.space, 1e-6) << c.text;
    }
    // Stops lie every tab size × space, measured from the row's start.
    LineLayoutTestHost host("\t");
    host.space = 7.8;
    LineLayout layout(host, false);
    EXPECT_DOUBLE_EQ(layout.tabWidth(), 4 * 7.8);
    for (const double x : {0.0, 7.8, 33.7})
        EXPECT_NEAR(x + layout.charWidth('\t', x), (std::floor(x / 31.2) + 1) * 31.2, 1e-9) << x;
}

TEST(CharWidth, AttributedTextUsesItsOwnSpaceForSpacesAndTabs)
{
    LineLayoutTestHost host("a \tb");
    host.space = 8.0;
    host.document()->setAttributeRange(0, 4, 0x4);
    LineLayout layout(host, false);
    TextStyle* attributed = host.schemeStyle(QStringLiteral("attributed"));
    const double space = attributed->charWidth(' ');
    ASSERT_NE(space, 8.0);
    layout.advance(1, 4, 0.0);
    EXPECT_EQ(layout.kind(), LineLayout::KindAttributed);
    EXPECT_DOUBLE_EQ(layout.advance(1, 4, 0.0), space);
    const double tab = space * 4;
    EXPECT_DOUBLE_EQ(layout.advance(2, 4, 5.0), 5.0 + tab - 5.0);
}

TEST(CharWidth, OnAGridEveryCharacterTakesItsCellsWhateverItsGlyph)
{
    // The pinned font has no glyph for the wide character (the toolkit's box
    // is one cell wide) and an emoji about 1.7 cells wide; on a grid both
    // take two cells, and every character after them keeps to its cell.
    const auto cells = [](uint32_t c) { return c == 0x4E2D || c >= 0x1F1E6 ? 2 : c == 0x301 ? 0 : 1; };
    struct Case {
        const char* name;
        const char* text;
        int columns;
        bool attributed;
        bool glyphsDiffer; // without the grid
    } cases[] = {
        {"wide", "a\xE4\xB8\xAD" "b", 4, false, true},
        {"emoji", "\xF0\x9F\x98\x80x", 3, false, true},
        {"mark joins its base", "e\xCC\x81z", 2, false, false},
        {"box drawing", "\xE2\x94\x80\xE2\x94\x80", 2, false, false},
        // Clusters take the cells of all their code points, as the terminal
        // gave them: a skin tone, a flag, a joined family.
        {"emoji with a skin tone", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBDx", 5, false, true},
        {"flag", "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAAx", 5, false, true},
        {"joined family", "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7x", 9, false, true},
        {"a larger attributed font", "ab \xE4\xB8\xAD", 5, true, true},
    };
    for (const Case& c : cases) {
        LineLayoutTestHost host(c.text);
        host.grid = cells;
        const int64_t length = host.document()->length();
        if (c.attributed)
            host.document()->setAttributeRange(0, length, 0x4);
        LineLayout stepping(host, false);
        EXPECT_NEAR(stepped(stepping, 0, length), c.columns * host.space, 1e-9) << c.name;
        LineLayout run(host, false);
        EXPECT_NEAR(run.measureRange(0, length, 0.0), c.columns * host.space, 1e-9) << c.name;
        // Without the grid the same text is as wide as its glyphs.
        host.grid = nullptr;
        LineLayout glyphs(host, false);
        EXPECT_EQ(std::fabs(glyphs.measureRange(0, length, 0.0) - c.columns * host.space) > 0.5, c.glyphsDiffer)
            << c.name;
    }
}

TEST(CharWidth, ControlCharactersOfBothRangesAndDeleteMeasureAsAbbreviations)
{
    // SOH, DEL, and U+0085 (C1, two bytes in UTF-8).
    LineLayoutTestHost host("\x01\x7F\xC2\x85z");
    TextStyle* control = host.schemeStyle(QStringLiteral("text.controlChar"));
    LineLayout layout(host, true);
    struct Case {
        int64_t position;
        uint16_t code;
        const char* name;
        int64_t next;
    };
    for (const Case& c : {Case{0, 0x01, "SOH", 1}, Case{1, 0x7F, "DEL", 2}, Case{2, 0x85, "NEL", 4}}) {
        EXPECT_DOUBLE_EQ(layout.advance(c.position, 5, 10.0), 10.0 + control->charWidth(c.code)) << c.name;
        EXPECT_EQ(layout.kind(), LineLayout::KindControl) << c.name;
        EXPECT_EQ(layout.code(), -1) << c.name;
        EXPECT_EQ(layout.text(), QString::fromLatin1(c.name));
        EXPECT_EQ(layout.next(), c.next) << c.name;
    }
    // Measuring for wrapping leaves the code in place.
    LineLayout measuring(host, false);
    measuring.advance(0, 5, 0.0);
    EXPECT_EQ(measuring.code(), 0x01);
}

TEST(CharWidth, ClustersAreOneStepAndMeasureAlikeStepwiseAndAsARun)
{
    struct Case {
        const char* text;
        int64_t firstStep;
    };
    const Case cases[] = {
        {"e\xCC\x81x", 3},                  // e + combining acute
        {"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBDz", 8}, // thumbs up + skin tone
        {"\xF0\x9F\x98\x80z", 4},            // emoji alone
        {"\xC3\xA9\t\xE4\xB8\xAD", 2},       // é, tab, a wide character
    };
    for (const Case& c : cases) {
        LineLayoutTestHost host(c.text);
        const int64_t length = host.document()->length();
        LineLayout layout(host, false);
        layout.advance(0, length, 0.0);
        EXPECT_EQ(layout.next(), c.firstStep) << c.text;
        LineLayout stepping(host, false);
        LineLayout run(host, false);
        EXPECT_NEAR(stepped(stepping, 0, length), run.measureRange(0, length, 0.0), 1e-9) << c.text;
        EXPECT_EQ(run.next(), length);
    }
}

TEST(CharWidth, InvalidBytesNeverSwallowALineEnd)
{
    // A lead byte that promises three bytes, then CR LF.
    LineLayoutTestHost host("\xE2\r\nx");
    LineLayout layout(host, false);
    layout.advance(0, 4, 0.0);
    EXPECT_EQ(layout.next(), 1);
    layout.advance(1, 4, 0.0);
    EXPECT_EQ(layout.next(), 2);
    // Bounded by the caller's end: nothing beyond it is read.
    LineLayoutTestHost tail("\xE2\x82");
    LineLayout bounded(tail, false);
    bounded.advance(0, 1, 0.0);
    EXPECT_EQ(bounded.next(), 1);
}

TEST(CharWidth, EveryByteThatBeginsNoCharacterIsABoxOfItsOwn)
{
    // Each case: the text, and its steps as (name shown, bytes stepped).
    struct Step {
        const char* shown;
        int64_t bytes;
    };
    struct Case {
        const char* text;
        std::vector<Step> steps;
    } cases[] = {
        {"\xC3(", {{"C3", 1}, {"(", 1}}},                 // a lead cut short by punctuation
        {" \xE2\x82 ", {{" ", 1}, {"E2", 1}, {"82", 1}, {" ", 1}}}, // a lead and one continuation of three
        {"\xC3" "a", {{"C3", 1}, {"a", 1}}},                // the letter after a cut lead stays a letter
        {"x\x80\xC3\xA9", {{"x", 1}, {"80", 1}, {"\xC3\xA9", 2}}}, // a stray continuation, then a whole character
        {"\xF0\x9F\x98", {{"F0", 1}, {"9F", 1}, {"98", 1}}}, // cut short by the text's end
    };
    for (const Case& c : cases) {
        LineLayoutTestHost host(c.text);
        TextStyle* control = host.schemeStyle(QStringLiteral("text.controlChar"));
        const int64_t length = host.document()->length();
        LineLayout layout(host, true);
        int64_t position = 0;
        double x = 0.0;
        for (const Step& step : c.steps) {
            const double after = layout.advance(position, length, x);
            const QString shown = QString::fromUtf8(step.shown);
            EXPECT_EQ(layout.representation(), shown) << c.text << " at " << position;
            EXPECT_EQ(layout.next(), position + step.bytes) << c.text << " at " << position;
            if (shown.size() == 2 && layout.kind() == LineLayout::KindControl) {
                EXPECT_DOUBLE_EQ(after - x, control->charWidth(shown.at(0).unicode())
                                                + control->charWidth(shown.at(1).unicode()) + 3.0)
                    << c.text;
            }
            EXPECT_GT(after, x) << c.text << " at " << position;
            position = layout.next();
            x = after;
        }
        EXPECT_EQ(position, length) << c.text;
        // The caret's x (a run measured at once) agrees with the painted steps.
        LineLayout run(host, false);
        EXPECT_NEAR(run.measureRange(0, length, 0.0), x, 1e-9) << c.text;
        // The document steps over the same bytes.
        int64_t stepped = 0;
        for (const Step& step : c.steps) {
            EXPECT_EQ(host.document()->movePosition(stepped, 1), stepped + step.bytes) << c.text;
            stepped += step.bytes;
        }
    }
}

TEST(CharWidth, HiddenRegionWithFoldTextIsOneStep)
{
    LineLayoutTestHost host("aHIDDENb");
    host.hidden = {{1, 7, 0x4000 | (3 << 5) | 1}};
    TextStyle* folded = host.schemeStyle(QStringLiteral("text.folded"));
    double dots = 0.0;
    for (QChar ch : QStringLiteral(" ... "))
        dots += folded->charWidth(ch.unicode());

    LineLayout layout(host, true);
    EXPECT_DOUBLE_EQ(layout.advance(1, 8, 0.0), dots + 3.0);
    EXPECT_EQ(layout.next(), 7);
    EXPECT_EQ(layout.kind(), LineLayout::KindFoldText);
    EXPECT_EQ(layout.text(), QStringLiteral(" ... "));

    host.foldTexts[{1, 3}] = QStringLiteral("{}");
    LineLayout named(host, true);
    const double a = named.advance(0, 8, 0.0);
    const double all = LineLayout(host, false).measureRange(0, 8, 0.0);
    named.advance(1, 8, 0.0);
    EXPECT_EQ(named.text(), QStringLiteral("{}"));
    const double braces = folded->charWidth('{') + folded->charWidth('}') + 3.0;
    EXPECT_DOUBLE_EQ(all, a + braces + a);
}

TEST(CharWidth, ScansStopAtSpaceControlsAndDelete)
{
    // The ASCII scan stops at bytes above 0x7F too, and at a space only when asked.
    struct Case {
        std::string text;
        int64_t stop;
        int64_t asciiStop;
        int64_t asciiStopPastSpaces;
    };
    const Case cases[] = {
        {"", 0, 0, 0},
        {"abc", 3, 3, 3},
        {"abc def", 3, 3, 7},
        {std::string(40, 'x') + "\x7F", 40, 40, 40},
        {std::string(17, 'x') + "\t", 17, 17, 17},
        {std::string(16, 'x') + " ", 16, 16, 17},
        {"\x01", 0, 0, 0},
        {std::string(31, '~') + "\x80!", 33, 31, 31}, // bytes above 0x7F do not stop the first
        {std::string(20, ' ') + "\xC3\xA9", 0, 0, 20},
    };
    for (const Case& c : cases) {
        const auto count = int64_t(c.text.size());
        EXPECT_EQ(scanPrintableBytes(c.text.data(), count), c.stop) << c.text;
        EXPECT_EQ(scanPrintableAscii(c.text.data(), count, true), c.asciiStop) << c.text;
        EXPECT_EQ(scanPrintableAscii(c.text.data(), count, false), c.asciiStopPastSpaces) << c.text;
        const QString units = QString::fromLatin1(c.text.data(), int(c.text.size()));
        EXPECT_EQ(scanPrintableUnits(reinterpret_cast<const uint16_t*>(units.constData()), units.size()), c.stop)
            << c.text;
    }
}

TEST(CharWidth, RunsOfMixedTextMeasureAsTheirSteps)
{
    std::string text;
    const char* pieces[] = {"int main()", "\t", "{", "\x01", " x = \xC3\xA9t\xC3\xA9;", "\t\t",
                            "\xE4\xB8\xAD\xE6\x96\x87", "e\xCC\x81", "\x7F", "  end"};
    for (int i = 0; i < 40; ++i)
        text += pieces[i % 10];
    LineLayoutTestHost host(text);
    const int64_t length = host.document()->length();
    for (const double start : {0.0, 3.5, 17.0}) {
        LineLayout stepping(host, false);
        LineLayout run(host, false);
        EXPECT_NEAR(stepped(stepping, 0, length, start), run.measureRange(0, length, start), 1e-6) << start;
    }
}

} // namespace test_CharWidthTest
