/*
 * Checks the geometry of the marks drawn for control characters, tabs, spaces and wrapped lines.
 * Each test calls the static drawing functions on a surface that records shapes, lines and
 * polylines instead of painting them, then compares the recorded coordinates and colours with
 * numbers worked out by hand.
 */
#include "text/layout/CharacterMarks.h"
#include "text/layout/tests/TextRunTestSurface.h"

#include <QFont>

#include <gtest/gtest.h>

namespace test_TextRunMarksTest {

TEST(TextRunMarksTest, ControlCharacterShowsItsNameInBackgroundOnTextColouredBox)
{
    TextRunTestSurface surface;
    surface.fontAscent = 12;
    CharacterMarks::drawControlBox(surface, 10, 42, {0, 0, 100, 20}, 14, 5, QFont(), "ESC", Qt::black,
                                     Qt::white);
    // The box must come first and the name second, or the box would cover the name.
    ASSERT_EQ(surface.shapes.size(), 2u);
    const auto& box = surface.shapes[0];
    EXPECT_EQ(box.what, "roundRect");
    // A transparent outline leaves the fill alone to form the box, which takes the text colour
    // while the name takes the background colour.
    EXPECT_EQ(box.fore.alpha(), 0);
    EXPECT_EQ(box.back, QColor(Qt::black));
    // baseline 14, bottom 14 + 5 / 2 = 16, top 16 - font ascent 12
    EXPECT_DOUBLE_EQ(box.rectangle.left, 11);
    // The box starts one pixel inside the cell, which begins at 10, and runs to the cell's end at
    // 42.
    EXPECT_DOUBLE_EQ(box.rectangle.top, 4);
    EXPECT_DOUBLE_EQ(box.rectangle.right, 42);
    EXPECT_DOUBLE_EQ(box.rectangle.bottom, 16);
    const auto& name = surface.shapes[1];
    EXPECT_EQ(name.text, "ESC");
    EXPECT_EQ(name.fore, QColor(Qt::white));
    // The name (24 pixels) sits in the middle of the box (31): as much room on either side.
    EXPECT_DOUBLE_EQ(name.rectangle.left, 11 + (31 - 24) / 2.0);
    EXPECT_DOUBLE_EQ(name.baseline, 14);
}

TEST(TextRunMarksTest, TabArrowNeverReachesLeftOfItsCell)
{
    // The cells are 4, 3, 32 and 2 pixels wide. In the last one the shaft's tip, at 22 - 2 = 20,
    // falls on the cell's left edge, so there is no room for barbs behind it.
    struct Case {
        double xStart, xEnd;
    } cases[] = {{0, 4}, {50, 53}, {0, 32}, {20, 22}};
    for (const Case& c : cases) {
        TextRunTestSurface surface;
        CharacterMarks::drawTabArrow(surface, c.xStart, c.xEnd, {0, 0, 100, 20}, 20, 5, Qt::gray);
        // One shaft, recorded first, and two barbs.
        ASSERT_EQ(surface.lines.size(), 3u);
        for (const auto& line : surface.lines) {
            EXPECT_GE(std::min(line.x1, line.x2), c.xStart) << c.xStart << ".." << c.xEnd;
            EXPECT_LE(std::max(line.x1, line.x2), c.xEnd) << c.xStart << ".." << c.xEnd;
            EXPECT_EQ(line.colour, QColor(Qt::gray));
        }
        // the shaft points right, at mid-line, on a pixel row's centre
        EXPECT_DOUBLE_EQ(surface.lines[0].y1, 10.5);
        EXPECT_DOUBLE_EQ(surface.lines[0].x2, c.xEnd - 2);
    }
}

TEST(TextRunMarksTest, SpaceDotGrowsOnlyForLargeCells)
{
    // One measure below 24 is enough to keep the radius at 1: the second case has a cell of 23 in
    // a line of 30, the third a space of 20 in a cell of 30. At 24 throughout it becomes 2, at 40
    // it is 3.
    struct Case {
        double cell;
        int lineHeight;
        double space;
        double radius;
    } cases[] = {{8, 16, 8, 1}, {23, 30, 30, 1}, {30, 30, 20, 1}, {24, 24, 24, 2}, {40, 40, 40, 3}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(CharacterMarks::spaceDotRadius(c.cell, c.lineHeight, c.space), c.radius) << c.cell;

    TextRunTestSurface surface;
    CharacterMarks::drawSpaceDot(surface, 16, 24, {0, 0, 100, 20}, 20, 8, Qt::gray);
    ASSERT_EQ(surface.shapes.size(), 1u);
    const auto& dot = surface.shapes[0];
    EXPECT_EQ(dot.what, "ellipse");
    // The cell's middle is (16 + 24) / 2 = 20, and the dot sits one pixel to the right of it. Its
    // width of 2 is twice the radius of 1.
    EXPECT_DOUBLE_EQ((dot.rectangle.left + dot.rectangle.right) / 2, 21);
    EXPECT_DOUBLE_EQ((dot.rectangle.top + dot.rectangle.bottom) / 2, 10);
    EXPECT_DOUBLE_EQ(dot.rectangle.right - dot.rectangle.left, 2);
}

TEST(TextRunMarksTest, WrapSymbolStaysInsideItsRectangle)
{
    TextRunTestSurface surface;
    const Surface::Rectangle r{100, 0, 110, 20};
    CharacterMarks::drawWrapSymbol(surface, r, Qt::darkGreen);
    ASSERT_EQ(surface.lines.size(), 2u);
    ASSERT_EQ(surface.polylines.size(), 1u);
    for (const auto& line : surface.lines) {
        EXPECT_DOUBLE_EQ(line.x1, 102); // both barbs leave the arrow's tip
        // Barbs that run to the right from their tip make an arrow pointing left.
        EXPECT_GT(line.x2, line.x1);
    }
    for (const auto& p : surface.polylines[0]) {
        EXPECT_GE(p.x, r.left);
        EXPECT_LE(p.x, r.right);
        EXPECT_GE(p.y, r.top);
        EXPECT_LE(p.y, r.bottom);
    }
    // The stem ends one pixel left of the barbs' tip at 102, still inside the rectangle.
    EXPECT_DOUBLE_EQ(surface.polylines[0].back().x, 101);
}

} // namespace test_TextRunMarksTest
