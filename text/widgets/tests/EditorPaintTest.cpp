// A small document painted through a real editor, the standard layout and
// the Qt surface: text, the selection and the caret land where the editor
// places their positions, and the margins paint their columns.
#include "text/editor/tests/TestEditor.h"

#include "app/Tovik.h"
#include "text/document/Document.h"
#include "text/editor/Selection.h"
#include "text/layout/DecorationStyle.h"
#include "text/layout/LinePainter.h"
#include "text/layout/PreeditText.h"
#include "text/layout/StandardLayoutFactory.h"
#include "text/layout/ViewMargin.h"
#include "text/layout/ViewStyle.h"
#include "text/layout/tests/ViewStyleTestScheme.h"
#include "text/storage/DecorationLayers.h"
#include "text/widgets/SurfaceImpl.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <cmath>

namespace test_EditorPaintTest {

namespace {

// Compared with image pixels by exact equality, so they count only fully covered, unblended
// pixels; qRgb gives alpha 255, matching opaque pixels of the ARGB32 image.
const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kSelection = qRgb(0, 0, 255);
const QRgb kCaret = qRgb(255, 0, 0);

// Keeps its own factory installed for as long as it lives, then puts the previous one back. Scopes
// must therefore end in reverse order of creation, as locals do.
class StandardFactoryScope {
public:
    // The initialiser reads the installed factory before the body replaces it; the other way
    // round, the destructor would reinstall factory_ just before it is destroyed.
    StandardFactoryScope() : previous_(LayoutFactory::installed()) { LayoutFactory::install(&factory_); }
    ~StandardFactoryScope() { LayoutFactory::install(previous_); }

private:
    StandardLayoutFactory factory_;
    LayoutFactory* previous_;
};

// A focused editor on "abc def\nxyz" with black text on white, a blue
// selection fill and a red caret.
struct PaintedEditor {
    // The scheme is filled before the style refresh. Positions in the text: "abc" is 0 to 2, the
    // space 3, "def" 4 to 6, the line break 7, "xyz" 8 to 10, and 11 is the end.
    explicit PaintedEditor(int width = 200) : width(width), window(Window::Rectangle{0, 0, double(width), 60})
    {
        TextStyle* text = scheme.defaultStyle();
        text->setForeground(QStringLiteral("#000000"));
        text->setBackground(QStringLiteral("#ffffff"));
        TextStyle* selection = scheme.add("text.selection");
        // Outline and fill share one blue, so a selection pixel counts as kSelection whichever of
        // the two drew it.
        selection->setDecorationForeground(QStringLiteral("#0000ff"));
        selection->setDecorationBackground(QStringLiteral("#0000ff"));
        scheme.add("line.caret.normal")->setForeground(QStringLiteral("#ff0000"));
        scheme.add("line.background")->setBackground(QStringLiteral("#ffffff"));

        editor.setMainWindow(&window);
        editor.viewStyle().setColorScheme(&scheme);
        // Tests that change the margins, the default style or the hex settings after construction
        // repeat this pair, so that measures such as textStart take in the change before painting.
        editor.invalidateStyle();
        editor.refreshViewStyle();
        editor.setText("abc def\nxyz");
        editor.setHasFocus(true);
    }

    // Paints every display line of the text area and what lies below them.
    QImage paint()
    {
        // A QImage made from a size alone holds undefined pixels. The white fill makes places that
        // nothing paints read as kWhite.
        QImage image(width, 60, QImage::Format_ARGB32);
        image.fill(Qt::white);
        SurfaceImpl surface;
        surface.initWithDevice(&image, nullptr);
        ViewStyle& style = editor.viewStyle();
        // Display line n covers the rows from n * height up to, but not including, (n + 1) *
        // height; the tests use the same bands in their checks.
        const double height = style.lineHeight;
        const int64_t count = editor.displayLineModel()->displayLineCount();
        for (int64_t line = 0; line < count; ++line) {
            const double top = static_cast<double>(line) * height;
            // Text rectangles start at textStart; the strip to the left of it is left to
            // paintMargins below.
            editor.linePainter()->paintLine(surface, style, line,
                                            Window::Rectangle{double(style.textStart), top, double(width), top + height});
        }
        editor.linePainter()->paintBelowLastLine(
            surface, style, Window::Rectangle{double(style.textStart), count * height, double(width), 60});
        editor.linePainter()->paintMargins(surface, style, Window::Rectangle{0, 0, double(width), 60});
        // The surface draws into this local image, so it is released before the image leaves the
        // function.
        surface.release();
        return image;
    }

