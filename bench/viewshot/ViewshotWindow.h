#pragma once

#include "text/layout/Window.h"

// The editor's main window for an offscreen picture: a fixed rectangle that
// ignores every redraw request, since the picture is painted once on demand.
class ViewshotWindow final : public Window {
public:
    explicit ViewshotWindow(Rectangle rectangle) : rectangle_(rectangle) {}
    Rectangle positionRectangle() const override { return rectangle_; }
    void invalidateRectangle(double, double, double, double) override {}
    void update() override {}
    void setPointerShape(int) override {}

private:
    Rectangle rectangle_;
};
