// The paint-time decoration layers of a line: filled from the editor's
// bracket pair and hot spot for the line's visible part, drawn in their
// pass, and gone again once the line is painted.
#include "SelectionPaintTestHost.h"
#include "TextRunTestSurface.h"

#include "text/layout/DecorationStyle.h"
#include "text/layout/LineLayoutHost.h"
#include "text/layout/LinePainter.h"
#include "text/layout/TextStyle.h"
#include "text/storage/DecorationLayers.h"

#include <gtest/gtest.h>

namespace test_PaintLayerTest {

namespace {

// A paint host whose line layouts also learn of bracket pairs and a hot spot. Tests fill pairs and
// hot, and the nested Layout passes them on when the painter asks.
class PairHost : public SelectionPaintTestHost {
public:
    explicit PairHost(const std::string& text) : SelectionPaintTestHost(text), layoutHost(*this)
    {
        // The layouts get a pointer to a member of this object, so the host has to outlive their
        // use and stay where it is.
        lines.setLayoutHost(&layoutHost);
    }

    class Layout : public LineLayoutHost {
    public:
        // Only the reference is kept. This runs before the owner's pairs and hot are constructed,
        // so nothing may be read from them here.
        explicit Layout(PairHost& owner) : owner_(owner) {}
        Document* document() const override { return &owner_.doc; }
        double spaceWidth() const override { return cell; }
        TextStyle* schemeStyle(const QString& name) const override { return owner_.schemeStyle(name.toUtf8()); }
        // Returned by value at each call, so a test can change the ranges between two paints.
        std::vector<std::pair<int64_t, int64_t>> bracketRanges() const override { return owner_.pairs; }
        QString bracketStyleKey() const override { return QStringLiteral("pair.highlight"); }
        std::pair<int64_t, int64_t> hotSpot() const override { return owner_.hot; }

    private:
        PairHost& owner_;
    };

    Layout layoutHost;
    std::vector<std::pair<int64_t, int64_t>> pairs;
    // Negative positions stand for no hot spot, the state in which the second test leaves it.
    std::pair<int64_t, int64_t> hot{-1, -1};
};

// The horizontal lines drawn in a colour, as (left, right) pairs.
std::vector<std::pair<double, double>> linesIn(const TextRunTestSurface& surface, const QColor& colour)
{
    std::vector<std::pair<double, double>> found;
    for (const TextRunTestSurface::Line& line : surface.lines) {
        // Compares the two ends' heights, so slanted or upright strokes in the same colour are
        // left out.
        if (line.colour == colour && line.y1 == line.y2)
            found.emplace_back(line.x1, line.x2);
    }
    return found;
}

} // namespace

TEST(PaintLayer, PairAndHotSpotAreUnderlinedOverTheirRangesAndTheirLayersGo)
{
    PairHost host("(ab) cd\n");
    TextStyle* pairStyle = host.scheme.add("pair.highlight");
    pairStyle->setDecorationStyle(DecorationSolidLine);
    pairStyle->setDecorationForeground(QStringLiteral("#ff0000"));
    TextStyle* hotStyle = host.scheme.add("text.hotSpot");
    hotStyle->setDecorationStyle(DecorationHotspot);
    hotStyle->setDecorationForeground(QStringLiteral("#0000ff"));
    // Ranges exclude their end: {0, 1} is the "(" and {3, 4} the ")". The hot spot {5, 7} covers
    // "cd".
    host.pairs = {{0, 1}, {3, 4}};
    host.hot = {5, 7};
    // A layer that is not made for painting. It has to be the one left afterwards, which shows
    // that cleaning up spares other layers.
    host.doc.decorationLayer("Keep", true);
    LinePainter painter;
    painter.setPaintHost(&host);

    TextRunTestSurface surface;
    painter.paintLine(surface, host.viewStyle, 0, SelectionPaintTestHost::rowRect(0));
    // A second surface for measuring, so working out the expected positions adds no lines to the
    // recorded ones.
    NullTestSurface measuring;
    const LinePaintContext line(&host, &measuring, &host.viewStyle, 0, SelectionPaintTestHost::rowRect(0));
    // Expected edges come from the paint context's own positions instead of fixed pixel numbers,
    // so they follow the host's cell width.
    auto x = [&line](int64_t position) { return line.xOfPosition(SelectionPaintTestHost::at(position)); };
    const std::vector<std::pair<double, double>> pair = {{x(0), x(1)}, {x(3), x(4)}};
    EXPECT_EQ(linesIn(surface, QColor("#ff0000")), pair);
    const std::vector<std::pair<double, double>> hot = {{x(5), x(7)}};
    EXPECT_EQ(linesIn(surface, QColor("#0000ff")), hot);
    EXPECT_EQ(host.doc.decorations()->paintOrder().size(), 1u);
}

TEST(PaintLayer, AStyleWithoutDecorationFillsNoLayer)
{
    PairHost host("(ab)\n");
    // Has a decoration colour but no decoration style; the colour alone must not lead to an
    // underline.
    host.scheme.add("pair.highlight")->setDecorationForeground(QStringLiteral("#ff0000"));
    host.pairs = {{0, 1}, {3, 4}};
    LinePainter painter;
    painter.setPaintHost(&host);

    TextRunTestSurface surface;
    painter.paintLine(surface, host.viewStyle, 0, SelectionPaintTestHost::rowRect(0));
    EXPECT_TRUE(linesIn(surface, QColor("#ff0000")).empty());
    // No other layer was created in this test, so the list has to be quite empty after the paint.
    EXPECT_TRUE(host.doc.decorations()->paintOrder().empty());
}

} // namespace test_PaintLayerTest