    // The editor's x is relative to the text area; adding textStart turns it into an image column.
    // The digit picks the cell within a byte on hex rows and stays 0 for plain text.
    double x(int64_t position, int64_t digit = 0) const
    {
        return editor.xFromPosition(SelectionPosition(position, digit)) + editor.viewStyle().textStart;
    }

    // Rows run from top up to but not including bottom; columns are widened to whole pixels. From
    // 10.4 to 12.2 the columns 10, 11 and 12 are looked at. An empty or inverted range gives 0.
    // Callers keep inside the image, as QImage::pixel needs valid coordinates.
    int count(const QImage& image, double left, double right, int top, int bottom, QRgb colour) const
    {
        int n = 0;
        for (int py = top; py < bottom; ++py)
            for (int px = static_cast<int>(std::floor(left)); px < static_cast<int>(std::ceil(right)); ++px)
                n += image.pixel(px, py) == colour ? 1 : 0;
        return n;
    }

    // Pixels within a small distance of a colour: lines at fractional x are blended.
    int countNear(const QImage& image, double left, double right, int top, int bottom, QRgb colour) const
    {
        int n = 0;
        for (int py = top; py < bottom; ++py)
            for (int px = static_cast<int>(std::floor(left)); px < static_cast<int>(std::ceil(right)); ++px) {
                const QRgb p = image.pixel(px, py);
                // The three channel differences add up. Magenta over white at 60 percent coverage
                // is (255, 102, 255), 102 away from magenta, and counts; at 50 percent the
                // distance is about 127 and it doesn't. Plain white is 255 away.
                n += std::abs(qRed(p) - qRed(colour)) + std::abs(qGreen(p) - qGreen(colour))
                             + std::abs(qBlue(p) - qBlue(colour))
                         < 120
                         ? 1
                         : 0;
            }
        return n;
    }

    // Pixels tinted green, however faintly: decorations drawn at a fractional
    // y blend into the rows on both sides.
    int greenish(const QImage& image, double left, double right, int top, int bottom) const
    {
        int n = 0;
        for (int py = top; py < bottom; ++py)
            for (int px = static_cast<int>(std::floor(left)); px < static_cast<int>(std::ceil(right)); ++px) {
                const QRgb p = image.pixel(px, py);
                // White, black and greys score 0, since their channels are equal. For #00c000 over
                // white the score is 192 times the coverage: a quarter gives 48 and counts, a
                // fifth gives about 38 and doesn't.
                n += qGreen(p) - std::max(qRed(p), qBlue(p)) > 40 ? 1 : 0;
            }
        return n;
    }

    // Pixels neither white, selection blue nor caret red: glyph ink.
    int ink(const QImage& image, double left, double right, int top, int bottom) const
    {
        // Uses the same rounding as count(), so the subtraction below is exact. Blended edge
        // pixels of the selection or the caret match none of the three colours and are ink too. An
        // inverted range would make the area negative.
        const int all = (bottom - top) * (static_cast<int>(std::ceil(right)) - static_cast<int>(std::floor(left)));
        return all - count(image, left, right, top, bottom, kWhite) - count(image, left, right, top, bottom, kSelection)
               - count(image, left, right, top, bottom, kCaret);
    }

