/*
 * Checks which positions and selections a LinePaintContext assigns to a display row and at which
 * x, then what LinePainter fills for whole rows and how it reads terminal attributes. PaintFixture
 * joins a document, its display lines, a scheme and a view style, and plays the paint host from
 * plain fields. A test wraps the text if it needs to, sets the fields, and only then builds a
 * context or paints. Colours are judged by the order in which a surface recorded its fills.
 */
#include "NullTestSurface.h"
#include "ViewStyleTestScheme.h"

#include "text/document/Document.h"
#include "text/layout/DisplayLineModel.h"
#include "text/layout/LinePaintContext.h"
#include "text/layout/LinePaintHost.h"
#include "text/layout/LinePainter.h"
#include "text/layout/MonospaceWrapMeasurer.h"
#include "text/layout/ViewStyle.h"
#include "text/storage/DecorationLayers.h"


#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace test_LinePaintContextTest {

namespace {

// Every character is ten wide, so a wrap width of 40 holds four of them and x values are multiples
// of ten.
constexpr double kCell = 10.0;

// At a wrap point one position is both the end of a row and the start of the next; atWrapEnd picks
// the upper row.
LayoutPosition at(int64_t position, int32_t virtualSpace = 0, bool atWrapEnd = false)
{
    LayoutPosition p;
    p.position = position;
    p.virtualSpace = virtualSpace;
    p.atWrapEnd = atWrapEnd;
    return p;
}

// Keeps the fills in painting order: the first is the bottom layer and the last lies on top.
class FillRecordingSurface : public NullTestSurface {
public:
    struct Fill {
        Rectangle rect;
        QColor colour;
    };
    void fillRectangle(Rectangle rectangle, const QColor& colour) override { fills.push_back({rectangle, colour}); }
    std::vector<Fill> fills;
};

// A document and its display lines with monospace cells, the scheme and
// view style, and the editor's answers as plain fields.
class PaintFixture : public LinePaintHost {
public:
    explicit PaintFixture(const std::string& text)
        : lines(&doc, std::make_unique<MonospaceWrapMeasurer>(kCell, 4))
    {
        doc.insertString(0, text);
        // The line model was built over an empty document, so it has to be told of the text
        // inserted since.
        lines.modified(0, static_cast<int64_t>(text.size()), 0);
        viewStyle.setColorScheme(&scheme);
        viewStyle.setDocument(&doc);
        // Puts the first character at the row's left edge, so expected x values need no margin
        // added.
        viewStyle.textStart = 0;
    }

    // Wraps at a width in pixels. Mode and width are set before applyWrapSettings, and wrapLines
    // then breaks the lines. It has to run before a context is built, because row numbers change
    // with the wrapping.
    void wrapAt(int32_t width)
    {
        lines.setWrapMode(DisplayLineModel::CharWrap);
        lines.setWrapWidth(width);
        lines.applyWrapSettings();
        int64_t first = 0;
        int64_t count = 0;
        lines.wrapLines(first, count);
    }

    // The interface's const methods hand out mutable pointers while the fixture holds its members
    // by value, hence the casts here and below.
    Document* document() const override { return const_cast<Document*>(&doc); }
    DisplayLineModel* displayLines() const override { return const_cast<DisplayLineModel*>(&lines); }
    TextStyle* schemeStyle(const QByteArray& key) const override
    {
        TextStyle* style = scheme.findStyle(key);
        return style ? style : scheme.defaultStyle();
    }
    std::vector<Range> selectionRanges() const override { return selection; }
    int mainRangeIndex() const override { return 0; }
    bool allowsVirtualSpace(bool) const override { return virtualSpace; }
    int64_t caretDisplayLine() const override { return caretLine; }

    // Declared before lines, which is constructed with its address, so it is also destroyed after
    // it.
    Document doc;
    DisplayLineModel lines;
    ViewStyleTestScheme scheme;
    ViewStyle viewStyle;
    std::vector<Range> selection;
    bool virtualSpace = false;
    // No row has this number, so no row is the caret's until a test sets one.
    int64_t caretLine = -1;
};

LinePaintHost::Range range(LayoutPosition anchor, LayoutPosition caret)
{
    LinePaintHost::Range r;
    r.anchor = anchor;
    r.caret = caret;
    return r;
}

// Rows are 16 high and stacked without gaps: row 2 spans 32 to 48. The default width shows twenty
// characters.
Window::Rectangle rowRect(int64_t row, double width = 200.0)
{
    return {0.0, row * 16.0, width, row * 16.0 + 16.0};
}

} // namespace

