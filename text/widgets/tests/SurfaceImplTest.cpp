/*
 * Draws on small images through a QPainter-backed surface and reads single pixels back, or
 * compares the surface's answers with Qt's own. Most drawing cases use a canvas that binds a
 * surface to a white image; all drawing has to come before the canvas is finished, which ends the
 * painter and hands the image over. Cases about borrowed painters, cached fonts and leftover state
 * bind a surface to an image directly, because they need to look at the painter while it is open.
 * Text cases share one font helper and mostly ask where ink lies, not what exact glyph shapes
 * appear.
 */
#include "text/widgets/SurfaceGeometry.h"
#include "text/widgets/SurfaceImpl.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPixmap>

namespace test_SurfaceImplTest {

namespace {

// Zero keeps the size at 11 points, which depends on the device's resolution; a positive value
// replaces it with a size in pixels, for cases that reason about rows.
QFont pinnedFont(int pixelSize = 0)
{
    QFont font(QStringLiteral("DejaVu Sans Mono"), 11);
    if (pixelSize > 0)
        font.setPixelSize(pixelSize);
    // Without kerning, the advance of a glyph does not depend on its neighbour.
    font.setKerning(false);
    return font;
}

// A white image the surface draws on; the surface's own painter is ended
// before the pixels are read.
struct Canvas {
    // The surface is bound to the address of this object's own image, so a canvas has to stay
    // where it was made.
    explicit Canvas(int width, int height) : image(width, height, QImage::Format_ARGB32)
    {
        image.fill(Qt::white);
        surface.initWithDevice(&image, nullptr);
    }
    // Nothing binds the surface again afterwards, so this is the last call on a canvas.
    QImage finish()
    {
        surface.release();
        return image;
    }
    // Declared before the surface, so it is destroyed after it: a painter must not outlive the
    // device it paints on.
    QImage image;
    SurfaceImpl surface;
};

// The match is exact, so a pixel that antialiasing tinted only slightly already counts as ink.
bool isWhite(const QImage& image, int x, int y)
{
    return image.pixel(x, y) == qRgb(255, 255, 255);
}

// Rows holding any pixel that is not white.
std::pair<int, int> inkRows(const QImage& image)
{
    // Both stay -1 on a blank image, which callers use as the test for "nothing drawn". Ink in
    // rows 3 to 8 gives {3, 8}.
    int first = -1;
    int last = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (!isWhite(image, x, y)) {
                if (first < 0)
                    first = y;
                last = y;
                break;
            }
        }
    }
    return {first, last};
}

} // namespace

TEST(SurfaceImpl, BindingAndRelease)
{
    SurfaceImpl surface;
    EXPECT_FALSE(surface.isInitialised());
    surface.init(nullptr);
    EXPECT_FALSE(surface.isInitialised());

    // A pixmap without area cannot be painted on, so each side is raised to at least one pixel: 0
    // by -5 becomes 1 by 1.
    surface.initPixmap(0, -5, true);
    ASSERT_TRUE(surface.isInitialised());
    ASSERT_EQ(surface.paintDevice()->devType(), QInternal::Pixmap);
    // The cast relies on the device type asserted just above.
    const auto* pixmap = static_cast<const QPixmap*>(surface.paintDevice());
    EXPECT_EQ(pixmap->size(), QSize(1, 1));
    EXPECT_TRUE(surface.unicodeMode());

    // Binding again needs no release in between: the new pixmap replaces the old one, and the
    // unicode flag follows the new call.
    surface.initPixmap(30, 7, false);
    EXPECT_EQ(static_cast<const QPixmap*>(surface.paintDevice())->size(), QSize(30, 7));
    EXPECT_FALSE(surface.unicodeMode());

    surface.release();
    EXPECT_FALSE(surface.isInitialised());
    EXPECT_EQ(surface.paintDevice(), nullptr);
}

