/*
 * Tests the text of an unfinished input method entry: how it is split into cells, wrapped into
 * rows and placed against the editor. setText builds the cells, the origin and available width
 * steer the layout, and the cursor picks a cell. Repainting, scrolling and the caret point then
 * combine a cell's row with the main caret's display line from the host. RecordingPreeditHost
 * supplies fixed geometry and stores the requests, so expected values can be added up by hand.
 */
#include "text/layout/PreeditHost.h"
#include "text/layout/PreeditText.h"

#include <gtest/gtest.h>

#include <vector>

namespace test_PreeditTextTest {

namespace {

// An editor of 20 display lines, 10 pixels high, a 30-pixel left margin and
// a 400-pixel text area; it records the repaint and scroll requests.
class RecordingPreeditHost : public PreeditHost {
public:
    int64_t caretLine = 5;
    Point caret{130.0, 50.0};
    int64_t lines = 20;
    double hScroll = 0.0;
    std::vector<std::pair<int64_t, int64_t>> redrawn;
    int allRedraws = 0;
    int scrolledToEnd = 0;
    int caretShown = 0;
    std::vector<std::pair<int64_t, double>> shown;

    const TextStyle* preeditStyle() const override { return nullptr; }
    int64_t mainCaretDisplayLine() const override { return caretLine; }
    Point mainCaretPoint() const override { return caret; }
    int64_t displayLineCount() const override { return lines; }
    int64_t topDisplayLine() const override { return 0; }
    double lineHeight() const override { return 10.0; }
    double horizontalScroll() const override { return hScroll; }
    double effectiveHorizontalScroll() const override { return hScroll; }
    double textAreaWidth() const override { return 400.0; }
    double leftMarginWidth() const override { return 30.0; }
    double rightMarginWidth() const override { return 1.0; }
    // Left margin, text area and right margin: 30 + 400 + 1 = 431.
    double clientRight() const override { return 431.0; }
    // Room for exactly the 20 lines of 10 pixels.
    double clientBottom() const override { return 200.0; }
    void redrawDisplayLines(int64_t first, int64_t last) override { redrawn.emplace_back(first, last); }
    void redrawAll() override { ++allRedraws; }
    void showMainCaret() override { ++caretShown; }
    void scrollToEnd() override { ++scrolledToEnd; }
    void showPoint(int64_t line, double x) override { shown.emplace_back(line, x); }
};

// Cells of a fixed width, so the layout does not depend on a font.
void setFixedWidths(PreeditText& preedit, double width)
{
    // Call after setText, which makes new cells; the rows stay as they were until layout() runs on
    // the new widths.
    for (PreeditText::Cell& cell : preedit.cells())
        cell.width = width;
    preedit.layout();
}

} // namespace

TEST(PreeditTextTest, CellsHoldOneCharacterAndTheAttributeOfItsLastUnit)
{
    PreeditText preedit;
    // Four UTF-16 units but three characters, since the middle one is a surrogate pair. Only three
    // attribute bytes follow, one short of the units.
    const QString text = QStringLiteral("a") + QString::fromUcs4(U"\U0001F600") + QStringLiteral("b");
    preedit.setText(text, QByteArray("\x02\x06\x0b", 3));
    ASSERT_EQ(preedit.cells().size(), 3);
    EXPECT_EQ(preedit.cells()[1].text.size(), 2);
    EXPECT_EQ(preedit.cells()[0].attribute, 2);
    // The pair covers units 1 and 2 and takes the byte of unit 2, 0x0b = 11, not the 6 of unit 1.
    EXPECT_EQ(preedit.cells()[1].attribute, 11);
    // Unit 3 has no attribute byte, so the cell gets 0.
    EXPECT_EQ(preedit.cells()[2].attribute, 0);

    // The cursor counts units and selects the cell holding the unit before it: 2 and 3 both fall
    // in the pair, cell 1. Cursor 0 selects the last cell, and 5 lies past the four units and
    // selects none.
    const struct {
        int32_t cursor;
        int32_t cell; // -1: the empty cell
    } cases[] = {{0, 2}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, -1}};
    for (const auto& c : cases) {
        preedit.setCursor(c.cursor);
        EXPECT_EQ(preedit.cursorCellIndex(), c.cell) << c.cursor;
        if (c.cell < 0) {
            const PreeditText::Cell empty = preedit.cellAtCursor();
            EXPECT_TRUE(empty.text.isEmpty());
            EXPECT_EQ(empty.x, -1.0);
            EXPECT_EQ(empty.attribute, 1);
        }
    }

    // A lone high surrogate at the end stays a cell of its own.
    preedit.setText(QString(QChar(0xD83D)), QByteArray());
    EXPECT_EQ(preedit.cells().size(), 1);
    preedit.setText(QString(), QByteArray());
    EXPECT_EQ(preedit.rowCount(), 0);
    EXPECT_EQ(preedit.cursorCellIndex(), -1);
}

