#pragma once

#include "text/layout/Surface.h"

#include <cstdint>

class QColor;

// Draws one decoration line (underline, strike-out, wave, background band) of
// a decorated range or of input-method composition text, and owns the line
// thickness that carets and boxes share so that all of them grow together with
// the zoom. Stateless; GUI thread only, like the surface it draws on.
class DecorationLine {
public:
    // Never below 0.01: a zero-width pen would fall back to a cosmetic one
    // pixel wide and stop following the zoom.
    static double thickness(int32_t zoomStep, double screenScale);

    // The band is the strip under the text that lines are drawn in; lineRect
    // the whole display line (for strike-outs and backgrounds). Styles that
    // are not lines (0, 1, boxes, line backgrounds) draw nothing.
    static void draw(Surface& surface, int style, Surface::Rectangle band, Surface::Rectangle lineRect,
                     const QColor& colour, double thickness);
};
