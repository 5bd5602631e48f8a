/*
 * Checks a call tip from layout to paint, with recording doubles in place of a screen, so that
 * every expected coordinate is arithmetic on 10-pixel characters, 16-pixel lines, 14-pixel arrows
 * and a 5-pixel inset. A call to start() measures the text and returns the popup's rectangle. A
 * later paint() draws that text into a surface whose vectors keep the order of drawing, which the
 * tests compare by index. Clicks and painted text depend on the layout start() leaves behind, so
 * it runs before either.
 */
#include "text/layout/CallTip.h"
#include "text/layout/ViewStyle.h"

#include "NullTestSurface.h"
#include "ViewStyleTestScheme.h"

#include <gtest/gtest.h>

#include <vector>

namespace test_CallTipTest {

namespace {

// Records the text runs, fills and border lines a call tip draws; every
// character is 10 pixels wide, ascent 12, descent 4.
class CallTipSurface : public NullTestSurface {
public:
    struct Run {
        QString text;
        double left;
        QColor colour;
    };
    struct Fill {
        Rectangle r;
        QColor colour;
    };
    struct Line {
        double x0, y0, x1, y1;
        QColor colour;
    };
    std::vector<Run> runs;
    std::vector<Fill> fills;
    std::vector<Line> lines;
    int polygons = 0;

