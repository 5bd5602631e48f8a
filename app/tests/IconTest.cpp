/*
 * Checks how a name such as tovik::close turns into a QIcon, from the theme files on disk to the
 * pixels painted. The fixture writes small themes, tests pick one with setTheme, and the colour or
 * size of the pixmap tells which file was used and whether it was rendered anew. SvgIconEngine is
 * also driven directly for its pixmap reuse, and iconPixmap through a stub engine that records the
 * size asked of it. The SvgText tests need no theme and feed raw SVG text to the scanner.
 */
#include "app/SvgIconEngine.h"
#include "app/SvgText.h"
#include "testing/TestSupport.h"
#include "ThemeTestFixture.h"

#include <QBuffer>
#include <QDir>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

namespace test_IconTest {

namespace {

// Elements 20 × 10 and 10 × 20 units, filled in one colour.
QByteArray iconFile(const char* colour)
{
    // The two rectangles do not overlap and have opposite proportions, so a wrong element or a
    // stretched rendering shows up in the size. The id inside the XML comment must not turn up in
    // the name list.
    return QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"40\" viewBox=\"0 0 40 40\">\n"
                      "<!-- id=\"ghost\" is no element -->\n"
                      "<rect id=\"close\" x=\"0\" y=\"0\" width=\"20\" height=\"10\" fill=\"")
        + colour
        + "\"/>\n<rect id=\"tall\" x=\"20\" y=\"0\" width=\"10\" height=\"20\" fill=\"" + colour + "\"/>\n</svg>\n";
}

QByteArray pngBytes(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The value carries alpha in its top byte, which is why some callers mask with 0xffffff before
// they compare.
QRgb centre(const QPixmap& pixmap)
{
    return pixmap.toImage().pixel(pixmap.width() / 2, pixmap.height() / 2);
}

// Lists chosen sizes and records the size asked of it.
class SizedEngine : public QIconEngine {
public:
    // The engine writes through this pointer and does not own it, so the variable must outlive the
    // icon. clone() hands on the same pointer, so a request to a copy is recorded in the same
    // place.
    SizedEngine(QList<QSize> sizes, QSize* asked)
        : sizes_(std::move(sizes))
        , asked_(asked)
    {
    }
    void paint(QPainter*, const QRect&, QIcon::Mode, QIcon::State) override {}
    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        *asked_ = size;
        return QPixmap(size);
    }
    QIconEngine* clone() const override { return new SizedEngine(sizes_, asked_); }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) const override { return sizes_; }

private:
    QList<QSize> sizes_;
    QSize* asked_;
};

} // namespace

class IconTest : public ThemeTest {
protected:
    void SetUp() override
    {
        ThemeTest::SetUp();
        // The themes differ in what they hold: default has a black drawing, own a red one, and
        // bare no drawing at all, so whatever bare shows has to come from default.
        writeTheme("default", "images/tovik.svg", iconFile("#000000"));
        writeTheme("own", "images/tovik.svg", iconFile("#ff0000"));
        writeTheme("own", "icon.theme", "");
        writeTheme("bare", "gui.theme", "");
    }
};

TEST_F(IconTest, GroupFileComesFromTheThemeElseFromDefault)
{
    const struct {
        const char* theme;
        QRgb colour;
    } cases[] = {{"bare", qRgb(0, 0, 0)}, {"own", qRgb(255, 0, 0)}};
    for (const auto& c : cases) {
        theme()->setTheme(c.theme);
        const QIcon icon = theme()->icon("tovik::close");
        ASSERT_FALSE(icon.isNull()) << c.theme;
        const QPixmap pixmap = icon.pixmap(QSize(32, 32));
        ASSERT_FALSE(pixmap.isNull()) << c.theme;
        EXPECT_EQ(centre(pixmap) & 0xffffff, c.colour & 0xffffff) << c.theme;
    }
}

TEST_F(IconTest, RenderKeepsTheElementsAspect)
{
    theme()->setTheme("bare");
    // The requested size is a box to fit, not the result: the 20 × 10 element in 1024 × 1024
    // becomes 1024 × 512. An empty size stands for a 32 × 32 box, hence 32 × 16.
    const struct {
        const char* name;
        QSize requested;
        QSize made;
    } cases[] = {
        {"tovik::close", QSize(1024, 1024), QSize(1024, 512)},
        {"tovik::tall", QSize(1024, 1024), QSize(512, 1024)},
        {"tovik::close", QSize(0, 0), QSize(32, 16)},
    };
    for (const auto& c : cases) {
        const QIcon icon = theme()->renderIcon(c.name, c.requested);
        ASSERT_EQ(icon.availableSizes().size(), 1) << c.name;
        EXPECT_EQ(icon.availableSizes().first(), c.made) << c.name;
    }
}

