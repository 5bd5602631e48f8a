#pragma once

#include <QColor>
#include <QByteArray>

#include <array>
#include <cstdint>

// A marker picture read from XPM text: one key byte per pixel and a colour per
// key. Owned by its MarkerDefinition. GUI thread only.
struct XpmImage {
    int32_t height = 1;
    int32_t width = 1;
    int32_t colourCount = 1;
    QByteArray pixels;
    std::array<QColor, 256> colourTable;
    char transparentKey = ' ';
};
