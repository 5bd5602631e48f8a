/*
 * Places one display line in the document and on the surface, then answers the painter's questions
 * about it. The constructor runs build(), which settles the row's positions first, then the
 * visible stretch, then the selection ranges, because each step reads the results of the one
 * before. The const queries afterwards turn positions into x values, widths and caret or selection
 * hits using those fields. The folded ranges and segments consulted here start empty and are
 * filled from outside, while the token hash and the lazy positions are cached for this line only.
 */
#include "text/layout/LinePaintContext.h"

#include "text/document/Document.h"
#include "text/layout/DisplayLineModel.h"
#include "text/layout/LinePainter.h"
#include "text/layout/Surface.h"
#include "text/layout/TextStyle.h"
#include "text/layout/ViewStyle.h"

#include <QByteArray>

#include <algorithm>

namespace {

// A token's colour index reads no more of it than this.
constexpr int64_t kTokenHashBytes = 512;

// Orders by position, then by virtual space. The atWrapEnd flag is ignored, so the end of one
// wrapped row and the start of the next compare equal, and callers that care must test the flag
// themselves.
bool lessThan(const LayoutPosition& a, const LayoutPosition& b)
{
    return a.position < b.position || (a.position == b.position && a.virtualSpace < b.virtualSpace);
}

bool sameAs(const LayoutPosition& a, const LayoutPosition& b)
{
    return a.position == b.position && a.virtualSpace == b.virtualSpace;
}

} // namespace

LinePaintHost::~LinePaintHost() = default;

const LayoutPosition& LinePaintHost::Range::start() const
{
    // With caret and anchor equal, start() gives the caret and end() the anchor; this matters only
    // if their atWrapEnd flags differ.
    return lessThan(anchor, caret) ? anchor : caret;
}

const LayoutPosition& LinePaintHost::Range::end() const
{
    return lessThan(anchor, caret) ? caret : anchor;
}

bool LinePaintHost::Range::empty() const
{
    return sameAs(caret, anchor);
}

LinePaintContext::LinePaintContext(const LinePaintHost* editorHost, Surface* paintSurface, ViewStyle* style,
                                   int64_t line, const Window::Rectangle& rect)
    : editor(editorHost),
      surface(paintSurface),
      viewStyle(style),
      document(editorHost->document()),
      displayLines(editorHost->displayLines()),
      displayLine(line),
      lineRect(rect)
{
    // Must be set before build(), which overwrites the main range only when it meets the visible
    // part.
    mainRange.caret.position = -1;
    mainRange.anchor.position = -1;
    build();
}

bool LinePaintContext::isFixedWidth() const
{
    return displayLines->isFixedWidth();
}

bool LinePaintContext::isWrappedView() const
{
    // Content kind 0 never counts as wrapped, even when its model has a row table.
    return editor->contentKind() != 0 && displayLines->hasRowTable();
}

bool LinePaintContext::isLastDisplayLine() const
{
    return displayLine >= displayLines->displayLineCount() - 1;
}

