/*
 * Paints one display line's margins from left to right, taking the layout from the view style and
 * everything about the document from the host. For each shown margin, paintMarginLine fills the
 * backgrounds first, then draws the content its type calls for, then the border, and moves x on by
 * the margin's width. That order matters because the text is drawn transparently over whatever the
 * backgrounds left. Styles are looked up by key on every call, so a changed scheme shows at the
 * next paint. The host's document and display lines are used without a null check and must exist.
 */
#include "text/layout/MarginPainter.h"

#include "text/document/Document.h"
#include "text/layout/DisplayLineModel.h"
#include "text/layout/MarginPaintHost.h"
#include "text/layout/MarkerDefinition.h"
#include "text/layout/PixelGrid.h"
#include "text/layout/Surface.h"
#include "text/layout/TextStyle.h"
#include "text/layout/ViewMargin.h"
#include "text/layout/ViewStyle.h"

#include <QColor>

#include <algorithm>
#include <limits>

namespace {

// These values are matched against ViewMargin::type(). A type outside the named cases still gets
// its background and its width, but no content and no border.
enum MarginType : int32_t {
    MarginUnknown = 0,
    MarginBlank = 1,
    MarginFold = 2,
    MarginNumber = 3,
    MarginSymbol = 4,
    MarginText = 5,
    MarginTimestamp = 6,
};

enum Alignment : int32_t { AlignRight = 1, AlignCenter = 2 };

using Rectangle = Window::Rectangle;

// Styles take a 32-bit index for their colours; line numbers past that range wrap round.
uint32_t colourIndex(int64_t displayLine)
{
    return static_cast<uint32_t>(displayLine);
}

// Left edge of content of width w in the content rectangle by the margin's
// alignment; a wide text starts at the left edge instead of overflowing.
double alignedLeft(const ViewMargin& margin, const Rectangle& content, double w)
{
    double left = content.left;
    if (margin.alignment() == AlignRight) {
        // In content from 10 to 50, a width of 30 starts at 20; a width of 60 would start at -10
        // and is held at 10.
        left = std::max(left, content.right - w);
    } else if (margin.alignment() == AlignCenter) {
        const double free = content.right - content.left - w;
        // Only real spare room is halved: 40 pixels of content and a width of 30 move the start by
        // 5, while a negative remainder leaves it at the left edge.
        if (free > 2.22e-16)
            left += free / 2.0;
    }
    return left;
}

} // namespace

// The host is kept by reference, so it must outlive the painter.
MarginPainter::MarginPainter(const MarginPaintHost& host)
    : host_(host)
{
}

const char* MarginPainter::marginKey(int32_t type)
{
    // These keys name the styles whose foreground colours the borders; paintBorder takes null as
    // no border.
    switch (type) {
    case MarginBlank:
        return "margin.blank";
    case MarginFold:
        return "margin.fold";
    case MarginNumber:
        return "margin.number";
    case MarginSymbol:
        return "margin.symbol";
    case MarginText:
        return "margin.text";
    case MarginTimestamp:
        return "margin.timestamp";
    default:
        return nullptr;
    }
}

QString MarginPainter::numberText(int64_t displayLine, bool firstRow) const
{
    const DisplayLineModel* lines = host_.displayLines();
    if (lines->isFixedWidth()) {
        // Counts the bytes needed to write the document length, so that every row's offset is
        // padded to the same number of digits. A length of 0x12345 takes three bytes and gives six
        // digits; short documents get at least four.
        int64_t bytesNeeded = 1;
        for (uint64_t length = static_cast<uint64_t>(host_.document()->length()) >> 8; length; length >>= 8)
            ++bytesNeeded;
        const int digits = static_cast<int>(std::max<int64_t>(4, 2 * bytesNeeded));
        const qlonglong offset = static_cast<qlonglong>(displayLine * host_.hexColumns());
        return QStringLiteral("%1").arg(offset, digits, 16, QLatin1Char('0')).toUpper();
    }
    if (!firstRow)
        return QStringLiteral("-");
    // Document lines count from 0 and are shown from 1.
    return QString::number(lines->docLineFromDisplayLine(displayLine) + 1);
}

