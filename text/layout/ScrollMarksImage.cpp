/*
 * Turns a document's changed lines, scanner matches and mark sets into coloured bars on an image
 * as tall as the scroll bar. The geometry comes first: it fixes how many display lines share a
 * block and how tall a bar is, and the collectors for the three columns then walk the text by
 * those blocks. Painting converts the collected display lines to heights with the same geometry,
 * so both steps must be given the same height. The host is held by reference and must outlive this
 * object.
 */
#include "text/layout/ScrollMarksImage.h"

#include "text/document/Document.h"
#include "text/layout/DisplayLineModel.h"
#include "text/layout/LayoutPosition.h"
#include "text/layout/ScrollMarksHost.h"
#include "text/layout/Surface.h"
#include "text/layout/TextStyle.h"
#include "text/storage/PackedDeltaReader.h"

#include <QDataStream>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace {

// Slots passed to the document's nextScannerMatch; they must agree with the slots its scanners are
// registered under.
constexpr int SearchScanner = 2;
constexpr int CaretWordScanner = 0;

// The style's background when it defines one; invalid otherwise.
QColor definedBackground(const TextStyle* style)
{
    return style->definesBackground() ? style->background(0) : QColor();
}

// The first colour the style defines wins: decoration foreground, decoration background,
// foreground, then background. An invalid colour makes addMarkSets leave the whole set out.
QColor markSetColour(const TextStyle* style)
{
    if (style->definesDecorationForeground())
        return style->decorationForeground(0);
    if (style->definesDecorationBackground())
        return style->decorationBackground(0);
    if (style->definesForeground())
        return style->foreground(0);
    if (style->definesBackground())
        return style->background(0);
    return QColor();
}

} // namespace

ScrollMarksImage::ScrollMarksImage(const ScrollMarksHost& host)
    : host_(host)
{
}

ScrollMarksImage::Geometry ScrollMarksImage::geometry(double height) const
{
    Geometry g;
    g.lineCount = host_.displayLines()->displayLineCount();
    const int64_t lineHeight = std::max(1, host_.lineHeight());
    // A document shorter than the view is measured by the rows the view holds, so its bars don't
    // grow beyond one such row's share. With 10 lines, 30 visible rows and a height of 600, a bar
    // is 20 high, not 60.
    const int64_t visible = std::max<int64_t>(1, static_cast<int64_t>(host_.clientHeight()) / lineHeight);
    const int64_t spread = std::max(g.lineCount, visible);
    const double h = height / static_cast<double>(spread);
    const double minimum = 3.0 * host_.screenScale();
    if (h < minimum) {
        g.markHeight = minimum;
        // Bars that would be too thin get the minimum height, and a block takes as many lines as
        // that height covers. For 1000 lines in a height of 600 at scale 1, a line's share is 0.6,
        // so bars are 3 high and a block is 5 lines. The floor of 1 keeps the block loops
        // advancing and the divisions by block valid.
        g.block = std::max<int64_t>(1, static_cast<int64_t>(std::floor(minimum * g.lineCount / height)));
    } else {
        g.markHeight = h;
        g.block = 1;
    }
    return g;
}

double ScrollMarksImage::markTop(const Geometry& g, double height, int64_t displayLine)
{
    const double spread = height * static_cast<double>(displayLine) / static_cast<double>(std::max<int64_t>(1, g.lineCount));
    return std::min(spread, height - g.markHeight);
}

std::vector<ScrollMarksImage::Mark> ScrollMarksImage::marks(double height) const
{
    std::vector<Mark> out;
    if (height <= 0.0)
        return out;
    const Geometry g = geometry(height);
    if (g.lineCount <= 0)
        return out;
    if (host_.showsChangeHistory())
        addChangeMarks(g, out);
    // Both scanners use the middle column, and the caret word comes second, so its bars are
    // painted over search results at the same height.
    addMatchMarks(g, SearchScanner, definedBackground(host_.schemeStyle("grep.match")), out);
    addMatchMarks(g, CaretWordScanner, definedBackground(host_.schemeStyle("grep.mark")), out);
    addMarkSets(g, out);
    return out;
}

void ScrollMarksImage::paint(Surface& surface, double width, double height) const
{
    const Geometry g = geometry(height);
    const double third = width / 3.0;
    for (const Mark& mark : marks(height)) {
        const double x = third * mark.column;
        const double y = markTop(g, height, mark.displayLine);
        surface.fillRectangle(Surface::Rectangle{x, y, x + third, y + g.markHeight}, mark.colour);
    }
}

