/*
 * Stores a marker's picture and draws the marker into a margin cell. The two setters install a
 * picture and switch the symbol to it, so that the next draw uses it. draw tries the pictures
 * first, then character symbols, then shapes built around the cell's centre from a few lengths
 * that follow the cell's size. It changes nothing in the definition, so one marker can serve any
 * number of cells.
 */
#include "text/layout/MarkerDefinition.h"

#include "text/layout/Surface.h"

#include <QByteArray>
#include <QFont>
#include <QString>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using Rectangle = Window::Rectangle;
using Point = Surface::Point;

// A client's double as a picture side: out-of-range and non-numbers become
// 0, which the image then refuses.
int64_t sideFromDouble(double side)
{
    // The range is checked before the cast, since converting a double that does not fit an integer
    // is undefined. Fractions are cut off: 16.9 becomes 16.
    if (!std::isfinite(side) || side < 0.0 || side > double(std::numeric_limits<int32_t>::max()))
        return 0;
    return static_cast<int64_t>(side);
}

} // namespace

QString MarkerDefinition::setPixmap(const QByteArray& xpmText)
{
    pixmap = std::make_unique<XpmImage>(xpmText);
    symbol = SymbolPixmap;
    return pixmap->error();
}

QString MarkerDefinition::setRgbaImage(double width, double height, float scale, const QByteArray* pixels)
{
    QString error;
    // The image is made before any member is touched, which is what leaves the old picture and
    // symbol in place on a refusal.
    std::unique_ptr<RGBAImage> made = RGBAImage::create(sideFromDouble(width), sideFromDouble(height), scale, pixels,
                                                        &error);
    if (!made)
        return error;
    image = std::move(made);
    symbol = SymbolRgbaImage;
    return QString();
}