QByteArray MarginPainter::changeKey(int64_t displayLine) const
{
    const Document* document = host_.document();
    const DisplayLineModel* lines = host_.displayLines();
    int64_t first = lines->docLineFromDisplayLine(displayLine);
    int64_t last = first;
    // A fixed-width row is cut by byte count, so it can cover several document lines. The row's
    // end is exclusive, hence the - 1; the maximum keeps an empty row from ending before it
    // starts.
    if (lines->isFixedWidth()) {
        const int64_t start = lines->positionFromDisplayLine(displayLine);
        const int64_t end = std::max(start, lines->displayLineEnd(displayLine) - 1);
        first = document->lineFromPosition(start);
        last = document->lineFromPosition(end);
    }
    QByteArray key;
    // The strongest state in the row wins: unsaved returns at once, modified overwrites saved, and
    // saved is taken only while nothing else is found. A saved line followed by a modified one
    // therefore gives "line.modified". A line with bit 0 alone adds nothing.
    for (int64_t line = first; line <= last; ++line) {
        const bool bit0 = document->lineStateBit0(line);
        const bool bit1 = document->lineStateBit1(line);
        if (bit1 && !bit0)
            return QByteArrayLiteral("line.unsaved");
        if (!bit0 && !bit1)
            key = QByteArrayLiteral("line.modified");
        else if (bit0 && bit1 && key.isEmpty())
            key = QByteArrayLiteral("line.saved");
    }
    return key;
}

void MarginPainter::paintMarginLine(Surface& surface, const ViewStyle& viewStyle, int64_t displayLine, double x,
                                    const Rectangle& lineRect) const
{
    const DisplayLineModel* lines = host_.displayLines();
    const bool fixed = lines->isFixedWidth();
    const bool firstRow = fixed || displayLine == 0 || lines->isLastRow(displayLine - 1);
    const bool current = host_.isCurrentLine(displayLine);

    for (const ViewMargin& margin : viewStyle.margins) {
        if (!margin.isShown())
            continue;
        const double w = margin.totalWidth();
        const Rectangle marginRect{x, lineRect.top, x + w, lineRect.bottom};
        // The content leaves out the padding. Change bars and margin content use this rectangle,
        // while the caret-line highlight fills the whole margin.
        const Rectangle content{x + margin.leftPadding(), lineRect.top, x + w - margin.rightPadding(),
                                lineRect.bottom};
        paintBackground(surface, margin, displayLine, current, marginRect, content);

        switch (margin.type()) {
        case MarginFold:
            if (!fixed) {
                const uint32_t flags = host_.lineFoldFlags(displayLine);
                const MarginPaintHost::FoldBlock block = host_.foldBlock();
                int upper = 0;
                int lower = 0;
                int level = 0;
                if (displayLine >= block.first && displayLine <= block.last) {
                    level = block.kind == 0 ? 2 : 1;
                    if (block.last > block.first) {
                        if (displayLine != block.last)
                            lower = level;
                        if (displayLine != block.first)
                            upper = level;
                    }
                }
                const QFont& font = host_.schemeStyle("margin.number")->font();
                // Bit 0 draws marker 0, bit 1 draws marker 1, and bits 2 and 3 hold a number from
                // 1 to 3 that picks marker 2, 3 or 4. Flags of 11 draw markers 0 and 1, then
                // marker 3. The last goes on top of the other two.
                if (flags & 1u)
                    viewStyle.foldMarkers[0].draw(surface, content, font, upper, viewStyle.ascent);
                if (flags & 2u)
                    viewStyle.foldMarkers[1].draw(surface, content, font, lower, viewStyle.ascent);
                const uint32_t v = (flags >> 2) & 3u;
                if (v)
                    viewStyle.foldMarkers[v + 1].draw(surface, content, font, level, viewStyle.ascent);
            }
            break;
        case MarginNumber:
            if (fixed) {
                // The editor sizes an offset margin with a digit of room; the
                // offset goes in the middle whatever the margin's alignment,
                // so that half of it keeps the offset off the view's edge and
                // half (with the padding before the text) apart from the
                // first byte.
                ViewMargin offsets = margin;
                offsets.setAlignment(AlignCenter);
                paintText(surface, viewStyle, offsets, numberText(displayLine, firstRow), "margin.number",
                          displayLine, current, content);
            } else {
                paintText(surface, viewStyle, margin, numberText(displayLine, firstRow), "margin.number",
                          displayLine, current, content);
            }
            break;
        case MarginTimestamp:
            paintText(surface, viewStyle, margin, host_.timestampText(displayLine), "margin.timestamp",
                      displayLine, current, content);
            break;
        case MarginSymbol:
            if (firstRow) {
                const int64_t docLine = lines->docLineFromDisplayLine(displayLine);
                // The margin's mask picks which of the line's markers appear here, so several
                // symbol margins can share them out.
                const uint32_t mask = host_.document()->markerMask(docLine) & margin.mask;
                const QFont& font = host_.schemeStyle("margin.number")->font();
                // Markers are drawn in rising order, so a higher number covers a lower one.
                for (int i = 0; i < 32; ++i) {
                    if (mask & (1u << i))
                        viewStyle.markers[i].draw(surface, content, font, 0, viewStyle.ascent);
                }
            }
            break;
        case MarginText:
            if (firstRow) {
                const int64_t docLine = lines->docLineFromDisplayLine(displayLine);
                // An empty margin text draws nothing, not even its style's background.
                if (host_.marginTextLength(docLine) != 0) {
                    const TextStyle* style = host_.schemeStyle(host_.marginTextStyleKey(docLine));
                    if (style->definesBackground())
                        surface.fillRectangle(content, style->background(colourIndex(displayLine)));
                    const double width = host_.marginTextWidth(surface, docLine);
                    host_.drawMarginText(surface, docLine, alignedLeft(margin, content, width), content.top,
                                         content.bottom);
                }
            }
            break;
        default:
            break;
        }

        // This is the margin's last pixel column, x + w - 1: a margin 20 wide at x 0 has its
        // border at 19.
        paintBorder(surface, margin, content.right + margin.rightPadding() - 1.0, lineRect);
        // Hidden margins leave the loop body earlier and take up no width.
        x += w;
    }
}