void LinePaintContext::build()
{
    const int64_t count = displayLines->displayLineCount();
    if (displayLine < count) {
        docLine = displayLines->docLineFromDisplayLine(displayLine);
        lineStart = displayLines->positionFromDisplayLine(displayLine);
        lineEnd = displayLines->displayLineEnd(displayLine);
        // The last row has no successor, so the document's length closes it. For a line "ab" with
        // CR LF starting at 10, lineEnd is 12 and nextLineStart 14; the gap holds the line end
        // characters.
        nextLineStart = displayLine + 1 < count ? displayLines->positionFromDisplayLine(displayLine + 1)
                                                : document->length();
        endsDocLine = displayLines->endsDocumentLine(displayLine);
    } else {
        // Rows past the end (a wrapped composition text) hold nothing of the document.
        docLine = document->lineCount();
        lineStart = lineEnd = nextLineStart = document->length();
        endsDocLine = true;
    }
    scrollX = editor->scrollX();
    // Added to a model x to get a surface x: with textStart 50 and scrollX 30 the origin is 20, so
    // model x 100 is drawn at 120.
    originX = viewStyle->textStart - scrollX;

    if (isFixedWidth() || displayLine >= count) {
        firstVisible.position = lineStart;
        lastVisible.position = lineEnd;
        firstVisibleX = 0.0;
    } else {
        const double width = lineRect.right - lineRect.left;
        firstVisible = displayLines->positionFromX(displayLine, scrollX, 0, false);
        lastVisible = displayLines->positionFromX(displayLine, scrollX + width, 0, true);
        firstVisible.position = std::max(firstVisible.position, lineStart);
        firstVisible.virtualSpace = 0;
        firstVisibleX = displayLines->xFromPosition(firstVisible);
        // A first position right of the scroll offset would leave a strip at the left edge
        // undrawn, for example 4 pixels with scrollX 30 and x 34, so drawing starts from the
        // line's beginning instead.
        if (firstVisibleX > scrollX) {
            firstVisibleX = 0.0;
            firstVisible.position = lineStart;
        }
    }

    // Ranges meeting the visible part, in the selection's order.
    const std::vector<Range> all = editor->selectionRanges();
    const int mainIndex = editor->mainRangeIndex();
    // Index into ranges, not into the full selection: if the main range is third and the first one
    // is skipped, this becomes 1.
    int mainHere = -1;
    for (size_t i = 0; i < all.size(); ++i) {
        const Range& r = all[i];
        // The comparisons are strict, so ranges that merely touch the visible part survive until
        // the removal below. The main range, its nesting and the end virtual space are all taken
        // from this wider set.
        if (lessThan(r.end(), firstVisible) || lessThan(lastVisible, r.start()))
            continue;
        if (static_cast<int>(i) == mainIndex)
            mainHere = static_cast<int>(ranges.size());
        ranges.push_back(r);
    }
    if (mainHere >= 0) {
        mainRange = ranges[static_cast<size_t>(mainHere)];
        for (size_t i = 0; i < ranges.size(); ++i) {
            if (static_cast<int>(i) == mainHere)
                continue;
            const Range& r = ranges[i];
            // Both ends are inclusive, so a second range identical to the main one also counts as
            // containing it.
            auto contains = [&r](const LayoutPosition& p) { return !lessThan(p, r.start()) && !lessThan(r.end(), p); };
            if (contains(mainRange.caret) && contains(mainRange.anchor)) {
                mainNested = true;
                break;
            }
        }
    }

    // Keeps the largest virtual space of a caret or anchor at the line end, which lineEndX() then
    // uses: with 2 and 5 there, the line reaches 5 spaces out.
    if (endsDocLine) {
        for (const Range& r : ranges) {
            for (const LayoutPosition* p : {&r.caret, &r.anchor}) {
                if (p->position == lineEnd)
                    endVirtualSpace = std::max(endVirtualSpace, p->virtualSpace);
            }
        }
    }

    // Ranges that only touch an end of the line belong to the neighbour.
    const bool wrapped = isWrappedView();
    const bool last = isLastDisplayLine();
    ranges.erase(std::remove_if(ranges.begin(), ranges.end(),
                                [&](const Range& r) {
                                    if (lessThan(r.end(), firstVisible) || lessThan(lastVisible, r.start()))
                                        return true;
                                    // At a wrap, one position is both the end of the row above and
                                    // the start of this one; the flag says that the range ends on
                                    // the row above.
                                    if (wrapped && r.end().position == lineStart && r.end().atWrapEnd
                                        && displayLine > 0)
                                        return true;
                                    // The mirror case: a range starting where the next row starts
                                    // is left to that row, unless there is none or the flag ties
                                    // it to this row's end.
                                    if (r.start().position == nextLineStart && !last
                                        && !(wrapped && r.start().atWrapEnd))
                                        return true;
                                    return false;
                                }),
                 ranges.end());
}

double LinePaintContext::lineEndCharsWidth(int64_t from, int64_t to) const
{
    TextStyle* control = editor->schemeStyle("text.controlChar");
    double width = 0.0;
    for (int64_t p = from; p < to; ++p)
        width += control->charWidth(static_cast<uint8_t>(document->charAt(p)));
    return width;
}

