/*
 * Turns one display line into lists of positioned, styled segments. build() empties the lists in
 * the context, fills them from either the fixed-width cells or the line layout, then adds the
 * composition cells; the context carries the results from step to step. The steps append, so the
 * clearing has to come first, and a step that returns early leaves its list empty. Segments are
 * placed at originX plus a running x, except line ends, which carry only a width.
 */
#include "text/layout/PaintSegmentBuilder.h"

#include "text/document/Document.h"
#include "text/layout/DisplayLineModel.h"
#include "text/layout/LineLayout.h"
#include "text/layout/LineLayoutHost.h"
#include "text/layout/LinePaintContext.h"
#include "text/layout/PaintSegmentRun.h"
#include "text/layout/PreeditText.h"
#include "text/layout/SelectionPaintHost.h"
#include "text/layout/TextRunHost.h"
#include "text/layout/TextStyle.h"
#include "text/layout/ViewStyle.h"
#include "text/storage/AttributeLayer.h"

#include <algorithm>
#include <cmath>

namespace {

// The scheme style of a painting kind that has a style of its own.
const char* kindStyleKey(uint8_t kind)
{
    // Plain text and bracket pairs get null: text keeps the style the layout reported, and
    // buildText picks the bracket style before it asks here.
    switch (kind) {
    case PaintSegment::ControlChar:
        return "text.controlChar";
    case PaintSegment::FoldedText:
        return "text.folded";
    case PaintSegment::HotSpot:
        return "text.hotSpot";
    default:
        return nullptr;
    }
}

// Whether the glyphs of a character laid out on a grid cell of that width
// fill it exactly; printable ASCII of a font as wide as the cell does.
bool fillsGridCell(TextStyle* style, const QString& text, double cellWidth)
{
    // With nothing to measure the cell counts as filled, so the segment is not marked as fitted.
    if (!style || text.isEmpty())
        return true;
    // One ASCII character in a fixed-width font needs no measuring: a font width of 8 fills a cell
    // of 8 but not one of 16.
    if (text.size() == 1 && text.at(0).unicode() < 0x80 && style->fixedWidth() > 0.0)
        return std::abs(style->fixedWidth() - cellWidth) < 0.01;
    // The rest is measured by its shape: one UTF-16 unit, one surrogate pair, or a longer cluster
    // measured as a whole.
    double natural = 0.0;
    if (text.size() == 1)
        natural = style->charWidth(text.at(0).unicode());
    else if (text.size() == 2 && text.at(0).isHighSurrogate())
        natural = style->codePointWidth(QChar::surrogateToUcs4(text.at(0), text.at(1)));
    else
        natural = style->clusterWidth(text.constData(), text.size());
    return std::abs(natural - cellWidth) < 0.01;
}

// A cell's width measured in its style, for hosts that leave it to the style.
double styleWidth(TextStyle* style, const QString& text)
{
    // Adds up the widths of single UTF-16 units; without a style the cell takes no room.
    double width = 0.0;
    if (style) {
        for (QChar c : text)
            width += style->charWidth(c.unicode());
    }
    return width;
}

} // namespace

void PaintSegmentBuilder::build(LinePaintContext& context)
{
    if (!context.needsLayout)
        return;
    context.segments.clear();
    context.lineEndSegments.clear();
    context.preeditSegments.clear();
    context.preeditCaret = -1;
    context.foldedRanges.clear();
    if (context.isFixedWidth()) {
        buildFixedWidth(context);
    } else {
        buildText(context);
        buildLineEnds(context);
    }
    buildPreedit(context);
    // Cleared last, once the lists are filled; later calls return at once until it is set again.
    context.needsLayout = false;
}

