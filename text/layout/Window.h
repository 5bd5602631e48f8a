#pragma once

// A widget as the editor core sees it: its rectangle and the requests to paint
// parts of it again. The widget layer wraps its widgets in these; the editor
// core holds them without owning the widgets. GUI thread only.
class Window {
public:
    struct Rectangle {
        double left = 0.0;
        double top = 0.0;
        double right = 0.0;
        double bottom = 0.0;
        bool isEmpty() const { return right <= left || bottom <= top; }
    };

    virtual ~Window();

    // The wrapped widget's rectangle in its own coordinates.
    virtual Rectangle positionRectangle() const = 0;
    virtual void invalidateRectangle(double left, double top, double right, double bottom) = 0;
    virtual void update() = 0;
    virtual void setPointerShape(int kind) = 0;
};
