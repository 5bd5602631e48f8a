#include "SelectionPaintTestHost.h"

#include "text/layout/BoxPainter.h"
#include "text/layout/DecorationStyle.h"
#include "text/layout/SelectionPainter.h"

#include <gtest/gtest.h>

#include <vector>

namespace test_BoxPaintTest {

namespace {

class BoxRecordingSurface : public NullTestSurface {
public:
    void drawPolygon(const Point* points, int count, const QColor&, const QColor& back) override
    {
        polygons.emplace_back(points, points + count);
        fills.push_back(back);
    }
    void drawPolyline(const Point* points, int count) override
    {
        polylines.emplace_back(points, points + count);
        outlines.push_back(penColour);
    }
    std::vector<std::vector<Point>> polygons;
    std::vector<QColor> fills;
    std::vector<std::vector<Point>> polylines;
    std::vector<QColor> outlines;
};

using Host = SelectionPaintTestHost;

BoxRecordingSurface paintSelection(Host& host, int64_t row)
{
    BoxRecordingSurface surface;
    LinePaintContext context(&host, &surface, &host.viewStyle, row, Host::rowRect(row));
    SelectionPainter::drawSelection(context, 1.0);
    return surface;
}

bool hasHorizontalEdgeAt(const std::vector<Surface::Point>& line, double y)
{
    for (size_t i = 1; i < line.size(); ++i) {
        if (line[i - 1].y == y && line[i].y == y && line[i - 1].x != line[i].x)
            return true;
    }
    return false;
}

} // namespace

TEST(BoxPaint, SelectionOverThreeLinesIsOneOutline)
{
    Host host("abcdef\nabcdefgh\nabcd");
    host.selection = {Host::range(2, 18)}; // from "c" of line 0 to "b" of line 2

    const auto top = paintSelection(host, 0);
    const auto middle = paintSelection(host, 1);
    const auto bottom = paintSelection(host, 2);
    ASSERT_EQ(top.polygons.size(), 1u);
    ASSERT_EQ(middle.polygons.size(), 1u);
    ASSERT_EQ(bottom.polygons.size(), 1u);

    // The middle line runs on into both neighbours: each half of its outline
    // starts or ends on a line boundary, where the neighbour's outline goes
    // on, and it draws no edge of its own along the stretch it shares with
    // them, only the steps where the extents differ. The one-pixel outline
    // runs through the centres of the first and last pixels inside the box:
    // above through x 21.5..68.5 (its line end taken in), the middle
    // 1.5..88.5, below 1.5..18.5.
    ASSERT_EQ(middle.polylines.size(), 2u); // overlapping extents need no joint
    const std::vector<Surface::Point>& left = middle.polylines[0];
    const std::vector<Surface::Point>& right = middle.polylines[1];
    EXPECT_DOUBLE_EQ(left.front().x, 20.5);
    EXPECT_DOUBLE_EQ(left.front().y, 16.0);
    EXPECT_DOUBLE_EQ(left.back().x, 1.5);
    EXPECT_DOUBLE_EQ(left.back().y, 32.0);
    EXPECT_DOUBLE_EQ(right.front().x, 19.5);
    EXPECT_DOUBLE_EQ(right.front().y, 32.0);
    EXPECT_DOUBLE_EQ(right.back().x, 69.5);
    EXPECT_DOUBLE_EQ(right.back().y, 16.0);
    EXPECT_FALSE(hasHorizontalEdgeAt(left, 16.0) || hasHorizontalEdgeAt(right, 16.0));
    EXPECT_FALSE(hasHorizontalEdgeAt(left, 32.0) || hasHorizontalEdgeAt(right, 32.0));
    // The first line closes its top, the last its bottom, each on the centre
    // of the pixel row inside the line's free row.
    EXPECT_TRUE(hasHorizontalEdgeAt(top.polylines[0], 1.5) || hasHorizontalEdgeAt(top.polylines[1], 1.5));
    EXPECT_TRUE(hasHorizontalEdgeAt(bottom.polylines.back(), 46.5)
                || hasHorizontalEdgeAt(bottom.polylines[bottom.polylines.size() - 2], 46.5));
}

TEST(BoxPaint, NarrowRoundBoxLosesItsCornerCut)
{
    Host host("ab");
    BoxRecordingSurface surface;
    LinePaintContext context(&host, &surface, &host.viewStyle, 0, Host::rowRect(0));
    // One character (10 px less two insets) against a cut of thickness + 1 on
    // each side: the cut stays. A 4 px sliver cannot take it.
    BoxPainter::drawBox(context, Host::range(0, 1), DecorationRoundBox, Qt::black, Qt::white, 1.0);
    BoxPainter::drawBox(context, Host::range(0, 1), DecorationRoundBox, Qt::black, Qt::white, 3.0);
    ASSERT_EQ(surface.polygons.size(), 2u);
    EXPECT_GT(surface.polygons[0][2].x, surface.polygons[0][3].x); // P2 right of P3: a cut corner
    EXPECT_DOUBLE_EQ(surface.polygons[1][2].x, surface.polygons[1][3].x);
    EXPECT_DOUBLE_EQ(surface.polygons[1][2].y, surface.polygons[1][3].y);
}

TEST(BoxPaint, UnfocusedSelectionHasADarkerOutlineAndALighterFill)
{
    Host host("abcdef");
    TextStyle* selection = host.scheme.add("text.selection");
    selection->setDecorationForeground(QStringLiteral("#4060a0"));
    selection->setDecorationBackground(QStringLiteral("#a0b0d0"));
    host.selection = {Host::range(1, 4)};

    const auto focused = paintSelection(host, 0);
    host.focused = false;
    const auto unfocused = paintSelection(host, 0);
    ASSERT_EQ(focused.fills.size(), 1u);
    ASSERT_EQ(unfocused.fills.size(), 1u);
    EXPECT_EQ(focused.fills[0], QColor(0xa0, 0xb0, 0xd0));
    EXPECT_EQ(focused.outlines[0], QColor(0x40, 0x60, 0xa0));
    EXPECT_EQ(unfocused.fills[0], QColor(0xa0, 0xb0, 0xd0).lighter(130));
    EXPECT_EQ(unfocused.outlines[0], QColor(0x40, 0x60, 0xa0).darker(200));

    host.hidden = true;
    EXPECT_TRUE(paintSelection(host, 0).polygons.empty());
}

TEST(BoxPaint, SearchScopeIsAGreyBoxWithoutOutline)
{
    Host host("abcdef");
    host.scheme.add("text.selection")->setDecorationBackground(QStringLiteral("#204080"));
    host.scope = {Host::range(1, 4), Host::range(2, 99)}; // the second is out of the document
    BoxRecordingSurface surface;
    LinePaintContext context(&host, &surface, &host.viewStyle, 0, Host::rowRect(0));
    SelectionPainter::drawSearchScope(context, 1.0);
    ASSERT_EQ(surface.fills.size(), 1u);
    const int level = (11 * 0x20 + 16 * 0x40 + 5 * 0x80) / 32;
    EXPECT_EQ(surface.fills[0], QColor(level, level, level).lighter(160));
    EXPECT_EQ(surface.outlines[0], surface.fills[0]); // a transparent outline takes the fill
}

} // namespace test_BoxPaintTest