QPixmap ScrollMarksImage::render(Surface& surface, double width, double height) const
{
    const int w = static_cast<int>(std::lround(width));
    const int h = static_cast<int>(std::lround(height));
    // Sides are tested after rounding, so a width of 0.4 counts as no area. Negative sides become
    // 0 for the empty pixmap.
    if (w <= 0 || h <= 0 || height <= 0.0) {
        QPixmap empty(std::max(0, w), std::max(0, h));
        empty.fill(Qt::transparent);
        return empty;
    }
    surface.initPixmap(w, h, false);
    QPaintDevice* device = surface.paintDevice();
    // The cast below is unchecked, so the device type has to be tested first; another kind of
    // device gives a null pixmap.
    if (!device || device->devType() != QInternal::Pixmap)
        return QPixmap();
    QPixmap* pixmap = static_cast<QPixmap*>(device);
    // Before the surface opens its painter on it.
    pixmap->fill(Qt::transparent);
    paint(surface, width, height);
    surface.flushCachedState();
    // The surface keeps its own pixmap, and the caller gets a deep copy that later drawing on the
    // surface doesn't change.
    return pixmap->copy();
}

TextStyle* ScrollMarksImage::markSetStyle(const QByteArray& key) const
{
    if (TextStyle* style = host_.findSchemeStyle(key))
        return style;
    return host_.schemeStyle(key);
}

void ScrollMarksImage::addChangeMarks(const Geometry& g, std::vector<Mark>& out) const
{
    const Document* document = host_.document();
    const DisplayLineModel* lines = host_.displayLines();
    const QColor saved = definedBackground(host_.schemeStyle("line.saved"));
    const QColor unsaved = definedBackground(host_.schemeStyle("line.unsaved"));
    const QColor modified = definedBackground(host_.schemeStyle("line.modified"));
    const int64_t docLines = document->lineCount();

    int64_t changed = document->nextChangedLine(0);
    if (changed >= docLines)
        return;
    int64_t nextChange = lines->displayLineFromDocLine(changed);
    for (int64_t start = (nextChange / g.block) * g.block; start < g.lineCount; start += g.block) {
        const int64_t end = std::min(start + g.block, g.lineCount) - 1;
        if (end < nextChange)
            continue;
        const int64_t firstLine = lines->docLineFromDisplayLine(start);
        const int64_t endLine = lines->docLineFromDisplayLine(end);
        int64_t deciding = -1;
        QColor colour;
        for (int64_t line = firstLine; line <= endLine; ++line) {
            // The two bits give four states: bit 0 alone is unchanged, both are saved, bit 1 alone
            // is unsaved and neither is modified. An unsaved or modified line settles the block's
            // colour at once, while a saved one holds only until such a line turns up later in the
            // block.
            const bool bit0 = document->lineStateBit0(line);
            const bool bit1 = document->lineStateBit1(line);
            if (bit0 && !bit1)
                continue;
            deciding = line;
            if (!bit0) {
                colour = bit1 ? unsaved : modified;
                break;
            }
            colour = saved;
        }
        // A wrapped line can begin in an earlier block; the maximum keeps its mark inside the
        // block being examined.
        if (deciding >= 0 && colour.isValid())
            out.push_back({0, std::max(lines->displayLineFromDocLine(deciding), start), colour});
        changed = document->nextChangedLine(endLine);
        if (changed >= docLines)
            return;
        nextChange = lines->displayLineFromDocLine(changed);
    }
}

void ScrollMarksImage::addMatchMarks(const Geometry& g, int slot, const QColor& colour,
                                     std::vector<Mark>& out) const
{
    if (!colour.isValid())
        return;
    const Document* document = host_.document();
    const DisplayLineModel* lines = host_.displayLines();
    int64_t match = document->nextScannerMatch(slot, 0);
    if (match < 0)
        return;
    int64_t current = lines->displayLineFromPosition(LayoutPosition{match, 0, false});
    for (int64_t start = (current / g.block) * g.block; start < g.lineCount; start += g.block) {
        if (start + g.block - 1 < current)
            continue;
        out.push_back({1, std::max(current, start), colour});
        const int64_t after = start + g.block;
        if (after >= g.lineCount)
            return;
        match = document->nextScannerMatch(slot, lines->positionFromDisplayLine(after));
        if (match < 0)
            return;
        // A match whose start lies before the next block still counts for that block, so current
        // doesn't fall back into one already marked.
        current = std::max(lines->displayLineFromPosition(LayoutPosition{match, 0, false}), after);
    }
}

void ScrollMarksImage::addMarkSets(const Geometry& g, std::vector<Mark>& out) const
{
    const DisplayLineModel* lines = host_.displayLines();
    for (const QByteArray& record : host_.document()->scrollbarMarkRecords()) {
        QDataStream stream(record);
        QByteArray unused;
        QByteArray key;
        QByteArray list;
        // The fields must be read in the order they were written, so the first is read just to get
        // past it.
        stream >> unused >> key >> list;
        const QColor colour = markSetColour(markSetStyle(key));
        if (!colour.isValid())
            continue;
        PackedDeltaReader reader(list);
        int64_t line = 0;
        int64_t previousBlock = -1;
        while (reader.hasNext()) {
            line += static_cast<int64_t>(reader.next());
            const int64_t block = line / g.block;
            if (block != previousBlock) {
                out.push_back({2, lines->displayLineFromDocLine(line), colour});
                previousBlock = block;
            }
        }
    }
}