void PaintSegmentBuilder::buildFixedWidth(LinePaintContext& context)
{
    const TextRunHost& cells = TextRunHost::of(context.editor);
    const SelectionPaintHost& geometry = SelectionPaintHost::of(context.editor);
    ViewStyle& viewStyle = *context.viewStyle;
    auto place = [&context](PaintSegment& segment, int64_t position, double* x, double width) {
        segment.style = context.viewStyle->styleAt(position);
        // Shared by both columns: styles the cell by its document position, sets its edges and
        // moves x on. From x 100 a cell of width 8 spans 100 to 108, and the next starts at 108.
        segment.attribute = position < context.document->length() ? context.document->attributeAt(position) : 0;
        if (segment.attribute != 0)
            segment.underline = context.document->attributes()->underlineAt(position);
        segment.xStart = *x;
        segment.xEnd = *x + width;
        *x = segment.xEnd;
    };

    // The hex digits, one cell a digit.
    double x = context.originX;
    // The cursor names a byte by position and a digit within it by virtualSpace.
    LayoutPosition cursor;
    cursor.position = context.lineStart;
    while (cursor.position < context.lineEnd) {
        const int64_t position = cursor.position;
        const int32_t digit = cursor.virtualSpace;
        PaintSegment segment;
        double width = cells.hexDigitCell(&cursor, &segment.text);
        // A step has to raise the position, or the digit within the same position: (5,0) to (5,1)
        // to (6,0) goes on, while (5,1) to (5,1) ends the loop.
        if (cursor.position < position || (cursor.position == position && cursor.virtualSpace <= digit))
            break; // a host that does not step would never end
        segment.end = cursor;
        // A negative width means that the host leaves the measuring to the style.
        if (width < 0.0)
            width = styleWidth(viewStyle.styleAt(position), segment.text);
        // Placed before the test for empty text, so a cell without text still takes up its width
        // although no segment is stored.
        place(segment, position, &x, width);
        // The gap (in pixels) before the next cell; only a byte's first digit has one.
        if (cursor.virtualSpace == 0)
            x += geometry.columnGapUnits(cursor.position);
        if (segment.text.isEmpty())
            continue;
        // The cell that crosses the right edge is still stored, as part of it shows. With the edge
        // at 500, a cell from 496 to 504 is the last one.
        const bool past = segment.xEnd > context.lineRect.right;
        context.segments.push_back(segment);
        if (past)
            break;
    }

    // The text column.
    x = context.originX + geometry.fixedLineWidth();
    // The column walks the same document positions as the digits again; part tells its segments
    // apart.
    int64_t position = context.lineStart;
    while (position < context.lineEnd) {
        const int64_t start = position;
        PaintSegment segment;
        segment.part = 1;
        double width = cells.textColumnCell(&position, &segment.text);
        if (position <= start)
            break;
        // The host has moved position past the cell by now, so style and attribute are looked up
        // at start.
        segment.end.position = position;
        if (width < 0.0)
            width = styleWidth(viewStyle.styleAt(start), segment.text);
        place(segment, start, &x, width);
        if (segment.text.isEmpty())
            continue;
        const bool past = segment.xEnd > context.lineRect.right;
        context.segments.push_back(segment);
        if (past)
            break;
    }
}

void PaintSegmentBuilder::buildText(LinePaintContext& context)
{
    const LineLayoutHost* layoutHost = context.displayLines->layoutHost();
    if (!layoutHost)
        return;
    Document* document = context.document;
    int64_t end = context.lineEnd;
    if (context.lastVisible.position < document->length())
        end = std::min(end, document->movePositionOutsideChar(context.lastVisible.position + 1, 1, false));
    // Nothing shows when the first visible position is already at the bound, as on an empty line.
    if (context.firstVisible.position >= end)
        return;

    LineLayout layout(*layoutHost, true);
    const bool attributes = document->attributes() != nullptr;
    // x runs in text coordinates, as the layout expects; originX is added only when a segment is
    // placed.
    double x = context.firstVisibleX;
    int64_t position = context.firstVisible.position;
    while (position < context.lineEnd) {
        const double nextX = layout.advance(position, context.lineEnd, x);
        const int64_t next = layout.next();
        // A layout step that does not move forward would repeat for ever.
        if (next <= position)
            break;
        const QString text = layout.representation();
        // A step without a representation paints nothing, but x and position still move past it
        // below.
        if (!text.isEmpty()) {
            PaintSegment segment;
            segment.kind = PaintSegmentRun::kindOfLayoutStep(layout.kind());
            segment.style = layout.styleForKind(layout.kind());
            if (segment.kind == PaintSegment::BracketPair) {
                // Matched and unmatched pairs differ only in the key the editor chose.
                segment.style = layoutHost->schemeStyle(layoutHost->bracketStyleKey());
            } else if (const char* key = kindStyleKey(segment.kind)) {
                segment.style = context.editor->schemeStyle(key);
            }
            // Covers both a layout step without a style and a scheme key that yields none.
            if (!segment.style)
                segment.style = context.editor->schemeStyle("text.default");
            // Without an attribute layer the attribute stays 0, which also keeps the underline
            // lookup below from reaching through a null layer.
            segment.attribute = attributes ? document->attributeAt(position) : 0;
            if (segment.attribute != 0)
                segment.underline = document->attributes()->underlineAt(position);
            segment.text = text;
            segment.end.position = next;
            // With originX 40, a step from x 16 to 24 is painted from 56 to 64.
            segment.xStart = context.originX + x;
            segment.xEnd = segment.xStart + (nextX - x);
            segment.onGrid = layout.onGrid();
            // Marks glyphs whose own width differs from their cell, such as one 14 wide in a cell
            // of 16. joinsRun keeps fitted segments out of longer runs, since their glyphs would
            // not land on the cells.
            segment.fitted = segment.onGrid && segment.kind != PaintSegment::ControlChar
                             && segment.kind != PaintSegment::FoldedText
                             && !fillsGridCell(segment.style, text, nextX - x);
            // Recorded before the right-edge test, so a fold that crosses the edge is included.
            if (segment.kind == PaintSegment::FoldedText)
                context.foldedRanges.emplace_back(position, next);
            const bool past = segment.xEnd > context.lineRect.right;
            context.segments.push_back(segment);
            if (past)
                break;
        }
        x = nextX;
        position = next;
    }
}

