#pragma once

class QFont;

// Whether a font draws visible ASCII as one string with the glyphs and places
// it has for each character alone. Fonts made for code often do not: their
// contextual alternates and ligatures turn "->", "!=" or "<!--" into single
// marks, which a terminal's grid of cells must not show. Shapes a probe of
// punctuation sequences, so callers ask once per font and keep the answer.
bool punctuationShapesAlone(const QFont& font);
