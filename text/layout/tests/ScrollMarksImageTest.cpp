/*
 * Checks the picture of coloured marks that stands for a whole document: line changes in column 0,
 * search matches in column 1 and marks set on the document in column 2. The fixture plays the
 * host, supplying the document, its display lines, the styles and fixed view sizes. Tests put
 * state into the document, build an image object on the fixture and compare the marks it lists for
 * a given height. Two surfaces stand in for the drawing side, one recording rectangles and one
 * painting real pixels.
 */
#include "testing/TestSupport.h"
#include "text/document/Document.h"
#include "text/document/DocumentRegex.h"
#include "text/document/MatchScanner.h"
#include "text/layout/DisplayLineModel.h"
#include "text/layout/MonospaceWrapMeasurer.h"
#include "text/layout/ScrollMarksHost.h"
#include "text/layout/ScrollMarksImage.h"

#include "NullTestSurface.h"
#include "ViewStyleTestScheme.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QVariantList>

#include <algorithm>
#include <memory>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace test_ScrollMarksImageTest {

namespace {

// A view 500 pixels high with lines 10 pixels high, over a document of
// `lines` empty lines.
class MarksFixture : public ScrollMarksHost {
public:
    // Needs at least one line: n lines take n - 1 newlines, and zero would turn into a huge
    // unsigned count.
    explicit MarksFixture(int64_t lines)
    {
        document_.insertString(0, std::string(static_cast<size_t>(lines - 1), '\n'));
        // The model is created once the text is in place, so the newlines need no modified() call,
        // unlike the text typed later.
        model_ = std::make_unique<DisplayLineModel>(&document_, std::make_unique<MonospaceWrapMeasurer>(10.0, 4));
        // Every line unchanged: saved and not changed since.
        document_.setLineStateBits(0, 1, 2, document_.lineCount());
    }
    Document* document() const override { return &document_; }
    // Puts text at the start of each line, last line first so positions hold.
    void typeAtLines(std::vector<int64_t> lines, const std::string& text)
    {
        // Sorting through reverse iterators gives descending order, so 7, 9, 300, 998 are handled
        // as 998, 300, 9, 7. The list is taken by value, which leaves the caller's copy alone.
        std::sort(lines.rbegin(), lines.rend());
        for (const int64_t line : lines) {
            const int64_t position = document_.positionFromLine(line);
            document_.insertString(position, text);
            // The display lines are told of each insertion before the next one is made, with the
            // position and byte count just used.
            model_->modified(position, static_cast<int64_t>(text.size()), 0);
        }
        // Resets every line to the unchanged state, so that typed text adds no change marks to the
        // marks a test expects.
        document_.setLineStateBits(0, 1, 2, document_.lineCount());
    }
    // Runs the scanner of the slot over the whole document.
    bool scan(int slot, const std::string& pattern)
    {
        std::string error;
        DocumentRegex::Regex regex = DocumentRegex::compile(pattern, false, document_.codecDescriptor(), &error);
        if (!regex)
            return false;
        // Setting the pattern does not mean the search is done. Progress equal to the document
        // length shows that the whole text was covered; reading marks earlier could miss matches.
        document_.setMatchScannerPattern(slot, regex, 0, -1, -1);
        return TestSupport::waitUntil(
            [&] { return document_.matchScanner(slot)->progress() == document_.length(); });
    }
    DisplayLineModel* displayLines() const override { return model_.get(); }
    TextStyle* schemeStyle(const QByteArray& key) const override
    {
        // A key that is not found yields the default style here, whereas findSchemeStyle adds no
        // such fallback.
        TextStyle* style = scheme.findStyle(key);
        return style ? style : scheme.defaultStyle();
    }
    TextStyle* findSchemeStyle(const QByteArray& key) const override { return scheme.findStyleIgnoringCase(key); }
    double clientHeight() const override { return 500.0; }
    int lineHeight() const override { return 10; }
    double screenScale() const override { return 1.0; }
    bool showsChangeHistory() const override { return true; }

