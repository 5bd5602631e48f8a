/*
 * Draws one-pixel vertical lines behind or between text: column markers over a rectangle,
 * indentation guides on the first row of a document line, and divisions in fixed-width rows.
 * Positions are worked out in fractional pixels from columns and the space width, then snapped
 * with PixelGrid::edge when filled. Indentation guides and byte-group divisions both end in
 * drawGuide, which picks the scheme style. The x of the guide for a matched pair is kept in the
 * paint context, so that context must belong to a single row.
 */
#include "text/layout/GuidePainter.h"

#include "text/document/Document.h"
#include "text/layout/DisplayLineModel.h"
#include "text/layout/LinePaintContext.h"
#include "text/layout/LinePaintHost.h"
#include "text/layout/PixelGrid.h"
#include "text/layout/SelectionPaintHost.h"
#include "text/layout/Surface.h"
#include "text/layout/TextStyle.h"
#include "text/layout/ViewStyle.h"

#include <QByteArray>
#include <QColor>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double kGuideEpsilon = 2.22e-16;

// The scan runs up to the next line's start, so the line end characters count as blank too. An
// empty line is blank.
bool isBlankLine(const Document& document, int64_t line)
{
    const int64_t end = line + 1 < document.lineCount() ? document.positionFromLine(line + 1) : document.length();
    for (int64_t p = document.positionFromLine(line); p < end; ++p) {
        const char c = document.charAt(p);
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            return false;
    }
    return true;
}

// The indentation a blank line shows guides for: that of the lines around it.
int64_t blankLineIndent(const LinePaintContext& context, const SelectionPaintHost& state, int64_t indent)
{
    const Document& document = *context.document;
    const int64_t line = context.docLine;
    const int32_t pairColumn = state.pairGuideColumn();
    const std::vector<int64_t> pairs = state.pairPositions();
    // Strictly between the two lines of the pair, the indentation is raised to the pair's column,
    // so its guide runs on through blank lines.
    if (pairColumn > 0 && pairs.size() >= 2 && line > document.lineFromPosition(pairs.front())
        && line < document.lineFromPosition(pairs.back()))
        indent = std::max<int64_t>(indent, pairColumn);

    // Bounds the search through a long run of blank lines, with at least 20 lines even when few
    // are on screen.
    const int64_t reach = std::max<int64_t>(20, std::max<int64_t>(1, state.linesOnScreen()));
    for (int64_t l = line - 1; l >= std::max<int64_t>(0, line - reach); --l) {
        if (isBlankLine(document, l))
            continue;
        // The nearest line with text decides, and under LookForwardGuide it counts just when it is
        // a fold header.
        if (context.viewStyle->indentGuideStyle != Tovik::LookForwardGuide || state.isFoldHeader(l))
            indent = std::max<int64_t>(indent, document.lineIndentation(l));
        break;
    }
    const int64_t last = std::min(line + reach, document.lineCount());
    for (int64_t l = line + 1; l < last; ++l) {
        if (isBlankLine(document, l))
            continue;
        indent = std::max<int64_t>(indent, document.lineIndentation(l));
        break;
    }
    // One more level lets the guide at the neighbours' own indentation show: with indentation 4
    // and size 4 the result is 8, two levels, so guides at columns 0 and 4.
    return indent + document.indentSize();
}

} // namespace

void GuidePainter::drawColumnMarkers(Surface& surface, const ViewStyle& viewStyle, const LinePaintHost& host,
                                     const Window::Rectangle& rect)
{
    if (!viewStyle.columnMarkerVisible || viewStyle.columnMarkerStyle != Tovik::LineMarker)
        return;
    const TextStyle& style = *host.schemeStyle("line.columnMarker");
    if (!style.definesBackground())
        return;
    uint32_t drawn = 0;
    for (const int32_t column : viewStyle.columnMarkerColumns) {
        const double x = column * viewStyle.spaceWidth + viewStyle.textStart - host.scrollX();
        if (x < rect.left)
            continue;
        // Stopping here relies on the columns being in ascending order.
        if (x > rect.right)
            break;
        const double left = PixelGrid::edge(x);
        surface.fillRectangle({left, rect.top, left + 1.0, rect.bottom}, style.background(drawn++));
    }
}

double GuidePainter::pairGuideX(LinePaintContext& context)
{
    // Negative means not worked out yet; 0 means no guide to highlight. The value is relative to
    // the text origin.
    if (context.pairGuideX >= 0.0)
        return context.pairGuideX;
    const SelectionPaintHost& state = SelectionPaintHost::of(context.editor);
    const int32_t column = state.pairGuideColumn();
    const std::vector<int64_t> pairs = state.pairPositions();
    double x = 0.0;
    // With the pair at positions 10 and 50, a row starting at 8 fails and rows starting at 20 or
    // 46 pass.
    if (column >= 0 && pairs.size() >= 2 && context.endsDocLine && context.lineStart > pairs.front()
        && context.lineStart < pairs.back())
        x = column * context.viewStyle->spaceWidth;
    context.pairGuideX = x;
    return x;
}

