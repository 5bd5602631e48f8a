/*
 * Derives a line thickness from zoom and screen scale, and draws a decoration by choosing a pen
 * for the style and then a shape. Lines sit in the middle of the band, except that a strike-out
 * takes its height from the display line and a background fills that line's full height.
 */
#include "text/layout/DecorationLine.h"

#include "text/layout/DecorationStyle.h"
#include "text/layout/PixelGrid.h"

#include <QColor>

#include <algorithm>
#include <cmath>

double DecorationLine::thickness(int32_t zoomStep, double screenScale)
{
    const double zoomSign = zoomStep > 0 ? 1.0 : (zoomStep < 0 ? -1.0 : 0.0);
    // The lower limit of 1 makes the logarithm 0 at zoom step 0. At screen scale 2, step 0 gives
    // 1.0, step 10 gives 2.0, and step -10 gives 0, which is raised to 0.01.
    const double magnitude = std::max(1.0, std::fabs(static_cast<double>(zoomStep)));
    const double t = std::max(1.0, screenScale / 2.0) + zoomSign * std::log10(magnitude);
    return std::max(0.01, t);
}

namespace {

Qt::PenStyle penStyleFor(int style)
{
    switch (style) {
    case DecorationDotLine:
        return Qt::DotLine;
    case DecorationDashLine:
        return Qt::DashLine;
    case DecorationDashDotLine:
        return Qt::DashDotLine;
    case DecorationDashDotDotLine:
        return Qt::DashDotDotLine;
    default:
        return Qt::SolidLine;
    }
}

void horizontal(Surface& surface, double left, double right, double y)
{
    surface.moveTo(left, y);
    surface.lineTo(right, y);
}

} // namespace

void DecorationLine::draw(Surface& surface, int style, Surface::Rectangle band, Surface::Rectangle lineRect,
                          const QColor& colour, double thickness)
{
    if (band.isEmpty() || style == DecorationNull || style == DecorationHidden)
        return;
    // The thicker value also goes to PixelGrid::line, so the line is placed for the width it is
    // really drawn with.
    double t = thickness;
    if (style == DecorationThickLine || style == DecorationStrikeLine)
        t += 1.0;
    surface.setPen(colour, t, penStyleFor(style));
    // This relies on the numeric order of the enum. DecorationHotspot lies inside the range and
    // ends in the default branch as a plain solid line.
    if (style < DecorationSolidLine || style > DecorationBackground)
        return;

    const double y = PixelGrid::line((band.top + band.bottom) / 2.0, t);
    switch (style) {
    case DecorationDoubleLine:
        // The two centres are 2t apart, which leaves a gap of one thickness between the lines.
        horizontal(surface, band.left, band.right, y - t);
        horizontal(surface, band.left, band.right, y + t);
        break;
    case DecorationStrikeLine:
        horizontal(surface, band.left, band.right, PixelGrid::line((lineRect.top + lineRect.bottom) / 2.0, t));
        break;
    case DecorationWavyLine: {
        // At least a pixel up and down, a wave every four pixels or more:
        // any flatter and the band's few pixels make it read as a solid line.
        const double amplitude = std::max(1.0, (band.bottom - band.top) / 2.0);
        // A band 6 high gives amplitude 3 and period 12. The period is at least 4, so the
        // one-pixel steps below take at least four points per wave.
        const double period = 4.0 * amplitude;
        surface.moveTo(band.left, y);
        // x from the index, not by adding up, so long waves do not drift.
        for (int i = 1;; ++i) {
            // The minimum ends the last step exactly on the right edge: from 0 to 10.5 the points
            // are 1 to 10 and then 10.5.
            const double x = std::min(band.left + i, band.right);
            surface.lineTo(x, y - amplitude * std::sin(2.0 * M_PI * (x - band.left) / period));
            if (x >= band.right)
                break;
        }
        break;
    }
    case DecorationBackground:
        surface.drawRoundedBox({band.left, lineRect.top, band.right, lineRect.bottom}, 0, colour, colour, 0);
        break;
    default:
        horizontal(surface, band.left, band.right, y);
        break;
    }
}
