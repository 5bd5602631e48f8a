// Golden images: the fixture document painted through the real editor, the
// standard layout and the Qt surface in the pinned test font, compared with
// the committed pictures beside it. A difference of a few pixels within a
// small per-channel distance passes, so that font hinting noise on another
// machine does not fail the run.
//
// ARDVANE_UPDATE_GOLDEN=1 rewrites the pictures; on a mismatch the actual
// picture and a difference picture are written under the test executable's
// folder and their paths printed.
#include "text/editor/tests/TestEditor.h"

#include "app/Tovik.h"
#include "text/document/Document.h"
#include "text/editor/Selection.h"
#include "text/editor/SelectionPosition.h"
#include "text/layout/DecorationStyle.h"
#include "text/layout/DisplayLineModel.h"
#include "text/layout/LinePainter.h"
#include "text/layout/MarkerDefinition.h"
#include "text/layout/StandardLayoutFactory.h"
#include "text/layout/ViewMargin.h"
#include "text/layout/ViewStyle.h"
#include "text/layout/tests/ViewStyleTestScheme.h"
#include "text/storage/DecorationLayers.h"
#include "text/widgets/SurfaceImpl.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QVariantList>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace test_GoldenPaintTest {

namespace {

// A pixel differs when one of its channels is further off than this; a
// picture matches while at most kMaxDifferingPixels differ.
constexpr int kChannelTolerance = 48;
constexpr int kMaxDifferingPixels = 40;

QString goldenDir()
{
    return QFileInfo(QStringLiteral(__FILE__)).absolutePath() + QStringLiteral("/golden");
}

QByteArray fixtureText()
{
    QFile file(goldenDir() + QStringLiteral("/fixture.txt"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class StandardFactoryScope {
public:
    StandardFactoryScope() : previous_(LayoutFactory::installed()) { LayoutFactory::install(&factory_); }
    ~StandardFactoryScope() { LayoutFactory::install(previous_); }

private:
    StandardLayoutFactory factory_;
    LayoutFactory* previous_;
};

// Distinct, saturated colours so that a misplaced part shows at a glance.
void fillScheme(ViewStyleTestScheme& scheme)
{
    struct Key {
        const char* name;
        const char* fore;
        const char* back;
    } keys[] = {
        {"line.background", nullptr, "#ffffff"},
        {"line.caret.normal", "#e00000", nullptr},
        {"line.wrapSymbol", "#0080ff", nullptr},
        {"line.indentGuide", "#a0a0a0", nullptr},
        {"line.bookmark", "#ffffff", "#2060c0"},
        {"line.modified", nullptr, "#f0b000"},
        {"line.unsaved", nullptr, "#e04040"},
        {"line.saved", nullptr, "#30b030"},
        {"text.whiteSpace", "#ff80ff", nullptr},
        {"text.controlChar", "#ffffff", "#606060"},
        {"hex.division", "#00a000", "#ffd0ff"},
        {"margin.number", "#707070", "#f0f0f0"},
        {"margin.symbol", nullptr, "#e8e8ff"},
        {"margin.fold", "#808080", "#fff0e0"},
        {"margin.text", "#004000", "#e0ffe0"},
        {"margin.blank", nullptr, "#d0d0d0"},
        {"margin.timestamp", "#400040", "#ffe0ff"},
    };
    TextStyle* text = scheme.defaultStyle();
    text->setForeground(QStringLiteral("#000000"));
    text->setBackground(QStringLiteral("#ffffff"));
    for (const Key& key : keys) {
        TextStyle* style = scheme.add(key.name);
        if (key.fore)
            style->setForeground(QString::fromLatin1(key.fore));
        if (key.back)
            style->setBackground(QString::fromLatin1(key.back));
    }
    TextStyle* selection = scheme.add("text.selection");
    selection->setDecorationForeground(QStringLiteral("#3050ff"));
    selection->setDecorationBackground(QStringLiteral("#a0b4ff"));
    TextStyle* inserted = scheme.add("text.inserted");
    inserted->setDecorationForeground(QStringLiteral("#00a000"));
    inserted->setDecorationBackground(QStringLiteral("#b0f0b0"));
}

ViewMargin margin(int32_t type, int32_t width, uint32_t mask = 0)
{
    ViewMargin m;
    m.setType(type);
    m.setVisible(true);
    m.setWidth(width);
    m.mask = mask;
    return m;
}

// An 9×9 two-colour picture in the XPM text form.
const char* const kXpm = "/* XPM */\n"
                         "static char* m[] = {\n"
                         "\"9 9 3 1\",\n"
                         "\"  c None\",\n"
                         "\"r c #d00000\",\n"
                         "\"y c #f0d000\",\n"
                         "\"    r    \",\n"
                         "\"   ryr   \",\n"
                         "\"  ryyyr  \",\n"
                         "\" ryyyyyr \",\n"
                         "\"ryyyyyyyr\",\n"
                         "\" ryyyyyr \",\n"
                         "\"  ryyyr  \",\n"
                         "\"   ryr   \",\n"
                         "\"    r    \"};\n";

// A 9×9 RGBA picture: a green square with a transparent cross through it.
QByteArray rgbaPixels()
{
    QByteArray pixels;
    for (int y = 0; y < 9; ++y) {
        for (int x = 0; x < 9; ++x) {
            const bool cross = x == 4 || y == 4;
            pixels += char(0x10);
            pixels += char(cross ? 0 : 0xA0);
            pixels += char(0x40);
            pixels += char(cross ? 0 : 0xFF);
        }
    }
    return pixels;
}

// The fixture in a focused editor with every paint feature switched on.
struct GoldenEditor {
    GoldenEditor(int width, int height) : width(width), height(height), window(Window::Rectangle{0, 0, double(width), double(height)})
    {
        fillScheme(scheme);
        editor.setMainWindow(&window);
        editor.viewStyle().setColorScheme(&scheme);
        const QByteArray text = fixtureText();
        // Loaded as a file is, not as an edit: no change bars yet.
        send(2012, false);
        send(2181, text);
        send(2012, true);
        send(2175);
        send(30037, false); // no blinking: the caret is always drawn
        editor.setHasFocus(true);
    }

    QVariant send(int32_t message, const QVariant& w = QVariant(), const QVariant& l = QVariant())
    {
        return editor.sendMessage(message, w, l);
    }

    int64_t find(const char* needle) const
    {
        return editor.document() ? static_cast<int64_t>(fixtureText().indexOf(needle)) : -1;
    }

    void restyle()
    {
        editor.invalidateStyle();
        editor.refreshViewStyle();
        editor.updateWrapWidth();
        DisplayLineModel* lines = editor.displayLineModel();
        int64_t first = 0;
        int64_t count = lines->displayLineCount() + 64;
        lines->wrapLines(first, count);
    }

    // Paints the whole view through the editor's own paint.
    QImage paint()
    {
        QImage image(width, height, QImage::Format_ARGB32);
        image.setDevicePixelRatio(1.0);
        image.fill(Qt::white);
        SurfaceImpl surface;
        surface.initWithDevice(&image, nullptr);
        editor.paint(surface, Window::Rectangle{0, 0, double(width), double(height)});
        surface.release();
        return image;
    }

    int width;
    int height;
    ViewStyleTestScheme scheme;
    StandardFactoryScope factory;
    RecordingWindow window;
    TestEditor editor;
};

struct Comparison {
    int differing = 0;
    QImage difference;
};

Comparison compare(const QImage& actual, const QImage& expected)
{
    Comparison result;
    result.difference = QImage(actual.size(), QImage::Format_ARGB32);
    result.difference.fill(qRgb(255, 255, 255));
    for (int y = 0; y < actual.height(); ++y) {
        for (int x = 0; x < actual.width(); ++x) {
            const QRgb a = actual.pixel(x, y);
            const QRgb e = expected.pixel(x, y);
            const int d = std::max({std::abs(qRed(a) - qRed(e)), std::abs(qGreen(a) - qGreen(e)),
                                    std::abs(qBlue(a) - qBlue(e))});
            if (d > kChannelTolerance) {
                ++result.differing;
                result.difference.setPixel(x, y, qRgb(255, 0, 0));
            } else if (d > 0) {
                result.difference.setPixel(x, y, qRgb(255, 200, 200));
            } else {
                // The picture faintly, so a difference can be placed.
                const int grey = 200 + qGray(a) * 55 / 255;
                result.difference.setPixel(x, y, qRgb(grey, grey, grey));
            }
        }
    }
    return result;
}

// Compares with golden/NAME.png; rewrites it instead when asked to.
void expectMatchesGolden(const QImage& actual, const QString& name)
{
    const QString path = goldenDir() + QLatin1Char('/') + name + QStringLiteral(".png");
    const QImage rgb = actual.convertToFormat(QImage::Format_RGB32);
    if (qEnvironmentVariableIntValue("ARDVANE_UPDATE_GOLDEN") == 1) {
        ASSERT_TRUE(rgb.save(path, "PNG")) << qPrintable(path);
        return;
    }
    const QImage expected = QImage(path).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(expected.isNull()) << "no golden picture " << qPrintable(path)
                                    << " (ARDVANE_UPDATE_GOLDEN=1 writes it)";
    Comparison comparison;
    if (expected.size() == rgb.size())
        comparison = compare(rgb, expected);
    else
        comparison.differing = rgb.width() * rgb.height();
    if (comparison.differing <= kMaxDifferingPixels)
        return;
    const QString out = QCoreApplication::applicationDirPath() + QStringLiteral("/golden-out");
    QDir().mkpath(out);
    const QString actualPath = out + QLatin1Char('/') + name + QStringLiteral(".actual.png");
    const QString differencePath = out + QLatin1Char('/') + name + QStringLiteral(".diff.png");
    rgb.save(actualPath, "PNG");
    if (!comparison.difference.isNull())
        comparison.difference.save(differencePath, "PNG");
    ADD_FAILURE() << qPrintable(name) << ": " << comparison.differing << " pixels differ from " << qPrintable(path)
                  << "\n  actual:     " << qPrintable(actualPath) << "\n  difference: " << qPrintable(differencePath);
}

bool near(QRgb pixel, const QColor& colour, int tolerance)
{
    return std::abs(qRed(pixel) - colour.red()) <= tolerance && std::abs(qGreen(pixel) - colour.green()) <= tolerance
           && std::abs(qBlue(pixel) - colour.blue()) <= tolerance;
}

// The leftmost and rightmost x of pixels near the colour in rows [top, bottom); -1 when none.
std::pair<int, int> spanOf(const QImage& image, const QColor& colour, int top, int bottom, int tolerance = 60)
{
    int left = -1;
    int right = -1;
    for (int y = std::max(0, top); y < std::min(bottom, image.height()); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (near(image.pixel(x, y), colour, tolerance)) {
                left = left < 0 ? x : std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    return {left, right};
}

} // namespace

TEST(GoldenPaint, TextViewWithMarginsMarkersDecorationsAndAStreamSelection)
{
    GoldenEditor golden(720, 330);
    ASSERT_FALSE(fixtureText().isEmpty());
    ViewStyle& style = golden.editor.viewStyle();
    style.margins.clear();
    ViewMargin numbers = margin(Tovik::MarginNumber, 28);
    numbers.setTrackChange(true);
    numbers.setAlignment(ViewMargin::AlignRight);
    style.margins.push_back(numbers);
    style.margins.push_back(margin(Tovik::MarginSymbol, 16, 0x0000FFFFu));
    style.margins.push_back(margin(Tovik::MarginSymbol, 16, 0x7FFF0000u));
    style.margins.push_back(margin(Tovik::MarginFold, 14));
    style.margins.push_back(margin(Tovik::MarginText, 40));
    style.margins.push_back(margin(Tovik::MarginTimestamp, 30));
    style.margins.push_back(margin(Tovik::MarginBlank, 6));
    style.whiteSpaceVisibility = Tovik::Anywhere;
    style.indentGuideVisible = true;
    style.indentGuideStyle = Tovik::RealGuide;
    golden.send(30142, Tovik::WordWrap);
    golden.send(30143, true);

    // Markers: the built-in symbols in the first symbol margin, one a line;
    // the pictures, a character and the line symbols in the second.
    const int32_t firstColumn[] = {
        MarkerDefinition::SymbolBookmark,  MarkerDefinition::SymbolCircle,   MarkerDefinition::SymbolRoundedBox,
        MarkerDefinition::SymbolArrowRight, MarkerDefinition::SymbolSmallBox, MarkerDefinition::SymbolShortArrowRight,
        MarkerDefinition::SymbolArrowDown, MarkerDefinition::SymbolArrowUp,  MarkerDefinition::SymbolMinus,
        MarkerDefinition::SymbolPlus,      MarkerDefinition::SymbolBoxMinus, MarkerDefinition::SymbolBoxPlus,
        MarkerDefinition::SymbolDots,      MarkerDefinition::SymbolChevrons, MarkerDefinition::SymbolFullBox,
        MarkerDefinition::SymbolLeftBar,
    };
    for (int marker = 0; marker < 16; ++marker) {
        golden.send(2040, marker, firstColumn[marker]);
        golden.send(2043, marker, marker);
    }
    golden.send(2049, 16, QByteArray(kXpm));
    golden.send(2624, 9);
    golden.send(2625, 9);
    golden.send(2651, 100);
    golden.send(2626, 17, rgbaPixels());
    golden.send(2040, 18, MarkerDefinition::SymbolCharacterBase + 'Q');
    golden.send(2040, 19, MarkerDefinition::SymbolLineUp);
    golden.send(2040, 20, MarkerDefinition::SymbolLineDown);
    golden.send(2040, 21, MarkerDefinition::SymbolLineRight);
    for (int marker = 16; marker <= 21; ++marker)
        golden.send(2043, marker - 16, marker);
    golden.send(2530, 0, QByteArray("text"));
    golden.send(2530, 3, QByteArray("note"));

    // Change bars: a saved edit, then one not saved.
    golden.send(2014);
    golden.editor.document()->insertString(golden.find("return"), "  ");
    golden.send(2014);
    golden.editor.document()->insertString(golden.editor.document()->positionFromLine(4), " ");

    // One decoration style for each word of its line.
    const QByteArray decorations = fixtureText().mid(golden.find("solid"));
    const struct {
        const char* word;
        DecorationStyle style;
    } words[] = {
        {"solid", DecorationSolidLine}, {"wavy", DecorationWavyLine},   {"strike", DecorationStrikeLine},
        {"fill", DecorationBackground}, {"box", DecorationBox},         {"round", DecorationRoundBox},
        {"dash", DecorationDashLine},   {"dots", DecorationDotLine},    {"double", DecorationDoubleLine},
        {"thick", DecorationThickLine},
    };
    // Positions shifted by the two edits above, both before this line.
    const int64_t base = golden.editor.document()->positionFromLine(9);
    for (const auto& word : words) {
        const int64_t at = base + decorations.indexOf(word.word);
        golden.send(20202, QByteArray("golden"),
                    QVariantList{qlonglong(at), int(qstrlen(word.word)), int(word.style), QByteArray("text.inserted")});
    }
    const size_t layers = golden.editor.document()->decorations()->paintOrder().size();

    // A stream selection over three rows, the caret at its end.
    const int64_t from = golden.editor.document()->positionFromLine(2) + 5;
    const int64_t to = golden.editor.document()->positionFromLine(4) + 2;
    golden.send(2160, qlonglong(from), qlonglong(to));
    golden.restyle();

    ASSERT_TRUE(golden.editor.viewStyle().wrapSymbolVisible);
    expectMatchesGolden(golden.paint(), QStringLiteral("text"));
    // What painting lays on the document for its own use is gone again.
    EXPECT_EQ(golden.editor.document()->decorations()->paintOrder().size(), layers);
}

TEST(GoldenPaint, EveryCaretShapeOnAColumnSelection)
{
    // One strip a shape, stacked into one picture.
    const Tovik::CaretShape shapes[] = {Tovik::LineCaret, Tovik::BlockCaret, Tovik::RectangleCaret,
                                        Tovik::UnderlineCaret};
    const int stripWidth = 240;
    const int stripHeight = 70;
    QImage all(stripWidth, stripHeight * 4, QImage::Format_RGB32);
    all.fill(Qt::white);
    QPainter painter(&all);
    int top = 0;
    for (Tovik::CaretShape shape : shapes) {
        GoldenEditor golden(stripWidth, stripHeight);
        ViewStyle& style = golden.editor.viewStyle();
        style.margins.clear();
        style.caretShape = shape;
        style.whiteSpaceVisibility = Tovik::Anywhere;
        const int64_t anchor = golden.editor.document()->positionFromLine(0) + 2;
        const int64_t caret = golden.editor.document()->positionFromLine(2) + 6;
        golden.send(2160, qlonglong(anchor), qlonglong(caret));
        golden.send(20180); // stream to column
        ASSERT_TRUE(golden.editor.selection().isRectangular());
        golden.restyle();
        golden.editor.setTopDisplayLine(0);
        painter.drawImage(0, top, golden.paint());
        top += stripHeight;
    }
    painter.end();
    expectMatchesGolden(all, QStringLiteral("carets"));
}

TEST(GoldenPaint, HexRowsWithDivisionsChangeBarsAndASelection)
{
    GoldenEditor golden(720, 150);
    ViewStyle& style = golden.editor.viewStyle();
    style.margins.clear();
    // The change bars in a narrow margin of their own, beside the offsets.
    ViewMargin bars = margin(Tovik::MarginBlank, 4);
    bars.setTrackChange(true);
    style.margins.push_back(bars);
    style.margins.push_back(margin(Tovik::MarginNumber, 60));
    golden.send(30094, true);
    golden.send(30091, 16);
    style.hexDivisionColumns = 4;
    golden.send(2014);
    golden.editor.document()->insertString(40, "ab");
    const int64_t from = 5;
    const int64_t to = 38;
    golden.send(2160, qlonglong(from), qlonglong(to));
    golden.restyle();
    const QImage image = golden.paint();
    expectMatchesGolden(image, QStringLiteral("hex"));

    // The selection covers bytes 5 to 37: rows 0 to 2, in the digits and in
    // the text column alike; none of the fourth row.
    const QColor fill("#a0b4ff");
    const int h = style.lineHeight;
    const int textColumn = static_cast<int>(style.textStart + golden.editor.fixedLineWidth());
    for (int row = 0; row < 4; ++row) {
        int digits = 0;
        int column = 0;
        for (int y = row * h; y < (row + 1) * h; ++y) {
            for (int x = style.textStart; x < image.width(); ++x) {
                if (image.pixel(x, y) == fill.rgb())
                    ++(x < textColumn ? digits : column);
            }
        }
        EXPECT_EQ(digits > 0, row < 3) << "row " << row << ": the digits' selection";
        EXPECT_EQ(column > 0, row < 3) << "row " << row << ": the text column's selection";
    }
}

TEST(GoldenPaint, HexOffsetsStayClearOfTheFirstByte)
{
    // Offsets in blue, bytes in black: the last blue column of the first row
    // must lie left of the first byte's cell and of its first black column.
    const struct {
        int32_t alignment;
        int32_t rightPadding;
        int32_t columns;
        int32_t base;
    } cases[] = {
        {0, 0, 16, 16}, {ViewMargin::AlignRight, 0, 16, 16}, {ViewMargin::AlignCenter, 0, 8, 16},
        {ViewMargin::AlignRight, 3, 16, 16}, {0, 0, 4, 2}, {ViewMargin::AlignRight, 0, 32, 8},
    };
    for (const auto& c : cases) {
        GoldenEditor golden(720, 60);
        golden.scheme.findStyle("margin.number")->setForeground(QStringLiteral("#0000ff"));
        // The first row holds the caret, and the caret row's offset is drawn in
        // "line.highlight"'s colour (the scheme's default text colour, black,
        // while that key is missing), so it is made blue too.
        golden.scheme.add("line.highlight")->setForeground(QStringLiteral("#0000ff"));
        ViewStyle& style = golden.editor.viewStyle();
        style.margins.clear();
        ViewMargin numbers = margin(Tovik::MarginNumber, 60);
        numbers.setAlignment(c.alignment);
        numbers.setRightPadding(c.rightPadding);
        style.margins.push_back(numbers);
        golden.send(30094, true);
        golden.send(30091, c.columns);
        golden.send(30090, c.base);
        golden.send(2160, 0, 0);
        golden.send(30037, false);
        golden.editor.setHasFocus(false);
        golden.restyle();
        const QImage image = golden.paint();
        const int h = style.lineHeight;
        const int cell = static_cast<int>(
            std::floor(golden.editor.xFromPosition(SelectionPosition(0)) + style.textStart));
        int lastBlue = -1;
        int firstBlack = image.width();
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                if (qBlue(p) - std::max(qRed(p), qGreen(p)) > 60)
                    lastBlue = std::max(lastBlue, x);
                else if (x >= style.textStart && qGray(p) < 128)
                    firstBlack = std::min(firstBlack, x);
            }
        }
        const std::string name = "alignment " + std::to_string(c.alignment) + ", padding "
                                 + std::to_string(c.rightPadding) + ", " + std::to_string(c.columns)
                                 + " columns, base " + std::to_string(c.base);
        EXPECT_GE(lastBlue, 0) << name;
        EXPECT_LT(lastBlue, cell) << name;
        // At least a space apart, as the bytes are from each other.
        EXPECT_GE(firstBlack - lastBlue, static_cast<int>(style.spaceWidth)) << name;
    }
}

TEST(GoldenPaint, TextNumbersAndMarksKeepTheirDistanceAndLinesAreCrisp)
{
    const QColor numbers("#0000ff");
    const QColor marginBack("#f0f0f0");
    const QColor caret("#e00000");
    const QColor box("#000080");
    const QColor name("#ffff00");
    const QColor line("#00a000");

    GoldenEditor golden(420, 260);
    golden.scheme.findStyle("margin.number")->setForeground(numbers.name());
    golden.scheme.findStyle("text.controlChar")->setForeground(box.name());
    golden.scheme.findStyle("text.controlChar")->setBackground(name.name());
    QByteArray text = "wavy solid\n";
    for (int i = 1; i < 9; ++i)
        text += "line\n";
    text += "a \x1b b\nend\n";
    golden.send(2181, text);
    ViewStyle& style = golden.editor.viewStyle();
    style.margins.clear();
    ViewMargin numberMargin = margin(Tovik::MarginNumber, 1);
    numberMargin.setAlignment(ViewMargin::AlignRight);
    style.margins.push_back(numberMargin);
    golden.editor.updateNumberMarginWidths();
    golden.send(20202, QByteArray("golden"), QVariantList{0, 4, int(DecorationWavyLine), QByteArray("text.inserted")});
    golden.send(20202, QByteArray("golden"), QVariantList{5, 5, int(DecorationSolidLine), QByteArray("text.inserted")});
    golden.send(2160, 0, 0);
    golden.restyle();
    const QImage image = golden.paint().convertToFormat(QImage::Format_RGB32);
    const int h = style.lineHeight;

    // The text and a caret before its first character stay clear of the margin,
    // whose colour runs from the view's edge (read below the last line).
    int marginEnd = -1;
    while (marginEnd + 1 < image.width() && near(image.pixel(marginEnd + 1, image.height() - 2), marginBack, 2))
        ++marginEnd;
    ASSERT_GT(marginEnd, 0);
    EXPECT_GE(style.textStart - (marginEnd + 1), 3) << "the text's first column touches the margin";
    EXPECT_GT(spanOf(image, Qt::black, h, 2 * h, 100).first, style.textStart - 1) << "ink left of the text";
    EXPECT_GE(spanOf(image, caret, 0, h, 60).first - marginEnd, 3) << "the caret at column 0 touches the margin";

    // Line numbers stay inside their margin and off the view's edge: "10" on the tenth row.
    EXPECT_LT(spanOf(image, numbers, 9 * h, 10 * h, 100).second, marginEnd);
    EXPECT_GE(spanOf(image, numbers, 9 * h, 10 * h, 100).first, 4) << "the line number touches the view's left edge";

    // A control character's name sits in the middle of its box.
    const int boxRow = 9 * h + style.ascent - 3;
    const std::pair<int, int> boxSpan = spanOf(image, box, boxRow, boxRow + 1, 40);
    const std::pair<int, int> nameSpan = spanOf(image, name, 9 * h, 10 * h, 80);
    ASSERT_GE(boxSpan.first, 0);
    ASSERT_GE(nameSpan.first, 0);
    EXPECT_LE(std::abs((nameSpan.first - boxSpan.first) - (boxSpan.second - nameSpan.second)), 1)
        << "box " << boxSpan.first << ".." << boxSpan.second << ", name " << nameSpan.first << ".." << nameSpan.second;

    // Under the first row's words: a wave that rises and falls by pixels, and
    // a solid line that lies on one pixel row at full strength.
    const double wordsStart = style.textStart;
    const double wordsMiddle = golden.editor.xFromPosition(SelectionPosition(5)) + style.textStart;
    int waveTop = h;
    int waveBottom = -1;
    int fullRows = 0;
    for (int y = style.ascent; y < h; ++y) {
        int waveInk = 0;
        int solidFull = 0;
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            // The wave's slopes are drawn at part strength: any clearly green pixel counts.
            if (x >= wordsStart && x < wordsMiddle - 4 && qGreen(p) - qRed(p) > 60)
                ++waveInk;
            if (x >= wordsMiddle + 1 && near(p, line, 12))
                ++solidFull;
        }
        if (waveInk > 0) {
            waveTop = std::min(waveTop, y);
            waveBottom = std::max(waveBottom, y);
        }
        fullRows += solidFull >= 20 ? 1 : 0;
    }
    EXPECT_GE(waveBottom - waveTop, 2) << "the wave looks like a solid line";
    EXPECT_EQ(fullRows, 1) << "the solid underline is blurred over two pixel rows";

    // Hex offsets keep off the view's edge too.
    GoldenEditor hex(420, 60);
    hex.scheme.findStyle("margin.number")->setForeground(numbers.name());
    hex.scheme.add("line.highlight")->setForeground(numbers.name());
    ViewStyle& hexStyle = hex.editor.viewStyle();
    hexStyle.margins.clear();
    hexStyle.margins.push_back(margin(Tovik::MarginNumber, 1));
    hex.send(30094, true);
    hex.editor.updateNumberMarginWidths();
    hex.restyle();
    const QImage hexImage = hex.paint().convertToFormat(QImage::Format_RGB32);
    EXPECT_GE(spanOf(hexImage, numbers, 0, hexStyle.lineHeight, 100).first, 4)
        << "the offset touches the view's left edge";
}

} // namespace test_GoldenPaintTest