TEST_F(IconTest, MissingOrBrokenFilesGiveNullIcons)
{
    writeTheme("default", "images/broken.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect id=\"x\" width=\"");
    static const char garbage[] = "\x00\xff\xfe<<<id=\"x\"";
    // The length is passed explicitly because the data starts with a zero byte; built from the
    // bare pointer, the array would end there and the file would be empty.
    writeTheme("default", "images/garbage.svg", QByteArray(garbage, sizeof garbage - 1));
    theme()->setTheme("bare");
    const char* names[] = {"tovik::nothing", "nogroup::close", "broken::x", "garbage::x", "/no/such/file.svg",
                           "/no/such/image.png"};
    for (const char* name : names) {
        const QIcon icon = theme()->icon(name);
        EXPECT_TRUE(icon.isNull()) << name;
        EXPECT_TRUE(icon.pixmap(QSize(16, 16)).isNull()) << name;
    }
    EXPECT_TRUE(theme()->icon(QString()).isNull());
    EXPECT_TRUE(theme()->iconNames("broken").isEmpty());
    EXPECT_TRUE(theme()->iconNames("garbage").isEmpty());
}

TEST_F(IconTest, IconNamesAreTheElementIdsInFileOrder)
{
    theme()->setTheme("bare");
    EXPECT_EQ(theme()->iconNames("tovik"), QStringList({"close", "tall"}));
}

TEST_F(IconTest, WholeSvgFileByAbsolutePath)
{
    const QString path = themesFolder() + "default/images/tovik.svg";
    const QIcon icon = theme()->icon(path);
    ASSERT_FALSE(icon.isNull());
    EXPECT_FALSE(icon.pixmap(QSize(40, 40)).isNull());
}

TEST_F(IconTest, EngineReusesAPixmapWithinItsTolerance)
{
    theme()->setTheme("bare");
    QPixmap marker16(16, 16);
    // The theme's drawing is black, so a green centre proves that the stored marker was reused,
    // and any other colour that the engine rendered.
    marker16.fill(Qt::green);
    QPixmap marker18(18, 18);
    marker18.fill(Qt::green);
    const QRgb green = qRgb(0, 255, 0);

    SvgIconEngine engine("tovik::close");
    engine.addPixmap(marker16, QIcon::Normal, QIcon::Off);
    EXPECT_EQ(centre(engine.pixmap(QSize(16, 16), QIcon::Normal, QIcon::Off)), green);
    EXPECT_EQ(centre(engine.pixmap(QSize(17, 17), QIcon::Normal, QIcon::Off)), green);
    // Another mode has its own pixmap.
    EXPECT_NE(centre(engine.pixmap(QSize(16, 16), QIcon::Disabled, QIcon::Off)), green);

    // Too large: rendered again, and the rendering replaces the stored pixmap.
    const QPixmap rendered = engine.pixmap(QSize(18, 18), QIcon::Normal, QIcon::Off);
    EXPECT_EQ(rendered.size(), QSize(18, 9));
    EXPECT_NE(centre(rendered), green);

    // Puts a green 18-pixel marker in place of the black rendering. From it, 10 is more than half
    // and is scaled down, while 8 is less than half of 18 and is rendered.
    engine.addPixmap(marker18, QIcon::Normal, QIcon::Off);
    const QPixmap scaled = engine.pixmap(QSize(10, 10), QIcon::Normal, QIcon::Off);
    EXPECT_EQ(scaled.width(), 10);
    EXPECT_EQ(centre(scaled), green);
    // Less than half: rendered again.
    EXPECT_NE(centre(engine.pixmap(QSize(8, 8), QIcon::Normal, QIcon::Off)), green);

    std::unique_ptr<QIconEngine> copy(engine.clone());
    EXPECT_EQ(copy->pixmap(QSize(8, 8), QIcon::Normal, QIcon::Off).size(), QSize(8, 4));
}

TEST_F(IconTest, TintPaintsThePureBlackPixelsOfAnImageIcon)
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::white);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x)
            image.setPixel(x, y, qRgb(0, 0, 0));
    const QString path = themesFolder() + "half.png";
    ASSERT_TRUE(TestSupport::writeFile(path, pngBytes(image)));

    const QImage tinted = theme()->icon(path, "#ff0000").pixmap(QSize(16, 16)).toImage();
    ASSERT_EQ(tinted.size(), QSize(16, 16));
    EXPECT_EQ(tinted.pixel(2, 8), qRgb(255, 0, 0));
    // Tinting works as a mask: black pixels take the colour and the white ones turn transparent.
    EXPECT_EQ(qAlpha(tinted.pixel(12, 8)), 0);

    // A string that is no colour name leaves the image untinted, so both halves keep their own
    // pixels.
    const QImage plain = theme()->icon(path, "notacolour").pixmap(QSize(16, 16)).toImage();
    EXPECT_EQ(plain.pixel(12, 8), qRgb(255, 255, 255));
    EXPECT_EQ(plain.pixel(2, 8), qRgb(0, 0, 0));
}

