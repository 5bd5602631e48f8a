/*
 * Drives the screen model directly, with no escape sequences in between, through resizing, cursor
 * moves, edits, erasing, scrolling and export. A screen is built as main (false) or alternate
 * (true) and gets its size from a first resize before anything is written. The tests then put
 * cells straight into its lines, call one screen operation at a time and read back text,
 * attributes and flags. Rows and columns count from 0 here, so the last cell of a 24 by 80 screen
 * is 23, 79.
 */
#include "text/storage/RunStyles.h"
#include "terminal/emulator/TermScreen.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace test_ScreenTest {

namespace {

// Writes past the cursor, margins and wrap state, so a test can fill cells without disturbing what
// it is about to check. Each byte becomes one cell, so the text must be ASCII.
void writeText(TermScreen& s, int row, int column, const char* text, TermAttributes attributes = 0)
{
    TermCell cell;
    cell.attributes = attributes;
    for (int i = 0; text[i]; ++i)
        s.lineAt(row).setCell(column + i, uint16_t(text[i]), cell);
}

// Trailing spaces are cut so that a blank row compares equal to an empty string. Leading blanks
// stay, which is why text written at column 70 is trimmed by the caller.
QString rowText(TermScreen& s, int row)
{
    QString text = s.lineAt(row).textOf(0, s.lineAt(row).length());
    while (text.endsWith(' '))
        text.chop(1);
    return text;
}

} // namespace

TEST(TermScreen, ResizeKeepsOverlongRowsOnTheMainScreenOnly)
{
    TermScreen main(false);
    main.resize(24, 80);
    // Seven columns are too few: the request leaves the width at 80.
    main.resize(24, 7);
    EXPECT_EQ(main.columns(), 80);
    writeText(main, 2, 70, "tail");
    main.resize(24, 40);
    // Narrowing the main screen only hides columns 40 to 79. The line keeps its 80 cells and is
    // marked as overlong, so widening again brings the tail at column 70 back.
    EXPECT_TRUE(main.lineAt(2).has(TermLine::Overlong));
    EXPECT_EQ(main.lineAt(2).length(), 80);
    main.resize(24, 80);
    EXPECT_EQ(rowText(main, 2).trimmed(), "tail");

    TermScreen alternate(true);
    alternate.resize(24, 80);
    writeText(alternate, 2, 70, "tail");
    alternate.resize(24, 40);
    // The alternate screen cuts its lines to the new width, so the tail is lost for good.
    EXPECT_EQ(alternate.lineAt(2).length(), 40);
    EXPECT_EQ(rowText(alternate, 2), "");

    // Row 20 no longer exists on a screen of 10 rows, so the cursor is held at the last one, 9.
    main.setCursorPosition(20, 5);
    main.resize(10, 80);
    EXPECT_EQ(main.rows(), 10);
    EXPECT_EQ(main.cursorRow(), 9);
    EXPECT_EQ(rowText(main, 2).trimmed(), "tail"); // the bottom rows went
}

TEST(TermScreen, TabStopsAndMarginsAfterResize)
{
    TermScreen s(false);
    s.resize(24, 80);
    // A stop the host has cleared must not come back when the screen is widened; only the new
    // columns 80 to 99 get default stops, at the multiples of eight.
    s.tabStops().clearBit(8);
    s.setTopBottomMargins(5, 10);
    s.setLeftRightMargins(3, 20);
    s.resize(24, 100);
    EXPECT_FALSE(s.tabStops().testBit(8));
    EXPECT_TRUE(s.tabStops().testBit(80));
    EXPECT_TRUE(s.tabStops().testBit(88));
    EXPECT_TRUE(s.tabStops().testBit(96));
    // -1 means that no top margin is stored. Both pairs of margins are dropped although only the
    // width changed.
    EXPECT_EQ(s.storedTopMargin(), -1);
    EXPECT_FALSE(s.has(TermScreen::LeftRightMargins));
}

