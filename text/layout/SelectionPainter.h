#pragma once

class LinePaintContext;

// The boxes of the search scope and of the selection ranges on one display
// line, in the colours of "text.selection". Stateless; GUI thread only.
class SelectionPainter {
public:
    static void drawSearchScope(LinePaintContext& context, double inset);
    static void drawSelection(LinePaintContext& context, double inset);
};
