#pragma once

class LinePaintContext;

// Fills the segment lists of a display line's paint context from the line
// layout: the visible characters (or the cells of the fixed-width layout),
// the line-end characters and the composition cells on that line. Does
// nothing once the context holds its segments. GUI thread only.
class PaintSegmentBuilder {
public:
    static void build(LinePaintContext& context);

private:
    static void buildFixedWidth(LinePaintContext& context);
    static void buildText(LinePaintContext& context);
    static void buildLineEnds(LinePaintContext& context);
    static void buildPreedit(LinePaintContext& context);
};
