#pragma once

#include <QString>

#include <memory>

class ColorScheme;
class Document;
class Editor;
class TextView;

// What the view benchmarks share: opening a document in a text view as the
// program shows one, offscreen, so that pictures and figures come from the
// view's own paint; and the margin of a headless editor.
namespace ViewSetup {

// The shipped scheme beside the executable, else the source tree's copy.
QString schemePath(const QString& name);

// A shown text view of the document (hex rows with hex) width × height
// pixels in the scheme, with a right-aligned line-number margin that the
// editor sizes to the last line number or offset.
std::unique_ptr<TextView> openView(const std::shared_ptr<Document>& document, ColorScheme& scheme, bool hex,
                                   int width, int height);

// A right-aligned line-number margin on a headless editor, as wide as the
// longest label it shows: the last line number, or the hexadecimal offset of
// the last row.
void addNumberMargin(Editor& editor, ColorScheme& scheme, bool hex);

} // namespace ViewSetup
