#pragma once

#include "text/layout/RGBAImage.h"
#include "text/layout/Window.h"
#include "text/layout/XpmImage.h"

#include <QColor>

#include <cstdint>
#include <memory>

class QByteArray;
class QFont;
class QString;
class Surface;

// How one line-marker number looks: a drawn symbol in its colours, or a
// picture. The view style holds 32 of them for the marker numbers and 5 for the
// fold margin, and owns their pictures. GUI thread only.
struct MarkerDefinition {
    enum Symbol : int32_t {
        SymbolNone = 0,
        SymbolCircle = 1,
        SymbolRoundedBox = 2,
        SymbolArrowRight = 3,
        SymbolSmallBox = 4,
        SymbolShortArrowRight = 5,
        SymbolArrowDown = 6,
        SymbolArrowUp = 7,
        SymbolMinus = 8,
        SymbolPlus = 9,
        SymbolLineUp = 10,
        SymbolLineDown = 11,
        SymbolLineRight = 12,
        SymbolBoxMinus = 13,
        SymbolBoxPlus = 14,
        SymbolLineBackground = 15,
        SymbolDots = 16,
        SymbolChevrons = 17,
        SymbolPixmap = 18,
        SymbolFullBox = 19,
        SymbolLeftBar = 20,
        SymbolRgbaImage = 23,
        SymbolBookmark = 24,
        // Plus a UTF-16 code unit: that character, centred in the cell.
        SymbolCharacterBase = 10000,
    };

    // Replaces the pixmap with one read from XPM text (the text form only) and
    // shows it. Text that cannot be read still replaces the pixmap, with an
    // empty picture that draws nothing; the reason is returned, empty when the
    // picture was read.
    QString setPixmap(const QByteArray& xpmText);
    // Replaces the image with a copy of width × height × 4 bytes (zeros when
    // pixels is null) and shows it. A refused image (see RGBAImage::create)
    // leaves the definition as it was; the reason is returned, empty on success.
    QString setRgbaImage(double width, double height, float scale, const QByteArray* pixels);

    // Draws into the margin cell. The font and the baseline offset from the
    // cell's top serve character symbols; level 1 is a highlighted fold block,
    // 2 an erroneous one.
    void draw(Surface& surface, Window::Rectangle cell, const QFont& font, int level, int baselineOffset) const;

    int32_t symbol = SymbolCircle;
    QColor fore = QColor(0, 0, 0);
    QColor back = QColor(255, 255, 255);
    QColor highlightColour = QColor(0, 0, 0);
    QColor errorColour = QColor(0, 0, 0);
    std::unique_ptr<XpmImage> pixmap;
    std::unique_ptr<RGBAImage> image;
};
