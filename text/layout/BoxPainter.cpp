/*
 * Fills and strokes the part of a box that falls on one display line. drawBox turns the range into
 * pixel-aligned edges for this row and, where the range crosses into a neighbouring row, works out
 * that row's edges through a second context; drawRowBox gets its edges from the caller and has no
 * neighbours. Both end in drawBoxRowPart, which sets sixteen points around the row and strokes
 * them as two halves. Rows share no state, so the joins rest on both rows deriving their crossing
 * points from the same pair of extents.
 */
#include "text/layout/BoxPainter.h"

#include "text/layout/DecorationLine.h"
#include "text/layout/DecorationStyle.h"
#include "text/layout/DisplayLineModel.h"
#include "text/layout/LayoutColorScheme.h"
#include "text/layout/LinePaintContext.h"
#include "text/layout/PixelGrid.h"
#include "text/layout/Surface.h"
#include "text/layout/ViewStyle.h"

#include <QColor>

#include <algorithm>
#include <cmath>

namespace {

// From 1 upwards neighbouring doubles lie farther apart than this, so for ordinary pixel
// coordinates the comparison is exact.
constexpr double kEpsilon = 2.22e-16;

bool same(double a, double b)
{
    return std::fabs(a - b) <= kEpsilon;
}

struct Extent {
    double left = 0.0;
    double right = 0.0;
};

// The range's left and right edge on the context's line, for an outline of
// the given width; false when the range leaves nothing there.
bool extentOn(const LinePaintContext& context, const BoxPainter::Range& range, double inset, double outline,
              Extent* extent)
{
    const BoxPainter::Range clipped = context.clipRange(range);
    if (clipped.start().position < 0 || clipped.empty())
        return false;
    double right = context.xOfPosition(clipped.end()) - inset;
    const LayoutPosition& end = range.end();
    // A position at a wrap can mean the end of one row or the start of the next; atWrapEnd marks
    // the first case, where the range stops here and gets no extra space for a line end.
    const bool runsOn = end.position > context.nextLineStart
                        || (end.position == context.nextLineStart && !end.atWrapEnd);
    // A range that goes on past the line takes in its line end.
    if (runsOn && !context.isFixedWidth() && !context.isLastDisplayLine())
        right += context.viewStyle->spaceWidth;
    // The outline runs through the first and the last pixel column inside.
    extent->left = PixelGrid::line(context.xOfPosition(clipped.start()) + inset, outline);
    extent->right = PixelGrid::line(right - 1.0, outline);
    return true;
}

Window::Rectangle shifted(const Window::Rectangle& rect, double dy)
{
    return {rect.left, rect.top + dy, rect.right, rect.bottom + dy};
}

// Measures the same range on another display line through a temporary context whose row rectangle
// is moved by whole rows of the current height. On false, drawBox closes the box on that side.
bool neighbourExtent(const LinePaintContext& context, const BoxPainter::Range& range, double inset, double outline,
                     int64_t line, Extent* extent)
{
    const double height = context.lineRect.bottom - context.lineRect.top;
    const LinePaintContext neighbour(context.editor, context.surface, context.viewStyle, line,
                                     shifted(context.lineRect, (line - context.displayLine) * height));
    return extentOn(neighbour, range, inset, outline, extent);
}

Qt::PenStyle outlineStyle(uint8_t boxStyle)
{
    if (boxStyle == DecorationDashedBox)
        return Qt::DashLine;
    if (boxStyle == DecorationDottedBox)
        return Qt::DotLine;
    return Qt::SolidLine;
}

double boxOutlineThickness(const LinePaintContext& context)
{
    const ViewStyle& viewStyle = *context.viewStyle;
    const LayoutColorScheme* scheme = viewStyle.colorScheme();
    return DecorationLine::thickness(viewStyle.zoom(), scheme ? scheme->scale() : 1.0);
}

// One row's part of the outline and fill: here is the row's extent; above and
// below, when given, those of the neighbouring rows the box runs on to.
void drawBoxRowPart(LinePaintContext& context, const Extent& here, const Extent* aboveRow, const Extent* belowRow,
                 uint8_t boxStyle, const QColor& outline, const QColor& fill, double inset, double thickness)
{
    const Window::Rectangle& line = context.lineRect;
    const bool fromAbove = aboveRow != nullptr;
    const bool toBelow = belowRow != nullptr;
    const Extent above = fromAbove ? *aboveRow : Extent();
    const Extent below = toBelow ? *belowRow : Extent();
    const double i = inset;
    const double X0 = here.left;
    const double X1 = here.right;
    const double T = line.top;
    const double B = line.bottom;
    const double Y0 = PixelGrid::line(T + i, thickness);
    double Y1 = PixelGrid::line(B - i - 1.0, thickness);
    // In a row too low for its insets the bottom would land on or above the top, so it falls back
    // to the row's edge.
    if (Y1 <= Y0)
        Y1 = B;
    const double M = (X0 + X1) / 2.0;

    // Round boxes cut each corner diagonally. At thickness 1 the cut is 2 pixels, and it is
    // dropped unless the outline spans more than 4 pixels both ways.
    double c = boxStyle == DecorationRoundBox ? thickness + 1.0 : 0.0;
    if (2.0 * c >= Y1 - Y0 || 2.0 * c >= X1 - X0)
        c = 0.0;

    // Points 0 to 7 run down the left half and 8 to 15 back up the right half. With neighbours, 15
    // and 0 lie on the row's top edge and 7 and 8 on its bottom edge.
    Surface::Point p[16];
    p[2] = {X0 + c, Y0};
    p[3] = {X0, Y0 + c};
    p[4] = {X0, Y1 - c};
    p[5] = {X0 + c, Y1};
    p[10] = {X1 - c, Y1};
    p[11] = {X1, Y1 - c};
    p[12] = {X1, Y0 + c};
    p[13] = {X1 - c, Y0};

    double jointFrom = 0.0;
    double jointTo = 0.0;
    // With no row above, the four top points collapse into the middle, so the halves meet and
    // close the top.
    if (!fromAbove) {
        p[14] = p[15] = p[0] = p[1] = {M, Y0};
    } else {
        const double a0 = above.left;
        const double a1 = above.right;
        double x0, x1, x14, x15, dl, dr;
        // The rows do not overlap. With 0 to 30 here and 50 to 100 above, a joint along the shared
        // edge links 30 to 50; only the lower of the two rows draws it.
        if (X1 <= a0 + kEpsilon) {
            x15 = x14 = x0 = X1;
            x1 = X1 - i;
            dl = X1 - i;
            dr = X1;
            jointFrom = X1;
            jointTo = a0;
        } else if (X0 >= a1 - kEpsilon) {
            x15 = x0 = x1 = X0;
            x14 = X0 + i;
            dl = X0;
            dr = X0 + i;
            jointFrom = X0;
            jointTo = a1;
        } else {
            // This row reaches farther left than the one above. With inset 2, X0 = 10 and a0 = 50,
            // the outline crosses the shared edge at 48 and reaches Y0 at 46; the row above gets
            // 48 as its x7, so the lines meet. A step narrower than two insets has no room for
            // this and slants from X0 instead.
            if (X0 < a0 && !same(X0, a0)) {
                if (X0 + i > a0 - i) {
                    x0 = X0 + i;
                    x1 = X0;
                } else {
                    x0 = a0 - i;
                    x1 = a0 - 2.0 * i;
                }
            } else {
                x0 = same(X0, a0) ? X0 : X0 - i;
                x1 = X0;
            }
            dl = x1;
            if (same(X1, a1)) {
                x15 = x14 = X1;
            } else if (X1 > a1) {
                x15 = std::min(a1 + i, X1 - i);
                x14 = x15 + i;
            } else {
                x15 = X1 + i;
                x14 = X1;
            }
            dr = x14;
        }
        p[15] = {x15, T};
        p[0] = {x0, T};
        p[14] = {x14, Y0};
        p[1] = {x1, Y0};
        // Where the outline from above comes down on the row's own edge there is no corner to
        // turn, so the diagonal cut is undone.
        if (same(dl, X0))
            p[2] = {X0, Y0};
        if (same(dr, X1))
            p[13] = {X1, Y0};
    }

    // The bottom uses the same case split as the top with the rows' roles swapped, so a change to
    // one needs the matching change in the other.
    if (!toBelow) {
        p[6] = p[7] = p[8] = p[9] = {M, Y1};
    } else {
        const double b0 = below.left;
        const double b1 = below.right;
        double x6, x7, x8, x9;
        if (X1 <= b0 + kEpsilon) {
            x7 = x8 = x9 = X1;
            x6 = X1 - i;
        } else if (X0 >= b1 - kEpsilon) {
            x6 = x7 = x8 = X0;
            x9 = X0 + i;
        } else {
            if (X0 < b0 && !same(X0, b0)) {
                if (X0 + i > b0 - i) {
                    x7 = X0 + i;
                    x6 = X0;
                } else {
                    x7 = b0 - i;
                    x6 = b0 - 2.0 * i;
                }
            } else {
                x7 = same(X0, b0) ? X0 : X0 - i;
                x6 = X0;
            }
            if (same(X1, b1)) {
                x8 = x9 = X1;
            } else if (X1 > b1) {
                x8 = std::min(b1 + i, X1 - i);
                x9 = x8 + i;
            } else {
                x8 = X1 + i;
                x9 = X1;
            }
        }
        p[7] = {x7, B};
        p[8] = {x8, B};
        p[6] = {x6, Y1};
        p[9] = {x9, Y1};
        if (same(x6, X0))
            p[5] = {X0, Y1};
        if (same(x9, X1))
            p[10] = {X1, Y1};
    }

    Surface& surface = *context.surface;
    // The polygon closes across the open edges too, so the fill reaches the neighbouring rows
    // where no line is stroked.
    surface.drawPolygon(p, 16, QColor(Qt::transparent), fill);

    const QColor pen = outline.alpha() == 0 ? fill : outline;
    surface.setPen(pen, thickness, outlineStyle(boxStyle));
    if (std::fabs(jointFrom - jointTo) > kEpsilon) {
        const Surface::Point joint[2] = {{jointFrom, T}, {jointTo, T}};
        surface.drawPolyline(joint, 2);
    }
    // Two separate strokes leave out the lines from point 7 to 8 and from 15 to 0, which keeps the
    // edges shared with neighbours open.
    surface.drawPolyline(p, 8);
    surface.drawPolyline(p + 8, 8);
}

} // namespace

