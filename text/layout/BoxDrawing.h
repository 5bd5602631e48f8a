#pragma once

#include "text/layout/Surface.h"

class QColor;

// The box-drawing and block characters (U+2500 to U+259F) drawn as shapes
// that reach the edges of their cell, so that lines and blocks of
// neighbouring cells and rows join without the gaps a font's glyphs leave
// where the row is taller than the glyph.
namespace BoxDrawing {

bool covers(char16_t character);

// Draws the character in the cell in colour.
void draw(Surface& surface, const Surface::Rectangle& cell, char16_t character, const QColor& colour);

} // namespace BoxDrawing
