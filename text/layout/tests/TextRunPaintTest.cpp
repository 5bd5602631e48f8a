/*
 * Runs the text painter over real line layouts and checks what reaches a recording surface. A test
 * sets up the host, makes a LinePaintContext for one display line, lets PaintSegmentBuilder fill
 * in the segments and has TextRunPainter draw them; where a test skips the builder, the painting
 * call prepares the segments itself. The fixture gives its styles distinct colours, so a recorded
 * colour tells which style or rule was used. A context keeps its segments, so a changed setting is
 * tested with a new one.
 */
#include "SelectionPaintTestHost.h"
#include "TextRunTestSurface.h"

#include "text/layout/LineLayoutHost.h"
#include "text/layout/PaintSegmentBuilder.h"
#include "text/layout/PreeditText.h"
#include "text/layout/TextRunHost.h"
#include "text/layout/TextRunPainter.h"

#include <QFontDatabase>
#include <QFontInfo>

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace test_TextRunPaintTest {

namespace {

// The selection test host with real line layouts over its document and the
// text-run answers (blink phase) as plain fields.
class TextRunHostFixture : public SelectionPaintTestHost, public TextRunHost {
public:
    // The nested layout host receives a reference to a fixture still under construction, which
    // works because it merely stores it. It is handed to the line model in the body, when both
    // exist.
    explicit TextRunHostFixture(const std::string& text)
        : SelectionPaintTestHost(text),
          layoutHost(*this)
    {
        lines.setLayoutHost(&layoutHost);
        scheme.add("text.controlChar");
        scheme.add("text.whiteSpace")->setForeground(QStringLiteral("#00ff00"));
        scheme.add("line.wrapSymbol")->setForeground(QStringLiteral("#0000ff"));
        TextStyle* base = scheme.defaultStyle();
        base->setForeground(QStringLiteral("#101010"));
        base->setBackground(QStringLiteral("#f0f0f0"));
        // A line caret leaves words whole; the block caret test changes this to get a split.
        viewStyle.caretShape = Tovik::LineCaret;
    }

    // Two hex digits a byte, then the byte itself in the text column.
    QString nextHexDigit(LayoutPosition* cursor) const override
    {
        // The cast to an unsigned byte keeps values from 0x80 up from turning negative, and the
        // zero fill gives small bytes two digits: 0x01 becomes "01".
        const QString digits = QStringLiteral("%1").arg(static_cast<uint8_t>(doc.charAt(cursor->position)), 2, 16,
                                                          QLatin1Char('0')).toUpper();
        const QString digit = digits.mid(cursor->virtualSpace, 1);
        // The virtual space serves as the digit index within a byte. For "A" (0x41) the first call
        // returns "4" and leaves it at 1; the second returns "1", sets it back to 0 and moves on
        // to the next byte.
        if (++cursor->virtualSpace == 2) {
            cursor->virtualSpace = 0;
            ++cursor->position;
        }
        return digit;
    }
    QString nextTextCell(int64_t* position) const override
    {
        const char c = doc.charAt((*position)++);
        // Bytes from 0x80 up become a dot whether char is signed or not: as negative values they
        // fail the first comparison, as positive ones the second.
        return c >= 0x20 && c < 0x7F ? QString(QLatin1Char(c)) : QStringLiteral(".");
    }
    // The hex test relies on this width: its text column starts 100 pixels after the line's
    // origin.
    double fixedLineWidth() const override { return 100.0; }
    PreeditText* preedit() const override { return composition; }
    int64_t preeditCaretDisplayLine() const override { return 0; }

    bool allowsVirtualSpace(bool) const override { return virtualSpace; }
    bool blinkVisible() const override { return blinkShown; }
    // Counts the painter's reports of blinking text, so a test can tell that they come even while
    // the text is hidden.
    void noteBlinkingText() const override { ++blinkNoted; }

    class Layout : public LineLayoutHost {
    public:
        explicit Layout(TextRunHostFixture& owner) : owner_(owner) {}
        Document* document() const override { return &owner_.doc; }
        // Widths come from the style's font here and not from the ten-pixel cell of the base
        // class, so tests compare with positions in the context rather than with fixed pixels.
        double spaceWidth() const override { return owner_.scheme.defaultStyle()->charWidth(' '); }
        TextStyle* schemeStyle(const QString& name) const override
        {
            return owner_.schemeStyle(name.toUtf8());
        }
        GridColumns gridColumns() const override { return grid; }
        uint32_t hiddenRegionAt(int64_t position, int64_t* end) const override
        {
            // Without hide layers the answer covers the rest of the document at once: kind 0,
            // ending at the document's length.
            if (!owner_.lines.hasHideLayers()) {
                *end = owner_.doc.length();
                return 0;
            }
            const DisplayLineModel::HiddenAt hidden = owner_.lines.hiddenRegionAt(position);
            *end = hidden.end;
            return hidden.kind;
        }

        // Null means no cell grid; a test sets a function that gives the number of columns for a
        // character.
        GridColumns grid = nullptr;

    private:
        TextRunHostFixture& owner_;
    };

    Layout layoutHost;
    PreeditText* composition = nullptr;
    bool virtualSpace = false;
    bool blinkShown = true;
    mutable int blinkNoted = 0;
};

using Shape = TextRunTestSurface::Shape;

// Returns the shapes of one kind in the order they were drawn, which lets tests pick them by
// index.
std::vector<Shape> shapesOf(const TextRunTestSurface& surface, const char* what)
{
    std::vector<Shape> found;
    for (const Shape& s : surface.shapes) {
        if (s.what == what)
            found.push_back(s);
    }
    return found;
}

QStringList textsOf(const TextRunTestSurface& surface)
{
    QStringList texts;
    for (const Shape& s : shapesOf(surface, "text"))
        texts << s.text;
    return texts;
}

} // namespace

TEST(TextRunPaintTest, SegmentsFollowEachOtherAndWordsDrawAsOneString)
{
    // The literal is split after \x01 because a following "d" would be read as one more hex digit
    // of the escape.
    TextRunHostFixture host("ab_1 c\x01" "d\n");
    TextRunTestSurface surface;
    LinePaintContext context(&host, &surface, &host.viewStyle, 0, TextRunHostFixture::rowRect(0, 400.0));
    PaintSegmentBuilder::build(context);

    ASSERT_FALSE(context.needsLayout);
    // Four word characters, the space, "c", the control character and "d" make eight; the line end
    // is not among them.
    ASSERT_EQ(context.segments.size(), 8u);
    double x = context.originX;
    int64_t position = 0;
    for (const PaintSegment& s : context.segments) {
        // A segment starts exactly where the one before it ended, has some width and moves the
        // position forward, so there are no gaps or overlaps.
        EXPECT_DOUBLE_EQ(s.xStart, x);
        EXPECT_GT(s.xEnd, s.xStart);
        EXPECT_GT(s.end.position, position);
        x = s.xEnd;
        position = s.end.position;
    }
    EXPECT_EQ(context.segments[6].kind, PaintSegment::ControlChar);
    EXPECT_EQ(context.segments[6].style, host.scheme.findStyle("text.controlChar"));

    TextRunPainter::paintText(context);
    // "ab_1" is one text call; the space has no ink; the control character is a box.
    EXPECT_EQ(textsOf(surface), (QStringList{"ab_1", "c", "SOH", "d"}));
    const auto boxes = shapesOf(surface, "roundRect");
    ASSERT_EQ(boxes.size(), 1u);
    // The box is filled with the foreground of the control character style, and the name stands on
    // it.
    EXPECT_EQ(boxes[0].back, host.scheme.findStyle("text.controlChar")->foreground(0));
    const auto text = shapesOf(surface, "text");
    EXPECT_DOUBLE_EQ(text[0].rectangle.left, context.segments[0].xStart);
    EXPECT_DOUBLE_EQ(text[0].baseline, host.viewStyle.ascent);
}

// A flood of punctuation on a terminal's grid (echoed cursor reports) cost a
// text call a character; the cells place it the same drawn as one string. A
// font whose contextual alternates turn "->" or "!=" into one mark keeps
// drawing punctuation alone, as it did before, so no ligature forms.
TEST(TextRunPaintTest, OnACellGridPunctuationJoinsTheWordsAroundIt)
{
    const QString firaCode = QStringLiteral("/usr/share/fonts/truetype/firacode/FiraCode-Regular.ttf");
    // The font has to be registered before the loop asks for its family by name.
    ASSERT_NE(QFontDatabase::addApplicationFont(firaCode), -1)
        << "Fira Code is missing (Debian package fonts-firacode, installed by scripts/setup)";
    // Without the grid, and for the ligature font in both cases, a punctuation mark is a call of
    // its own, while "40" and "1R" still join as words.
    const QStringList alone{"^", "[", "[", "40", ";", "1R", "a", "-", ">", "b", "!", "=", "c"};
    const struct {
        const char* family;
        bool grid;
        QStringList texts;
    } cases[] = {
        {"DejaVu Sans Mono", false, alone},
        {"DejaVu Sans Mono", true, {"^[[40;1R", "a->b", "!=", "c"}},
        {"Fira Code", false, alone},
        {"Fira Code", true, alone},
    };
    for (const auto& c : cases) {
        TextRunHostFixture host("^[[40;1R a->b != c\n");
        host.scheme.defaultStyle()->setFontFamily(QString::fromLatin1(c.family));
        // Qt silently substitutes a font it cannot find, and the case would then test the wrong
        // one, so the family in use is checked first.
        ASSERT_EQ(QFontInfo(host.scheme.defaultStyle()->font()).family(), QString::fromLatin1(c.family));
        if (c.grid)
            host.layoutHost.grid = [](uint32_t) { return 1; };
        TextRunTestSurface surface;
        LinePaintContext context(&host, &surface, &host.viewStyle, 0, TextRunHostFixture::rowRect(0, 400.0));
        TextRunPainter::paintText(context);
        // Joined into one string, so a failure prints both splits side by side.
        EXPECT_EQ(textsOf(surface).join(QLatin1Char('|')), c.texts.join(QLatin1Char('|')))
            << c.family << (c.grid ? " on the grid" : " off the grid");
        const auto text = shapesOf(surface, "text");
        ASSERT_FALSE(text.empty());
        // Joining does not move the text: the first run still starts at its first segment.
        EXPECT_DOUBLE_EQ(text[0].rectangle.left, context.segments[0].xStart);
    }
}

TEST(TextRunPaintTest, WhiteSpaceMarksFollowTheVisibilitySetting)
{
    struct Case {
        Tovik::TextPosition visibility;
        int dots;
        int arrows;
    };
    // Text "␣x\t␣y␣␣": leading space, a tab and a space inside, two trailing spaces.
    const std::vector<Case> cases = {
        {Tovik::Nowhere, 0, 0},
        {Tovik::Anywhere, 4, 1},
        {Tovik::LeadingPosition, 1, 0},
        {Tovik::TrailingPosition, 2, 0},
    };
    for (const Case& c : cases) {
        TextRunHostFixture host(" x\t y  \n");
        host.viewStyle.whiteSpaceVisibility = c.visibility;
        TextRunTestSurface surface;
        LinePaintContext context(&host, &surface, &host.viewStyle, 0, TextRunHostFixture::rowRect(0, 400.0));
        TextRunPainter::paintText(context);
        EXPECT_EQ(static_cast<int>(shapesOf(surface, "ellipse").size()), c.dots) << c.visibility;
        // An arrow is three lines.
        EXPECT_EQ(static_cast<int>(surface.lines.size()), 3 * c.arrows) << c.visibility;
        for (const auto& line : surface.lines)
            EXPECT_EQ(line.colour, QColor("#00ff00"));
    }
}

TEST(TextRunPaintTest, BlockCaretSplitsTheWordAndDrawsItsCharacterInBackground)
{
    TextRunHostFixture host("abc\n");
    host.viewStyle.caretShape = Tovik::BlockCaret;
    // An empty range, with anchor and caret both at 1, is a caret on "b".
    host.selection = {TextRunHostFixture::range(1, 1)};
    TextRunTestSurface surface;
    LinePaintContext context(&host, &surface, &host.viewStyle, 0, TextRunHostFixture::rowRect(0));
    TextRunPainter::paintText(context);

    ASSERT_EQ(textsOf(surface), (QStringList{"a", "b", "c"}));
    const Shape b = shapesOf(surface, "text")[1];
    // The block covers the cell in the caret's colour, so its character takes the style's
    // background colour to stay readable, while its neighbours keep the foreground.
    EXPECT_EQ(b.fore, QColor("#f0f0f0"));
    EXPECT_EQ(shapesOf(surface, "text")[0].fore, QColor("#101010"));

    // Without a drawn caret the word is whole again.
    host.caretDrawn = false;
    TextRunTestSurface plain;
    LinePaintContext again(&host, &plain, &host.viewStyle, 0, TextRunHostFixture::rowRect(0));
    TextRunPainter::paintText(again);
    EXPECT_EQ(textsOf(plain), QStringList{"abc"});
}

TEST(TextRunPaintTest, AttributesChangeTheTextColour)
{
    struct Case {
        uint64_t attribute;
        QColor expected;
    };
    const QColor fore("#101010");
    const std::vector<Case> cases = {
        {0x80, QColor("#f0f0f0")},            // inverse without a colour: the style's background
        {0x08, fore.lighter(150)},             // light
        {0x100, QColor(Qt::transparent)},      // hidden
        {0x88, QColor("#f0f0f0").lighter(150)}, // both rules, in order
    };
    for (const Case& c : cases) {
        TextRunHostFixture host("abc\n");
        // The three bytes of "abc" get the attribute; the line end does not.
        host.doc.setAttributeRange(0, 3, c.attribute);
        TextRunTestSurface surface;
        LinePaintContext context(&host, &surface, &host.viewStyle, 0, TextRunHostFixture::rowRect(0));
        PaintSegmentBuilder::build(context);
        ASSERT_FALSE(context.segments.empty());
        EXPECT_EQ(context.segments[0].attribute, c.attribute);
        // For 0x88 the order matters: inverse first picks #f0f0f0, and that colour is then made
        // lighter. The other way round, the lightened foreground would be thrown away.
        EXPECT_EQ(TextRunPainter::textColour(context, context.segments[0], 0), c.expected) << c.attribute;
    }

    // The reversed screen of a terminal swaps the style's colours.
    TextRunHostFixture host("abc\n");
    host.content = 2;
    struct Reversed : TextRunHostFixture {
        using TextRunHostFixture::TextRunHostFixture;
        // The base answers for an ordinary screen, so a subclass is needed to turn the reversal
        // on. No attribute is set here, and the background colour still becomes the text colour.
        bool reversedScreen() const override { return true; }
    } reversed("abc\n");
    reversed.content = 2;
    TextRunTestSurface surface;
    LinePaintContext context(&reversed, &surface, &reversed.viewStyle, 0, TextRunHostFixture::rowRect(0));
    PaintSegmentBuilder::build(context);
    ASSERT_FALSE(context.segments.empty());
    EXPECT_EQ(TextRunPainter::textColour(context, context.segments[0], 0), QColor("#f0f0f0"));
}

TEST(TextRunPaintTest, BlinkingTextHidesInItsPhaseWhileTheRestStays)
{
    TextRunHostFixture host("ab cd\n");
    // Covers "ab" alone, so "cd" serves as the text that must stay in both phases.
    host.doc.setAttributeRange(0, 2, 0x40);
    for (bool shown : {true, false}) {
        host.blinkShown = shown;
        host.blinkNoted = 0;
        TextRunTestSurface surface;
        LinePaintContext context(&host, &surface, &host.viewStyle, 0, TextRunHostFixture::rowRect(0));
        TextRunPainter::paintText(context);
        const QStringList texts = textsOf(surface);
        EXPECT_TRUE(texts.contains("cd"));
        // Bold emulation draws blinking text twice when visible.
        EXPECT_EQ(texts.count("ab"), shown ? 2 : 0);
        // The host is told in both phases, also when the blinking text itself is not drawn.
        EXPECT_GT(host.blinkNoted, 0);
    }
}

TEST(TextRunPaintTest, CrLfLineEndShowsTwoNamedBoxesAfterTheText)
{
    TextRunHostFixture host("ab\r\ncd");
    host.viewStyle.eolVisible = true;
    TextRunTestSurface surface;
    LinePaintContext context(&host, &surface, &host.viewStyle, 0, TextRunHostFixture::rowRect(0, 400.0));
    PaintSegmentBuilder::build(context);
    // CR and LF are kept apart from the text's segments, in a list of their own, one box for each
    // byte.
    ASSERT_EQ(context.lineEndSegments.size(), 2u);
    EXPECT_EQ(context.lineEndSegments[0].text, "CR");
    EXPECT_EQ(context.lineEndSegments[1].text, "LF");

    TextRunPainter::paintLineEnds(context);
    const auto boxes = shapesOf(surface, "roundRect");
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_DOUBLE_EQ(boxes[0].rectangle.left, context.lineEndX() + 1);
    // Line end segments count x from the end of the line, not from the origin like the text's
    // segments, so lineEndX() is added. The extra pixel is the inset of the box within its cell.
    EXPECT_DOUBLE_EQ(boxes[1].rectangle.left, context.lineEndX() + context.lineEndSegments[0].xEnd + 1);
    EXPECT_EQ(textsOf(surface), (QStringList{"CR", "LF"}));

    // Hidden line ends draw nothing.
    host.viewStyle.eolVisible = false;
    TextRunTestSurface none;
    LinePaintContext hidden(&host, &none, &host.viewStyle, 0, TextRunHostFixture::rowRect(0, 400.0));
    TextRunPainter::paintLineEnds(hidden);
    EXPECT_TRUE(none.shapes.empty());
}

TEST(TextRunPaintTest, WrapSymbolSitsAtTheWrapWidth)
{
    TextRunHostFixture host("abcdefgh\n");
    host.wrapAt(50);
    host.viewStyle.wrapSymbolVisible = true;
    // At ten pixels a cell, eight letters do not fit in 50, so a second row is needed; without
    // one, row 0 would end its document line and have no symbol.
    ASSERT_GT(host.lines.displayLineCount(), 1);
    TextRunTestSurface surface;
    LinePaintContext context(&host, &surface, &host.viewStyle, 0, TextRunHostFixture::rowRect(0, 400.0));
    ASSERT_FALSE(context.endsDocLine);
    TextRunPainter::paintWrapSymbol(context);
    ASSERT_FALSE(surface.polylines.empty());
    // The painted text uses a real font and may run past the wrap width, so the symbol has to
    // clear whichever lies further right.
    const double x = std::max(context.lineEndX(), context.originX + 50.0);
    for (const auto& line : surface.lines) {
        EXPECT_GE(std::min(line.x1, line.x2), x);
        EXPECT_EQ(line.colour, QColor("#0000ff"));
    }

    // The line that ends its document line has none.
    TextRunTestSurface last;
    LinePaintContext end(&host, &last, &host.viewStyle, host.lines.displayLineCount() - 1,
                         TextRunHostFixture::rowRect(0, 400.0));
    TextRunPainter::paintWrapSymbol(end);
    EXPECT_TRUE(last.lines.empty());
}

TEST(TextRunPaintTest, HexLayoutMakesDigitCellsThenTheTextColumn)
{
    TextRunHostFixture host("A\x01");
    // Switches the line model to the fixed-width layout, which is what makes isFixedWidth() true
    // below.
    host.lines.setFixedWidthColumns(16);
    TextRunTestSurface surface;
    LinePaintContext context(&host, &surface, &host.viewStyle, 0, TextRunHostFixture::rowRect(0, 400.0));
    ASSERT_TRUE(context.isFixedWidth());
    PaintSegmentBuilder::build(context);

    QStringList digits, column;
    for (const PaintSegment& s : context.segments)
        (s.part == 0 ? digits : column) << s.text;
    // Two bytes give four digit cells, all of part 0, followed by two text cells of part 1; 0x01
    // cannot be printed and shows as a dot.
    EXPECT_EQ(digits, (QStringList{"4", "1", "0", "1"}));
    EXPECT_EQ(column, (QStringList{"A", "."}));
    EXPECT_EQ(context.segments[1].end.position, 1);
    // After the first digit the position is still inside byte 0, with the virtual space at 1; the
    // second digit completes the byte and ends at position 1.
    EXPECT_EQ(context.segments[0].end.virtualSpace, 1);
    // Index 4 is the first text cell, right after the four digits.
    EXPECT_DOUBLE_EQ(context.segments[4].xStart, context.originX + 100.0);

    // Each part draws only its own cells, one call a cell.
    TextRunPainter::paintText(context, 1);
    EXPECT_EQ(textsOf(surface), (QStringList{"A", "."}));
}

TEST(TextRunPaintTest, CompositionCellsOnTheLineAndTheCellBeforeTheCursor)
{
    TextRunHostFixture host("ab\n");
    PreeditText composition;
    // The first two characters share attribute 2 and the third has attribute 1. Cells exist once
    // the text is set, so their geometry is filled in afterwards.
    composition.setText(QStringLiteral("xyz"), QByteArray("\x02\x02\x01"));
    ASSERT_EQ(composition.cells().size(), 3);
    double x = 0.0;
    for (PreeditText::Cell& cell : composition.cells()) {
        cell.x = x;
        cell.width = 10.0;
        x += 10.0;
    }
    composition.cells()[2].row = 1;
    composition.setCursor(2);
    host.composition = &composition;

    TextRunTestSurface surface;
    LinePaintContext context(&host, &surface, &host.viewStyle, 0, TextRunHostFixture::rowRect(0));
    PaintSegmentBuilder::build(context);
    ASSERT_EQ(context.preeditSegments.size(), 2u);
    // The cursor 2 stands after "y", whose cell has index 1.
    EXPECT_EQ(context.preeditCaret, 1); // the cell before the cursor
    EXPECT_EQ(context.preeditSegments[1].imeAttribute, 2);
    EXPECT_DOUBLE_EQ(context.preeditSegments[1].xStart, context.originX + 10.0);

    TextRunPainter::paintPreedit(context);
    // Word cells of one attribute are one run.
    EXPECT_EQ(textsOf(surface), QStringList{"xy"});

    // A cursor of 0 means no composition is shown.
    composition.setCursor(0);
    LinePaintContext none(&host, &surface, &host.viewStyle, 0, TextRunHostFixture::rowRect(0));
    PaintSegmentBuilder::build(none);
    EXPECT_TRUE(none.preeditSegments.empty());
}

// A folded region is one box the width of its fold text, also when the hidden
// text takes in the line end of the row's last line (a fold that hides its
// closing line), whatever virtual space allows.
TEST(TextRunPaintTest, FoldedTextIsABoxAsWideAsItsText)
{
    // Position 6 is the line break after the opening brace, 13 the one after "body", and 16 comes
    // just after the one that follows the closing brace. The longer region therefore takes in the
    // end of the tail line, the shorter one does not.
    const std::string text = "head {\n  body\n}\n\nnext\n";
    struct Case {
        const char* what;
        int64_t hiddenEnd;
        bool virtualSpace;
    };
    const Case cases[] = {
        {"the tail line stays", 13, false},
        {"the tail line stays, virtual space", 13, true},
        {"the tail line is hidden", 16, false},
        {"the tail line is hidden, virtual space", 16, true},
    };
    for (const Case& c : cases) {
        TextRunHostFixture host(text);
        TextStyle* folded = host.scheme.add("text.folded");
        folded->setDecorationStyle(16);
        folded->setDecorationForeground(QStringLiteral("#c8c8c8"));
        folded->setDecorationBackground(QStringLiteral("#eef1f4"));
        host.virtualSpace = c.virtualSpace;
        // The regions are hidden before the context is made, because the segments depend on them.
        ASSERT_TRUE(host.lines.hideRegions({HiddenRegion{6, c.hiddenEnd, 0x4000}})) << c.what;
        TextRunTestSurface surface;
        const double right = 400.0;
        LinePaintContext context(&host, &surface, &host.viewStyle, 0, TextRunHostFixture::rowRect(0, right));
        PaintSegmentBuilder::build(context);
        const PaintSegment* fold = nullptr;
        for (const PaintSegment& s : context.segments) {
            if (s.kind == PaintSegment::FoldedText)
                fold = &s;
        }
        // Stops here if the hidden region made no segment, as the checks below read through the
        // pointer.
        ASSERT_NE(fold, nullptr) << c.what;
        TextRunPainter::paintText(context);
        ASSERT_FALSE(surface.polylines.empty()) << c.what;
        // Starting from the opposite extremes, the loop finds the leftmost and rightmost points
        // over all recorded outlines.
        double left = right;
        double far = 0.0;
        for (const auto& line : surface.polylines) {
            for (const Surface::Point& point : line) {
                left = std::min(left, point.x);
                far = std::max(far, point.x);
            }
        }
        // The outline runs inside the segment, by its inset and pixel grid.
        EXPECT_GE(left, fold->xStart) << c.what;
        EXPECT_LE(left, fold->xStart + 2.0) << c.what;
        EXPECT_LE(far, fold->xEnd) << c.what;
        // Together the four checks hold the outline to the segment on both sides: at most 2 pixels
        // in from its left edge and 3 from its right.
        EXPECT_GE(far, fold->xEnd - 3.0) << c.what;
    }
}

TEST(TextRunPaintTest, BracketPairTakesTheStyleOfThePairKey)
{
    TextRunHostFixture host("(a)\n");
    TextStyle* pair = host.scheme.add("pair.highlight");
    // Reports the two brackets as the half-open ranges 0 to 1 and 2 to 3, with everything else as
    // in the fixture's own layout host.
    struct Brackets : TextRunHostFixture::Layout {
        using Layout::Layout;
        std::vector<std::pair<int64_t, int64_t>> bracketRanges() const override { return {{0, 1}, {2, 3}}; }
    } brackets(host);
    // Replaces the layout host set by the fixture, and must happen before the segments are built.
    host.lines.setLayoutHost(&brackets);
    TextRunTestSurface surface;
    LinePaintContext context(&host, &surface, &host.viewStyle, 0, TextRunHostFixture::rowRect(0));
    PaintSegmentBuilder::build(context);
    ASSERT_EQ(context.segments.size(), 3u);
    EXPECT_EQ(context.segments[0].kind, PaintSegment::BracketPair);
    EXPECT_EQ(context.segments[0].style, pair);
    // The letter between the brackets stays ordinary text: the ranges cover the brackets, not what
    // they enclose.
    EXPECT_EQ(context.segments[1].kind, PaintSegment::Text);
    EXPECT_EQ(context.segments[2].style, pair);
}

} // namespace test_TextRunPaintTest
