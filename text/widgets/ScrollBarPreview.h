#pragma once

#include <cstdint>

// What the editor core asks of a vertical scroll bar that shows marks and a
// text preview. The editor widget's vertical bar may implement it; the
// platform layer asks only through it and does nothing for a bar without it.
class ScrollBarPreview {
public:
    virtual ~ScrollBarPreview() = default;

    // Shows the text preview at y (bar coordinates) for a fraction 0..1 of the document.
    virtual void showPreview(int y, double fraction) = 0;
    // Removes the preview pop-ups, if any.
    virtual void hidePreview() = 0;
    // The marks may have changed: they are gathered again after a short delay.
    virtual void restartMarkTimer() = 0;
};
