// Erasing in lines and displays, rectangular areas, line sizes and the
// screen alignment pattern.
#include "terminal/emulator/Term.h"

#include "terminal/emulator/SuperCommander.h"
#include "terminal/emulator/TermLine.h"
#include "terminal/emulator/TermScreen.h"

#include <QList>

// Works on the cursor's row from the cursor on; the final false makes it a non-selective erase.
int Term::eraseCharacter(int count)
{
    TermScreen& s = *screen_;
    return s.eraseCells(s.cursorRow(), s.cursorColumn(), 0, count, mode(ProtectGuarded), false);
}

// Type 0 erases from the cursor to the end of the row, 1 from the start through the cursor, 2 the
// whole row. Types 0 and 1 take the cursor's column whatever row is passed, so eraseInScreen uses
// them for the cursor's row alone and type 2 for the others. A bad type or row returns 0 before
// lineAt is reached.
int Term::eraseInLine(int row, int type, bool selective)
{
    TermScreen& s = *screen_;
    if (type < 0 || type > 2 || row < 0 || row >= s.rows())
        return 0;
    TermLine& line = s.lineAt(row);
    // The counts below come from the line's length, so a line longer than the screen is cut to the
    // screen's width first.
    if (line.length() > s.columns())
        line.resizeTo(s.columns());
    const bool guarded = mode(ProtectGuarded);
    int erased = 0;
    if (type == 0) {
        int start = s.cursorColumn();
        // With a wrap pending, the cursor still stands on the last character written, which must
        // survive. In 80 columns with the cursor at 79, the start moves to 80 and a full line
        // leaves 0 cells to erase.
        int rightLimit = s.has(TermScreen::OriginMode) ? s.marginRight() : s.columns() - 1;
        if (start == rightLimit && s.has(TermScreen::PendingWrap))
            ++start;
        erased = s.eraseCells(row, start, 0, line.length() - start, guarded, selective);
    } else if (type == 1) {
        // The cursor's own cell is included: at column 4 the count is 5, for columns 0 to 4.
        erased = s.eraseCells(row, 0, 0, s.cursorColumn() + 1, guarded, selective);
    } else {
        erased = s.eraseCells(row, 0, 0, line.length(), guarded, selective);
    }
    // Reached for each type, even when no cell was erased: the row stops counting as continued on
    // the next one, and both the line and the screen are marked.
    line.setWrapped(false);
    line.mark();
    s.markScreen();
    return erased;
}

// Type 3 drops history and leaves the screen's cells alone; types 0 to 2 erase below, above or
// everywhere and return the summed counts of eraseInLine.
int Term::eraseInScreen(int type, bool selective)
{
    TermScreen& s = *screen_;
    if (type == 3) {
        // The view erases the history it holds when the signal arrives, ahead
        // of this refresh: the lines the refresh would still add to it (a
        // clear's erased screen, typically just before) must go too, or they
        // come back above the cleared screen.
        dropPendingScrollback();
        Q_EMIT commander_->scrollbackErased();
        return 0;
    }
    if (type < 0 || type > 2)
        return 0;
    // Rows must go to the history before the loops below blank them. Type 0 counts as a full clear
    // only from the top left corner. Type 1 saves the rows above the cursor, and only from column
    // 0: with the cursor at row 5 those are the five rows 0 to 4. A selective erase saves nothing.
    if (allowScrollback() && !selective) {
        if (type == 2)
            saveLinesToScrollback(s.usedRowCount());
        else if (type == 0 && s.cursorRow() == 0 && s.cursorColumn() == 0)
            saveLinesToScrollback(s.usedRowCount());
        else if (type == 1 && s.cursorColumn() == 0)
            saveLinesToScrollback(s.cursorRow());
    }
    // A row erased whole also returns to single size, unless the erase is selective. The cursor's
    // row under types 0 and 1 goes straight to eraseInLine and keeps its size.
    auto eraseWhole = [&](int row) {
        int n = eraseInLine(row, 2, selective);
        if (!selective)
            s.lineAt(row).unset(TermLine::DoubleWidth | TermLine::DoubleHeightTop | TermLine::DoubleHeightBottom);
        return n;
    };
    int erased = 0;
    const int cursorRow = s.cursorRow();
    // With the cursor at row 3 of 24, type 0 erases part of row 3 and rows 4 to 23 whole; type 1
    // erases rows 0 to 2 whole and part of row 3.
    if (type == 0) {
        erased += eraseInLine(cursorRow, 0, selective);
        for (int r = cursorRow + 1; r < s.rows(); ++r)
            erased += eraseWhole(r);
    } else if (type == 1) {
        for (int r = 0; r < cursorRow; ++r)
            erased += eraseWhole(r);
        erased += eraseInLine(cursorRow, 1, selective);
    } else {
        for (int r = 0; r < s.rows(); ++r)
            erased += eraseWhole(r);
    }
    return erased;
}