TEST(TermScreen, CursorMovesAndPendingWrap)
{
    TermScreen s(false);
    s.resize(24, 80);
    s.setTopBottomMargins(5, 10);
    s.setCursorPosition(7, 0);
    // Without origin mode the bottom margin does not stop the move, and the cursor runs on to the
    // last row.
    s.moveCursorDown(100);
    EXPECT_EQ(s.cursorRow(), 23);
    s.set(TermScreen::OriginMode);
    s.setCursorPosition(7, 0);
    s.moveCursorDown(100);
    EXPECT_EQ(s.cursorRow(), 10);
    // Positions are absolute even in origin mode, so row 12 lies below the bottom margin of 10. A
    // move that starts there is bounded by the screen, not by the margin.
    s.setCursorPosition(12, 0);
    s.moveCursorDown(100);
    EXPECT_EQ(s.cursorRow(), 23);
    s.unset(TermScreen::OriginMode);

    // A double-width line has half the columns, 40 of 80, so a request for column 70 ends at 39.
    s.lineAt(3).set(TermLine::DoubleWidth);
    s.setCursorPosition(3, 70);
    EXPECT_EQ(s.cursorColumn(), 39);

    s.setCursorPosition(0, 79);
    s.set(TermScreen::PendingWrap);
    s.unset(TermScreen::Changed);
    // Moving to the cell the cursor is already on must still cancel the pending wrap, but gives no
    // reason to mark the screen as changed.
    s.setCursorPosition(0, 79);
    EXPECT_FALSE(s.has(TermScreen::PendingWrap));
    EXPECT_FALSE(s.has(TermScreen::Changed));
    s.setLeftRightMargins(0, 50);
    s.setCursorPosition(0, 60);
    s.set(TermScreen::PendingWrap);
    // Both columns, 60 and 70, lie beyond the right margin at 50, and a move between them keeps
    // the pending wrap.
    s.setCursorPosition(0, 70);
    EXPECT_TRUE(s.has(TermScreen::PendingWrap));
}

TEST(TermScreen, InsertAndDeleteCharacters)
{
    TermScreen s(false);
    s.resize(4, 80);
    writeText(s, 0, 76, "wxyz");
    s.setCursorPosition(0, 78);
    // Only two columns remain from 78 on, so the count of 3 is cut to 2: y and z fall off the end
    // and the line does not grow.
    s.insertCharacter(3);
    EXPECT_EQ(s.lineAt(0).text[78], ' ');
    EXPECT_EQ(s.lineAt(0).text[79], ' ');
    EXPECT_EQ(s.lineAt(0).length(), 80);
    s.setAttributes(TermAttr::withBackground(0, 3, false) | TermAttr::Bold);
    s.setCursorPosition(0, 10);
    s.deleteCharacter(5);
    // Deleting 5 of 80 columns vacates 75 to 79. These hold 0, not the space that insertion
    // writes, and take the current background without the bold.
    for (int c = 75; c < 80; ++c) {
        EXPECT_EQ(s.lineAt(0).text[size_t(c)], 0);
        EXPECT_EQ(s.lineAt(0).cells[size_t(c)].attributes, TermAttr::withBackground(0, 3, false));
    }
}

TEST(TermScreen, DeleteLineInsideColumnMargins)
{
    TermScreen s(false);
    s.resize(24, 80);
    for (int r = 0; r < 24; ++r)
        writeText(s, r, 0, QByteArray(30, char('a' + r % 26)).constData());
    s.lineAt(6).cells[12].appendCombining(0x301);
    s.setLeftRightMargins(10, 20);
    s.setCursorPosition(5, 15);
    s.deleteLine(1);
    // Deleting a line puts the cursor at the left margin. Only columns 10 to 20 move up, so row 5
    // shows the g of row 6 there and keeps its own f at 9 and 21; the last row is emptied inside
    // the margins alone.
    EXPECT_EQ(s.cursorColumn(), 10);
    EXPECT_EQ(s.lineAt(5).text[10], 'g');
    EXPECT_EQ(s.lineAt(5).text[9], 'f');
    EXPECT_EQ(s.lineAt(5).text[21], 'f');
    EXPECT_EQ(s.lineAt(23).text[15], 0);
    EXPECT_EQ(s.lineAt(23).text[21], 'x');
    // The combining mark moved with its cell.
    ASSERT_TRUE(s.lineAt(5).cells[12].extension);
    EXPECT_FALSE(s.lineAt(6).cells[12].extension);
}

TEST(TermScreen, EraseAndWrapFlags)
{
    TermScreen s(false);
    s.resize(4, 80);
    writeText(s, 1, 0, "0123456789");
    s.lineAt(1).setWrapped(true);
    // Cleared so that the flag checked at the end can only come from the erase.
    s.lineAt(1).unset(TermLine::WrapChanged);
    s.eraseCells(1, 0, 0, 10, false, false);
    EXPECT_TRUE(s.lineAt(1).has(TermLine::Wrapped));
    // 50 cells from column 30 reach the end of the row at 80, which breaks the link to the next
    // row; the 10 cells erased before did not.
    s.eraseCells(1, 30, 0, 50, false, false);
    EXPECT_FALSE(s.lineAt(1).has(TermLine::Wrapped));
    EXPECT_TRUE(s.lineAt(1).has(TermLine::WrapChanged));

    // Selective erase leaves cells that are not erasable; cleared rows are not erasable.
    TermCell keep;
    // The erasable mark is a bit in the flags that a default cell carries, as the e below shows,
    // so 0 protects this one.
    keep.flags = 0;
    s.lineAt(2).setCell(0, 'k', keep);
    s.lineAt(2).setCell(1, 'e', TermCell());
    s.eraseCells(2, 0, 0, 2, false, true);
    EXPECT_EQ(s.lineAt(2).text[0], 'k');
    EXPECT_EQ(s.lineAt(2).text[1], 0);
}

