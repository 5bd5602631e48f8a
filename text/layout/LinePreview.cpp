/*
 * Turns a fraction of the document into a short range of display lines, and paints such a range
 * into the pixmap behind a surface. span works from the two numbers alone; render fills the
 * background, then paints margins and text row by row downwards from y 0. The caller binds the
 * surface to a pixmap before calling render.
 */
#include "text/layout/LinePreview.h"

#include "text/layout/LinePainter.h"
#include "text/layout/MarginPainter.h"
#include "text/layout/Surface.h"
#include "text/layout/ViewStyle.h"

#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace {

constexpr int64_t kPreviewLines = 16;

} // namespace

LinePreview::Span LinePreview::span(double fraction, int64_t displayLineCount)
{
    const int64_t n = std::max<int64_t>(0, displayLineCount);
    const int64_t p = std::min(kPreviewLines, n);
    // std::clamp lets a NaN through and casting that to an integer is undefined, so non-finite
    // fractions, infinities included, count as 0.
    const double clamped = std::clamp(std::isfinite(fraction) ? fraction : 0.0, 0.0, 1.0);
    const int64_t centre = static_cast<int64_t>(std::trunc(clamped * static_cast<double>(n)));
    Span result;
    result.first = std::max<int64_t>(0, centre - p / 2);
    result.end = std::min(result.first + p, n);
    return result;
}

QPixmap LinePreview::render(Surface& surface, LinePainter& painter, const MarginPaintHost& margins,
                            ViewStyle& viewStyle, Span span, int32_t contentKind)
{
    QPaintDevice* device = surface.paintDevice();
    // The cast below is valid only for a pixmap device.
    if (!device || device->devType() != QInternal::Pixmap)
        return QPixmap();
    QPixmap* pixmap = static_cast<QPixmap*>(device);
    const double right = pixmap->width();
    surface.fillRectangle(Surface::Rectangle{0.0, 0.0, right, static_cast<double>(pixmap->height())},
                          viewStyle.backgroundColor(contentKind));
    const double lineHeight = std::max(1, viewStyle.lineHeight);
    const double textStart = viewStyle.textStart;
    const MarginPainter marginPainter(margins);
    double y = 0.0;
    for (int64_t line = span.first; line < span.end; ++line, y += lineHeight) {
        if (viewStyle.fixedColumnWidth > 0)
            marginPainter.paintMarginLine(surface, viewStyle, line, 0.0,
                                          Surface::Rectangle{0.0, y, right, y + lineHeight});
        painter.paintLine(surface, viewStyle, line, Surface::Rectangle{textStart, y, right, y + lineHeight});
    }
    surface.flushCachedState();
    return pixmap->copy();
}
