#pragma once

#include <QByteArray>

#include <cstdint>

// A marker picture of raw 8-bit red, green, blue and alpha pixels. Owned by its
// MarkerDefinition. GUI thread only.
class RGBAImage {
public:
    virtual ~RGBAImage() = default;

    float scaledWidth() const { return static_cast<float>(width) / scale; }
    float scaledHeight() const { return static_cast<float>(height) / scale; }

    int32_t height = 0;
    int32_t width = 0;
    float scale = 1.0f;
    QByteArray pixelBytes;
};