void BoxPainter::drawBox(LinePaintContext& context, const Range& range, uint8_t boxStyle, const QColor& outline,
                         const QColor& fill, double inset)
{
    const double thickness = boxOutlineThickness(context);
    Extent here;
    if (!extentOn(context, range, inset, thickness, &here))
        return;
    const Window::Rectangle& line = context.lineRect;
    if (here.left > line.right)
        return;

    Extent above;
    Extent below;
    const bool fromAbove = range.start().position < context.lineStart && context.displayLine > 0
                           && neighbourExtent(context, range, inset, thickness, context.displayLine - 1, &above);
    const bool toBelow = range.end().position >= context.nextLineStart && !context.isLastDisplayLine()
                         && neighbourExtent(context, range, inset, thickness, context.displayLine + 1, &below);
    if (here.right < line.left && !(fromAbove && above.left <= line.left))
        return;

    drawBoxRowPart(context, here, fromAbove ? &above : nullptr, toBelow ? &below : nullptr, boxStyle, outline, fill,
                   inset, thickness);
}

void BoxPainter::drawRowBox(LinePaintContext& context, double left, double right, uint8_t boxStyle,
                            const QColor& outline, const QColor& fill, double inset)
{
    const double thickness = boxOutlineThickness(context);
    const Window::Rectangle& line = context.lineRect;
    if (right <= left || left > line.right || right < line.left)
        return;
    Extent here;
    here.left = PixelGrid::line(left + inset, thickness);
    // The right line runs through the last pixel inside: left 10, right 50 and inset 1 give 11 and
    // 48 before snapping.
    here.right = PixelGrid::line(right - inset - 1.0, thickness);
    drawBoxRowPart(context, here, nullptr, nullptr, boxStyle, outline, fill, inset, thickness);
}
