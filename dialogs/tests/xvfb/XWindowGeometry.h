#pragma once

#include <QRect>

class QWidget;

// Where the X server has a top-level window: its place on the root window and
// its size, which under a window manager can differ from what Qt last heard.
// An empty rectangle when xwininfo cannot tell.
QRect xGeometryOf(const QWidget* window);
