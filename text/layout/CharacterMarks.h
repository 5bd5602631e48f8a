#pragma once

#include "text/layout/Surface.h"

class QColor;
class QFont;
class QString;

// The marks drawn in place of, or over, characters that have no glyph of their
// own: the named box of a control character or line end, the arrow of a
// visible tab, the dot of a visible space and the wrap symbol at the end of a
// wrapped display line. Stateless; every x is a surface x.
class CharacterMarks {
public:
    // The box is filled with fore and the name written on it in back, so a
    // control character reads as its name in the background colour on a box
    // of the text colour.
    static void drawControlBox(Surface& surface, double xStart, double xEnd, Surface::Rectangle lineRect,
                               int ascent, int descent, const QFont& font, const QString& name, const QColor& fore,
                               const QColor& back);

    // A right-pointing arrow inside [xStart, xEnd]; a narrow tab gets a shorter
    // head rather than one that reaches left of its cell.
    static void drawTabArrow(Surface& surface, double xStart, double xEnd, Surface::Rectangle lineRect,
                             int lineHeight, int descent, const QColor& colour);

    static void drawSpaceDot(Surface& surface, double xStart, double xEnd, Surface::Rectangle lineRect,
                             int lineHeight, double spaceWidth, const QColor& colour);
    // Whole pixels, so the dot only grows in steps once the cell is large.
    static double spaceDotRadius(double cellWidth, int lineHeight, double spaceWidth);

    // A left-pointing arrow under a hook, filling the given rectangle.
    static void drawWrapSymbol(Surface& surface, Surface::Rectangle rectangle, const QColor& colour);
};
