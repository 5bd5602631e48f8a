#pragma once

#include "text/layout/LinePaintHost.h"

#include <cstdint>

class LinePaintContext;
class QColor;

// Draws one display line's part of a box around a range that may run over
// several display lines (selections, the search scope, box decorations,
// folded text). Each line draws its own part with steps where its extent
// differs from the lines above and below, and leaves the edge it shares with
// the line above open, so the parts join into one outline. Stateless; GUI
// thread only.
class BoxPainter {
public:
    using Range = LinePaintHost::Range;

    // inset keeps the box inside its range; boxStyle is a decoration style.
    static void drawBox(LinePaintContext& context, const Range& range, uint8_t boxStyle, const QColor& outline,
                        const QColor& fill, double inset);
    // A box that stays on the context's row, between two x positions (folded
    // text, whose hidden range may run past the row's line end).
    static void drawRowBox(LinePaintContext& context, double left, double right, uint8_t boxStyle,
                           const QColor& outline, const QColor& fill, double inset);
};
