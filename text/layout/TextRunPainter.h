#pragma once

#include <cstdint>

class LinePaintContext;
class QColor;
class TextStyle;
class ViewStyle;
struct PaintSegment;

// Draws the segments of one display line: text in its style and character
// attributes, control characters as named boxes, folded text as a box,
// visible white space, the drawn line ends, the wrap symbol and the
// input-method composition. The segment lists are built on first use
// (PaintSegmentBuilder). Stateless; each call works on one line's paint
// context. GUI thread only.
class TextRunPainter {
public:
    // The text step of a part (0 the main text or hex digits, 1 the text
    // column of the fixed-width layout).
    static void paintText(LinePaintContext& context, uint8_t part = 0);
    // The named boxes of the line-end characters after the text.
    static void paintLineEnds(LinePaintContext& context);
    // The wrap symbol at the end of a display line that does not end its line.
    static void paintWrapSymbol(LinePaintContext& context);
    // The composition text with its underlines; drawn after the carets.
    static void paintPreedit(LinePaintContext& context);

    // The colour text of segment (starting at start) is drawn in, from its
    // style, its token and its attribute.
    static QColor textColour(const LinePaintContext& context, const PaintSegment& segment, int64_t start);
    // Whether a tab or space segment shows its white-space mark.
    static bool whiteSpaceVisible(LinePaintContext& context, const PaintSegment& segment, int64_t start);
};
