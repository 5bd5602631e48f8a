#pragma once

#include "text/layout/Window.h"

// Where the editor's pop-ups go, as plain geometry in the editor's client
// coordinates, so the rules can be checked without any widget.
class PopupPlacement {
public:
    using Rectangle = Window::Rectangle;

    static constexpr double kLeastListWidth = 100.0;

    struct ListRequest {
        // Where the typed word starts (the top of its line).
        double anchorX = 0.0;
        double anchorY = 0.0;
        // The list's natural size.
        double width = 0.0;
        double height = 0.0;
        // 0 for no limit.
        double maxWidth = 0.0;
        double textInset = 0.0;
        double lineHeight = 0.0;
        // The middle of the caret line.
        double caretMiddleY = 0.0;
    };

    // The list under the word's line, its text lined up with the word; above
    // the line when it would reach past the area's bottom while the caret
    // line is in the lower half of the area.
    static Rectangle completionList(const ListRequest& request, const Rectangle& area);
    // Moves a call tip that leaves the area at the bottom (then at the top)
    // to the other side of the caret line, unless it is taller than the area.
    static Rectangle callTip(Rectangle tip, const Rectangle& area, double lineHeight);
};