    // The declaration order matters: the editor is built last, when the factory is already
    // installed, and destroyed first, while the scheme, the factory scope and the window it was
    // given still exist.
    int width;
    ViewStyleTestScheme scheme;
    StandardFactoryScope factory;
    RecordingWindow window;
    TestEditor editor;
};

} // namespace

// Paints once, then checks the bands of both rows. The zero checks matter as much as the positive
// ones: they catch paint that lands on the wrong line or runs past its range.
TEST(EditorPaint, TextSelectionAndCaretLandAtTheirPositions)
{
    PaintedEditor painted;
    painted.editor.setSelection(SelectionPosition(4), SelectionPosition(7), 0);
    const QImage image = painted.paint();
    const int h = painted.editor.viewStyle().lineHeight;
    // The selection check below looks at rows 2 up to h - 2. A height of 5 leaves one row to look
    // at; with 4 the range would be empty and the count 0.
    ASSERT_GT(h, 4);

    // Glyphs of "abc" on the first row and "xyz" on the second; nothing past the text.
    EXPECT_GT(painted.ink(image, painted.x(0), painted.x(3), 0, h), 0);
    EXPECT_GT(painted.ink(image, painted.x(8), painted.x(11) - 1, h, 2 * h), 0);
    // Position 11 is the end of the text; the 4 extra pixels leave room for the edge of the last
    // glyph.
    EXPECT_EQ(painted.ink(image, painted.x(11) + 4, 199, h, 2 * h), 0);
    // Starting at column 0 takes in the strip left of the text as well, so that must stay white
    // here too.
    EXPECT_EQ(painted.ink(image, 0, 199, 2 * h, 60), 0);

    // The selection fills "def" (inside its box outline), not "abc".
    const double mid = (painted.x(4) + painted.x(7)) / 2;
    EXPECT_GT(painted.count(image, painted.x(4) + 2, painted.x(7) - 2, 2, h - 2, kSelection), 0);
    // The middle of "def" can fall on a stroke of the "e", so glyph ink is as good a result as the
    // blue fill.
    EXPECT_EQ(image.pixel(static_cast<int>(mid), h / 2) == kSelection || painted.ink(image, mid - 1, mid + 1, 0, h) > 0,
              true);
    EXPECT_EQ(painted.count(image, painted.x(0), painted.x(3), 0, h, kSelection), 0);
    EXPECT_EQ(painted.count(image, 0, 199, h, 2 * h, kSelection), 0);

    // The caret is red at the selection's caret end and nowhere on the second row.
    EXPECT_GT(painted.count(image, painted.x(7) - 2, painted.x(7) + 3, 0, h, kCaret), 0);
    // Stops at position 6, one character short of the caret at 7, so the caret's own pixels stay
    // out of the range.
    EXPECT_EQ(painted.count(image, 0, painted.x(6), 0, h, kCaret), 0);
    EXPECT_EQ(painted.count(image, 0, 199, h, 2 * h, kCaret), 0);
}

TEST(EditorPaint, UnfocusedEditorDrawsNoCaretAndAGreySelection)
{
    PaintedEditor painted;
    // The selection is made while the editor has the focus, so the paint shows what losing the
    // focus does to an existing one.
    painted.editor.setSelection(SelectionPosition(0), SelectionPosition(3), 0);
    painted.editor.setHasFocus(false);
    const QImage image = painted.paint();
    EXPECT_EQ(painted.count(image, 0, 199, 0, 60, kCaret), 0);
    // Without the focus the selection stays, in a paler fill.
    const int h = painted.editor.viewStyle().lineHeight;
    EXPECT_EQ(painted.count(image, 0, 199, 0, 60, kSelection), 0);
    // Pure blue already has the highest brightness, so lighter(130) lowers its saturation instead,
    // to about (76, 76, 255). That differs from kSelection, and the exact count above gives 0 for
    // it.
    const QRgb pale = QColor(kSelection).lighter(130).rgb();
    EXPECT_GT(painted.count(image, painted.x(0) + 2, painted.x(3) - 2, 2, h - 2, pale), 0);
    EXPECT_EQ(painted.count(image, 0, 199, h, 2 * h, pale), 0);
}

TEST(EditorPaint, MarginColumnsAreFilledInTheirSchemeColours)
{
    PaintedEditor painted;
    // All these keys get the same green, so the check doesn't depend on which of these margin
    // types the editor shows besides the added one.
    for (const char* key : {"margin.blank", "margin.fold", "margin.number", "margin.symbol", "margin.text",
                            "margin.timestamp"})
        painted.scheme.add(key)->setBackground(QStringLiteral("#00ff00"));
    ViewStyle& style = painted.editor.viewStyle();
    ViewMargin blank;
    blank.setType(Tovik::MarginBlank);
    blank.setVisible(true);
    blank.setWidth(12);
    style.margins.push_back(blank);
    painted.editor.invalidateStyle();
    painted.editor.refreshViewStyle();
    // Hidden margins take no width. If the added blank margin is the only visible one, right is 12
    // and the pixel probed below is column 11, the last one of that margin.
    int right = 0;
    for (const ViewMargin& margin : style.margins)
        right += margin.visible() ? margin.width() : 0;
    ASSERT_GE(right, 12);
    ASSERT_GE(style.textStart, right);
    const QImage image = painted.paint();
    // Below the last line too, the margin column keeps its colour; the text area does not.
    EXPECT_EQ(image.pixel(right - 1, 55), qRgb(0, 255, 0));
    EXPECT_EQ(image.pixel(style.textStart + 5, 55), kWhite);
}

// Nine bytes at eight to a row give one full row and a second row with a single byte, so both a
// filled and a mostly empty row are checked.
TEST(EditorPaint, HexRowsShowDigitCellsTextCellsAndDivisions)
{
    PaintedEditor painted(520);
    const QRgb division = qRgb(255, 0, 255);
    const QRgb divider = qRgb(0, 160, 0);
    TextStyle* hex = painted.scheme.add("hex.division");
    hex->setBackground(QStringLiteral("#ff00ff"));
    hex->setForeground(QStringLiteral("#00a000"));
    // The literal is split because a hex escape takes in all hex digits that follow: unsplit,
    // "CDEF" would be read as part of \x01. The bytes are A, B, 1 and C to H, with H at position
    // 8.
    painted.editor.setText("AB\x01" "CDEFGH");
    painted.editor.applyContentKind(Editor::BinaryContent);
    painted.editor.setHexColumns(8);
    painted.editor.setSelection(SelectionPosition(0), SelectionPosition(0), 0);
    // With 4 columns to a group, an 8-byte row has one inner boundary, before byte 4. It is set
    // before the style is invalidated and refreshed.
    painted.editor.viewStyle().hexDivisionColumns = 4;
    painted.editor.invalidateStyle();
    painted.editor.refreshViewStyle();
    const QImage image = painted.paint();
    const int h = painted.editor.viewStyle().lineHeight;

    // Both digits of every byte of the first row, and nothing in the gaps between bytes.
    for (int64_t p = 0; p < 8; ++p) {
        // The first digit's cell ends where the second one starts; the second is taken as one
        // average character wide.
        EXPECT_GT(painted.ink(image, painted.x(p, 0), painted.x(p, 1), 0, h), 0) << p;
        EXPECT_GT(painted.ink(image, painted.x(p, 1), painted.x(p, 1) + painted.editor.viewStyle().averageCharWidth, 0, h),
                  0)
            << p;
    }
    // The row's bytes again in the text column, right of the digit area.
    const double text = painted.editor.viewStyle().textStart + painted.editor.fixedLineWidth();
    EXPECT_GT(painted.ink(image, text, text + 8 * painted.editor.viewStyle().averageCharWidth, 0, h), 0);
    // The second row holds one byte.
    EXPECT_GT(painted.ink(image, painted.x(8, 0), painted.x(8, 1), h, 2 * h), 0);
    // The divider stands two space widths left of the text column; the checks below look for it
    // there and keep 2 pixels away from it elsewhere.
    const double dividerX = text - 2 * painted.editor.viewStyle().spaceWidth;
    EXPECT_EQ(painted.ink(image, painted.x(8, 1) + painted.editor.viewStyle().averageCharWidth + 1, dividerX - 2, h,
                          2 * h),
              0);

    // A division in the gap before byte 4 only, and the divider before the text column.
    const double before4 = painted.x(4) - painted.editor.columnGapUnits(SelectionPosition(4));
    EXPECT_GT(painted.countNear(image, before4, painted.x(4), 0, h, division), 0);
    // Ends at byte 3's second digit, which covers the gaps before bytes 1, 2 and 3.
    EXPECT_EQ(painted.countNear(image, painted.x(0), painted.x(3, 1), 0, h, division), 0);
    EXPECT_GT(painted.countNear(image, dividerX - 1, dividerX + 2, 0, h, divider), 0);
    EXPECT_EQ(painted.countNear(image, painted.x(4), dividerX - 2, 0, h, divider), 0);
}

namespace {

// Rows of the first display line, as [top, bottom).
struct Rows {
    int top;
    int bottom;
};

} // namespace

TEST(EditorPaint, DecorationStylesDrawWhereTheirShapeBelongs)
{
    enum Region { Band, AboveBand, Middle, TopRow };
    // Where the style must leave green and where it must not. Equal regions mean there is no
    // second region to check.
    struct Case {
        uint8_t style;
        const char* name;
        Region drawn;
        Region clear;
    } cases[] = {
        {DecorationSolidLine, "solidLine", Band, AboveBand},
        {DecorationWavyLine, "wavyLine", Band, AboveBand},
        {DecorationStrikeLine, "strikeLine", Middle, Band},
        {DecorationBackground, "background", TopRow, TopRow},
        {DecorationBox, "box", Middle, Middle},
    };
    // A new editor for each style keeps the decoration of one case out of the next image.
    for (const Case& c : cases) {
        PaintedEditor painted;
        TextStyle* inserted = painted.scheme.add("text.inserted");
        inserted->setDecorationForeground(QStringLiteral("#00c000"));
        inserted->setDecorationBackground(QStringLiteral("#00c000"));
        // An empty selection at the start keeps the blue fill off "def", where the green is looked
        // for.
        painted.editor.setSelection(SelectionPosition(0), SelectionPosition(0), 0);
        Document* document = painted.editor.document();
        // Start 4 and length 3 cover "def", the stretch between x(4) and x(7) measured below.
        document->decorate(document->decorationLayer("Test", true), 4, 3, c.style, "text.inserted", QByteArray(),
                           false);
        const QImage image = painted.paint();
        const int h = painted.editor.viewStyle().lineHeight;
        const int ascent = painted.editor.viewStyle().ascent;
        // With a height of 20 and an ascent of 15, Band is rows 16 to 19, AboveBand 0 to 13,
        // Middle 8 to 12 and TopRow 0. Rows 14 and 15 belong to neither band, which leaves room
        // for an underline blended at a fractional y.
        auto rows = [&](Region region) {
            switch (region) {
            case Band:
                return Rows{ascent + 1, h};
            case AboveBand:
                return Rows{0, ascent - 1};
            case Middle:
                return Rows{h / 2 - 2, h / 2 + 3};
            case TopRow:
                return Rows{0, 1};
            }
            return Rows{0, 0};
        };
        const double left = painted.x(4);
        const double right = painted.x(7);
        const Rows drawn = rows(c.drawn);
        EXPECT_GT(painted.greenish(image, left, right, drawn.top, drawn.bottom), 0) << c.name;
        const Rows clear = rows(c.clear);
        // With equal regions this would contradict the check just made.
        if (c.drawn != c.clear) {
            EXPECT_EQ(painted.greenish(image, left, right, clear.top, clear.bottom), 0) << c.name;
        }
        // Nothing of it outside the decorated range or on the next line.
        EXPECT_EQ(painted.greenish(image, 0, left - 2, 0, h), 0) << c.name;
        EXPECT_EQ(painted.greenish(image, right + 2, 199, 0, h), 0) << c.name;
        EXPECT_EQ(painted.greenish(image, 0, 199, h, 2 * h), 0) << c.name;
    }
}

TEST(EditorPaint, DecoratedLexerStylesAreDrawnAndNoPaintTimeLayerSurvives)
{
    PaintedEditor painted;
    TextStyle* text = painted.scheme.defaultStyle();
    text->setDecorationStyle(DecorationSolidLine);
    text->setDecorationForeground(QStringLiteral("#00c000"));
    painted.editor.invalidateStyle();
    painted.editor.refreshViewStyle();
    Document* document = painted.editor.document();
    // The box covers only "a". The underline is looked for from position 1 on, so the box's sides
    // can't stand in for it.
    document->decorate(document->decorationLayer("Test", true), 0, 1, DecorationBox, "text.default", QByteArray(),
                       false);
    ASSERT_EQ(document->decorations()->paintOrder().size(), 1u);

    const QImage image = painted.paint();
    const int h = painted.editor.viewStyle().lineHeight;
    const int ascent = painted.editor.viewStyle().ascent;
    // The default style's underline runs under both lines of text.
    EXPECT_GT(painted.greenish(image, painted.x(1), painted.x(3), ascent + 1, h), 0);
    EXPECT_GT(painted.greenish(image, painted.x(8), painted.x(11), h + ascent + 1, 2 * h), 0);
    // Only the document's own layer is left.
    ASSERT_EQ(document->decorations()->paintOrder().size(), 1u);
    // The count alone would also fit if another layer had taken its place; this compares the layer
    // itself.
    EXPECT_EQ(document->decorations()->paintOrder().front(), document->decorationLayer("Test", true));
}

TEST(EditorPaint, AMarginColumnTakesInItsPaddings)
{
    PaintedEditor painted;
    painted.scheme.add("margin.symbol")->setBackground(QStringLiteral("#00ff00"));
    ViewStyle& style = painted.editor.viewStyle();
    // With the other margins gone, the column starts at x 0 and the pixel numbers below are exact.
    style.margins.clear();
    ViewMargin symbols;
    symbols.setType(Tovik::MarginSymbol);
    symbols.setVisible(true);
    symbols.setWidth(10);
    symbols.setLeftPadding(4);
    symbols.setRightPadding(6);
    style.margins.push_back(symbols);
    painted.editor.invalidateStyle();
    painted.editor.refreshViewStyle();
    // 4 left padding, 10 width and 6 right padding make 20.
    ASSERT_EQ(style.fixedColumnWidth, 20 + style.leftMarginWidth);
    const QImage image = painted.paint();
    // Below the last line nothing but the column fill is drawn: all of it is green.
    for (int x : {0, 3, 13, 19})
        EXPECT_EQ(image.pixel(x, 55), qRgb(0, 255, 0)) << x;
    EXPECT_NE(image.pixel(20, 55), qRgb(0, 255, 0));
}

TEST(EditorPaint, ColumnSelectionHeldByItsCornersPaintsARectangle)
{
    // From "b" on the first line to below "z"'s left on the second, switched
    // to a column: only columns 1 to 2 are selected on both lines.
    PaintedEditor painted;
    // Position 10 is column 2 of the second line, which starts at 8, so the corners are column 1
    // above and column 2 below.
    painted.editor.setSelection(SelectionPosition(1), SelectionPosition(10), 0);
    painted.editor.sendMessage(20180, QVariant(), QVariant());
    ASSERT_TRUE(painted.editor.selection().isRectangular());
    // One range holds both corners, so the part on each row has to come from the columns while
    // painting, not from a range per line.
    ASSERT_EQ(painted.editor.selection().rangeCount(), 1);
    const QImage image = painted.paint();
    const int h = painted.editor.viewStyle().lineHeight;
    for (int row = 0; row < 2; ++row) {
        const int64_t lineStart = row == 0 ? 0 : 8;
        const int top = row * h;
        EXPECT_GT(painted.count(image, painted.x(lineStart + 1) + 2, painted.x(lineStart + 2) - 2, top + 2,
                                top + h - 2, kSelection),
                  0)
            << row;
        // As a plain stream, 1 to 10 would fill "bc def" on the first row and "xy" on the second.
        // The checks on both sides tell the rectangle from that: only "b" and "y" may be blue.
        EXPECT_EQ(painted.count(image, 0, painted.x(lineStart + 1) - 1, top, top + h, kSelection), 0) << row;
        EXPECT_EQ(painted.count(image, painted.x(lineStart + 2) + 1, 199, top, top + h, kSelection), 0) << row;
    }
}

TEST(EditorPaint, CompositionTextFollowsTheWrapWidthAndTheStyle)
{
    PaintedEditor painted;
    Editor& editor = painted.editor;
    // One attribute byte for each of the two characters.
    editor.setPreeditText(QStringLiteral("ab"), QByteArray(2, char(1)));
    editor.sendMessage(30142, int(Tovik::WordWrap), QVariant());
    editor.sendMessage(30141, 20, QVariant());
    editor.updateWrapWidth();
    // Kept to compare with the width after the second, smaller value; it must be positive for a
    // shrink to mean anything.
    const double first = editor.preeditText().availableWidth();
    EXPECT_EQ(first, editor.preeditWrapWidth());
    EXPECT_GT(first, 0.0);

    editor.sendMessage(30141, 10, QVariant());
    editor.updateWrapWidth();
    EXPECT_EQ(editor.preeditText().availableWidth(), editor.preeditWrapWidth());
    EXPECT_LT(editor.preeditText().availableWidth(), first);

    // A style change measures the cells again, whatever they held before.
    for (PreeditText::Cell& cell : editor.preeditText().cells())
        cell.width = 999.0;
    // No refresh or paint follows, so the invalidation alone has to lead to new widths.
    editor.invalidateStyle();
    for (const PreeditText::Cell& cell : editor.preeditText().cells())
        EXPECT_NE(cell.width, 999.0);
}

} // namespace test_EditorPaintTest
