/*
 * Paints single rows through CaretPainter and checks which carets appear, where, and in what
 * colour and pen style. Each test sets up a host with text, selection, focus, blink phase and
 * mode, and paintRow() turns that state into a list of recorded carets. Characters are 10 pixels
 * wide and rows 16 high, so a column converts to x by multiplying by 10. The colour and shape
 * rules are also queried directly, without painting.
 */
#include "SelectionPaintTestHost.h"

#include "text/layout/CaretPainter.h"

#include <gtest/gtest.h>

#include <vector>

namespace test_CaretPaintTest {

namespace {

// Records carets as the painter draws them: a filled caret is one pen stroke
// down the middle of its rectangle, a hollow one a rectangle outline.
class CaretRecordingSurface : public NullTestSurface {
public:
    struct Caret {
        double left, top, right, bottom;
        QColor colour;
        Qt::PenStyle style;
        bool filled;
    };
    // Rebuilds the caret's rectangle from a vertical stroke: the pen's width gives the horizontal
    // extent around x, and the stroke's ends give top and bottom. A 2-pixel pen at x 30 becomes 29
    // to 31. This holds for vertical strokes only.
    void lineTo(double x, double y) override
    {
        carets.push_back({x - penWidth / 2.0, penY, x + penWidth / 2.0, y, penColour, penStyle, true});
        moveTo(x, y);
    }
    void drawRectangle(Rectangle r, const QColor& fore, const QColor&) override
    {
        carets.push_back({r.left, r.top, r.right, r.bottom, fore, penStyle, false});
    }
    std::vector<Caret> carets;
};

using Host = SelectionPaintTestHost;

// Uses a new surface for each call, so a test can change the host and paint again without carets
// left over from the previous pass.
std::vector<CaretRecordingSurface::Caret> paintRow(Host& host, int64_t row)
{
    CaretRecordingSurface surface;
    LinePaintContext context(&host, &surface, &host.viewStyle, row, Host::rowRect(row));
    CaretPainter::paintCarets(context);
    return surface.carets;
}

} // namespace

TEST(CaretPaint, CoincidingCaretsAreDrawnOnceAndOnlyMainCaretsBlink)
{
    Host host("abcdef");
    // The first two ranges both have their caret at offset 3, so three ranges give two carets.
    host.selection = {Host::range(1, 3), Host::range(3, 3), Host::range(5, 5)};

    const auto shown = paintRow(host, 0);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_DOUBLE_EQ(shown[0].left, 29.0); // x 30 less one, so the caret sits left of the character
    EXPECT_DOUBLE_EQ(shown[0].right, 31.0);
    EXPECT_DOUBLE_EQ(shown[0].top, 1.0);
    EXPECT_DOUBLE_EQ(shown[1].left, 49.0);

    // With the blink phase off the caret at offset 3 disappears, while the one at offset 5 stays
    // at 5 × 10 - 1 = 49.
    host.caretDrawn = false;
    const auto blinkedOff = paintRow(host, 0);
    ASSERT_EQ(blinkedOff.size(), 1u);
    EXPECT_DOUBLE_EQ(blinkedOff[0].left, 49.0);
}

TEST(CaretPaint, MainCaretInsideAnotherRangeIsDotted)
{
    Host host("abcdefgh");
    // The first caret, at offset 3, lies within 0 to 6 and is dotted. The second, at offset 6, is
    // outside 2 to 3 and stays solid. Carets are recorded in the order of the selection.
    host.selection = {Host::range(2, 3), Host::range(0, 6)};
    const auto carets = paintRow(host, 0);
    ASSERT_EQ(carets.size(), 2u);
    EXPECT_EQ(carets[0].style, Qt::DotLine);
    EXPECT_EQ(carets[1].style, Qt::SolidLine);
}

// Underlines fill the bottom two pixel rows of the cell and start one pixel in: the character at
// offset 1 covers x 10 to 20, so its underline runs from 11 to 20 and from y 14 to 16. Past the
// last character there is no glyph to size the caret by, so a space's width is used, 30 to 40.
TEST(CaretPaint, ShapesTakeTheirGeometryFromTheCaretCell)
{
    struct Case {
        const char* name;
        Tovik::CaretShape shape;
        bool overtype;
        int64_t caret;
        size_t count;
        double left, top, right, bottom;
    };
    // "abc" on a 10 px grid; the line ends at x 30 and a space is 10 wide.
    const Case cases[] = {
        {"block inside the text is the character itself", Tovik::BlockCaret, false, 1, 0, 0, 0, 0, 0},
        {"block at the line end is one space wide", Tovik::BlockCaret, false, 3, 1, 30, 0, 40, 16},
        {"overtype underline under a character", Tovik::LineCaret, true, 1, 1, 11, 14, 20, 16},
        {"overtype at the line end keeps the line caret", Tovik::LineCaret, true, 3, 1, 29, 1, 31, 16},
        {"underline at the line end is one space wide", Tovik::UnderlineCaret, false, 3, 1, 31, 14, 40, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Host host("abc");
        host.viewStyle.caretShape = c.shape;
        host.overtyping = c.overtype;
        host.selection = {Host::range(c.caret, c.caret)};
        const auto carets = paintRow(host, 0);
        ASSERT_EQ(carets.size(), c.count);
        // Nothing was drawn, so the case's zero coordinates are placeholders and there is no caret
        // to index.
        if (c.count == 0)
            continue;
        EXPECT_TRUE(carets[0].filled);
        EXPECT_DOUBLE_EQ(carets[0].left, c.left);
        EXPECT_DOUBLE_EQ(carets[0].top, c.top);
        EXPECT_DOUBLE_EQ(carets[0].right, c.right);
        EXPECT_DOUBLE_EQ(carets[0].bottom, c.bottom);
    }
}

TEST(CaretPaint, TerminalWithoutFocusShowsAHollowCaretInEveryBlinkPhase)
{
    Host host("prompt$ ");
    host.content = 2;
    // The caret is expected at this offset, the end of the text: 8 × 10 = 80, and one cell wide.
    host.input = 8;
    host.focused = false;
    host.caretDrawn = false;
    const auto carets = paintRow(host, 0);
    ASSERT_EQ(carets.size(), 1u);
    EXPECT_FALSE(carets[0].filled);
    EXPECT_DOUBLE_EQ(carets[0].left, 80.0);
    EXPECT_DOUBLE_EQ(carets[0].right, 90.0);
    EXPECT_GT(carets[0].top, 0.0);

    host.focused = true;
    EXPECT_TRUE(paintRow(host, 0).empty()); // focused, blink phase off
}

TEST(CaretPaint, TerminalCaretColourFollowsTheKeyMode)
{
    Host host("$ ");
    host.content = 2;
    host.input = 2;
    host.scheme.add("line.caret.local")->setForeground(QStringLiteral("#00ff00"));
    host.scheme.add("line.caret.remote")->setForeground(QStringLiteral("#0000ff"));
    // Both caret styles are defined as well, so a red caret shows that this colour takes
    // precedence over them in the host's initial mode.
    host.terminalCaret = QColor(Qt::red);

    ASSERT_EQ(paintRow(host, 0).size(), 1u);
    EXPECT_EQ(paintRow(host, 0)[0].colour, QColor(Qt::red));

    // In command mode the caret comes from the selection and takes the colour of
    // "line.caret.local", yet its shape remains a line. The text view test below gets a block in
    // the same mode.
    host.mode = Tovik::CommandMode;
    host.selection = {Host::range(1, 1)};
    const auto carets = paintRow(host, 0);
    ASSERT_EQ(carets.size(), 1u);
    EXPECT_EQ(carets[0].colour, QColor(0, 255, 0));
    EXPECT_EQ(CaretPainter::caretShape(host, host.viewStyle), Tovik::LineCaret);
}

TEST(CaretPaint, TextViewCaretColourFallsBackToTheDefaultStyle)
{
    Host host("abc");
    host.scheme.defaultStyle()->setForeground(QStringLiteral("#123456"));
    EXPECT_EQ(CaretPainter::caretColor(host, host.viewStyle), QColor(0x12, 0x34, 0x56));
    host.scheme.add("line.caret.command")->setForeground(QStringLiteral("#abcdef"));
    host.mode = Tovik::CommandMode;
    EXPECT_EQ(CaretPainter::caretColor(host, host.viewStyle), QColor(0xab, 0xcd, 0xef));
    EXPECT_EQ(CaretPainter::caretShape(host, host.viewStyle), Tovik::BlockCaret);
}

TEST(CaretPaint, DropCaretReplacesTheSelectionCaretsAndIgnoresTheBlink)
{
    Host host("abcdef");
    host.selection = {Host::range(1, 1)};
    // A block shape is set on purpose: the drop caret is still a 2-pixel line, at 4 × 10 - 1 = 39.
    host.viewStyle.caretShape = Tovik::BlockCaret;
    host.drop = Host::at(4);
    host.caretDrawn = false;
    const auto carets = paintRow(host, 0);
    ASSERT_EQ(carets.size(), 1u);
    EXPECT_DOUBLE_EQ(carets[0].left, 39.0);
    EXPECT_DOUBLE_EQ(carets[0].right, 41.0);
}

TEST(CaretPaint, CaretsOfWrappedRowsStayOnTheirRow)
{
    Host host("abcdefgh");
    host.wrapAt(40); // "abcd" | "efgh"
    // Offset 5 is the second character of row 1, so its x counts from that row's start: 10 - 1 =
    // 9.
    host.selection = {Host::range(5, 5)};
    EXPECT_TRUE(paintRow(host, 0).empty());
    const auto carets = paintRow(host, 1);
    ASSERT_EQ(carets.size(), 1u);
    EXPECT_DOUBLE_EQ(carets[0].left, 9.0);
}

} // namespace test_CaretPaintTest