TEST(SurfaceImpl, IntegerRectangleTruncatesOriginAndSizeSeparately)
{
    struct Case {
        Surface::Rectangle rectangle;
        QRect expected;
    };
    // Values are cut towards zero. In the second case the origin 1.7, 2.2 becomes 1, 2, and the
    // size 3.4 by 2.7 becomes 3 by 2. In the last, -2.5 becomes -2, not -3, while the width of 5.5
    // becomes 5. A size below one, as 0.9 in the third, leaves an empty rectangle.
    const Case cases[] = {
        {{0, 0, 10, 10}, QRect(0, 0, 10, 10)},
        // Truncating right and bottom instead would give width 4 and height 3.
        {{1.7, 2.2, 5.1, 4.9}, QRect(1, 2, 3, 2)},
        {{0.9, 0.9, 1.8, 1.8}, QRect(0, 0, 0, 0)},
        {{-2.5, -1.5, 3.0, 2.0}, QRect(-2, -1, 5, 3)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(toQRect(c.rectangle), c.expected) << c.rectangle.left << "," << c.rectangle.top;
        const QRectF exact = toQRectF(c.rectangle);
        EXPECT_DOUBLE_EQ(exact.x(), c.rectangle.left);
        EXPECT_DOUBLE_EQ(exact.right(), c.rectangle.right);
    }
}

TEST(SurfaceImpl, FillCoversWholeRectangleAndOutlineIsOnePixelSmaller)
{
    Canvas fill(20, 20);
    // Right and bottom are exclusive: 0 to 10 colours pixels 0 to 9 and leaves column and row 10
    // white.
    fill.surface.fillRectangle({0, 0, 10, 10}, Qt::red);
    const QImage filled = fill.finish();
    EXPECT_EQ(filled.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(filled.pixel(9, 9), qRgb(255, 0, 0));
    EXPECT_TRUE(isWhite(filled, 10, 9));
    EXPECT_TRUE(isWhite(filled, 9, 10));

    // Black inside on a fresh painter: its default brush is "no brush" in black.
    Canvas outline(20, 20);
    // A surface that compared only colours would take the wanted black for the brush already set,
    // and the inside would stay white. The border has to fall on column 9, the last one inside the
    // rectangle, and not on column 10.
    outline.surface.drawRectangle({0, 0, 10, 10}, Qt::blue, Qt::black);
    const QImage drawn = outline.finish();
    EXPECT_EQ(drawn.pixel(4, 4), qRgb(0, 0, 0));
    EXPECT_FALSE(isWhite(drawn, 9, 4));
    EXPECT_TRUE(isWhite(drawn, 10, 4));
    EXPECT_TRUE(isWhite(drawn, 4, 10));
}

TEST(SurfaceImpl, ShapesFillInsideWithBackColour)
{
    Canvas canvas(60, 20);
    // The slanted side runs where x + y is 18, so (4, 4) with a sum of 8 is inside and (15, 15)
    // with 30 is outside.
    const Surface::Point triangle[] = {{0, 0}, {18, 0}, {0, 18}};
    canvas.surface.drawPolygon(triangle, 3, Qt::black, Qt::green);
    // Its box spans columns 20 to 40, so the centre is at (30, 10), while the corner pixel (20, 0)
    // lies outside the curve and has to stay white.
    canvas.surface.drawEllipse({20, 0, 40, 20}, Qt::black, Qt::red);
    canvas.surface.drawRoundRectangle({40, 0, 60, 20}, Qt::black, Qt::blue);
    const QImage image = canvas.finish();
    EXPECT_EQ(image.pixel(4, 4), qRgb(0, 255, 0));
    EXPECT_TRUE(isWhite(image, 15, 15));
    EXPECT_EQ(image.pixel(30, 10), qRgb(255, 0, 0));
    EXPECT_TRUE(isWhite(image, 20, 0));
    EXPECT_EQ(image.pixel(50, 10), qRgb(0, 0, 255));
}

TEST(SurfaceImpl, LinesStartFromTheStoredPenPosition)
{
    Canvas canvas(30, 30);
    canvas.surface.setPen(Qt::black, 1.0, Qt::SolidLine);
    // The half puts a pen of width 1 exactly over pixel row 5, from 5.0 to 6.0. On a whole
    // coordinate antialiasing would spread it over two rows, and neither would be pure black.
    canvas.surface.moveTo(0, 5.5);
    canvas.surface.lineTo(20.5, 5.5);
    // Starts where the previous line ended, at (20.5, 5.5). Had the stored position stayed at (0,
    // 5.5), this line would run diagonally through pixel (10, 15), which is checked to be white.
    canvas.surface.lineTo(20.5, 25);
    const QImage image = canvas.finish();
    EXPECT_EQ(image.pixel(10, 5), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(20, 15), qRgb(0, 0, 0));
    EXPECT_TRUE(isWhite(image, 10, 15));
}

TEST(SurfaceImpl, PatternIsTiledEightByEightAndCutAtTheEdges)
{
    SurfaceImpl pattern;
    pattern.initPixmap(8, 8, false);
    // Each of the 64 tile pixels gets a colour of its own, the largest component being 7 * 30 =
    // 210, so a shifted, mirrored or swapped tile shows up.
    const auto tileColour = [](int x, int y) { return QColor(x * 30, y * 30, 100); };
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            pattern.fillRectangle({double(x), double(y), x + 1.0, y + 1.0}, tileColour(x, y));

    Canvas canvas(24, 12);
    // The target is no multiple of 8 on purpose: columns 16 to 19 repeat tile columns 0 to 3, and
    // rows 8 and 9 repeat tile rows 0 and 1.
    canvas.surface.fillRectangleWithPattern({0, 0, 20, 10}, pattern);
    const QImage image = canvas.finish();
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 24; ++x) {
            if (x < 20 && y < 10)
                EXPECT_EQ(QColor(image.pixel(x, y)), tileColour(x % 8, y % 8)) << x << "," << y;
            else
                EXPECT_TRUE(isWhite(image, x, y)) << x << "," << y;
        }
    }
}