TEST(IconPixmap, TakesTheWidestListedSizeOfAtLeast32)
{
    // Widths 16 and 24 are below 32, so 48 is asked for; with nothing wide enough, or nothing
    // listed, the request falls back to 32 × 32.
    const struct {
        QList<QSize> sizes;
        QSize asked;
    } cases[] = {
        {{QSize(16, 16), QSize(24, 24), QSize(48, 48)}, QSize(48, 48)},
        {{QSize(16, 16), QSize(24, 24)}, QSize(32, 32)},
        {{}, QSize(32, 32)},
    };
    for (const auto& c : cases) {
        QSize asked;
        // QIcon takes ownership of the engine. The variable asked starts as an invalid QSize, so a
        // request that never comes fails the comparison.
        iconPixmap(QIcon(new SizedEngine(c.sizes, &asked)));
        EXPECT_EQ(asked, c.asked);
    }
}

TEST_F(IconTest, RelativeImagesResolveWithoutChangingTheCurrentDirectory)
{
    QImage blue(4, 4, QImage::Format_ARGB32);
    blue.fill(qRgb(0, 0, 255));
    writeTheme("own", "pictures/blue.png", pngBytes(blue));
    // The reference is relative to the theme folder, not to images/ where the SVG lies:
    // pictures/blue.png is found as own/pictures/blue.png.
    writeTheme("own", "images/picture.svg",
               "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"8\" "
               "height=\"8\" viewBox=\"0 0 8 8\"><g id=\"dot\"><image x=\"0\" y=\"0\" width=\"8\" height=\"8\" "
               "xlink:href=\"pictures/blue.png\"/></g></svg>");
    theme()->setTheme("own");
    const QString before = QDir::currentPath();
    const QPixmap pixmap = theme()->icon("picture::dot").pixmap(QSize(32, 32));
    EXPECT_EQ(QDir::currentPath(), before);
    ASSERT_FALSE(pixmap.isNull());
    EXPECT_EQ(centre(pixmap) & 0xffffff, qRgb(0, 0, 255) & 0xffffff);
}

TEST(SvgText, ListsIdsInOnePass)
{
    // White space between the equals sign and the opening quote is accepted. Empty ids and ids in
    // single quotes are left out of the list.
    const struct {
        const char* svg;
        QStringList ids;
    } cases[] = {
        {"<g id=\"a\"/><g id= \"b\"/><g id=\n\"c\"/>", {"a", "b", "c"}},
        {"<g id=\"\"/><g id='x'/><g id=\"d\"/>", {"d"}},
        // An unterminated value ends the list.
        {"<g id=\"a\"/><g id=\"b/>", {"a"}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SvgText::elementIds(c.svg), c.ids) << c.svg;

    QByteArray large;
    for (int i = 0; i < 20000; ++i)
        large += "<g id=\"i" + QByteArray::number(i) + "\"/>";
    large += "<g id=\"open";
    const QStringList ids = SvgText::elementIds(large);
    ASSERT_EQ(ids.size(), 20000);
    EXPECT_EQ(ids.last(), QString("i19999"));
}

TEST(SvgText, MakesOnlyRelativeReferencesAbsolute)
{
    // A relative path gets the base and a slash in front, with either kind of quote. Fragments,
    // data and file URLs, absolute paths and an unterminated value come back unchanged.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"<image xlink:href=\"a/b.png\"/>", "<image xlink:href=\"/base/a/b.png\"/>"},
        {"<image href='c.png'/><image href=\"d.png\"/>", "<image href='/base/c.png'/><image href=\"/base/d.png\"/>"},
        {"<use xlink:href=\"#icon\"/>", "<use xlink:href=\"#icon\"/>"},
        {"<image href=\"data:image/png;base64,AAAA\"/>", "<image href=\"data:image/png;base64,AAAA\"/>"},
        {"<image href=\"/abs/e.png\"/>", "<image href=\"/abs/e.png\"/>"},
        {"<image href=\"file:///x.png\"/>", "<image href=\"file:///x.png\"/>"},
        {"<image href=\"unterminated", "<image href=\"unterminated"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SvgText::resolveReferences(c.in, "/base"), QByteArray(c.out)) << c.in;
}

} // namespace test_IconTest
