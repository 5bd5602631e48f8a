#pragma once

#include <cstdint>

class LinePainter;
class MarginPaintHost;
class QPixmap;
class Surface;
class ViewStyle;

// The picture the marked scroll bar shows while the pointer hovers over it: a
// few display lines with their margins, painted as the view paints them. The
// editor core picks the lines and binds the surface to a pixmap; nothing is
// kept between renders. GUI thread only.
class LinePreview {
public:
    // The display lines a preview at a fraction of the document (0 top, 1
    // bottom) holds: at most 16, centred on the line at the fraction.
    struct Span {
        int64_t first = 0;
        int64_t end = 0;
    };
    static Span span(double fraction, int64_t displayLineCount);

    // Paints display lines first..end - 1 from the top of the surface's pixmap
    // on the content kind's background and answers a copy of the pixmap; an
    // empty pixmap when the surface has none.
    static QPixmap render(Surface& surface, LinePainter& painter, const MarginPaintHost& margins, ViewStyle& viewStyle,
                          Span span, int32_t contentKind);
};