    // Mutable because the const document() of the host interface hands out a non-const pointer.
    mutable Document document_;
    // Holds a pointer to document_, so it is declared after it and destroyed before it.
    std::unique_ptr<DisplayLineModel> model_;
    ViewStyleTestScheme scheme;
};

// Keeps the rectangles in painting order and ignores colours, so a fill can be looked up by the
// index of its mark.
class FillRecordingSurface : public NullTestSurface {
public:
    std::vector<Rectangle> fills;
    void fillRectangle(Rectangle r, const QColor&) override { fills.push_back(r); }
};

// Fills on a pixmap of its own, as the widget layer's surface does.
class PixmapSurface : public NullTestSurface {
public:
    void initPixmap(int width, int height, bool) override
    {
        // The painter has to go before the pixmap it paints on is replaced, as Qt requires a paint
        // device to outlive its painter.
        painter.reset();
        pixmap = std::make_unique<QPixmap>(width, height);
        ++binds;
    }
    QPaintDevice* paintDevice() const override { return pixmap.get(); }
    void fillRectangle(Rectangle r, const QColor& colour) override
    {
        // Opened at the first fill rather than in initPixmap, because Qt leaves QPixmap::fill
        // undefined while a painter is active on the pixmap.
        if (!painter)
            painter = std::make_unique<QPainter>(pixmap.get());
        painter->fillRect(QRectF(r.left, r.top, r.right - r.left, r.bottom - r.top), colour);
    }
    std::unique_ptr<QPixmap> pixmap;
    // Declared after the pixmap so that it is destroyed first.
    std::unique_ptr<QPainter> painter;
    int binds = 0;
};

} // namespace

TEST(ScrollMarksImageTest, GroupsLinesIntoBlocksWhenMarksWouldBeTooThin)
{
    const struct {
        const char* name;
        int64_t lines;
        double height;
        double markHeight;
        int64_t block;
        int64_t line;
        double top;
    } cases[] = {
        // Shorter than the view: spread over the image, but only height ÷ 50 high.
        {"short document", 10, 500.0, 10.0, 1, 9, 450.0},
        {"long document", 100000, 500.0, 3.0, 600, 50000, 250.0},
        {"last line clamped", 1000, 500.0, 3.0, 6, 999, 497.0},
    };
    for (const auto& c : cases) {
        MarksFixture fixture(c.lines);
        const ScrollMarksImage image(fixture);
        const ScrollMarksImage::Geometry g = image.geometry(c.height);
        EXPECT_EQ(g.lineCount, c.lines) << c.name;
        EXPECT_DOUBLE_EQ(g.markHeight, c.markHeight) << c.name;
        EXPECT_EQ(g.block, c.block) << c.name;
        EXPECT_DOUBLE_EQ(ScrollMarksImage::markTop(g, c.height, c.line), c.top) << c.name;
    }
    MarksFixture fixture(10);
    EXPECT_TRUE(ScrollMarksImage(fixture).marks(0.0).empty());
}

TEST(ScrollMarksImageTest, ChangeMarksShowTheDecidingLineOfEachBlock)
{
    MarksFixture fixture(1000);
    fixture.scheme.add("line.saved")->setBackground(QStringLiteral("#00ff00"));
    fixture.scheme.add("line.unsaved")->setBackground(QStringLiteral("#ff8000"));
    fixture.scheme.add("line.modified")->setBackground(QStringLiteral("#0000ff"));
    Document& document = fixture.document_;
    const struct {
        int64_t line;
        uint8_t state;
    } states[] = {{10, 3}, {11, 0}, {500, 2}, {501, 0}, {900, 3}};
    // The second argument sets bits and the third clears them, so state 2 also has to clear the 1
    // that the fixture gave each line.
    for (const auto& s : states)
        document.setLineStateBits(s.line, s.state, uint8_t(~s.state & 3u), 1);

    const std::vector<ScrollMarksImage::Mark> marks = ScrollMarksImage(fixture).marks(500.0);
    const struct {
        int64_t line;
        QColor colour;
    } expected[] = {{11, QColor("#0000ff")}, {500, QColor("#ff8000")}, {900, QColor("#00ff00")}};
    // A fatal check, because the loop indexes expected by the number of marks.
    ASSERT_EQ(marks.size(), std::size(expected));
    for (size_t i = 0; i < marks.size(); ++i) {
        EXPECT_EQ(marks[i].column, 0) << i;
        EXPECT_EQ(marks[i].displayLine, expected[i].line) << i;
        EXPECT_EQ(marks[i].colour, expected[i].colour) << i;
    }
}