TEST(SurfaceImpl, CopyFromTakesTheSourceFromAPointToItsEdges)
{
    SurfaceImpl source;
    source.initPixmap(10, 10, false);
    source.fillRectangle({0, 0, 10, 10}, Qt::blue);
    // A single red pixel at (4, 4) marks the point the copy should start from.
    source.fillRectangle({4, 4, 5, 5}, Qt::red);

    Canvas canvas(20, 20);
    // Both points are cut to whole pixels, (1, 1) in the target and (4, 4) in the source. From
    // there 10 - 4 = 6 pixels are left each way, so pixels 1 to 6 are covered and (7, 7) stays
    // white, although the target rectangle reaches to 20.
    canvas.surface.copyFrom({1.9, 1.2, 20, 20}, {4.7, 4.2}, source);
    const QImage image = canvas.finish();
    EXPECT_EQ(image.pixel(1, 1), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(6, 6), qRgb(0, 0, 255));
    EXPECT_TRUE(isWhite(image, 7, 7));
    EXPECT_TRUE(isWhite(image, 0, 0));
}

TEST(SurfaceImpl, RgbaImageIsReadInRedGreenBlueAlphaOrderAndBounded)
{
    const unsigned char pixels[] = {255, 0, 0, 255, 0, 0, 255, 255};
    struct Case {
        int width;
        int height;
        int64_t byteCount;
        bool drawn;
    };
    // Each pixel takes four bytes, so 2 by 1 needs exactly 8. The last case guards the
    // multiplication: 2^30 * 2^30 * 4 has only zeros in its low 32 bits, so a product kept in 32
    // bits would look small enough to pass.
    const Case cases[] = {
        {2, 1, 8, true},
        {2, 1, 7, false},  // one byte short of the pixels it claims
        {1, 2, 4, false},
        {0, 1, 8, false},
        {2, -1, 8, false},
        {1 << 30, 1 << 30, 8, false},
    };
    for (const Case& c : cases) {
        Canvas canvas(6, 6);
        canvas.surface.drawRgbaImage({2.8, 3.5, 6, 6}, c.width, c.height, pixels, c.byteCount);
        const QImage image = canvas.finish();
        if (c.drawn) {
            EXPECT_EQ(image.pixel(2, 3), qRgb(255, 0, 0));
            EXPECT_EQ(image.pixel(3, 3), qRgb(0, 0, 255));
        } else {
            EXPECT_TRUE(isWhite(image, 2, 3)) << c.width << "x" << c.height;
        }
    }
}

TEST(SurfaceImpl, MeasuresMatchTheFontOnTheDevice)
{
    SurfaceImpl surface;
    surface.initPixmap(10, 10, false);
    const QFont font = pinnedFont();
    // Measured against the surface's own device, because a font given in points turns into pixels
    // through the resolution of that device.
    const QFontMetricsF reference(font, surface.paintDevice());
    const QString text = QStringLiteral("Wrap mid\twords");
    EXPECT_DOUBLE_EQ(surface.textWidth(font, text), reference.horizontalAdvance(text));
    EXPECT_DOUBLE_EQ(surface.charWidth(font, QChar('W')), reference.horizontalAdvance(QChar('W')));
    EXPECT_DOUBLE_EQ(surface.ascent(font), reference.ascent());
    EXPECT_DOUBLE_EQ(surface.descent(font), reference.descent());
    EXPECT_DOUBLE_EQ(surface.externalLeading(font), reference.leading());
    EXPECT_DOUBLE_EQ(surface.height(font), reference.height());
    EXPECT_DOUBLE_EQ(surface.averageCharWidth(font), reference.averageCharWidth());
    EXPECT_DOUBLE_EQ(surface.internalLeading(font), 0.0);
    // Guards the comparisons above, which would also hold if both sides measured nothing.
    EXPECT_GT(surface.textWidth(font, text), 0.0);
    EXPECT_EQ(surface.deviceFontHeight(11), 11);
    EXPECT_EQ(surface.logicalDpiY(), surface.paintDevice()->logicalDpiY());
}

