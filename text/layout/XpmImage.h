#pragma once

#include "text/layout/Window.h"

#include <QByteArray>
#include <QColor>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

class Surface;

// A marker picture read from XPM with one character per pixel: a key byte per
// pixel and a colour per key. An image that could not be read is empty (no
// pixels, width and height 1) and says why in error(). Owned by its
// MarkerDefinition. GUI thread only.
class XpmImage {
public:
    // Bounds on what a header may ask for, so no buffer is sized from a
    // hostile number before the data has shown it is there.
    static constexpr int64_t MaxPixels = int64_t(4096) * 4096;
    static constexpr int64_t MaxColours = 65536;

    struct Pixel {
        QColor colour;
        bool transparent = true;
    };

    XpmImage() = default;
    // The text form: "/* XPM */", then the header, colour and pixel rows as
    // quoted strings; whatever lies outside the quotes is ignored. No byte past
    // text.size() is read, and a text in any other form gives an empty image.
    explicit XpmImage(const QByteArray& text);
    // The lines form: the header, the colour definitions and the pixel rows,
    // one string each. Too few lines give an empty image.
    explicit XpmImage(const std::vector<QByteArray>& lines);

    bool isEmpty() const { return pixels.isEmpty(); }
    const QString& error() const { return error_; }

    // Black and transparent outside the image or when empty.
    Pixel pixelAt(int64_t x, int64_t y) const;
    // Centred in the rectangle, one solid rectangle per run of equal keys.
    void draw(Surface& surface, Window::Rectangle rectangle) const;

    int32_t height = 1;
    int32_t width = 1;
    int32_t colourCount = 1;
    QByteArray pixels;
    std::array<QColor, 256> colourTable;
    char transparentKey = ' ';

private:
    void parseLines(const std::vector<QByteArray>& lines);
    void reset();
    void fail(const QString& message);

    QString error_;
};