void GuidePainter::drawGuide(LinePaintContext& context, const Window::Rectangle& rect, bool highlighted, double x)
{
    QByteArray key = QByteArrayLiteral("line.indentGuide");
    if (highlighted)
        key = QByteArrayLiteral("pair.highlight");
    else if (context.isFixedWidth())
        key = QByteArrayLiteral("hex.division");
    const TextStyle& style = *context.editor->schemeStyle(key);
    Surface& surface = *context.surface;
    const double left = PixelGrid::edge(x);
    surface.fillRectangle({left, rect.top, left + 1.0, rect.bottom}, style.background(0));
    const QColor dots = style.foreground(0);
    // Dots on every second pixel over the background line: top 0 and bottom 4 give dots at 1 and
    // 3.
    for (double y = rect.top + 1.0; y < rect.bottom + 1.0; y += 2.0)
        surface.fillRectangle({left, y, left + 1.0, y + 1.0}, dots);
}

void GuidePainter::paintIndentGuides(LinePaintContext& context)
{
    const ViewStyle& viewStyle = *context.viewStyle;
    if (!viewStyle.indentGuideVisible || !context.displayLines->startsDocLine(context.displayLine))
        return;
    const Document& document = *context.document;
    const SelectionPaintHost& state = SelectionPaintHost::of(context.editor);
    int64_t indent = document.lineIndentation(context.docLine);
    if (viewStyle.indentGuideStyle != Tovik::RealGuide && isBlankLine(document, context.docLine))
        indent = blankLineIndent(context, state, indent);

    const int32_t indentSize = std::max<int32_t>(1, document.indentSize());
    // A partial level counts as a whole one: indentation 6 with size 4 gives two levels.
    const auto levels = static_cast<int64_t>(std::ceil(static_cast<float>(indent) / static_cast<float>(indentSize)));
    const double step = indentSize * viewStyle.spaceWidth;
    // The step divides the scroll offset below, so zero must not get through.
    if (step <= 0.0)
        return;
    const double pairX = pairGuideX(context);
    const Window::Rectangle& line = context.lineRect;
    // Starts one level before the scrolled-out ones instead of at zero: scrollX 100 and step 32
    // give 3 - 1 = 2.
    for (auto k = static_cast<int64_t>(std::floor((context.scrollX + 0.0001) / step)) - 1; k < levels; ++k) {
        const double x = context.originX + step * static_cast<double>(k);
        if (x <= line.left)
            continue;
        if (x > line.right)
            break;
        // Without the test for a positive pairX, a row with no pair would highlight level 0. A
        // pair column that is no multiple of the indentation size matches no level.
        const bool highlighted = std::fabs((x - context.originX) - pairX) <= kGuideEpsilon && pairX > 0.0;
        drawGuide(context, line, highlighted, x);
    }
}

void GuidePainter::drawHexDivisions(LinePaintContext& context)
{
    if (!context.isFixedWidth())
        return;
    const SelectionPaintHost& state = SelectionPaintHost::of(context.editor);
    const ViewStyle& viewStyle = *context.viewStyle;
    const Window::Rectangle& line = context.lineRect;
    const int32_t division = viewStyle.hexDivisionColumns;
    const int32_t perRow = std::max<int32_t>(1, state.hexColumns());
    if (division > 0) {
        for (const PaintSegment& segment : context.segments) {
            // The segment holding a byte's last digit ends at digit 0 of the next byte.
            if (segment.part != 0 || segment.end.virtualSpace != 0)
                continue;
            // Bytes of the row before the next one: with division 4 and 16 bytes per row, lines
            // follow bytes 4, 8 and 12, but not 16, where the row ends.
            const int64_t offset = segment.end.position - context.lineStart;
            if (offset <= 0 || offset % division != 0 || offset % perRow == 0)
                continue;
            // Half the gap before the next byte puts the line in its middle.
            const double x = segment.xEnd + state.columnGapUnits(segment.end.position) / 2.0;
            if (x >= line.left && x <= line.right)
                drawGuide(context, line, false, x);
        }
    }
    // This solid line is drawn even when the division is 0.
    const double x = context.originX + state.fixedLineWidth() - 2.0 * viewStyle.spaceWidth;
    if (x >= line.left && x <= line.right)
        context.surface->fillRectangle({PixelGrid::edge(x), line.top, PixelGrid::edge(x) + 1.0, line.bottom},
                                       context.editor->schemeStyle("hex.division")->foreground(0));
}