void MarginPainter::paintBackground(Surface& surface, const ViewMargin& margin, int64_t displayLine, bool current,
                                    const Rectangle& marginRect, const Rectangle& contentRect) const
{
    // The change bar is filled before the highlight, so on the current line a highlight with a
    // background is painted over it.
    if (host_.showsChangeHistory() && margin.trackChange()) {
        const QByteArray key = changeKey(displayLine);
        if (!key.isEmpty()) {
            const TextStyle* style = host_.schemeStyle(key);
            if (style->definesBackground())
                surface.fillRectangle(contentRect, style->background(colourIndex(displayLine)));
        }
    }
    if (margin.trackSelection() && current && host_.highlightsCaretLine()) {
        const TextStyle* highlight = host_.schemeStyle("line.highlight");
        if (highlight->definesBackground())
            surface.fillRectangle(marginRect, highlight->background(colourIndex(displayLine)));
    }
}

void MarginPainter::paintText(Surface& surface, const ViewStyle& viewStyle, const ViewMargin& margin,
                              const QString& text, const char* key, int64_t displayLine, bool current,
                              const Rectangle& content) const
{
    const TextStyle* style = host_.schemeStyle(key);
    const double w = surface.textWidth(style->font(), text);
    QColor colour = style->foreground(colourIndex(displayLine));
    // The current line's text takes the highlight's colour only if that style defines one;
    // otherwise it keeps the margin's own.
    if (current) {
        const TextStyle* highlight = host_.schemeStyle("line.highlight");
        if (highlight->definesForeground())
            colour = highlight->foreground(colourIndex(displayLine));
    }
    const double left = alignedLeft(margin, content, w);
    // The rectangle reaches to the content's right edge or, for a wider text, to the end of that
    // text. The baseline uses the view's ascent, not this font's.
    surface.drawTextTransparent(Rectangle{left, content.top, std::max(left + w, content.right), content.bottom},
                                style->font(), content.top + viewStyle.ascent, text, colour);
}

void MarginPainter::paintBorder(Surface& surface, const ViewMargin& margin, double xs, const Rectangle& line) const
{
    const int32_t border = margin.border();
    // Border 1 is dotted and 2 is solid; other values draw nothing.
    if (border != 1 && border != 2)
        return;
    const char* key = marginKey(margin.type());
    if (!key)
        return;
    const QColor colour = host_.schemeStyle(key)->foreground(0);
    if (border == 1) {
        // One pixel is filled and one skipped: a line from 0 to 20 gets dots at 0, 2 and so on up
        // to 18.
        for (double y = line.top; y < line.bottom; y += 2.0)
            surface.fillRectangle(Rectangle{xs, y, xs + 1.0, y + 1.0}, colour);
    } else {
        surface.setPen(colour, 1.0, Qt::SolidLine);
        surface.moveTo(PixelGrid::line(xs, 1.0), line.top);
        surface.lineTo(PixelGrid::line(xs, 1.0), line.bottom);
    }
}
