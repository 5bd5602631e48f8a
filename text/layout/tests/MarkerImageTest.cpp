/*
 * Checks how RGBA marker pictures are built and which inputs are refused. RGBAImage::create is
 * called first directly, with sides, scale, an optional byte array and an error string, then
 * through MarkerDefinition::setRgbaImage, which returns its error text, empty on success. A
 * refusal gives a null image and a non-empty message, and a marker that already holds a picture
 * keeps it.
 */
#include "text/layout/MarkerDefinition.h"
#include "text/layout/RGBAImage.h"
#include "text/layout/XpmImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace test_MarkerImageTest {

TEST(MarkerImageTest, RgbaImagesCopyTheirBytes)
{
    // The explicit length matters because the literal holds zero bytes; two pixels of four bytes
    // make 8.
    const QByteArray red("\xFF\x00\x00\xFF\x00\x00\xFF\x80", 8);
    QString error;
    std::unique_ptr<RGBAImage> image = RGBAImage::create(2, 1, 2.0f, &red, &error);
    ASSERT_TRUE(image) << error.toStdString();
    EXPECT_EQ(image->pixelBytes, red);
    // Scaled sides are pixels divided by scale: 2 / 2.0 is 1.0 and 1 / 2.0 is 0.5.
    EXPECT_FLOAT_EQ(image->scaledWidth(), 1.0f);
    EXPECT_FLOAT_EQ(image->scaledHeight(), 0.5f);

    // A null byte pointer is accepted and gives zeroed pixels, 3 × 2 × 4 = 24 bytes.
    image = RGBAImage::create(3, 2, 1.0f, nullptr, &error);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelBytes, QByteArray(24, '\0'));

    // From an XPM picture: its colours, alpha 0 where transparent.
    const XpmImage xpm(QByteArray("/* XPM */ {\"2 1 2 1\", \". c None\", \"a c #102030\", \"a.\"};"));
    const RGBAImage converted(xpm);
    EXPECT_EQ(converted.width, 2);
    EXPECT_EQ(converted.height, 1);
    EXPECT_EQ(converted.scale, 1.0f);
    EXPECT_EQ(converted.pixelBytes, QByteArray("\x10\x20\x30\xFF\x00\x00\x00\x00", 8));
}

TEST(MarkerImageTest, RefusesRgbaImagesThatDoNotAddUp)
{
    const QByteArray four(4, '\x7F');
    const QByteArray five(5, '\x7F');
    const QByteArray empty;
    const struct {
        const char* name;
        int64_t width;
        int64_t height;
        float scale;
        // A pointer, so that no bytes given (null, accepted) stays distinct from an empty array,
        // which is refused when 1 × 1 needs 4 bytes.
        const QByteArray* pixels;
    } cases[] = {
        {"zero width", 0, 1, 1.0f, nullptr},
        {"negative height", 1, -1, 1.0f, nullptr},
        {"huge side", int64_t(1) << 40, 1, 1.0f, nullptr},
        {"width times height over the cap", RGBAImage::MaxPixels / 2 + 1, 2, 1.0f, nullptr},
        {"too many bytes", 1, 1, 1.0f, &five},
        {"too few bytes", 2, 1, 1.0f, &four},
        {"no bytes where some are due", 1, 1, 1.0f, &empty},
        {"zero scale", 1, 1, 0.0f, &four},
        {"negative scale", 1, 1, -1.0f, &four},
        {"scale not a number", 1, 1, std::numeric_limits<float>::quiet_NaN(), &four},
        {"infinite scale", 1, 1, std::numeric_limits<float>::infinity(), &four},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        EXPECT_FALSE(RGBAImage::create(c.width, c.height, c.scale, c.pixels, &error));
        EXPECT_FALSE(error.isEmpty());
    }

    // Through the definition, a refused image leaves the marker as it was;
    // sides given as doubles that no int holds are refused too.
    MarkerDefinition marker;
    ASSERT_TRUE(marker.setRgbaImage(1, 1, 1.0f, &four).isEmpty());
    // A fraction is refused as well: 0.5 cut to an int would be a zero side. NaN compares false
    // with every bound, so a plain range test can miss it.
    for (const double side : {-1.0, 0.5, 1e300, double(std::nan(""))}) {
        SCOPED_TRACE(side);
        EXPECT_FALSE(marker.setRgbaImage(side, 1, 1.0f, nullptr).isEmpty());
    }
    // A 1 × 1 picture needs exactly 4 bytes, so five are refused and the four set above must
    // survive.
    EXPECT_FALSE(marker.setRgbaImage(1, 1, 1.0f, &five).isEmpty());
    EXPECT_EQ(marker.symbol, MarkerDefinition::SymbolRgbaImage);
    ASSERT_TRUE(marker.image);
    EXPECT_EQ(marker.image->pixelBytes, four);
}

} // namespace test_MarkerImageTest
