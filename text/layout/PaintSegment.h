#pragma once

#include "text/layout/LayoutPosition.h"

#include <QString>

#include <cstdint>

class TextStyle;

// One piece of a display line drawn in one style: a character, a control
// character's name, a folded region's box, or an input-method composition
// cell. Segments follow each other; each starts where the one before ends.
// Built and owned by the line's paint context and gone with it.
struct PaintSegment {
    enum Kind : uint8_t { Text = 0, ControlChar = 1, FoldedText = 2, BracketPair = 3, HotSpot = 4 };

    TextStyle* style = nullptr; // owned by the colour scheme
    uint64_t attribute = 0;
    // An underline's own colour as the attribute's foreground field keeps it;
    // 0 for the text's colour.
    uint64_t underline = 0;
    QString text;
    LayoutPosition end;
    double xStart = 0.0;
    double xEnd = 0.0;
    uint8_t kind = Text;
    int32_t imeAttribute = 0;
    // 0 the main text (or the hex digits), 1 the text column of the fixed-width layout.
    uint8_t part = 0;
    // Laid out on a grid whose cells its glyph does not fill exactly: drawn
    // alone, placed in its cells (Surface::drawTextFitted).
    bool fitted = false;
    // Laid out on a grid of equal cells (a terminal's screen).
    bool onGrid = false;
};
