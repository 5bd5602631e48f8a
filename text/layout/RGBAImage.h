#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>

class XpmImage;

// A marker picture of raw 8-bit red, green, blue and alpha pixels, drawn in
// one piece at width / scale by height / scale. Owned by its MarkerDefinition.
// GUI thread only.
class RGBAImage {
public:
    // Same bound as for XPM pictures: a marker is a small picture.
    static constexpr int64_t MaxPixels = int64_t(4096) * 4096;

    RGBAImage() = default;
    // Same size as the XPM picture at scale 1; transparent pixels get alpha 0.
    explicit RGBAImage(const XpmImage& xpm);
    virtual ~RGBAImage();

    // A copy of width × height × 4 bytes, or zeros without pixels. Null with
    // the reason in *error when a side is not positive, the picture is larger
    // than MaxPixels, the scale is not a positive number, or the bytes given
    // are not exactly width × height × 4.
    static std::unique_ptr<RGBAImage> create(int64_t width, int64_t height, float scale, const QByteArray* pixels,
                                             QString* error);

    float scaledWidth() const { return static_cast<float>(width) / scale; }
    float scaledHeight() const { return static_cast<float>(height) / scale; }

    int32_t height = 0;
    int32_t width = 0;
    float scale = 1.0f;
    QByteArray pixelBytes;
};
