#pragma once

#include "text/layout/Surface.h"

#include <QRect>
#include <QRectF>

// The two ways a surface rectangle becomes a Qt one. Drawing keeps the doubles;
// widget geometry and repaint requests truncate the origin and the size each on
// its own, so a rectangle from 1.7 to 5.1 starts at 1 and is 3 wide.
inline QRectF toQRectF(Surface::Rectangle rectangle)
{
    return QRectF(rectangle.left, rectangle.top, rectangle.right - rectangle.left, rectangle.bottom - rectangle.top);
}

inline QRect toQRect(Surface::Rectangle rectangle)
{
    return QRect(static_cast<int>(rectangle.left), static_cast<int>(rectangle.top),
                 static_cast<int>(rectangle.right - rectangle.left), static_cast<int>(rectangle.bottom - rectangle.top));
}