TEST(LinePaintContext, PositionsAtAWrapPointBelongToTheRowTheirFlagNames)
{
    PaintFixture f("abcdefgh\nxy");
    f.wrapAt(40); // "abcd" | "efgh" | "xy"
    ASSERT_EQ(f.lines.positionFromDisplayLine(1), 4);
    NullTestSurface surface;
    LinePaintContext first(&f, &surface, &f.viewStyle, 0, rowRect(0));
    LinePaintContext second(&f, &surface, &f.viewStyle, 1, rowRect(1));
    LinePaintContext last(&f, &surface, &f.viewStyle, 2, rowRect(2));

    // Position 4 ends "abcd" and starts "efgh". Without the flag it counts for the second row
    // only.
    EXPECT_FALSE(first.isOnLine(at(4)));
    EXPECT_TRUE(first.isOnLine(at(4, 0, true)));
    EXPECT_TRUE(second.isOnLine(at(4)));
    EXPECT_FALSE(second.isOnLine(at(3)));
    // 11 is the document's end, which still belongs to the last row although no character stands
    // there.
    EXPECT_TRUE(last.isOnLine(at(11)));
    EXPECT_FALSE(first.endsDocLine);
    EXPECT_TRUE(second.endsDocLine);
}

TEST(LinePaintContext, ASelectionEndingAtAWrapPointWithTheFlagStaysOnTheRowAbove)
{
    PaintFixture f("abcdefgh");
    f.wrapAt(40);
    f.selection = {range(at(1), at(4, 0, true))};
    NullTestSurface surface;
    LinePaintContext first(&f, &surface, &f.viewStyle, 0, rowRect(0));
    LinePaintContext second(&f, &surface, &f.viewStyle, 1, rowRect(1));
    EXPECT_EQ(first.ranges.size(), 1u);
    EXPECT_TRUE(second.ranges.empty());
    EXPECT_EQ(first.mainRange.caret.position, 4);

    // Without the flag the same end position is the start of the second row, so that row keeps the
    // range although none of its characters are selected.
    f.selection = {range(at(1), at(4))};
    LinePaintContext plain(&f, &surface, &f.viewStyle, 1, rowRect(1));
    EXPECT_EQ(plain.ranges.size(), 1u);
}

TEST(LinePaintContext, XOfPositionsOffTheLineOrPastTheVisiblePart)
{
    PaintFixture f("0123456789012345678901234567890\nab");
    NullTestSurface surface;
    LinePaintContext line(&f, &surface, &f.viewStyle, 0, rowRect(0, 100.0));
    EXPECT_EQ(line.xOfPosition(at(3)), 30.0);
    // The character would stand at 200, but the row is 100 wide, so the answer is one past its
    // right edge.
    EXPECT_EQ(line.xOfPosition(at(20)), 101.0); // right of the visible part
    EXPECT_EQ(line.xOfPosition(at(40)), -1.0);  // on the next document line

    LinePaintContext second(&f, &surface, &f.viewStyle, 1, rowRect(1, 100.0));
    // The second line starts at 32, after 31 digits and the line break, so 34 is two characters
    // in.
    EXPECT_EQ(second.xOfPosition(at(34)), 20.0);
    f.virtualSpace = true;
    // The context is built after the flag is set. Three virtual spaces then add three space widths
    // to the 20 of the line's end.
    LinePaintContext withSpace(&f, &surface, &f.viewStyle, 1, rowRect(1, 100.0));
    EXPECT_EQ(withSpace.xOfPosition(at(34, 3)), 20.0 + 3 * f.viewStyle.spaceWidth);
}

TEST(LinePaintContext, ClipsAndFindsSelectionsAndCarets)
{
    PaintFixture f("abc\ndef\nghi");
    f.selection = {range(at(1), at(9)), range(at(5), at(5))};
    NullTestSurface surface;
    LinePaintContext middle(&f, &surface, &f.viewStyle, 1, rowRect(1));
    ASSERT_EQ(middle.ranges.size(), 2u);
    // The middle line holds 4 to 6 with its break at 7. The range 1 to 9 is therefore cut to 4 and
    // 8, the start of the next line, which keeps the break selected.
    const LinePaintHost::Range clipped = middle.clipRange(f.selection[0]);
    EXPECT_EQ(clipped.start().position, 4);
    EXPECT_EQ(clipped.end().position, 8);
    EXPECT_TRUE(middle.rangeSelected(at(4), at(5)));
    EXPECT_TRUE(middle.caretAt(at(5), false));
    EXPECT_FALSE(middle.caretAt(at(6), false));
    // The caret range lies inside the long one, but only the main range can be nested.
    EXPECT_FALSE(middle.mainNested);

    // The range lies wholly on the third line, so nothing is left of it here and the start is -1.
    const LinePaintHost::Range missing = middle.clipRange(range(at(9), at(10)));
    EXPECT_EQ(missing.start().position, -1);
}

