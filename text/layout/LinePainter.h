#pragma once

#include <cstdint>

class QPixmap;

// Paints display lines of one editor view. One per editor, made on its
// document and display-line model; the painting side implements it. Used here
// for the scroll-bar preview: a few lines drawn into a pixmap. GUI thread only.
class LinePainter {
public:
    virtual ~LinePainter();

    // Display lines first..first + count - 1 drawn width pixels wide at the scale.
    virtual QPixmap paintPreview(int64_t firstDisplayLine, int64_t count, double width, double scale) = 0;
};