TEST(PreeditTextTest, WrapsAfterTheCellThatCrossesTheWidth)
{
    PreeditText preedit;
    preedit.setText(QStringLiteral("abcde"), QByteArray());
    preedit.setOrigin(80.0);
    preedit.setAvailableWidth(100.0);
    setFixedWidths(preedit, 15.0);
    // Row 0 starts at the origin: 80, then 95. The second cell ends at 110, past 100, but stays;
    // the next one opens row 1 at 0, not at the origin.
    const struct {
        int64_t row;
        double x;
    } expected[] = {{0, 80.0}, {0, 95.0}, {1, 0.0}, {1, 15.0}, {1, 30.0}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(preedit.cells()[i].row, expected[i].row) << i;
        EXPECT_DOUBLE_EQ(preedit.cells()[i].x, expected[i].x) << i;
    }
    EXPECT_EQ(preedit.rowCount(), 2);

    // A negative width turns wrapping off, and the setter lays out again by itself. The last cell
    // then sits at 80 + 4 × 15 = 140.
    preedit.setAvailableWidth(-1.0);
    EXPECT_EQ(preedit.rowCount(), 1);
    EXPECT_DOUBLE_EQ(preedit.cells()[4].x, 140.0);
}

TEST(PreeditTextTest, RepaintsAndScrollsThroughItsHost)
{
    RecordingPreeditHost host;
    PreeditText preedit;
    preedit.setHost(&host);
    preedit.setText(QStringLiteral("abcdefghijk"), QByteArray());
    preedit.setOrigin(80.0);
    preedit.setAvailableWidth(100.0);
    setFixedWidths(preedit, 15.0);
    // Two cells fit row 0, seven go in row 1 (the seventh ends at 105), and the last two make row
    // 2.
    ASSERT_EQ(preedit.rowCount(), 3);
    // Setting up may already have asked for repaints; only those from here on count.
    host.redrawn.clear();

    preedit.repaintArea();
    ASSERT_EQ(host.redrawn.size(), 1u);
    EXPECT_EQ(host.redrawn[0], std::make_pair(int64_t(5), int64_t(7)));

    // The cursor on the first cell: the last cell's row first, then the cursor's.
    preedit.setCursor(1);
    preedit.ensureVisible();
    ASSERT_EQ(host.shown.size(), 2u);
    EXPECT_EQ(host.shown[0], std::make_pair(int64_t(7), 15.0));
    EXPECT_EQ(host.shown[1], std::make_pair(int64_t(5), 80.0));

    // Rows past the last display line scroll to the end and repaint everything.
    host.caretLine = 19;
    preedit.setCursor(0);
    preedit.ensureVisible();
    EXPECT_EQ(host.scrolledToEnd, 1);
    preedit.repaintCursorRow();
    EXPECT_EQ(host.allRedraws, 1);

    // Nothing in the visible range: no repaint.
    host.hScroll = 1000.0;
    // Scrolled 1000 pixels to the right, every cell lies left of the view. The unchanged count
    // below shows that the full repaint is skipped too, though the rows still pass the last line.
    host.redrawn.clear();
    preedit.repaintArea();
    EXPECT_TRUE(host.redrawn.empty());
    EXPECT_EQ(host.allRedraws, 1);

    preedit.setText(QString(), QByteArray());
    preedit.ensureVisible();
    // With no cells the main caret is shown instead. A count of 1 also proves that the earlier
    // calls with text did not take this path.
    EXPECT_EQ(host.caretShown, 1);
}

TEST(PreeditTextTest, CaretPointFollowsTheCursorCellAndStaysInTheTextArea)
{
    RecordingPreeditHost host;
    PreeditText preedit;
    preedit.setHost(&host);
    preedit.setText(QStringLiteral("abcdefghijk"), QByteArray());
    preedit.setOrigin(80.0);
    preedit.setAvailableWidth(100.0);
    setFixedWidths(preedit, 15.0);

    // Cursor 4 is cell 3, the second in row 1: x 15 + margin 30 = 45, y 50 + 10 = 60. Cursor 11 is
    // the second cell of row 2, so y is 50 + 20 = 70. In row 0 the host's caret is used, held
    // between the left margin, 30, and the end of the text area, 30 + 400 = 430.
    const struct {
        const char* name;
        int32_t cursor;
        PreeditHost::Point caret;
        double hScroll;
        double x;
        double y;
    } cases[] = {
        {"first row keeps the caret", 1, {130.0, 50.0}, 0.0, 130.0, 50.0},
        {"a lower row moves to the cell", 4, {130.0, 50.0}, 0.0, 15.0 + 30.0, 60.0},
        {"a caret scrolled out to the left", 1, {-20.0, 50.0}, 200.0, 30.0, 50.0},
        {"the last row", 11, {130.0, 50.0}, 0.0, 30.0 + 15.0, 70.0},
        {"clamped to the right edge", 1, {500.0, 50.0}, 0.0, 430.0, 50.0},
    };
    for (const auto& c : cases) {
        host.caret = {c.caret.x, c.caret.y};
        host.hScroll = c.hScroll;
        preedit.setCursor(c.cursor);
        const PreeditText::Point p = preedit.caretPoint();
        EXPECT_DOUBLE_EQ(p.x, c.x) << c.name;
        EXPECT_DOUBLE_EQ(p.y, c.y) << c.name;
    }

    host.caretLine = 19;
    host.caret = {130.0, 190.0};
    preedit.setCursor(0);
    // Cursor 0 picks the last cell, two rows down: 190 + 20 = 210 is held at the client bottom,
    // 200.
    EXPECT_DOUBLE_EQ(preedit.caretPoint().y, 200.0);
}

} // namespace test_PreeditTextTest
