#pragma once

#include <cstdint>

class TextStyle;

// What the composition text needs of the editor core that owns it: the main
// caret's place, the view's geometry and scroll values, and the repaint and
// scroll requests. The editor core implements it with an adapter; layout
// never sees the editor. GUI thread only.
class PreeditHost {
public:
    struct Point {
        double x = 0.0;
        double y = 0.0;
    };

    virtual ~PreeditHost() = default;

    // The style whose metrics measure the cells; null while there is none.
    virtual const TextStyle* preeditStyle() const = 0;
    virtual int64_t mainCaretDisplayLine() const = 0;
    // The editor core's point for the main caret, in client coordinates.
    virtual Point mainCaretPoint() const = 0;
    virtual int64_t displayLineCount() const = 0;
    virtual int64_t topDisplayLine() const = 0;
    virtual double lineHeight() const = 0;
    // The horizontal scroll value in pixels.
    virtual double horizontalScroll() const = 0;
    // 0 while horizontal scrolling is suppressed or there is no horizontal bar.
    virtual double effectiveHorizontalScroll() const = 0;
    // Width of the text area between the margins.
    virtual double textAreaWidth() const = 0;
    virtual double leftMarginWidth() const = 0;
    virtual double rightMarginWidth() const = 0;
    virtual double clientRight() const = 0;
    virtual double clientBottom() const = 0;

    virtual void redrawDisplayLines(int64_t first, int64_t last) = 0;
    virtual void redrawAll() = 0;
    virtual void showMainCaret() = 0;
    virtual void scrollToEnd() = 0;
    // The minimal scroll that shows x (text coordinates) on the display line.
    virtual void showPoint(int64_t displayLine, double x) = 0;
};