void MarkerDefinition::draw(Surface& surface, Rectangle cell, const QFont& font, int level,
                            int baselineOffset) const
{
    // A picture symbol without its picture passes this test and the next, and ends in the default
    // case below.
    if (symbol == SymbolPixmap && pixmap) {
        pixmap->draw(surface, cell);
        return;
    }
    if (symbol == SymbolRgbaImage && image) {
        const double sh = image->scaledHeight();
        const double sw = image->scaledWidth();
        // The scaled size is centred and cut to whole coordinates: a height of 15 in a cell from 0
        // to 20 starts at 2, not 2.5. The unscaled size goes along with the bytes because it
        // describes their layout.
        const double top = std::trunc((cell.bottom + cell.top - sh) * 0.5);
        const double left = std::trunc((cell.right + cell.left - sw) * 0.5);
        surface.drawRgbaImage({left, top, left + sw, top + sh}, image->width, image->height,
                              reinterpret_cast<const unsigned char*>(image->pixelBytes.constData()),
                              image->pixelBytes.size());
        return;
    }

    const double left = cell.left;
    const double right = cell.right;
    const double top = cell.top + 1;
    const double bottom = cell.bottom - 1;
    // All the shapes below are measured from these values. A cell 16 wide and 20 high at 0, 0
    // gives cx 7, cy 10, minDim 15, d2 7, d4 3, b 6 and m 5. The floor of 2 for d2 keeps b at 1 or
    // more in tiny cells.
    const double cx = cell.left + std::ceil((right - left) * 0.5) - 1;
    const double cy = top + std::floor((bottom - top) * 0.5);
    const int minDim = static_cast<int>(std::min(right - left, bottom - top)) - 1;
    const int d2 = std::max(minDim / 2, 2);
    const int d4 = minDim / 4;
    const int b = d2 - 1;
    const int m = minDim / 3;

    // Only the fold lines and boxes use the level's colour; the other shapes keep fore and back.
    const QColor& levelColour = level == 1 ? highlightColour : level == 2 ? errorColour : fore;
    const auto polygon = [&](std::initializer_list<Point> points) {
        surface.drawPolygon(points.begin(), static_cast<int>(points.size()), fore, back);
    };
    const auto line = [&](double x0, double y0, double x1, double y1) {
        surface.moveTo(x0, y0);
        surface.lineTo(x1, y1);
    };
    const auto levelLine = [&](double x0, double y0, double x1, double y1) {
        // A line at level 1 or 2 is twice as thick as one at level 0.
        surface.setPen(levelColour, level == 0 ? 1.0 : 2.0, Qt::SolidLine);
        line(x0, y0, x1, y1);
    };

    // Symbol 10062 is code unit 62, the character ">". This test comes before the switch because
    // the character range is open-ended.
    if (symbol >= SymbolCharacterBase) {
        const QChar character(static_cast<char16_t>(symbol - SymbolCharacterBase));
        const double w = surface.charWidth(font, character);
        // A character wider than the cell starts at the cell's left edge, and the width below is
        // cut at its right edge.
        const double offset = std::max(0.0, std::trunc((cell.right - cell.left - w) * 0.5));
        const double x0 = cell.left + offset;
        const double width = std::min(std::trunc(w), std::trunc(cell.right - x0));
        surface.drawTextClipped({x0, top, x0 + width, bottom}, font, cell.top + baselineOffset, QString(character),
                                fore, back);
        return;
    }

    switch (symbol) {
    // These markers leave the margin cell untouched.
    case SymbolNone:
    case SymbolLineBackground:
    case 21:
    case 22:
        return;
    case SymbolCircle:
        surface.drawEllipse({cx - d2, cy - d2, cx + d2, cy + d2}, fore, back);
        return;
    case SymbolRoundedBox:
        surface.drawRoundRectangle({left + 1, top, right - 1, bottom}, fore, back);
        return;
    case SymbolArrowRight:
        // Moving the triangle left by d4 roughly centres it: with d2 7 and d4 3 it spans from cx -
        // 3 to cx + 4.
        polygon({{cx - d4, cy - d2}, {cx - d4, cy + d2}, {cx + d2 - d4, cy}});
        return;
    case SymbolSmallBox:
        surface.drawRectangle({left + 1, top + 2, right - 1, bottom - 2}, fore, back);
        return;
    case SymbolShortArrowRight:
        polygon({{cx, cy + d2},
                 {cx + d2, cy},
                 {cx, cy - d2},
                 {cx, cy - d4},
                 {cx - d4, cy - d4},
                 {cx - d4, cy + d4},
                 {cx, cy + d4},
                 {cx, cy + d2}});
        return;
    case SymbolArrowDown:
        polygon({{cx - d2, cy - d4}, {cx + d2, cy - d4}, {cx, cy + d2 - d4}});
        return;
    case SymbolArrowUp:
        polygon({{cx - d2, cy + d4}, {cx + d2, cy + d4}, {cx, cy - d2 + d4}});
        return;
    case SymbolMinus:
        polygon({{cx - b, cy - 1}, {cx + b, cy - 1}, {cx + b, cy + 1}, {cx - b, cy + 1}});
        return;
    case SymbolPlus:
        polygon({{cx - b, cy - 1},
                 {cx - 1, cy - 1},
                 {cx - 1, cy - b},
                 {cx + 1, cy - b},
                 {cx + 1, cy - 1},
                 {cx + b, cy - 1},
                 {cx + b, cy + 1},
                 {cx + 1, cy + 1},
                 {cx + 1, cy + b},
                 {cx - 1, cy + b},
                 {cx - 1, cy + 1},
                 {cx - b, cy + 1}});
        return;
    case SymbolLineUp:
        // Fold lines run to the cell's real edge, not the one-pixel inset used by other shapes, so
        // that they join up with the rows above and below.
        levelLine(cx, cell.top, cx, cy);
        return;
    case SymbolLineDown:
        levelLine(cx, cy, cx, cell.bottom);
        return;
    case SymbolLineRight:
        levelLine(cx, cy, cell.right - 2, cy);
        return;
    case SymbolBoxMinus:
        // The extra 1 makes the side odd, 15 for a d2 of 7, so the one-pixel bar has a true middle
        // row. The bar stops two pixels short of each side.
        surface.drawRectangle({cx - d2, cy - d2, cx + d2 + 1, cy + d2 + 1}, levelColour, back);
        surface.fillRectangle({cx - d2 + 2, cy, cx + d2 - 1, cy + 1}, levelColour);
        return;
    case SymbolBoxPlus:
        // Unlike the minus box, this one is filled with the level's colour and its sign is cut out
        // in back.
        surface.fillRectangle({cx - d2, cy - d2, cx + d2 + 1, cy + d2 + 1}, levelColour);
        surface.fillRectangle({cx, cy - d2 + 2, cx + 1, cy + d2 - 1}, back);
        surface.fillRectangle({cx - d2 + 2, cy, cx + d2 - 1, cy + 1}, back);
        return;
    case SymbolDots:
        // Three dots of two by two pixels, five apart; their size and spacing do not follow the
        // cell.
        for (const double x : {cx - 6, cx - 1, cx + 4})
            surface.fillRectangle({x, bottom - 4, x + 2, bottom - 2}, fore);
        return;
    case SymbolChevrons: {
        surface.setPen(fore, 1.0, Qt::SolidLine);
        // The tips lie four pixels apart, at 5, 9 and 13 for cx 7, and two strokes run back from
        // each by b.
        const double r = std::trunc(cx - 2);
        for (const double x : {r, r + 4, r + 8}) {
            line(x, cy, x - b, cy - b);
            line(x, cy, x - b, cy + b);
        }
        return;
    }
    case SymbolLeftBar:
        surface.fillRectangle({cell.left, cell.top, cell.left + 4, cell.bottom}, back);
        return;
    case SymbolBookmark:
        // The right side is notched inwards by m, which gives the ribbon its tail.
        polygon({{cell.left, cy - m},
                 {cell.right - 3, cy - m},
                 {cell.right - 3 - m, cy},
                 {cell.right - 3, cy + m},
                 {cell.left, cy + m}});
        return;
    default:
        // A picture symbol without its picture, the full box itself and any
        // unknown symbol all show as a full box.
        surface.fillRectangle(cell, back);
        return;
    }
}
