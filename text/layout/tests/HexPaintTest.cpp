// The fixed-width (hex) layout painted by the line painter: selections and
// boxes that run over several rows, and the text column's selected cells.
#include "SelectionPaintTestHost.h"

#include "text/layout/FixedWidthCells.h"
#include "text/layout/LinePainter.h"
#include "text/layout/TextRunHost.h"
#include "text/layout/TextStyle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace test_HexPaintTest {

namespace {

// Eight bytes a row, two digits of 10 pixels a byte and no gaps; the text
// column starts at 200 with cells of 10.
class HexCells final : public FixedWidthCells {
public:
    int32_t digitsPerByte() const override { return 2; }
    double digitWidth(int64_t, int32_t) const override { return 10.0; }
    double gapBefore(int64_t) const override { return 0.0; }
    // The eight bytes' digits end at x 160 (8 * 2 * 10), so 40 pixels stay empty before the text
    // column. Digit d of the byte in column c starts at 20 * c + 10 * d, which is where the x
    // values expected below come from.
    double digitAreaWidth() const override { return 200.0; }
    double textCellWidth(int64_t) const override { return 10.0; }
};

class HexHost : public SelectionPaintTestHost, public TextRunHost {
public:
    static constexpr int64_t columns = 8;

    explicit HexHost(const std::string& text) : SelectionPaintTestHost(text)
    {
        content = 0;
        lines.setFixedWidthColumns(columns);
        lines.setFixedWidthCells(&cells);
        TextStyle* base = scheme.defaultStyle();
        base->setForeground(QStringLiteral("#000000"));
        base->setBackground(QStringLiteral("#ffffff"));
        TextStyle* selection = scheme.add("text.selection");
        selection->setDecorationForeground(QStringLiteral("#0000ff"));
        selection->setDecorationBackground(QStringLiteral("#8080ff"));
    }

    // Gives one digit per call and moves the cursor on, with virtualSpace as the digit's index
    // within the byte. For 'x' (0x78) the first call gives "7" and sets virtualSpace to 1, the
    // second gives "8" and moves to digit 0 of the next byte. The returned width has to agree with
    // HexCells::digitWidth.
    double hexDigitCell(LayoutPosition* cursor, QString* text) const override
    {
        // The cast keeps bytes from 0x80 up from turning negative where char is signed. Padding to
        // two digits matters for small bytes: 0x0A becomes "0A", so both digit indexes find a
        // character.
        const QString digits = QStringLiteral("%1")
                                   .arg(static_cast<uint8_t>(doc.charAt(cursor->position)), 2, 16, QLatin1Char('0'))
                                   .toUpper();
        *text = digits.mid(cursor->virtualSpace, 1);
        if (++cursor->virtualSpace == 2) {
            cursor->virtualSpace = 0;
            ++cursor->position;
        }
        return 10.0;
    }
    // Takes each byte as one Latin-1 character, so a multi-byte sequence fills one cell per byte
    // and the text column stays in step with the digits.
    double textColumnCell(int64_t* position, QString* text) const override
    {
        *text = QString(QLatin1Char(doc.charAt((*position)++)));
        return 10.0;
    }
    int32_t hexColumns() const override { return columns; }
    double fixedLineWidth() const override { return 200.0; }

    HexCells cells;
};

// Keeps the filled polygons and rectangles with their colours.
class FillRecordingSurface : public NullTestSurface {
public:
    struct Fill {
        double left, right;
        QColor colour;
    };
    // Keeps only the horizontal extent and the fill colour; the outline colour and the heights are
    // dropped. The extent starts from the first point, so count must be at least 1.
    void drawPolygon(const Point* points, int count, const QColor&, const QColor& back) override
    {
        double left = points[0].x;
        double right = points[0].x;
        for (int i = 1; i < count; ++i) {
            left = std::min(left, points[i].x);
            right = std::max(right, points[i].x);
        }
        polygons.push_back({left, right, back});
    }
    void fillRectangle(Rectangle r, const QColor& colour) override { rectangles.push_back({r.left, r.right, colour}); }

    std::vector<Fill> polygons;
    // In paint order, which the caret row test relies on. The order between polygons and
    // rectangles is not kept.
    std::vector<Fill> rectangles;
};

// Uses a new surface for each call, so the fills returned belong to this row alone. The 400 pixel
// row has room for the text column, which ends at 280.
FillRecordingSurface paintRow(HexHost& host, int64_t row)
{
    LinePainter painter;
    painter.setPaintHost(&host);
    FillRecordingSurface surface;
    painter.paintLine(surface, host.viewStyle, row, HexHost::rowRect(row, 400.0));
    return surface;
}

// The text-column cells (x from 200) filled in a colour, as byte offsets in the row.
std::vector<int> textCellsIn(const FillRecordingSurface& surface, const QColor& colour)
{
    std::vector<int> cells;
    for (const FillRecordingSurface::Fill& fill : surface.rectangles) {
        if (fill.colour != colour || fill.left < 200.0)
            continue;
        // A fill may span several cells: one from 230 to 280 gives offsets 3 to 7, the same as
        // five single fills. The half pixel keeps a right edge slightly over a cell boundary from
        // adding another cell.
        for (double x = fill.left; x < fill.right - 0.5; x += 10.0)
            cells.push_back(static_cast<int>((x - 200.0) / 10.0));
    }
    return cells;
}

} // namespace