// Whole-screen scrolls turn the rows round in place; the scrolls of part of
// the screen, the scrolls down and a resize that follow must still see the
// rows in screen order.
TEST(TermScreen, RowsKeepTheirOrderAfterWholeScreenScrolls)
{
    TermScreen s(false);
    s.resize(4, 10);
    // Rows are joined with bars so that empty ones still count: four blank rows read as three
    // bars.
    auto rows = [&s] {
        QStringList texts;
        for (int r = 0; r < s.rows(); ++r)
            texts << rowText(s, r);
        return texts.join(QLatin1Char('|')).toStdString();
    };
    for (int r = 0; r < 4; ++r)
        writeText(s, r, 0, QByteArray(1, char('a' + r)).constData());
    s.scrollLines(0, 1, false, false);
    s.scrollLines(0, 1, false, false);
    writeText(s, 2, 0, "e");
    writeText(s, 3, 0, "f");
    EXPECT_EQ(rows(), "c|d|e|f");
    // Starting at row 1, the scroll leaves c in place, drops d and opens a blank row at the
    // bottom.
    s.scrollLines(1, 1, false, false);
    EXPECT_EQ(rows(), "c|e|f|");
    writeText(s, 3, 0, "g");
    s.scrollLines(0, 1, false, false);
    // The third argument turns the scroll downwards: e|f|g and a blank become a blank and e|f|g.
    s.scrollLines(0, 1, true, false);
    EXPECT_EQ(rows(), "|e|f|g");
    s.scrollLines(0, 1, false, false);
    s.resize(5, 10);
    EXPECT_EQ(rows(), "e|f|g||");
    s.scrollLines(0, 3, false, false);
    EXPECT_EQ(rows(), "||||");
}

TEST(TermScreen, ExportLineWithRunsAndUsedRows)
{
    TermScreen s(false);
    s.resize(4, 80);
    EXPECT_EQ(s.usedRowCount(), 0);
    // Theme slots are one above the palette number: red is colour 1 and so slot 2, blue is colour
    // 4 and so slot 5.
    const TermAttributes red = TermAttr::withForeground(0, 2, false);
    const TermAttributes blue = TermAttr::withBackground(0, 5, false);
    writeText(s, 3, 0, "ab", red);
    for (int c = 2; c < 10; ++c)
        s.lineAt(3).setAttributesAt(c, blue);
    // Counts up to the last row in use, so the three blank rows above row 3 are included.
    EXPECT_EQ(s.usedRowCount(), 4);
    QByteArray bytes;
    std::unique_ptr<Uint64RunStyles> runs;
    // Ten cells and a newline make 11. Columns 2 to 9 have attributes but no text and are exported
    // as spaces; the newline at position 10 has no attributes.
    EXPECT_EQ(s.exportLine(s.lineAt(3), bytes, runs), 11);
    EXPECT_EQ(bytes, "ab        \n");
    ASSERT_TRUE(runs);
    EXPECT_EQ(runs->valueAt(0), red);
    EXPECT_EQ(runs->valueAt(1), red);
    EXPECT_EQ(runs->valueAt(2), blue);
    EXPECT_EQ(runs->valueAt(9), blue);
    EXPECT_EQ(runs->valueAt(10), 0u);
    // A wrapped line goes on in the next row, so its export must not end in a newline.
    s.lineAt(3).setWrapped(true);
    QByteArray wrapped;
    s.exportLine(s.lineAt(3), wrapped, runs);
    EXPECT_EQ(wrapped, "ab        ");

    std::unique_ptr<Uint64RunStyles> none;
    QByteArray plain;
    writeText(s, 0, 0, "plain");
    s.exportLine(s.lineAt(0), plain, none);
    // A line without attributes creates no runs, so users of the export must expect a null
    // pointer.
    EXPECT_FALSE(none);
}

} // namespace test_ScreenTest