TEST(LinePainter, LineBackgroundAlternatesPerDisplayLineAndCaretLineIsHighlighted)
{
    PaintFixture f("abcdefgh\nxy");
    f.wrapAt(40);
    // The list's colours are dealt out by display row: row 1 takes the second although it
    // continues the document line of row 0, and row 2 starts the list again.
    f.scheme.add("line.background")->setBackground(QStringLiteral("#101010, #202020"));
    f.scheme.add("line.highlight")->setBackground(QStringLiteral("#00ff00"));
    f.viewStyle.alternatingLineColors = true;
    f.viewStyle.highlightCaretLine = true;
    f.caretLine = 1;
    LinePainter painter;
    painter.setPaintHost(&f);

    const QColor expected[] = {QColor("#101010"), QColor("#202020"), QColor("#101010")};
    for (int64_t row = 0; row < 3; ++row) {
        FillRecordingSurface surface;
        painter.paintLine(surface, f.viewStyle, row, rowRect(row));
        ASSERT_FALSE(surface.fills.empty());
        // The line background is the first fill and the caret highlight the last, so the highlight
        // covers it.
        EXPECT_EQ(surface.fills.front().colour, expected[row]) << row;
        const bool highlighted = surface.fills.back().colour == QColor("#00ff00");
        EXPECT_EQ(highlighted, row == 1) << row;
        if (highlighted) {
            // The highlight starts left of the text, by the width of the left margin.
            EXPECT_EQ(surface.fills.back().rect.left, -f.viewStyle.leftMarginWidth);
        }
    }
}

TEST(LinePainter, MissingKeysFallBackToTheDefaultStyleAndPaintLayersAreRemoved)
{
    PaintFixture f("abc");
    f.scheme.defaultStyle()->setBackground(QStringLiteral("#123456"));
    LinePainter painter;
    painter.setPaintHost(&f);
    // Painting removes "Find" and "Pair" but leaves "Keep", as the count at the end shows.
    f.doc.decorationLayer("Find", false);
    f.doc.decorationLayer("Pair", false);
    f.doc.decorationLayer("Keep", false);

    FillRecordingSurface surface;
    painter.paintLine(surface, f.viewStyle, 0, rowRect(0));
    ASSERT_FALSE(surface.fills.empty());
    EXPECT_EQ(surface.fills.front().colour, QColor("#123456"));
    painter.paintBelowLastLine(surface, f.viewStyle, {0, 16, 200, 100});
    EXPECT_EQ(surface.fills.back().colour, QColor("#123456"));

    // Only the layer that painting does not own is left.
    EXPECT_EQ(f.doc.decorations()->paintOrder().size(), 1u);
}

TEST(LinePainter, TokenHashIsStableAndAttributeColoursDecode)
{
    EXPECT_EQ(LinePainter::tokenHash("int"), LinePainter::tokenHash("int"));
    EXPECT_NE(LinePainter::tokenHash("int"), LinePainter::tokenHash("char"));
    EXPECT_EQ(LinePainter::tokenHash(""), 0u);
    // The hash reads no further than 512 bytes.
    EXPECT_EQ(LinePainter::tokenHash(QByteArray(512, 'a') + "x"), LinePainter::tokenHash(QByteArray(512, 'a') + "y"));

    ViewStyle viewStyle;
    viewStyle.ansiPalette.assign(16, QColor());
    // The only valid entry, so reading a neighbouring slot would give an invalid colour and fail
    // the check.
    viewStyle.ansiPalette[2] = QColor(1, 2, 3);
    // Background: palette entry 3 (value 3 in bits 7-30 of the high word, kind 0).
    const uint64_t paletteBack = static_cast<uint64_t>(3u << 7) << 32;
    // Stored palette values are one above the index, so 3 picks entry 2.
    EXPECT_EQ(LinePainter::attributeBackground(paletteBack, viewStyle), QColor(1, 2, 3));
    // Foreground: an RGB colour split over both words, kind bit 6 of the high word.
    const uint32_t rgb = 0x123456;
    // The low 18 bits of the colour, 0x23456, go above bit 14 of the low word. The remaining 0x4
    // goes to the bottom of the high word, where the kind bit makes it 0x44.
    const uint64_t low = static_cast<uint64_t>(rgb & 0x3FFFF) << 14;
    const uint64_t high = static_cast<uint64_t>((rgb >> 18) | 0x40u) << 32;
    EXPECT_EQ(LinePainter::attributeForeground(low | high, viewStyle), QColor(0x12, 0x34, 0x56));
    EXPECT_FALSE(LinePainter::attributeForeground(0, viewStyle).isValid());
}

} // namespace test_LinePaintContextTest
