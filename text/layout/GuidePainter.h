#pragma once

#include "text/layout/Window.h"

class LinePaintContext;
class LinePaintHost;
class Surface;
class ViewStyle;

// The thin lines that mark columns of a display line: line-style column
// markers, indentation guides with the bracket-pair guide, and the divisions
// of the fixed-width (hex) layout. Stateless apart from the pair guide's x,
// which it caches in the line's paint context. GUI thread only.
class GuidePainter {
public:
    // Over any rectangle of the text area, also below the last line.
    static void drawColumnMarkers(Surface& surface, const ViewStyle& viewStyle, const LinePaintHost& host,
                                  const Window::Rectangle& rect);
    static void paintIndentGuides(LinePaintContext& context);
    // x of the bracket-pair guide from the line's first column; 0 when the
    // line shows none.
    static double pairGuideX(LinePaintContext& context);
    static void drawGuide(LinePaintContext& context, const Window::Rectangle& rect, bool highlighted, double x);
    static void drawHexDivisions(LinePaintContext& context);
};