TEST(ScrollMarksImageTest, MarkSetsDrawOneMarkPerBlockInTheirStyleColour)
{
    MarksFixture fixture(1000);
    fixture.scheme.defaultStyle()->setForeground(QStringLiteral("#123456"));
    // Named as schemes name their styles; the document keeps the key as MARKS.RED.
    TextStyle* red = fixture.scheme.add("marks.red");
    red->setForeground(QStringLiteral("#0000ff"));
    // Both colours are set to show that the decoration foreground is preferred to the plain one.
    red->setDecorationForeground(QStringLiteral("#ff0000"));
    fixture.scheme.add("EXACT.KEY")->setBackground(QStringLiteral("#00ff00"));
    fixture.document_.setScrollbarMarks(QStringLiteral("a"), QStringLiteral("marks.red"),
                                        QVariantList{0, 3, 5, 6, 700});
    // A key the scheme does not hold takes the default style.
    fixture.document_.setScrollbarMarks(QStringLiteral("b"), QStringLiteral("no.such.style"), QVariantList{42});
    // A key the scheme holds as stored is taken as it is.
    fixture.document_.setScrollbarMarks(QStringLiteral("c"), QStringLiteral("exact.key"), QVariantList{100});
    // A mixed-case name is found whatever case the key comes back in.
    fixture.scheme.add("line.columnMarker")->setBackground(QStringLiteral("#abcdef"));
    fixture.document_.setScrollbarMarks(QStringLiteral("d"), QStringLiteral("line.columnMarker"), QVariantList{200});

    const std::vector<ScrollMarksImage::Mark> marks = ScrollMarksImage(fixture).marks(500.0);
    const struct {
        int64_t line;
        QColor colour;
    } expected[] = {{0, QColor("#ff0000")},
                    {6, QColor("#ff0000")},
                    {700, QColor("#ff0000")},
                    {42, QColor("#123456")},
                    {100, QColor("#00ff00")},
                    {200, QColor("#abcdef")}};
    ASSERT_EQ(marks.size(), std::size(expected));
    for (size_t i = 0; i < marks.size(); ++i) {
        EXPECT_EQ(marks[i].column, 2) << i;
        EXPECT_EQ(marks[i].displayLine, expected[i].line) << i;
        EXPECT_EQ(marks[i].colour, expected[i].colour) << i;
    }

    FillRecordingSurface surface;
    ScrollMarksImage(fixture).paint(surface, 300.0, 500.0);
    ASSERT_EQ(surface.fills.size(), 6u);
    EXPECT_DOUBLE_EQ(surface.fills[2].left, 200.0);
    EXPECT_DOUBLE_EQ(surface.fills[2].right, 300.0);
    EXPECT_DOUBLE_EQ(surface.fills[2].top, 350.0);
    EXPECT_DOUBLE_EQ(surface.fills[2].bottom, 353.0);
}

TEST(ScrollMarksImageTest, RendersATransparentPixmapOfTheRoundedSize)
{
    MarksFixture fixture(1000);
    fixture.scheme.add("line.bookmark")->setBackground(QStringLiteral("#ff0000"));
    fixture.document_.setScrollbarMarks(QStringLiteral("b"), QStringLiteral("line.bookmark"), QVariantList{500});

    PixmapSurface surface;
    const QPixmap pixmap = ScrollMarksImage(fixture).render(surface, 299.6, 500.2);
    ASSERT_EQ(pixmap.width(), 300);
    ASSERT_EQ(pixmap.height(), 500);
    const QImage image = pixmap.toImage();
    // Line 500 of 1000 sits at y 250 in the third column; all else stays clear.
    EXPECT_EQ(image.pixelColor(250, 251), QColor("#ff0000"));
    // The mark covers y 250 to 253, so a point at 260 in the same column lies below it, and x 50
    // lies in the first column.
    EXPECT_EQ(image.pixelColor(250, 260).alpha(), 0);
    EXPECT_EQ(image.pixelColor(50, 251).alpha(), 0);

    // No height: no picture (Qt has no pixmap without area), the surface left alone.
    EXPECT_TRUE(ScrollMarksImage(fixture).render(surface, 300.0, 0.0).isNull());
    // The single bind comes from the first render; the one without height must return before it
    // asks for a pixmap.
    EXPECT_EQ(surface.binds, 1);
}

TEST(ScrollMarksImageTest, MatchMarksJumpFromBlockToBlockSearchResultsFirst)
{
    MarksFixture fixture(1000);
    fixture.scheme.add("grep.match")->setBackground(QStringLiteral("#ffff00"));
    fixture.scheme.add("grep.mark")->setBackground(QStringLiteral("#00ffff"));
    fixture.typeAtLines({7, 9, 300, 998}, "ab");
    fixture.typeAtLines({300}, "cd");
    ASSERT_TRUE(fixture.scan(2, "ab"));
    ASSERT_TRUE(fixture.scan(0, "cd"));

    const std::vector<ScrollMarksImage::Mark> marks = ScrollMarksImage(fixture).marks(500.0);
    // Two matches in the block of lines 6 to 11 give one mark, at the first.
    const struct {
        int64_t line;
        QColor colour;
    } expected[] = {{7, QColor("#ffff00")}, {300, QColor("#ffff00")}, {998, QColor("#ffff00")},
                    {300, QColor("#00ffff")}};
    ASSERT_EQ(marks.size(), std::size(expected));
    for (size_t i = 0; i < marks.size(); ++i) {
        EXPECT_EQ(marks[i].column, 1) << i;
        EXPECT_EQ(marks[i].displayLine, expected[i].line) << i;
        EXPECT_EQ(marks[i].colour, expected[i].colour) << i;
    }
}

} // namespace test_ScrollMarksImageTest