TEST(SurfaceImpl, HasInk)
{
    QFont underlined = pinnedFont();
    underlined.setUnderline(true);
    QFont struck = pinnedFont();
    struck.setStrikeOut(true);
    QFont overlined = pinnedFont();
    overlined.setOverline(true);
    struct Case {
        QString text;
        QFont font;
        bool ink;
    };
    // Blanks leave ink only through a line drawn along them, be it under, through or over the
    // text. The wide space U+3000 counts as a blank like the space and the tab.
    const Case cases[] = {
        {QStringLiteral("   "), underlined, true}, {QStringLiteral("   "), pinnedFont(), false},
        {QStringLiteral("a"), pinnedFont(), true},  {QStringLiteral(" \t\u3000"), pinnedFont(), false},
        {QStringLiteral(" \t"), struck, true},       {QStringLiteral(" "), overlined, true},
    };
    // No device is bound: the answer has to come from the text and the font alone.
    SurfaceImpl surface;
    for (const Case& c : cases)
        EXPECT_EQ(surface.hasInk(c.text, c.font), c.ink) << c.text.toStdString();
}

TEST(SurfaceImpl, TextOpaqueFillsBehindAndTransparentDoesNot)
{
    const QFont font = pinnedFont();
    Canvas opaque(60, 30);
    // Blanks draw no glyph, so the yellow at (5, 15) can only come from the background fill.
    opaque.surface.drawTextOpaque({2, 2, 60, 30}, font, 20, QStringLiteral("  "), Qt::black, Qt::yellow);
    EXPECT_EQ(opaque.finish().pixel(5, 15), qRgb(255, 255, 0));

    Canvas transparent(60, 30);
    transparent.surface.drawTextTransparent({2, 2, 60, 30}, font, 20, QStringLiteral("  "), Qt::black);
    transparent.surface.drawTextTransparent({2, 2, 60, 30}, font, 20, QStringLiteral("H"), Qt::black);
    const QImage image = transparent.finish();
    EXPECT_TRUE(isWhite(image, 30, 15));
    // Shows that the "H" was really drawn; otherwise the white pixel above would prove nothing.
    EXPECT_NE(inkRows(image).first, -1);
}

TEST(SurfaceImpl, ClippedTextStaysInsideAndClipIsLiftedAfter)
{
    const QFont font = pinnedFont();
    Canvas canvas(80, 30);
    // Eight wide letters need far more than the ten columns allowed, so without the clip they
    // would spill over column 20.
    canvas.surface.drawTextClipped({10, 0, 20, 30}, font, 20, QStringLiteral("MMMMMMMM"), Qt::black, Qt::yellow);
    EXPECT_FALSE(canvas.surface.painter()->hasClipping());
    // The fill below covers the whole canvas, but only rows from 25 on may turn blue. Blue at (40,
    // 27), outside the columns of the text, shows that the earlier clip no longer cuts anything.
    canvas.surface.setClip({0, 25, 80, 30});
    canvas.surface.fillRectangle({0, 0, 80, 30}, Qt::blue);
    const QImage image = canvas.finish();
    for (int y = 0; y < 25; ++y) {
        for (int x = 0; x < 80; ++x) {
            if (x < 10 || x >= 20)
                ASSERT_TRUE(isWhite(image, x, y)) << x << "," << y;
        }
    }
    EXPECT_FALSE(isWhite(image, 15, 10));
    EXPECT_EQ(image.pixel(40, 27), qRgb(0, 0, 255));
}