// The range's end is exclusive: 18 leaves bytes 16 and 17 selected on the last row. Byte 3 starts
// at x 60 and a full row's digits end at 160, so each expected box lies one pixel inside its
// digits.
TEST(HexPaint, SelectionOverThreeRowsIsPaintedOnEachRowInBothColumns)
{
    HexHost host(std::string(20, 'x'));
    host.selection = {HexHost::range(3, 18)}; // rows 0..7, 8..15, 16..19
    const QColor fill("#8080ff");
    struct Row {
        int64_t row;
        double left, right;        // the digits' box (its joints to the rows beside it reach one pixel further)
        std::vector<int> selected; // the text column's cells
    } rows[] = {
        {0, 61.0, 159.0, {3, 4, 5, 6, 7}},
        {1, 1.0, 159.0, {0, 1, 2, 3, 4, 5, 6, 7}},
        {2, 1.0, 39.0, {0, 1}},
    };
    for (const Row& r : rows) {
        const FillRecordingSurface surface = paintRow(host, r.row);
        ASSERT_EQ(surface.polygons.size(), 1u) << "row " << r.row;
        EXPECT_NEAR(surface.polygons[0].left, r.left, 1.0) << "row " << r.row;
        EXPECT_NEAR(surface.polygons[0].right, r.right, 1.0) << "row " << r.row;
        EXPECT_EQ(surface.polygons[0].colour, fill) << "row " << r.row;
        EXPECT_EQ(textCellsIn(surface, fill), r.selected) << "row " << r.row;
    }
}

// The caret's row is highlighted across the whole line: the text column's
// selected cells are filled over the highlight, not hidden under it.
TEST(HexPaint, TheCaretRowsHighlightLeavesTheTextColumnsSelectionShown)
{
    struct CaretRowHost : HexHost {
        using HexHost::HexHost;
        int64_t caretDisplayLine() const override { return 1; }
    } host(std::string(20, 'x'));
    host.viewStyle.highlightCaretLine = true;
    host.scheme.add("line.highlight")->setBackground(QStringLiteral("#ffff00"));
    host.selection = {HexHost::range(3, 18)};
    const FillRecordingSurface surface = paintRow(host, 1);
    const QColor highlight("#ffff00");
    const QColor fill("#8080ff");
    // The list's size stands for "no highlight found", which the ASSERT_LT below turns into a
    // failure.
    size_t highlightAt = surface.rectangles.size();
    size_t lastSelection = 0;
    for (size_t i = 0; i < surface.rectangles.size(); ++i) {
        if (surface.rectangles[i].colour == highlight)
            highlightAt = std::min(highlightAt, i);
        if (surface.rectangles[i].colour == fill && surface.rectangles[i].left >= 200.0)
            lastSelection = i;
    }
    ASSERT_LT(highlightAt, surface.rectangles.size());
    EXPECT_EQ(textCellsIn(surface, fill), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    // A later rectangle covers an earlier one, so the last selected cell's index must be greater
    // than that of the first highlight fill.
    EXPECT_GT(lastSelection, highlightAt);
}

// Position 8 is both the end of row 0 and the start of row 1, so its x depends on the context's
// row: 8 * 20 = 160 on the first, 0 on the second. The second digit of byte 7 starts at 7 * 20 +
// 10 = 150.
TEST(HexPaint, ARangeToTheRowEndEndsAtTheLastDigitNotAtTheRowStart)
{
    HexHost host(std::string(20, 'x'));
    NullTestSurface surface;
    const LinePaintContext first(&host, &surface, &host.viewStyle, 0, HexHost::rowRect(0, 400.0));
    EXPECT_DOUBLE_EQ(first.xOfPosition(HexHost::at(8)), 160.0);
    EXPECT_DOUBLE_EQ(first.xOfPosition(HexHost::at(7, 1)), 150.0);
    const LinePaintContext second(&host, &surface, &host.viewStyle, 1, HexHost::rowRect(1, 400.0));
    EXPECT_DOUBLE_EQ(second.xOfPosition(HexHost::at(8)), 0.0);
}

} // namespace test_HexPaintTest
