#pragma once

#include <QString>

class ColorScheme;
class Editor;
class Surface;

// What viewshot and paintbench both do to a headless editor before painting.
namespace ViewSetup {

// The shipped scheme beside the executable, else the source tree's copy.
QString schemePath(const QString& name);

// A right-aligned line-number margin as wide as the longest label it shows:
// the last line number, or the hexadecimal offset of the last row.
void addNumberMargin(Editor& editor, ColorScheme& scheme, bool hex);

// Paints the screen from the editor's top display line as the view does: each
// row on screen, the area below the last one, then the margins.
void paintScreen(Editor& editor, Surface& surface, int width, int height);

} // namespace ViewSetup
