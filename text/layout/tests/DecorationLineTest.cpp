/*
 * Checks the thickness, position and pen that DecorationLine gives text decorations, by drawing
 * onto a TextRunTestSurface and reading back what it recorded. Each draw takes two rectangles,
 * ordered left, top, right, bottom: a band that sets the horizontal extent and the height of
 * underlines, and the whole line's rectangle, which sets the height of strike lines and
 * backgrounds. Strokes arrive in the surface's lines and filled boxes in its shapes, so empty
 * lists show that nothing was drawn. Cases that count or index recordings start from a new
 * surface.
 */
#include "text/layout/DecorationLine.h"
#include "text/layout/DecorationStyle.h"
#include "text/layout/tests/TextRunTestSurface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace test_DecorationLineTest {

// Growth is less than proportional: scale 4 gives 2, and zoom 100 at scale 2 gives only 3. Zooms
// -10 and -100 share 0.01, a floor that keeps the width above zero.
TEST(DecorationLineTest, ThicknessFollowsScaleAndZoomButNeverVanishes)
{
    struct Case {
        int32_t zoom;
        double scale;
        double expected;
    } cases[] = {
        {0, 1.0, 1.0}, {0, 4.0, 2.0}, {10, 1.0, 2.0}, {100, 2.0, 3.0}, {-1, 1.0, 1.0}, {-10, 1.0, 0.01}, {-100, 1.0, 0.01},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(DecorationLine::thickness(c.zoom, c.scale), c.expected) << c.zoom << " " << c.scale;
}

TEST(DecorationLineTest, EachLineStyleDrawsItsShape)
{
    const Surface::Rectangle lineRect{0, 0, 40, 20};
    const Surface::Rectangle band{4, 14, 12, 19};
    const double t = 1.0;
    // Middle of the band, (14 + 19) / 2. It already lies on a pixel centre, so one-pixel lines
    // stay there; the strike line instead takes the middle of lineRect, (0 + 20) / 2 = 10.
    const double mid = 16.5;
    struct Case {
        int style;
        size_t lines;
        double width;
        Qt::PenStyle pen;
        double firstY;
    } cases[] = {
        {DecorationSolidLine, 1, t, Qt::SolidLine, mid},
        {DecorationDoubleLine, 2, t, Qt::SolidLine, mid - t},
        {DecorationThickLine, 1, t + 1, Qt::SolidLine, mid + 0.5}, // two pixels wide: on a pixel boundary
        {DecorationHotspot, 1, t, Qt::SolidLine, mid},
        {DecorationDotLine, 1, t, Qt::DotLine, mid},
        {DecorationDashLine, 1, t, Qt::DashLine, mid},
        {DecorationDashDotLine, 1, t, Qt::DashDotLine, mid},
        {DecorationDashDotDotLine, 1, t, Qt::DashDotDotLine, mid},
        {DecorationStrikeLine, 1, t + 1, Qt::SolidLine, 10.0},
    };
    for (const Case& c : cases) {
        TextRunTestSurface surface;
        DecorationLine::draw(surface, c.style, band, lineRect, Qt::red, t);
        // Must be an ASSERT: front() and lines[1] below are undefined on a shorter list.
        ASSERT_EQ(surface.lines.size(), c.lines) << c.style;
        const auto& first = surface.lines.front();
        EXPECT_DOUBLE_EQ(first.y1, c.firstY) << c.style;
        EXPECT_DOUBLE_EQ(first.y2, c.firstY) << c.style;
        EXPECT_DOUBLE_EQ(first.x1, band.left) << c.style;
        EXPECT_DOUBLE_EQ(first.x2, band.right) << c.style;
        EXPECT_DOUBLE_EQ(first.width, c.width) << c.style;
        EXPECT_EQ(first.style, c.pen) << c.style;
        EXPECT_EQ(first.colour, QColor(Qt::red)) << c.style;
        if (c.lines == 2) {
            // The pair straddles the middle, one thickness to each side: 15.5 and 17.5.
            EXPECT_DOUBLE_EQ(surface.lines[1].y1, mid + t);
        }
    }
}

TEST(DecorationLineTest, WaveUnderOneCharacterIsSeenAsAWave)
{
    // The band under text is a few pixels high: the wave still rises and
    // falls by a pixel or more, so that it never reads as a solid line.
    struct Case {
        Surface::Rectangle band;
    } cases[] = {{{4, 14, 12, 19}}, {{4, 15, 12, 17}}, {{4, 16, 12, 17}}};
    for (const Case& c : cases) {
        TextRunTestSurface surface;
        DecorationLine::draw(surface, DecorationWavyLine, c.band, {0, 0, 40, 20}, Qt::blue, 1.0);
        // The band is 8 pixels wide in every case, and its height of 5, 2 or 1 must not change the
        // segment count.
        EXPECT_EQ(surface.lines.size(), 8u) << c.band.top;
        double low = surface.lines.front().y1;
        double high = low;
        for (const auto& line : surface.lines) {
            EXPECT_GE(line.x2, c.band.left);
            EXPECT_LE(line.x2, c.band.right);
            // Vertical limits are those of the whole line, not the band: a wave swinging 2 pixels
            // cannot fit in a band 1 pixel high.
            EXPECT_GE(line.y2, 0.0);
            EXPECT_LE(line.y2, 20.0);
            low = std::min(low, line.y2);
            high = std::max(high, line.y2);
        }
        EXPECT_DOUBLE_EQ(surface.lines.back().x2, c.band.right) << c.band.top;
        EXPECT_GE(high - low, 2.0) << c.band.top;
    }
}

TEST(DecorationLineTest, OnePixelLinesLieOnPixelCentres)
{
    // A band whose middle is a whole pixel: a one-pixel line drawn there would
    // cover two pixel rows at half strength.
    const Surface::Rectangle band{4, 15, 12, 17};
    const Surface::Rectangle lineRect{0, 0, 40, 20};
    struct Case {
        int style;
        double thickness;
        double y;
    } cases[] = {
        {DecorationSolidLine, 1.0, 16.5}, {DecorationDotLine, 1.0, 16.5}, {DecorationDoubleLine, 1.0, 15.5},
        {DecorationThickLine, 1.0, 16.0}, {DecorationStrikeLine, 1.0, 10.0}, {DecorationSolidLine, 2.0, 16.0},
    };
    for (const Case& c : cases) {
        TextRunTestSurface surface;
        DecorationLine::draw(surface, c.style, band, lineRect, Qt::red, c.thickness);
        ASSERT_FALSE(surface.lines.empty()) << c.style;
        EXPECT_DOUBLE_EQ(surface.lines.front().y1, c.y) << c.style;
    }
}

TEST(DecorationLineTest, BackgroundFillsTheLineHeightAndOtherKindsDrawNothing)
{
    TextRunTestSurface surface;
    // The expected box mixes both rectangles: left and right from the band, top and bottom from
    // the line.
    DecorationLine::draw(surface, DecorationBackground, {4, 14, 12, 19}, {0, 0, 40, 20}, Qt::green, 1.0);
    ASSERT_EQ(surface.shapes.size(), 1u);
    EXPECT_EQ(surface.shapes[0].what, "roundedBox");
    EXPECT_DOUBLE_EQ(surface.shapes[0].rectangle.left, 4);
    EXPECT_DOUBLE_EQ(surface.shapes[0].rectangle.top, 0);
    EXPECT_DOUBLE_EQ(surface.shapes[0].rectangle.right, 12);
    EXPECT_DOUBLE_EQ(surface.shapes[0].rectangle.bottom, 20);

    for (int style : {int(DecorationNull), int(DecorationHidden), int(DecorationLineBackground),
                      int(DecorationLineEndingBackground), int(DecorationBox), int(DecorationDottedBox)}) {
        TextRunTestSurface quiet;
        DecorationLine::draw(quiet, style, {4, 14, 12, 19}, {0, 0, 40, 20}, Qt::green, 1.0);
        EXPECT_TRUE(quiet.lines.empty() && quiet.shapes.empty()) << style;
    }
    TextRunTestSurface emptyBand;
    // Left equals right, so the band has height but no width; a solid line would otherwise be
    // drawn.
    DecorationLine::draw(emptyBand, DecorationSolidLine, {4, 14, 4, 19}, {0, 0, 40, 20}, Qt::green, 1.0);
    EXPECT_TRUE(emptyBand.lines.empty());
}

} // namespace test_DecorationLineTest