// Turns the fields into 0-based inclusive edges. A field that is absent, empty or not a number
// takes the screen's edge, so "2;5;10;" on 80 columns gives 1, 4, 9 and 79, and an empty text
// means the whole screen. Order and range are not checked here: a 0 comes out as -1. Fields after
// the fourth are ignored.
TermRect Term::parseArea(const QByteArray& text) const
{
    const int defaults[4] = {0, 0, screen_->rows() - 1, screen_->columns() - 1};
    int values[4];
    const QList<QByteArray> fields = text.split(';');
    for (int k = 0; k < 4; ++k) {
        bool ok = false;
        const int v = k < fields.size() ? fields[k].toInt(&ok) : 0;
        values[k] = ok ? v - 1 : defaults[k];
    }
    TermRect area;
    area.top = values[0];
    area.left = values[1];
    area.bottom = values[2];
    area.right = values[3];
    return area;
}

void Term::eraseRectangularArea(const QByteArray& area, bool selective)
{
    screen_->eraseArea(selective, parseArea(area));
}

void Term::fillRectangularArea(const QByteArray& area, int character)
{
    // Only printable codes may fill an area; for control codes and 127 the request is dropped and
    // the screen stays as it was. The accepted values all fit the 16-bit cast below.
    if (!((character >= 32 && character <= 126) || (character >= 160 && character <= 255)))
        return;
    screen_->fillArea(parseArea(area), uint16_t(character), currentAttributes());
}

// The source carries a fifth field and the destination a third, each naming a page. "1;1;2;10;1"
// to "5;1;1" copies rows 0 to 1, columns 0 to 9, to row 4, column 0.
void Term::copyRectangularArea(const QByteArray& area, const QByteArray& destination)
{
    const QList<QByteArray> source = area.split(';');
    const QList<QByteArray> target = destination.split(';');
    // Empty fields still count as fields, so ";;;;" passes as a source with all defaults.
    if (source.size() < 5 || target.size() < 3)
        return;
    // Only the one page there is may be named.
    auto onlyPage = [](const QByteArray& field) {
        bool ok = false;
        const int page = field.toInt(&ok);
        return !ok || page == 1;
    };
    if (!onlyPage(source[4]) || !onlyPage(target[2]))
        return;
    // A destination field that is empty or not a number means the first row or column.
    auto zeroBased = [](const QByteArray& field) {
        bool ok = false;
        const int v = field.toInt(&ok);
        return ok ? v - 1 : 0;
    };
    screen_->copyArea(parseArea(area), zeroBased(target[0]), zeroBased(target[1]));
}

void Term::changeAttributesInRectangularArea(const QByteArray& area, const QByteArray& attributes, bool reverse)
{
    screen_->changeAttributesInArea(parseArea(area), attributes, reverse);
}

// Changes the cursor's row only, and does nothing while left and right margins are enabled.
void Term::setLineSize(bool doubleWidth, int doubleHeight)
{
    if (mode(LeftRightMarginMode))
        return;
    TermLine& line = screen_->lineAt(screen_->cursorRow());
    // The old size is cleared first, so a row never holds both the top and the bottom flag. Double
    // height implies double width, and calling with false and 0 returns the row to single size.
    line.unset(TermLine::DoubleWidth | TermLine::DoubleHeightTop | TermLine::DoubleHeightBottom);
    line.mark();
    if (doubleWidth || doubleHeight)
        line.set(TermLine::DoubleWidth);
    if (doubleHeight == 1)
        line.set(TermLine::DoubleHeightTop);
    else if (doubleHeight == 2)
        line.set(TermLine::DoubleHeightBottom);
    screen_->markScreen();
}

void Term::adjustScreenAlignment()
{
    TermScreen& s = *screen_;
    s.resetMargins();
    s.setCursorPosition(0, 0);
    // One erase cell serves as the template for every row, so the whole pattern has the same
    // attributes.
    const TermCell& cell = s.eraseCell();
    for (int r = 0; r < s.rows(); ++r) {
        TermLine& line = s.lineAt(r);
        line.fillFrom(0, 'E', cell);
        line.mark();
    }
    s.markScreen();
}
