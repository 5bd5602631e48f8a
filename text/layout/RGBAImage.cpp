/*
 * Builds pictures of four bytes a pixel, row after row, either from an XpmImage or from bytes the
 * caller hands over. create checks size, scale and byte count before it allocates, so a refusal
 * costs no pixel memory; the constructor from an XpmImage makes no such checks and takes the size
 * as it stands.
 */
#include "text/layout/RGBAImage.h"

#include "text/layout/XpmImage.h"

#include <cmath>

RGBAImage::RGBAImage(const XpmImage& xpm) : height(xpm.height), width(xpm.width)
{
    pixelBytes = QByteArray(static_cast<int>(int64_t(width) * height * 4), '\0');
    char* out = pixelBytes.data();
    // out moves on four bytes a pixel, so the nesting of the loops fixes the layout: pixel (x, y)
    // starts at byte (y × width + x) × 4.
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const XpmImage::Pixel pixel = xpm.pixelAt(x, y);
            *out++ = static_cast<char>(pixel.colour.red());
            *out++ = static_cast<char>(pixel.colour.green());
            *out++ = static_cast<char>(pixel.colour.blue());
            *out++ = static_cast<char>(pixel.transparent ? 0 : 255);
        }
    }
}

RGBAImage::~RGBAImage() = default;

std::unique_ptr<RGBAImage> RGBAImage::create(int64_t width, int64_t height, float scale, const QByteArray* pixels,
                                             QString* error)
{
    const auto refuse = [error](const QString& message) {
        if (error)
            *error = message;
        return std::unique_ptr<RGBAImage>();
    };
    if (width <= 0 || height <= 0)
        return refuse(QStringLiteral("The RGBA image's width and height must be positive (%1 × %2).")
                          .arg(width)
                          .arg(height));
    // Each side is tested before the product, which then stays at or below 2^48 and cannot
    // overflow 64 bits. The bound also keeps the byte count at 67,108,864 or less, so the
    // narrowing casts below lose nothing.
    if (width > MaxPixels || height > MaxPixels || width * height > MaxPixels)
        return refuse(QStringLiteral("The RGBA image of %1 × %2 pixels is larger than %3 pixels.")
                          .arg(width)
                          .arg(height)
                          .arg(MaxPixels));
    // A zero or negative scale would make the drawn size infinite or inverted.
    if (!std::isfinite(scale) || scale <= 0.0f)
        return refuse(QStringLiteral("The RGBA image's scale must be a positive number."));
    const int64_t byteCount = width * height * 4;
    if (pixels && pixels->size() != byteCount)
        return refuse(QStringLiteral("The RGBA image of %1 × %2 pixels needs %3 bytes, not %4.")
                          .arg(width)
                          .arg(height)
                          .arg(byteCount)
                          .arg(pixels->size()));

    auto image = std::make_unique<RGBAImage>();
    image->width = static_cast<int32_t>(width);
    image->height = static_cast<int32_t>(height);
    image->scale = scale;
    image->pixelBytes = pixels ? *pixels : QByteArray(static_cast<int>(byteCount), '\0');
    if (error)
        error->clear();
    return image;
}
