#pragma once

#include "app/Tovik.h"
#include "text/layout/Window.h"

#include <qnamespace.h>

class LinePaintContext;
class LinePaintHost;
class QColor;
class ViewStyle;

// Decides which carets a display line shows, in which shape and colour, and
// draws them: the selection's carets, the drop caret while something is
// dragged over the view, or a terminal's held input position. Stateless: the
// caret list lives only while one line's carets are drawn. GUI thread only.
class CaretPainter {
public:
    static QColor caretColor(const LinePaintHost& host, const ViewStyle& viewStyle);
    static Tovik::CaretShape caretShape(const LinePaintHost& host, const ViewStyle& viewStyle);

    // The caret step of a display line.
    static void paintCarets(LinePaintContext& context);
    // The caret inside the input-method composition text.
    static void paintPreeditCaret(LinePaintContext& context);

    // Filled: the whole rectangle in the caret colour, in the pen style.
    // Otherwise its outline, as thick as decoration lines.
    static void drawCaretRectangle(LinePaintContext& context, const Window::Rectangle& rect, Qt::PenStyle penStyle,
                                   bool filled);
};
