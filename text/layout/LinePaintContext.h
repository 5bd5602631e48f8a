#pragma once

#include "text/layout/LayoutPosition.h"
#include "text/layout/LinePaintHost.h"
#include "text/layout/PaintSegment.h"
#include "text/layout/Window.h"

#include <cstdint>
#include <utility>
#include <vector>

class DisplayLineModel;
class Document;
class Surface;
class TextStyle;
class ViewStyle;

// The state of one display line while it is painted: its geometry and
// positions, its visible part, the selection ranges that touch it and the
// segments to draw. Built on the stack by LinePainter::paintLine for one
// line and gone when the line is done, so nothing of it outlives a paint.
// The segment lists are filled by the text-run code on first use (until then
// needsLayout holds). GUI thread only.
class LinePaintContext {
public:
    using Range = LinePaintHost::Range;

    // Builds the context of displayLine drawn into lineRect.
    LinePaintContext(const LinePaintHost* editor, Surface* surface, ViewStyle* viewStyle, int64_t displayLine,
                     const Window::Rectangle& lineRect);
    LinePaintContext(const LinePaintContext&) = delete;
    LinePaintContext& operator=(const LinePaintContext&) = delete;

    // x of a position on this line; -1 when it is not on it, lineRect.right + 1
    // when it lies right of the visible part. Never below -32768.
    double xOfPosition(const LayoutPosition& position, bool rounding = true) const;
    // Width of the character at position (the space width past the line end).
    double widthAt(int64_t position) const;
    double lineEndX() const;
    bool isOnLine(const LayoutPosition& position) const;
    // Moves a position inside a folded range to that range's end.
    bool skipFolded(int64_t* position) const;
    // A range cut to [lineStart, nextLineStart]; empty (both -1) when it misses the line.
    Range clipRange(const Range& range) const;
    bool rangeSelected(const LayoutPosition& start, const LayoutPosition& end) const;
    bool caretAt(const LayoutPosition& position, bool inCell) const;
    // Where segment i starts: the end of the one before it in the same part.
    LayoutPosition segmentStart(size_t i) const;
    // The colour-list index for a style at position: the hash of the text of
    // the lexer token that holds position, worked out once per token as the
    // line is walked; 0 when the style's lists hold one colour each, where any
    // index gives the same, so that no token is read for it.
    uint32_t tokenHashAt(const TextStyle* style, int64_t position) const;

    // Lazily worked out; -1 until asked.
    int64_t indentPosition();
    int64_t trailingSpaceStart();
    int64_t markerColumnPosition();

    bool isFixedWidth() const;
    bool isWrappedView() const;
    bool isLastDisplayLine() const;

    const LinePaintHost* editor;
    Surface* surface;
    ViewStyle* viewStyle;
    Document* document;
    DisplayLineModel* displayLines;

    int64_t displayLine = 0;
    int64_t docLine = 0;
    Window::Rectangle lineRect;
    double scrollX = 0.0;
    double originX = 0.0;
    int64_t lineStart = 0;
    int64_t lineEnd = 0;
    int64_t nextLineStart = 0;
    bool endsDocLine = true;
    LayoutPosition firstVisible;
    LayoutPosition lastVisible;
    double firstVisibleX = 0.0;

    std::vector<Range> ranges;
    Range mainRange; // positions -1 when the main range is not on the line
    bool mainNested = false;
    int32_t endVirtualSpace = 0;

    std::vector<PaintSegment> segments;
    std::vector<PaintSegment> lineEndSegments;
    std::vector<PaintSegment> preeditSegments;
    int32_t preeditCaret = -1;
    std::vector<std::pair<int64_t, int64_t>> foldedRanges;

    int64_t indentPosition_ = -1;
    int64_t trailingSpaceStart_ = -1;
    int64_t markerColumnPosition_ = -1;
    double pairGuideX = -1.0;
    bool needsLayout = true;

private:
    void build();
    double lineEndCharsWidth(int64_t from, int64_t to) const;
    bool markerColumnAsked_ = false;
    mutable int32_t hashedRun_ = -1;
    mutable uint32_t runHash_ = 0;
};