TEST(SurfaceImpl, DoubleHeightShowsOneHalfStretched)
{
    // A small glyph whose ink lies wholly in the top half of a 20 pixel line.
    const QFont font = pinnedFont(8);
    const QString text = QStringLiteral("H");
    Canvas plain(20, 20);
    plain.surface.drawTextTransparent({0, 0, 20, 20}, font, 9, text, Qt::black);
    const auto plainRows = inkRows(plain.finish());
    ASSERT_GE(plainRows.first, 0);
    ASSERT_LT(plainRows.second, 10);

    Canvas upper(20, 20);
    upper.surface.drawTextDoubleHeight({0, 0, 20, 20}, font, 9, text, Qt::black, true);
    const auto upperRows = inkRows(upper.finish());
    ASSERT_GE(upperRows.first, 0);
    // Stretching turns row r into rows 2r and 2r + 1. Ink in rows 3 to 8 would come out as 6 to
    // 17: a distance of 11, where at least 2 * 5 - 1 = 9 is asked for, and a last row of 17, give
    // or take one for smoothing.
    EXPECT_GE(upperRows.second - upperRows.first, 2 * (plainRows.second - plainRows.first) - 1);
    EXPECT_NEAR(upperRows.second, 2 * plainRows.second + 1, 1);

    // The lower half holds no ink of this glyph, so stretching it has to leave the image blank.
    Canvas lower(20, 20);
    lower.surface.drawTextDoubleHeight({0, 0, 20, 20}, font, 9, text, Qt::black, false);
    EXPECT_EQ(inkRows(lower.finish()).first, -1);
}

TEST(SurfaceImpl, BorrowsAnOpenPainterAndLeavesItOpen)
{
    QImage image(10, 10, QImage::Format_ARGB32);
    image.fill(Qt::white);
    // Qt allows one active painter per device, so a surface bound to this image has to draw with
    // the one already open.
    QPainter outer(&image);
    {
        SurfaceImpl surface;
        surface.initWithDevice(&image, nullptr);
        EXPECT_EQ(surface.painter(), &outer);
        surface.fillRectangle({0, 0, 5, 5}, Qt::red);
    }
    // The surface has been destroyed by now; ending a painter it only borrowed would break its
    // owner's further drawing.
    EXPECT_TRUE(outer.isActive());
    outer.end();
    EXPECT_EQ(image.pixel(2, 2), qRgb(255, 0, 0));
}

// The surface skips setting a font it set last; the painter's owner may have
// set another one in between, and text must still come in the font asked for.
TEST(SurfaceImpl, TextTakesItsFontAgainAfterThePainterFontChanged)
{
    QImage image(40, 30, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter outer(&image);
    SurfaceImpl surface;
    surface.initWithDevice(&image, nullptr);
    const QFont large = pinnedFont(20);
    surface.drawTextTransparent({0, 0, 40, 30}, large, 20, QStringLiteral("M"), Qt::black);
    EXPECT_EQ(outer.font().pixelSize(), 20);
    outer.setFont(pinnedFont(8));
    // This is the font the surface itself set last, so a check against its own record alone would
    // skip the call and draw at 8 pixels.
    surface.drawTextTransparent({0, 0, 40, 30}, large, 20, QStringLiteral("M"), Qt::black);
    EXPECT_EQ(outer.font().pixelSize(), 20);
    surface.drawTextTransparent({0, 0, 40, 30}, pinnedFont(8), 20, QStringLiteral("M"), Qt::black);
    EXPECT_EQ(outer.font().pixelSize(), 8);
    outer.end();
}

TEST(SurfaceImpl, NoPainterStateOutlivesARelease)
{
    QImage image(10, 10, QImage::Format_ARGB32);
    image.fill(Qt::white);
    SurfaceImpl surface;
    surface.initWithDevice(&image, nullptr);
    // Clip, pen and brush are all changed here, so that each could leak into the next binding.
    surface.setClip({0, 0, 2, 2});
    surface.setPen(Qt::red, 3.0, Qt::DashLine);
    surface.drawRectangle({0, 0, 4, 4}, Qt::red, Qt::green);
    surface.release();
    EXPECT_FALSE(image.paintingActive());

    surface.initWithDevice(&image, nullptr);
    QPainter* painter = surface.painter();
    EXPECT_FALSE(painter->hasClipping());
    EXPECT_EQ(painter->pen().style(), Qt::SolidLine);
    EXPECT_EQ(painter->brush().style(), Qt::NoBrush);
    // The one setting that is not a painter's default: binding has to turn it on each time.
    EXPECT_TRUE(painter->testRenderHint(QPainter::Antialiasing));

    surface.setPen(Qt::red, 2.0, Qt::DotLine);
    surface.brushColour(Qt::green);
    // Flushing while still bound puts the painter's own pen and brush back to Qt's defaults, which
    // is more than forgetting what was cached.
    surface.flushCachedState();
    EXPECT_EQ(painter->pen(), QPen());
    EXPECT_EQ(painter->brush(), QBrush());
    surface.release();
}

} // namespace test_SurfaceImplTest