double LinePaintContext::xOfPosition(const LayoutPosition& position, bool rounding) const
{
    const int64_t pos = position.position;
    if (pos < lineStart || pos > nextLineStart)
        return -1.0;
    // Spares measuring text beyond the right edge. It is skipped when lastVisible carries virtual
    // space, and on fixed-width rows.
    if (lastVisible.virtualSpace == 0 && lessThan(lastVisible, position) && !isFixedWidth())
        return lineRect.right + 1.0;
    double x;
    if (pos >= lineEnd && !isFixedWidth()) {
        LayoutPosition atEnd;
        atEnd.position = lineEnd;
        x = displayLines->xFromPosition(atEnd) + originX;
        if (pos == lineEnd) {
            if (editor->allowsVirtualSpace(rounding))
                x += position.virtualSpace * viewStyle->spaceWidth;
        } else if (editor->allowsVirtualSpace(rounding)) {
            // Where virtual space is allowed, a position past the line end lies beyond the right
            // edge, so a range that takes in the line break extends across the rest of the row.
            x = lineRect.right + 1.0;
        } else if (endsDocLine && viewStyle->eolVisible) {
            x += lineEndCharsWidth(lineEnd, pos);
        }
    } else if (isFixedWidth() && pos == nextLineStart && pos > lineStart) {
        // A hex row's end is also the next row's start, where its x would be
        // the left edge: ranges running to the end would end before they begin.
        LayoutPosition atRowEnd = position;
        atRowEnd.atWrapEnd = true;
        x = displayLines->xFromPosition(atRowEnd) + originX;
    } else {
        x = displayLines->xFromPosition(position) + originX;
    }
    return std::max(x, -32768.0);
}

double LinePaintContext::widthAt(int64_t position) const
{
    if (position >= lineEnd) {
        if (!(endsDocLine && viewStyle->eolVisible && position < document->length()))
            return viewStyle->spaceWidth;
        return lineEndCharsWidth(position, position + 1);
    }
    LayoutPosition from;
    from.position = position;
    LayoutPosition to;
    // At least one byte is stepped even if the character length is 0, and the step stops at
    // lineEnd: a 3-byte character at 10 with lineEnd 12 is measured up to 12.
    to.position = std::min(position + std::max(1, document->characterLength(position, false)), lineEnd);
    return displayLines->xFromPosition(to) - displayLines->xFromPosition(from);
}

double LinePaintContext::lineEndX() const
{
    LayoutPosition p;
    p.position = lineEnd;
    p.virtualSpace = endVirtualSpace;
    return xOfPosition(p);
}

bool LinePaintContext::isOnLine(const LayoutPosition& position) const
{
    const int64_t pos = position.position;
    if (pos < lineStart)
        return false;
    if (pos < nextLineStart)
        return true;
    // This position normally belongs to the next row; it counts here only on the last row, or when
    // flagged as a wrap end outside content kind 0.
    if (pos == nextLineStart)
        return isLastDisplayLine() || (editor->contentKind() != 0 && position.atWrapEnd);
    return false;
}

bool LinePaintContext::skipFolded(int64_t* position) const
{
    for (const auto& range : foldedRanges) {
        // Ranges are half open and one call makes one jump: with 5 to 9 and 9 to 12 folded, 5
        // moves to 9, and a second call is needed to reach 12.
        if (*position >= range.first && *position < range.second) {
            *position = range.second;
            return true;
        }
    }
    return false;
}

LinePaintContext::Range LinePaintContext::clipRange(const Range& range) const
{
    Range clipped;
    LayoutPosition start = range.start();
    LayoutPosition end = range.end();
    if (start.position > nextLineStart || end.position < lineStart) {
        clipped.caret.position = clipped.anchor.position = -1;
        return clipped;
    }
    if (start.position < lineStart) {
        start.position = lineStart;
        start.virtualSpace = 0;
        start.atWrapEnd = false;
    }
    if (end.position > nextLineStart) {
        end.position = nextLineStart;
        end.virtualSpace = 0;
    } else if (end.position == nextLineStart && nextLineStart != document->length()) {
        end.virtualSpace = 0;
    }
    // The result always runs forward, so the caret's side is lost: on a row from 10 to 20, a caret
    // at 5 with its anchor at 25 becomes anchor 10, caret 20.
    clipped.anchor = start;
    clipped.caret = end;
    return clipped;
}

