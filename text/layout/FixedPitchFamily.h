#pragma once

class QFont;
class QString;

// Where a family that the program names by default is missing, fontconfig
// puts in what its own configuration prefers for the style hint, and on some
// machines its first "monospace" font has glyphs of more than one width. These
// two pick a family that is fixed pitch for certain. GUI thread only.

// The system's fixed font family when it is fixed pitch, else the first
// fixed-pitch family of the font database; empty when there is none.
QString fixedPitchFamily();

// When the font comes out proportional, gives its family a fixed-pitch
// substitute in QFont's process-wide table: fonts that ask for that family
// keep its name and come out fixed pitch.
void substituteFixedPitchFamily(const QFont& font);