    // Keeps just the left edge of the rectangle, which is enough to tell where a run was placed on
    // its line.
    void drawTextTransparent(Rectangle r, const QFont&, double, const QString& text, const QColor& fore) override
    {
        runs.push_back({text, r.left, fore});
    }
    void fillRectangle(Rectangle r, const QColor& colour) override { fills.push_back({r, colour}); }
    void drawPolygon(const Point*, int, const QColor&, const QColor&) override { ++polygons; }
    // The segment starts at the current pen position, so the pen has to move on afterwards.
    // Without moveTo() the next border line would be recorded from a stale start point.
    void lineTo(double x, double y) override
    {
        lines.push_back({penX, penY, x, y, penColour});
        moveTo(x, y);
    }
};

// A popup of fixed size that counts its repaints. The counter belongs to the test, so it can still
// be read once the tip has taken ownership of the window.
class FixedWindow : public Window {
public:
    FixedWindow(double width, double height, int* updates) : width_(width), height_(height), updates_(updates) {}
    Rectangle positionRectangle() const override { return Rectangle{0.0, 0.0, width_, height_}; }
    void invalidateRectangle(double, double, double, double) override {}
    void update() override { ++*updates_; }
    void setPointerShape(int) override {}

private:
    double width_;
    double height_;
    int* updates_;
};

} // namespace

TEST(CallTipTest, ArrowsShiftTheTipSoTheTextLinesUpWithThePoint)
{
    CallTip tip;
    CallTipSurface surface;
    // The literal is split because "a" and "b" are hexadecimal digits and would otherwise be read
    // as part of the \x02 escape. The bytes 1 and 2 stand for the up and down arrows.
    const CallTip::Rectangle r = tip.start(surface, 42, {100.0, 50.0}, 16, QByteArray("\x01\x02" "ab", 4), QFont());
    EXPECT_TRUE(tip.isActive());
    EXPECT_EQ(tip.startPosition(), 42);
    // The main text begins after the inset and both arrows, 5 + 2 × 14 = 33. The tip moves left by
    // that much, 100 - 33 = 67, which puts the first letter under the point's x of 100.
    EXPECT_EQ(tip.offsetMain(), 33);
    EXPECT_DOUBLE_EQ(r.left, 67.0);
    // Two arrows, two 10-pixel characters, the inset at both ends.
    EXPECT_DOUBLE_EQ(r.right - r.left, 5 + 28 + 20 + 5);
    EXPECT_DOUBLE_EQ(r.top, 50.0 + 1 + 16);
    EXPECT_DOUBLE_EQ(r.bottom - r.top, 2 * 2 + 16);
    EXPECT_DOUBLE_EQ(tip.rectUp().left, 5.0);
    EXPECT_DOUBLE_EQ(tip.rectUp().right, 19.0);
    EXPECT_DOUBLE_EQ(tip.rectDown().left, 19.0);
    EXPECT_DOUBLE_EQ(tip.rectDown().right, 33.0);

    // The two arrow rectangles share the edge at x 19, and a click exactly there counts as the up
    // arrow. The right edge of the down arrow, x 33, still belongs to it.
    const struct {
        double x;
        int32_t place;
    } clicks[] = {{5.0, CallTip::ClickUp}, {12.0, CallTip::ClickUp}, {19.0, CallTip::ClickUp},
                  {25.0, CallTip::ClickDown}, {33.0, CallTip::ClickDown}, {40.0, CallTip::ClickNone}};
    for (const auto& click : clicks) {
        tip.mouseClick({click.x, tip.rectUp().top + 1});
        EXPECT_EQ(tip.clickPlace(), click.place) << click.x;
    }

    // Above the line, two lines of text: the tip ends one pixel above the point.
    tip.setAbove(true);
    // There are no arrows here, so the shift is the inset alone, 100 - 5 = 95. The width follows
    // the longer line, "abc", and the height takes both lines.
    const CallTip::Rectangle above = tip.start(surface, 0, {100.0, 50.0}, 16, QByteArray("abc\nd"), QFont());
    EXPECT_DOUBLE_EQ(above.left, 95.0);
    EXPECT_DOUBLE_EQ(above.bottom, 49.0);
    EXPECT_DOUBLE_EQ(above.bottom - above.top, 2 * 2 + 2 * 16);
    EXPECT_DOUBLE_EQ(above.right - above.left, 5 + 30 + 5);
}

// The offset of the main text is the end of the last arrow on the line, or the bare inset when
// there is none. In the "nul" case the leading "a" therefore counts towards it: 5 + 10 + 14 = 29.
// Tab stops are measured from the inset: with a tab size of 40, "ab" ends at 25 and the tab moves
// on to 5 + 40 = 45. A tab size of 0 makes the tab an ordinary 10-pixel character.
TEST(CallTipTest, LaysOutArrowsAndTabsByTheirCutPoints)
{
    const struct {
        const char* name;
        QByteArray text;
        int32_t tabSize;
        int32_t offsetMain;
        int32_t width; // the widest line's end, plus the inset
    } cases[] = {
        // Six arrows fill the ten cut points; the rest is one segment, one cell.
        {"eleven arrows", QByteArray(11, '\x01'), 0, 5 + 7 * 14, 5 + 7 * 14 + 5},
        {"tab as text", QByteArray("ab\tc"), 0, 5, 5 + 40 + 5},
        {"tab stop", QByteArray("ab\tc"), 40, 5, 45 + 10 + 5},
        {"tab on a stop moves a whole step", QByteArray("\tc"), 20, 5, 25 + 10 + 5},
        {"nul is a down arrow", QByteArray("a\0b", 3), 0, 5 + 10 + 14, 5 + 10 + 14 + 10 + 5},
    };
    for (const auto& c : cases) {
        CallTip tip;
        tip.setTabSize(c.tabSize);
        CallTipSurface surface;
        const CallTip::Rectangle r = tip.start(surface, 0, {0.0, 0.0}, 16, c.text, QFont());
        EXPECT_EQ(tip.offsetMain(), c.offsetMain) << c.name;
        EXPECT_DOUBLE_EQ(r.right - r.left, c.width) << c.name;
    }
}

TEST(CallTipTest, PaintsTheHighlightAndBorderInTheSchemeColours)
{
    ViewStyleTestScheme scheme;
    scheme.defaultStyle()->setForeground(QStringLiteral("#111111"));
    TextStyle* text = scheme.add("calltip.text");
    text->setForeground(QStringLiteral("#202020"));
    text->setBackground(QStringLiteral("#f0f0e0"));
    ViewStyle viewStyle;
    ASSERT_TRUE(viewStyle.setColorScheme(&scheme));

    CallTip tip;
    tip.setViewStyle(&viewStyle);
    int updates = 0;
    tip.setPopup(std::make_unique<FixedWindow>(60.0, 52.0, &updates));
    CallTipSurface measure;
    tip.start(measure, 0, {0.0, 0.0}, 16, QByteArray("ab\ncd\nef"), QFont());
    // The span is in byte offsets with the end excluded, and line breaks count. In "ab\ncd\nef"
    // offset 1 is "b" and offset 7 is "f", so "b", "cd" and "e" are highlighted.
    tip.setHighlight(1, 7);
    EXPECT_EQ(updates, 1);
    // Setting the same span again changes nothing and must not ask for another repaint.
    tip.setHighlight(1, 7);
    EXPECT_EQ(updates, 1);

    CallTipSurface surface;
    tip.paint(surface);
    // No "calltip.highlight" style: the default style's foreground stands in.
    const QColor plain("#202020");
    const QColor high("#111111");
    const struct {
        const char* text;
        double left;
        QColor colour;
    } expected[] = {{"a", 5, plain}, {"b", 15, high}, {"cd", 5, high}, {"e", 5, high}, {"f", 15, plain}};
    // A fatal assertion, because the loop below indexes expected by the number of recorded runs.
    ASSERT_EQ(surface.runs.size(), std::size(expected));
    for (size_t i = 0; i < surface.runs.size(); ++i) {
        EXPECT_EQ(surface.runs[i].text, QString::fromLatin1(expected[i].text)) << i;
        EXPECT_DOUBLE_EQ(surface.runs[i].left, expected[i].left) << i;
        EXPECT_EQ(surface.runs[i].colour, expected[i].colour) << i;
    }
    ASSERT_FALSE(surface.fills.empty());
    EXPECT_EQ(surface.fills[0].colour, QColor("#f0f0e0"));
    // Painting takes its extent from the popup window, not from the measured text: the window is
    // 60 wide, so the fill ends at 59, one pixel short for the border.
    EXPECT_DOUBLE_EQ(surface.fills[0].r.right, 59.0);

    // Shade on the bottom and right, light on the top and left.
    ASSERT_EQ(surface.lines.size(), 4u);
    EXPECT_EQ(surface.lines[0].colour, QColor(0, 0, 0));
    EXPECT_DOUBLE_EQ(surface.lines[0].y0, 51.0);
    EXPECT_DOUBLE_EQ(surface.lines[1].x1, 59.0);
    EXPECT_EQ(surface.lines[3].colour, QColor(192, 192, 192));
    EXPECT_DOUBLE_EQ(surface.lines[3].y1, 51.0);

    tip.cancel();
    EXPECT_FALSE(tip.isActive());
    EXPECT_EQ(tip.popup(), nullptr);
}

TEST(CallTipTest, HighlightSpansAreOrderedAndEmptySpansDrawPlain)
{
    CallTip tip;
    // An end before the start is raised to the start, which leaves an empty span at 5.
    tip.setHighlight(5, 3);
    EXPECT_EQ(tip.startHighlight(), 5);
    EXPECT_EQ(tip.endHighlight(), 5);

    CallTipSurface measure;
    tip.start(measure, 0, {0.0, 0.0}, 16, QByteArray("\x02xy"), QFont());
    // Offset 0 is the arrow, 1 is "x" and 2 is "y". The empty span still cuts the text at offset
    // 2, hence two runs instead of one "xy". The arrow is drawn as a polygon and adds no run.
    tip.setHighlight(2, 2);
    CallTipSurface surface;
    tip.paint(surface);
    ASSERT_EQ(surface.runs.size(), 2u);
    EXPECT_EQ(surface.runs[0].text, QStringLiteral("x"));
    EXPECT_EQ(surface.runs[1].text, QStringLiteral("y"));
    EXPECT_EQ(surface.polygons, 1);

    // Nothing to draw without text.
    CallTip empty;
    CallTipSurface blank;
    empty.paint(blank);
    EXPECT_TRUE(blank.fills.empty());
}

} // namespace test_CallTipTest
