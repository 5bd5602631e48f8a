#pragma once

#include "text/layout/RGBAImage.h"
#include "text/layout/XpmImage.h"

#include <QColor>

#include <cstdint>
#include <memory>

// How one line-marker number looks: a drawn symbol in its colours, or a
// picture. The view style holds 32 of them for the marker numbers and 5 for the
// fold margin, and owns their pictures. GUI thread only.
struct MarkerDefinition {
    enum Symbol : int32_t {
        SymbolNone = 0,
        SymbolCircle = 1,
        SymbolLineUp = 10,
        SymbolLineDown = 11,
        SymbolLineRight = 12,
        SymbolBoxMinus = 13,
        SymbolBoxPlus = 14,
        SymbolPixmap = 18,
        SymbolRgbaImage = 23,
    };

    int32_t symbol = SymbolCircle;
    QColor fore = QColor(0, 0, 0);
    QColor back = QColor(255, 255, 255);
    QColor highlightColour = QColor(0, 0, 0);
    QColor errorColour = QColor(0, 0, 0);
    std::unique_ptr<XpmImage> pixmap;
    std::unique_ptr<RGBAImage> image;
};
