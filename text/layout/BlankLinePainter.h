#pragma once

#include "text/layout/LinePainter.h"

// Paints nothing: the line painter of a view until text-area painting exists.
// A preview is a null pixmap, which callers show as no preview.
class BlankLinePainter final : public LinePainter {
public:
    QPixmap paintPreview(int64_t firstDisplayLine, int64_t count, double width, double scale) override;
};