void PaintSegmentBuilder::buildLineEnds(LinePaintContext& context)
{
    const LineLayoutHost* layoutHost = context.displayLines->layoutHost();
    // Only the display line that ends its document line has line-end characters to show, and only
    // while the view shows them.
    if (!layoutHost || !context.endsDocLine || !context.viewStyle->eolVisible)
        return;
    LineLayout layout(*layoutHost, true);
    int64_t position = context.lineEnd;
    while (position < context.nextLineStart) {
        // Each step starts at x 0, so the returned x is the character's own width.
        const double width = layout.advance(position, context.nextLineStart, 0.0);
        // Moves on by at least one position, so the loop ends even if the layout stays in place.
        const int64_t next = std::max(layout.next(), position + 1);
        const QString text = layout.representation();
        if (!text.isEmpty()) {
            PaintSegment segment;
            segment.kind = PaintSegment::ControlChar;
            segment.style = context.viewStyle->styleAt(position);
            if (!segment.style)
                segment.style = context.editor->schemeStyle("text.controlChar");
            segment.text = text;
            segment.end.position = next;
            // Line ends carry only their width; they are placed when drawn.
            segment.xEnd = width;
            context.lineEndSegments.push_back(segment);
        }
        position = next;
    }
}

void PaintSegmentBuilder::buildPreedit(LinePaintContext& context)
{
    const TextRunHost& host = TextRunHost::of(context.editor);
    PreeditText* preedit = host.preedit();
    if (!preedit || preedit->cursor() == 0 || preedit->cells().isEmpty())
        return;
    const int64_t caretLine = host.preeditCaretDisplayLine();
    // A negative line means there is no caret line to place the rows against.
    if (caretLine < 0)
        return;
    const auto& cells = preedit->cells();
    const int cursorCell = std::max(0, std::min(static_cast<int>(cells.size()) - 1, preedit->cursor() - 1));
    for (int i = 0; i < cells.size(); ++i) {
        const PreeditText::Cell& cell = cells[i];
        if (caretLine + cell.row != context.displayLine)
            continue;
        PaintSegment segment;
        segment.text = cell.text;
        segment.imeAttribute = cell.attribute;
        segment.xStart = context.originX + cell.x;
        // A cell not measured yet has width -1 and is given no room.
        segment.xEnd = segment.xStart + std::max(0.0, cell.width);
        segment.style = context.editor->schemeStyle("text.default");
        // An index into preeditSegments, not into the cells, so it is taken before the push. It
        // stays -1 on lines without the cursor's cell.
        if (i == cursorCell)
            context.preeditCaret = static_cast<int32_t>(context.preeditSegments.size());
        context.preeditSegments.push_back(segment);
    }
}
