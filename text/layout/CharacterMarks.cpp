/*
 * Works out the geometry of each mark from the edges of its cell and the metrics of the line, then
 * paints it with the surface's shapes and pen lines. Horizontal strokes get their y from
 * PixelGrid::line for the pen width in use. The functions don't call one another, except that the
 * space dot takes its size from spaceDotRadius().
 */
#include "text/layout/CharacterMarks.h"

#include "text/layout/PixelGrid.h"

#include <QColor>
#include <QFont>
#include <QString>

#include <algorithm>
#include <cmath>

void CharacterMarks::drawControlBox(Surface& surface, double xStart, double xEnd, Surface::Rectangle lineRect,
                                      int ascent, int descent, const QFont& font, const QString& name,
                                      const QColor& fore, const QColor& back)
{
    const double baseline = lineRect.top + ascent;
    // Integer division: a descent of 5 puts the bottom 2 below the baseline. The height leaves out
    // the font's internal leading.
    const double bottom = baseline + descent / 2;
    const double top = bottom - (surface.ascent(font) - surface.internalLeading(font));
    surface.drawRoundRectangle({xStart + 1, top, xEnd, bottom}, QColor(Qt::transparent), fore);
    // The box is measured a little wider than the name; the name sits in its middle.
    const double left = std::max(xStart + 1, (xStart + 1 + xEnd - surface.textWidth(font, name)) / 2);
    surface.drawTextTransparent({left, top, xEnd, bottom}, font, baseline, name, back);
}

void CharacterMarks::drawTabArrow(Surface& surface, double xStart, double xEnd, Surface::Rectangle lineRect,
                                    int lineHeight, int descent, const QColor& colour)
{
    surface.setPen(colour, 1.0, Qt::SolidLine);
    const double y = PixelGrid::line(lineRect.top + lineHeight / 2, 1.0);
    const double xr = xEnd - 2;
    const double xl = xStart + 1;
    double h = (lineRect.bottom - descent - (lineRect.top + 4)) / 3;
    double xh = xr - h;
    // The head rises as far as it reaches back, so both shrink together. With xr 6, xl 1 and h 8,
    // xh would be -2; h becomes 6 and xh 0, the cell's left edge.
    if (xh <= xl) {
        h -= xl - xh - 1;
        xh = xl - 1;
    }
    surface.moveTo(std::min(xr, xl + 1), y);
    surface.lineTo(xr, y);
    surface.lineTo(xh, y - h);
    surface.moveTo(xr, y);
    surface.lineTo(xh, y + h);
}

double CharacterMarks::spaceDotRadius(double cellWidth, int lineHeight, double spaceWidth)
{
    // The radius stays 1 until the smallest measure reaches 24, where it becomes 2.
    const double smallest = std::min({cellWidth, static_cast<double>(lineHeight), spaceWidth});
    return std::max(1.0, std::floor(smallest / 12));
}

void CharacterMarks::drawSpaceDot(Surface& surface, double xStart, double xEnd, Surface::Rectangle lineRect,
                                    int lineHeight, double spaceWidth, const QColor& colour)
{
    const double r = spaceDotRadius(xEnd - xStart, lineHeight, spaceWidth);
    const double cx = (xStart + xEnd) / 2 + 1;
    const double cy = (lineRect.top + lineRect.bottom) / 2;
    surface.drawEllipse({cx - r, cy - r, cx + r, cy + r}, colour, colour);
}

void CharacterMarks::drawWrapSymbol(Surface& surface, Surface::Rectangle rectangle, const QColor& colour)
{
    surface.setPen(colour, 1.0, Qt::SolidLine);
    const double h = rectangle.bottom - rectangle.top;
    // The arrow lies g below the middle and the hook's top g above it, so the symbol is centred: a
    // height of 20 gives g = 4.
    const double g = std::round(h / 5);
    const double y = PixelGrid::line(rectangle.top + g + h / 2, 1.0);
    const double w = rectangle.right - rectangle.left - 4;
    const double x0 = rectangle.left + 2;
    surface.moveTo(x0, y);
    surface.lineTo(x0 + w * 2 / 3, y - g);
    surface.moveTo(x0, y);
    surface.lineTo(x0 + w * 2 / 3, y + g);
    const Surface::Point hook[] = {{x0, y}, {x0 + w, y}, {x0 + w, y - 2 * g}, {rectangle.left + 1, y - 2 * g}};
    surface.drawPolyline(hook, 4);
}
