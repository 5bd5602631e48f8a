// x conversions of fixed-width (hex) rows through the editor's cells.
#include "text/document/Document.h"
#include "text/layout/DisplayLineModel.h"
#include "text/layout/FixedWidthCells.h"
#include "text/layout/RowGeometry.h"

#include <gtest/gtest.h>

#include <memory>

namespace test_FixedWidthGeometryTest {

namespace {

// 8 columns, two digits of 10 pixels a byte, 5 pixels more before column 4,
// the text column after 200 pixels with cells of 7.
class TestCells final : public FixedWidthCells {
public:
    int32_t digitsPerByte() const override { return 2; }
    double digitWidth(int64_t, int32_t) const override { return 10.0; }
    double gapBefore(int64_t position) const override { return position % 8 == 4 ? 5.0 : 0.0; }
    double digitAreaWidth() const override { return 200.0; }
    double textCellWidth(int64_t) const override { return 7.0; }
};

struct Fixture {
    explicit Fixture(int64_t bytes)
        : document(std::make_shared<Document>())
        , model(document.get())
    {
        document->insertString(0, std::string(static_cast<size_t>(bytes), 'x'));
        model.setFixedWidthColumns(8);
        model.setFixedWidthCells(&cells);
    }

    std::shared_ptr<Document> document;
    TestCells cells;
    DisplayLineModel model;
};

} // namespace

TEST(FixedWidthGeometry, DigitCellsCountWithGapsAndRoundTrip)
{
    Fixture f(20);
    struct Case {
        int64_t position;
        int32_t digit;
        double x;
    } cases[] = {{0, 0, 0.0}, {0, 1, 10.0}, {3, 1, 70.0}, {4, 0, 85.0}, {5, 0, 105.0}, {9, 1, 30.0}, {12, 0, 85.0}};
    for (const Case& c : cases) {
        const LayoutPosition position{c.position, c.digit, false};
        EXPECT_EQ(f.model.xFromPosition(position), c.x) << c.position << "/" << c.digit;
        const LayoutPosition back = f.model.positionFromX(c.position / 8, c.x, RowGeometry::CharStart, true);
        EXPECT_EQ(back.position, c.position) << c.x;
        EXPECT_EQ(back.virtualSpace, c.digit) << c.x;
    }
    // Inside a digit: mode 0 its start, mode 1 the next digit, mode 2 the nearer one.
    EXPECT_EQ(f.model.positionFromX(0, 13.0, RowGeometry::CharEnd, true).virtualSpace, 0);
    EXPECT_EQ(f.model.positionFromX(0, 13.0, RowGeometry::CharEnd, true).position, 1);
    EXPECT_EQ(f.model.positionFromX(0, 3.0, RowGeometry::CharEnd, true).virtualSpace, 1);
    EXPECT_EQ(f.model.positionFromX(0, 6.0, RowGeometry::Nearest, true).virtualSpace, 1);
    EXPECT_EQ(f.model.positionFromX(0, 4.0, RowGeometry::Nearest, true).virtualSpace, 0);
}

TEST(FixedWidthGeometry, TextColumnAndRowEnds)
{
    Fixture f(20);
    // x 200 + 3 cells + a bit is the fourth byte's character.
    EXPECT_EQ(f.model.positionFromX(1, 200.0 + 3 * 7.0 + 2.0, RowGeometry::CharStart, true).position, 8 + 3);
    // Between the digits and the text column of a full row: the last byte past its first digit.
    const LayoutPosition full = f.model.positionFromX(0, 190.0, RowGeometry::CharStart, true);
    EXPECT_EQ(full.position, 7);
    EXPECT_EQ(full.virtualSpace, 1);
    // The short last row ends at the document's end.
    const LayoutPosition last = f.model.positionFromX(2, 150.0, RowGeometry::CharStart, true);
    EXPECT_EQ(last.position, 20);
    EXPECT_EQ(last.virtualSpace, 0);
}

} // namespace test_FixedWidthGeometryTest
