#include "SelectionPaintTestHost.h"

#include "text/layout/GuidePainter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace test_GuidePaintTest {

namespace {

class FillRecordingSurface : public NullTestSurface {
public:
    struct Fill {
        Rectangle rect;
        QColor colour;
    };
    void fillRectangle(Rectangle rectangle, const QColor& colour) override { fills.push_back({rectangle, colour}); }
    // x of each solid guide line (the fills as tall as the line).
    std::vector<double> guideLines(double height) const
    {
        std::vector<double> xs;
        for (const Fill& f : fills) {
            if (f.rect.bottom - f.rect.top == height)
                xs.push_back(f.rect.left);
        }
        return xs;
    }
    std::vector<Fill> fills;
};

using Host = SelectionPaintTestHost;

} // namespace

TEST(GuidePaint, ColumnMarkersCountOnlyTheMarkersDrawn)
{
    Host host("x");
    host.scheme.add("line.columnMarker")->setBackground(QStringLiteral("#ff0000,#0000ff"));
    host.viewStyle.columnMarkerVisible = true;
    host.viewStyle.columnMarkerColumns = {4, 80, 120, 200};
    FillRecordingSurface surface;
    // Column 4 lies left of the rectangle, column 200 right of it.
    GuidePainter::drawColumnMarkers(surface, host.viewStyle, host, {100.0, 0.0, 1500.0, 50.0});
    ASSERT_EQ(surface.fills.size(), 2u);
    EXPECT_DOUBLE_EQ(surface.fills[0].rect.left, 800.0);
    EXPECT_DOUBLE_EQ(surface.fills[0].rect.right, 801.0);
    EXPECT_EQ(surface.fills[0].colour, QColor(Qt::red));
    EXPECT_DOUBLE_EQ(surface.fills[1].rect.left, 1200.0);
    EXPECT_EQ(surface.fills[1].colour, QColor(Qt::blue));

    host.viewStyle.columnMarkerStyle = Tovik::BackgroundMarker;
    FillRecordingSurface background;
    GuidePainter::drawColumnMarkers(background, host.viewStyle, host, {100.0, 0.0, 1500.0, 50.0});
    EXPECT_TRUE(background.fills.empty());
}

TEST(GuidePaint, BlankLineTakesTheGuidesOfItsNeighbours)
{
    Host host("        a\n\n        b\n");
    host.doc.setIndentSize(4);
    host.viewStyle.indentGuideVisible = true;
    host.scheme.add("line.indentGuide")->setBackground(QStringLiteral("#808080"));

    struct Case {
        double left;                  // of the line rectangle
        std::vector<double> expected; // x of each guide line
    };
    // Indent 8 + one indent size = 12: three levels, at columns 0, 4 and 8.
    // The guide at column 0 lies on a line rectangle starting at 0 and is left out.
    const Case cases[] = {{0.0, {40.0, 80.0}}, {-5.0, {0.0, 40.0, 80.0}}};
    for (const Case& c : cases) {
        FillRecordingSurface surface;
        Window::Rectangle rect = Host::rowRect(1);
        rect.left = c.left;
        LinePaintContext context(&host, &surface, &host.viewStyle, 1, rect);
        GuidePainter::paintIndentGuides(context);
        EXPECT_EQ(surface.guideLines(Host::rowHeight), c.expected) << c.left;
    }

    host.viewStyle.indentGuideStyle = Tovik::RealGuide; // only the line's own indentation
    FillRecordingSurface real;
    LinePaintContext context(&host, &real, &host.viewStyle, 1, Host::rowRect(1));
    GuidePainter::paintIndentGuides(context);
    EXPECT_TRUE(real.fills.empty());
}

TEST(GuidePaint, GuideIsADottedLineAndThePairGuideIsHighlighted)
{
    Host host("    {\n\n    }\n");
    host.doc.setIndentSize(4);
    host.viewStyle.indentGuideVisible = true;
    host.scheme.add("line.indentGuide")->setBackground(QStringLiteral("#808080"));
    host.scheme.add("pair.highlight")->setBackground(QStringLiteral("#00ff00"));
    host.pairColumn = 4;
    host.pairs = {4, 11};

    FillRecordingSurface surface;
    LinePaintContext context(&host, &surface, &host.viewStyle, 1, Host::rowRect(1));
    GuidePainter::paintIndentGuides(context);
    // Column 4 is the pair's; the line itself is blank, so 4 + 4 gives a guide at 4 only.
    ASSERT_FALSE(surface.fills.empty());
    EXPECT_DOUBLE_EQ(surface.fills[0].rect.left, 40.0);
    EXPECT_EQ(surface.fills[0].colour, QColor(0, 255, 0));
    // Dots one pixel tall at every other pixel from one below the top.
    ASSERT_GE(surface.fills.size(), 3u);
    EXPECT_DOUBLE_EQ(surface.fills[1].rect.top, 17.0);
    EXPECT_DOUBLE_EQ(surface.fills[1].rect.bottom, 18.0);
    EXPECT_DOUBLE_EQ(surface.fills[2].rect.top, 19.0);
    EXPECT_EQ(surface.fills.size(), 1u + 8u);
}

TEST(GuidePaint, OnePixelGuidesAndMarkersFillWholePixels)
{
    // A font whose space is not a whole number of pixels puts columns between
    // pixels: the one-pixel lines go to the nearest whole pixel instead of
    // covering two at half strength.
    Host host("        x\n");
    host.doc.setIndentSize(4);
    host.viewStyle.spaceWidth = 8.4;
    host.viewStyle.indentGuideVisible = true;
    host.viewStyle.columnMarkerVisible = true;
    host.viewStyle.columnMarkerColumns = {3};
    host.scheme.add("line.indentGuide")->setBackground(QStringLiteral("#808080"));
    host.scheme.add("line.columnMarker")->setBackground(QStringLiteral("#ff0000"));

    FillRecordingSurface surface;
    LinePaintContext context(&host, &surface, &host.viewStyle, 0, Host::rowRect(0));
    context.originX = 0.6;
    GuidePainter::paintIndentGuides(context);
    GuidePainter::drawColumnMarkers(surface, host.viewStyle, host, Host::rowRect(0));
    ASSERT_FALSE(surface.fills.empty());
    for (const FillRecordingSurface::Fill& fill : surface.fills) {
        EXPECT_DOUBLE_EQ(fill.rect.left, std::floor(fill.rect.left)) << fill.rect.left;
        EXPECT_DOUBLE_EQ(fill.rect.right - fill.rect.left, 1.0);
    }
    // Guides at columns 0 and 4 (x 0.6 and 0.6 + 33.6), the marker at column 3 (x 25.2).
    const std::vector<double> lines = surface.guideLines(Host::rowHeight);
    EXPECT_EQ(lines, (std::vector<double>{1.0, 34.0, 25.0}));
}

} // namespace test_GuidePaintTest