bool LinePaintContext::rangeSelected(const LayoutPosition& start, const LayoutPosition& end) const
{
    for (const Range& r : ranges) {
        if (isFixedWidth() && r.empty())
            continue;
        // Touching is not overlap: a range from 5 to 8 misses a segment from 8 to 10. An empty
        // range strictly inside the segment does count, except on fixed-width rows, which skip it
        // above.
        if (lessThan(r.start(), end) && lessThan(start, r.end()))
            return true;
    }
    return false;
}

bool LinePaintContext::caretAt(const LayoutPosition& position, bool inCell) const
{
    // Here the selection is ignored and only the held input position decides.
    if (editor->contentKind() == 2 && editor->terminalNormalMode())
        return editor->inputPosition() == position.position;
    for (const Range& r : ranges) {
        if (isFixedWidth()) {
            if (!r.empty())
                continue;
            if (inCell) {
                // A cell may cover several bytes, so a caret on any of them marks it: a 2-byte
                // character at 6 answers for 6 and 7.
                const int64_t cellEnd = position.position + std::max(1, document->characterLength(position.position, false));
                if (r.caret.position >= position.position && r.caret.position < cellEnd)
                    return true;
                continue;
            }
        }
        if (sameAs(r.caret, position))
            return true;
    }
    return false;
}

LayoutPosition LinePaintContext::segmentStart(size_t i) const
{
    // For parts 0, 0, 1 the starts are firstVisible, the end of the first segment, and lineStart.
    // An index above 0 must lie within segments.
    if (i > 0 && segments[i - 1].part == segments[i].part)
        return segments[i - 1].end;
    if (i == 0 || segments[i].part == 0)
        return firstVisible;
    // The text column of the fixed-width layout starts the row again.
    LayoutPosition start;
    start.position = lineStart;
    return start;
}

uint32_t LinePaintContext::tokenHashAt(const TextStyle* style, int64_t position) const
{
    if (!style->hasForegroundCycle() && !style->hasBackgroundCycle())
        return 0;
    const int32_t run = document->styleRunFromPosition(position);
    // Only the latest run is remembered, which suits a walk along the line and relies on the
    // document staying unedited meanwhile. Tokens that agree in their first 512 bytes share an
    // index.
    if (run != hashedRun_) {
        const int64_t start = document->styleRunStart(run);
        const int64_t length = std::clamp<int64_t>(document->styleRunEnd(run) - start, 0, kTokenHashBytes);
        QByteArray text(static_cast<int>(length), '\0');
        if (length > 0)
            document->getCharRange(text.data(), start, length);
        runHash_ = LinePainter::tokenHash(text);
        hashedRun_ = run;
    }
    return runHash_;
}

int64_t LinePaintContext::indentPosition()
{
    if (indentPosition_ < 0)
        indentPosition_ = document->lineIndentPosition(docLine);
    return indentPosition_;
}

int64_t LinePaintContext::trailingSpaceStart()
{
    if (trailingSpaceStart_ < 0) {
        // Scans back no further than this row's start, so a row of blanks gives lineStart and one
        // without trailing blanks gives lineEnd. Two spaces before a lineEnd of 14 give 12.
        int64_t p = lineEnd;
        while (p > lineStart && (document->charAt(p - 1) == ' ' || document->charAt(p - 1) == '\t'))
            --p;
        trailingSpaceStart_ = p;
    }
    return trailingSpaceStart_;
}

int64_t LinePaintContext::markerColumnPosition()
{
    // A separate flag is needed because -1 is also the answer when no column marker applies;
    // testing the value would repeat the lookup.
    if (!markerColumnAsked_) {
        markerColumnAsked_ = true;
        if (viewStyle->columnMarkerStyle == Tovik::BackgroundMarker && !viewStyle->columnMarkerColumns.empty())
            markerColumnPosition_ = document->positionOfColumn(docLine, *viewStyle->columnMarkerColumns.rbegin());
    }
    return markerColumnPosition_;
}
