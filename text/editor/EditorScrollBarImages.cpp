/*
 * Draws the two pictures that go with the scroll bar: the marks image and the preview of lines
 * around a position. Both methods refresh the view style first, because the drawing depends on
 * current metrics, and then leave the drawing to a renderer that works on the caller's surface.
 */
#include "text/editor/Editor.h"

#include "text/document/CodecAdapter.h"
#include "text/document/Document.h"
#include "text/editor/EditorMarginPaintHost.h"
#include "text/editor/EditorScrollMarksHost.h"
#include "text/layout/LinePainter.h"
#include "text/layout/LinePreview.h"
#include "text/layout/ScrollMarksImage.h"
#include "text/layout/Surface.h"
#include "text/layout/ViewStyle.h"

#include <QPixmap>
#include <QTextCodec>

#include <algorithm>

namespace {

constexpr int UtfEightMib = 106;

} // namespace

QPixmap Editor::renderScrollBarMarks(Surface& surface, double width, double height)
{
    refreshViewStyle();
    return ScrollMarksImage(*scrollMarksHost_).render(surface, width, height);
}

QPixmap Editor::renderLinePreview(Surface& surface, double fraction)
{
    refreshViewStyle();
    // Without a painter the result is a null pixmap.
    if (!linePainter_)
        return QPixmap();
    const LinePreview::Span span = LinePreview::span(fraction, displayLineCount());
    const Rectangle client = clientRectangle();
    const int width = std::max(1, static_cast<int>(client.right - client.left));
    // Ten lines of 20 pixels give a height of 200; an empty span still gets 1 pixel.
    const int height = std::max<int>(1, static_cast<int>((span.end - span.first) * lineHeight()));
    const QTextCodec* codec = doc_->codecAdapter()->textCodec();
    surface.initPixmap(width, height, codec && codec->mibEnum() == UtfEightMib);
    // Every preview line starts at its first column.
    drawingPreview_ = true;
    const QPixmap pixmap =
        LinePreview::render(surface, *linePainter_, *marginPaintHost_, *viewStyle_, span, contentKind_);
    // Must be cleared again after rendering, since rangeRectangle() also reads this flag.
    drawingPreview_ = false;
    return pixmap;
}
