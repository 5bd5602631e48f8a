/*
 * Keeps the cell grid of a terminal screen and carries out cursor moves, margins, edits, scrolling
 * and the export of lines as UTF-8 text with attribute runs. Rows are reached through lineAt,
 * which maps a row to a slot in a ring of line pointers; code that indexes lines_ directly must
 * call straightenRows first. Margins are stored as given and limited when read, so edits go
 * through the margin getters. Most cursor moves end in setCursorPosition, which clamps to the
 * grid. Edits raise change flags, and blanks take their attributes from an erase cell that follows
 * the current rendition.
 */
#include "terminal/emulator/TermScreen.h"

#include "app/Tovik.h"
#include "terminal/emulator/CharWidth.h"
#include "text/storage/RunStyles.h"
#include "terminal/emulator/Utf8.h"

#include <algorithm>
#include <limits>

namespace {

// A line's runs go into their store together, which costs one insertion
// instead of a search and two per run: a coloured line has a run per word.
class ExportedRuns {
public:
    // Holds a reference to the caller's pointer, not to a store, because flush may have to create
    // the store. A line that adds no runs leaves a null pointer null.
    explicit ExportedRuns(std::unique_ptr<Uint64RunStyles>& store)
        : store_(store)
    {
    }
    void add(int64_t start, int64_t end, unsigned long long value)
    {
        // Empties a full batch before writing, so held_ is a valid index below 64 when the new run
        // is stored.
        if (held_ == kBatch)
            flush();
        starts_[held_] = start;
        ends_[held_] = end;
        values_[held_] = value;
        ++held_;
    }
    void flush()
    {
        if (held_ == 0)
            return;
        // The store spans the whole int64_t range, so it need not grow as later lines are appended
        // to the text.
        if (!store_)
            store_ = std::make_unique<Uint64RunStyles>(std::numeric_limits<int64_t>::max());
        store_->fillRanges(starts_, ends_, values_, held_);
        held_ = 0;
    }

private:
    static constexpr int kBatch = 64;
    std::unique_ptr<Uint64RunStyles>& store_;
    int64_t starts_[kBatch];
    int64_t ends_[kBatch];
    unsigned long long values_[kBatch];
    int held_ = 0;
};

} // namespace

void CharsetState::reset()
{
    sets = {Tovik::Ascii, Tovik::DecSpecial, Tovik::Ascii, Tovik::Ascii, Tovik::DecSupplemental};
}

// The order matters: resize ends by placing the cursor, which reads a line, so it must create the
// rows first. Eight columns is the smallest width resize accepts. Back colour erase comes last
// because reset overwrites all the flags.
TermScreen::TermScreen(bool alternate)
    : charsets_(std::make_unique<CharsetState>())
    , alternate_(alternate)
    , vt52Charset_(Tovik::Ascii)
{
    charsets_->reset();
    reset();
    resize(2, 8);
    setBackColorErase(true);
}

TermScreen::~TermScreen() = default;

int TermScreen::clampedAdd(int a, int b)
{
    // Adds in 64 bits so that a huge count from the host saturates instead of overflowing: 5 plus
    // the largest int gives the largest int.
    int64_t sum = int64_t(a) + b;
    return int(std::clamp<int64_t>(sum, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Resets modes, margins and rendition only. The lines, the cursor position, the tab stops and the
// saved cursor stay as they are.
void TermScreen::reset()
{
    flags_ = AllChanged | AutoWrap | WriteErasable;
    topMargin_ = bottomMargin_ = leftMargin_ = rightMargin_ = -1;
    resetShiftState();
    attributes_ = 0;
    underline_ = 0;
    eraseCell_.attributes = 0;
    cursorStyle_ = 2;
}

void TermScreen::resize(int rows, int columns)
{
    // A width below eight rejects the whole call, including any change in the number of rows.
    if (columns < 8)
        return;
    rows = std::max(rows, 1);
    int oldColumns = this->columns();
    rows_.store(rows);
    columns_.store(columns);
    // Rows are cut and added at the end of lines_, so the end must be the bottom of the screen.
    // With three rows and firstSlot_ at 1, the last slot holds row 1, and cutting it would lose
    // the wrong row.
    straightenRows();
    for (auto& line : lines_) {
        if (line->length() == columns)
            continue;
        // The alternate screen cuts its lines to the new width. The main screen keeps a line whose
        // content is wider at its old length and flags it Overlong, so narrowing the window loses
        // no text.
        if (alternate_ || line->length() < columns) {
            line->resizeTo(columns);
        } else if (columns < line->contentLength(true)) {
            line->set(TermLine::Overlong);
        } else {
            line->resizeTo(columns);
        }
    }
    if (int(lines_.size()) > rows) {
        lines_.resize(size_t(rows));
    } else {
        lines_.reserve(size_t(rows));
        while (int(lines_.size()) < rows)
            lines_.push_back(std::make_unique<TermLine>(columns));
    }
    tabStops_.resize(columns);
    // Only columns that are new get default stops, at 0, 8, 16 and so on; stops the host changed
    // in the surviving columns are kept.
    for (int j = std::max(oldColumns, 0); j < columns; ++j)
        tabStops_.setBit(j, j % 8 == 0);
    resetMargins();
    // Clamps the old position to the new size. The rows and margins must be in place by now, since
    // setCursorPosition reads both.
    setCursorPosition(cursorRow_, cursorColumn_);
}

// Takes screen coordinates, not margin-relative ones: origin mode limits the target to the margins
// but adds no offset.
void TermScreen::moveCursorTo(int row, int column)
{
    if (has(OriginMode)) {
        row = std::clamp(row, marginTop(), marginBottom());
        column = std::clamp(column, marginLeft(), marginRight());
    }
    setCursorPosition(row, column);
}

void TermScreen::moveCursorUp(int count)
{
    int target = clampedAdd(cursorRow_, -count);
    // The margin stops only a cursor that starts at or below it. With the top margin at row 5, a
    // cursor on row 2 can still move up to row 0. The other three moves treat their margins the
    // same way.
    if (has(OriginMode) && cursorRow_ >= marginTop())
        target = std::max(target, marginTop());
    setCursorPosition(target, cursorColumn_);
}

void TermScreen::moveCursorDown(int count)
{
    int target = clampedAdd(cursorRow_, count);
    if (has(OriginMode) && cursorRow_ <= marginBottom())
        target = std::min(target, marginBottom());
    setCursorPosition(target, cursorColumn_);
}

void TermScreen::moveCursorBackward(int count)
{
    int target = clampedAdd(cursorColumn_, -count);
    if (has(OriginMode) && cursorColumn_ >= marginLeft())
        target = std::max(target, marginLeft());
    setCursorPosition(cursorRow_, target);
}

void TermScreen::moveCursorForward(int count)
{
    int target = clampedAdd(cursorColumn_, count);
    if (has(OriginMode) && cursorColumn_ <= marginRight())
        target = std::min(target, marginRight());
    setCursorPosition(cursorRow_, target);
}

bool TermScreen::cursorBlinks() const
{
    return cursorStyle_ == 0 || cursorStyle_ == 1 || cursorStyle_ == 3 || cursorStyle_ == 5;
}

int TermScreen::marginBottom() const
{
    // A stored value of zero or less means no margin. On 24 rows, a stored 30 gives 23.
    return bottomMargin_ > 0 ? std::min(rows() - 1, bottomMargin_) : rows() - 1;
}

int TermScreen::marginTop() const
{
    // Keeps the top at least one row above the bottom: a stored top of 10 with a bottom of 5 gives
    // 4.
    return topMargin_ > 0 ? std::min(topMargin_, marginBottom() - 1) : 0;
}

int TermScreen::marginLeft() const
{
    return leftMargin_ > 0 ? std::min(leftMargin_, marginRight() - 1) : 0;
}

void TermScreen::setTopBottomMargins(int top, int bottom)
{
    topMargin_ = top;
    bottomMargin_ = bottom;
}

void TermScreen::setLeftRightMargins(int left, int right)
{
    leftMargin_ = left;
    rightMargin_ = right;
    // The flag is on only when the margins really narrow the screen, because scrollLines then has
    // to move cells instead of whole lines. On 80 columns, 0 and 79 leave it off, while 0 and 78
    // turn it on.
    setFlag(LeftRightMargins, left > 0 || (right > 0 && right < columns() - 1));
}

void TermScreen::resetMargins()
{
    topMargin_ = bottomMargin_ = leftMargin_ = rightMargin_ = -1;
    unset(LeftRightMargins);
}

void TermScreen::insertCharacter(int count)
{
    if (count < 1 || !columnInHorizontalMargins(cursorColumn_))
        return;
    int right = marginRight();
    int n = std::min(count, right - cursorColumn_ + 1);
    TermLine& line = lineAt(cursorRow_);
    // Removing n cells at the right margin before inserting n at the cursor leaves the cells
    // beyond the margin in place. With the cursor at 4, the margin at 9 and a count of 3, cells 7
    // to 9 go and 4 to 6 take their place.
    line.deleteCells(right - n + 1, n);
    line.insertCells(cursorColumn_, n, ' ', eraseCell_);
    markScreen();
}

void TermScreen::deleteCharacter(int count)
{
    if (count < 1 || !columnInHorizontalMargins(cursorColumn_))
        return;
    int right = marginRight();
    int n = std::min(count, right - cursorColumn_ + 1);
    TermLine& line = lineAt(cursorRow_);
    line.deleteCells(cursorColumn_, n);
    line.insertCells(right - n + 1, n, 0, eraseCell_);
    markScreen();
}

void TermScreen::insertColumn(int count)
{
    if (count < 1 || !rowInVerticalMargins(cursorRow_) || !columnInHorizontalMargins(cursorColumn_))
        return;
    int row = cursorRow_;
    for (int r = marginTop(); r <= marginBottom(); ++r) {
        // insertCharacter works on the cursor's row, so the cursor visits each row in turn.
        // Writing the field directly avoids the clamping and pending-wrap effects of
        // setCursorPosition; the row is put back afterwards.
        cursorRow_ = r;
        insertCharacter(count);
    }
    cursorRow_ = row;
}

void TermScreen::deleteColumn(int count)
{
    if (count < 1 || !rowInVerticalMargins(cursorRow_) || !columnInHorizontalMargins(cursorColumn_))
        return;
    int row = cursorRow_;
    for (int r = marginTop(); r <= marginBottom(); ++r) {
        cursorRow_ = r;
        deleteCharacter(count);
    }
    cursorRow_ = row;
}

void TermScreen::insertLine(int count)
{
    if (count < 1 || !rowInVerticalMargins(cursorRow_) || !columnInHorizontalMargins(cursorColumn_))
        return;
    scrollLines(cursorRow_, std::min(count, marginBottom() - cursorRow_ + 1), true, true);
    cursorColumn_ = marginLeft();
}

void TermScreen::deleteLine(int count)
{
    if (count < 1 || !rowInVerticalMargins(cursorRow_) || !columnInHorizontalMargins(cursorColumn_))
        return;
    scrollLines(cursorRow_, std::min(count, marginBottom() - cursorRow_ + 1), false, true);
    cursorColumn_ = marginLeft();
}

// Scrolls the rows from row, or from the top margin if that is lower, to the bottom margin.
// Without left and right margins whole lines change places; otherwise only the cells between the
// margins move.
void TermScreen::scrollLines(int row, int count, bool down, bool useEraseAttributes)
{
    int top = std::max(row, marginTop());
    int bottom = marginBottom();
    int n = std::min(count, bottom - top + 1);
    if (n <= 0)
        return;
    if (!has(LeftRightMargins)) {
        TermAttributes clearAttributes = useEraseAttributes ? eraseCell_.attributes : 0;
        // Turning the ring moves all rows at once, so it is valid only when the region covers the
        // whole screen.
        if (n == 1 && !down && top == 0 && bottom + 1 == int(lines_.size())) {
            // The row that leaves the top comes back as the new bottom row.
            firstSlot_ = slotOf(1);
            // Must follow the turn: bottom now maps to the slot of the old top row.
            lineAt(bottom).clear(clearAttributes);
            set(AllChanged | Changed);
            return;
        }
        // The iterators below treat a row number as a slot index, which holds only when the first
        // row is in slot 0.
        straightenRows();
        auto first = lines_.begin() + top;
        auto last = lines_.begin() + bottom + 1;
        // Rotating the pointers recycles the lines that leave the region.
        // Output scrolls a line at a time: moving the pointers along once
        // costs a third of the swaps a general rotation makes.
        if (n == 1 && !down) {
            std::unique_ptr<TermLine> leaving = std::move(*first);
            std::move(first + 1, last, first);
            *(last - 1) = std::move(leaving);
        } else if (down) {
            // The last n lines become the first: for rows 2 to 6 and n of 2, old rows 5 and 6 land
            // on 2 and 3 and are then cleared.
            std::rotate(first, last - n, last);
        } else {
            std::rotate(first, first + n, last);
        }
        int clearFrom = down ? top : bottom - n + 1;
        for (int r = clearFrom; r < clearFrom + n; ++r)
            lines_[size_t(r)]->clear(clearAttributes);
    } else {
        int left = marginLeft();
        int right = marginRight();
        auto moveBlock = [&](int from, int to) {
            TermLine& src = lineAt(from);
            TermLine& dst = lineAt(to);
            int end = std::min({right + 1, src.length(), dst.length()});
            for (int c = left; c < end; ++c) {
                dst.cells[size_t(c)] = std::move(src.cells[size_t(c)]);
                dst.text[size_t(c)] = src.text[size_t(c)];
                src.cells[size_t(c)].clear();
                src.text[size_t(c)] = 0;
            }
            if (src.has(TermLine::Extended))
                dst.set(TermLine::Extended);
        };
        if (down) {
            // Goes from the bottom up so that a row is read before it is overwritten. For rows 2
            // to 6 and n of 2, the moves are 4 to 6, 3 to 5 and 2 to 4. Scrolling up needs the
            // opposite order.
            for (int s = bottom - n; s >= top; --s)
                moveBlock(s, s + n);
        } else {
            for (int s = top + n; s <= bottom; ++s)
                moveBlock(s, s - n);
        }
        int clearFrom = down ? top : bottom - n + 1;
        // Moved rows were cleared already, but when n is more than half the region some vacated
        // rows were never a source and still hold old text.
        for (int r = clearFrom; r < clearFrom + n; ++r) {
            TermLine& line = lineAt(r);
            int end = std::min(right + 1, line.length());
            for (int c = left; c < end; ++c) {
                line.cells[size_t(c)].clear();
                line.text[size_t(c)] = 0;
            }
        }
    }
    set(AllChanged | Changed);
}

void TermScreen::straightenRows()
{
    if (firstSlot_ == 0)
        return;
    std::rotate(lines_.begin(), lines_.begin() + std::ptrdiff_t(firstSlot_), lines_.end());
    firstSlot_ = 0;
}

void TermScreen::scrollColumns(int count)
{
    if (count == 0)
        return;
    // Negates in 64 bits, since the smallest int has no positive counterpart, and caps the
    // distance at the margin width.
    int d = int(std::min<int64_t>(count < 0 ? -int64_t(count) : count, marginWidth()));
    for (int r = marginTop(); r <= marginBottom(); ++r) {
        TermLine& line = lineAt(r);
        if (count > 0) {
            line.deleteCells(marginRight() - d + 1, d);
            line.insertCells(marginLeft(), d, 0, eraseCell_);
        } else {
            line.deleteCells(marginLeft(), d);
            int at = rightMargin_ > 0 ? marginRight() - d + 1 : columns() - d;
            line.insertCells(at, d, 0, eraseCell_);
        }
    }
    markScreen();
}

int TermScreen::eraseCells(int row, int column, uint16_t fill, int count, bool respectGuarded, bool selective)
{
    if (row < 0 || row >= rows())
        return 0;
    int n = lineAt(row).eraseCells(column, fill, count, respectGuarded, selective, eraseCell_.attributes);
    if (n > 0)
        markScreen();
    return n;
}

void TermScreen::setCell(int row, int column, uint16_t code, const TermCell& cell)
{
    if (row < 0 || row >= rows())
        return;
    lineAt(row).setCell(column, code, cell);
    markScreen();
}

void TermScreen::insertCell(int row, int column, uint16_t code, const TermCell& cell)
{
    if (row < 0 || row >= rows() || column < 0 || column >= columns())
        return;
    TermLine& line = lineAt(row);
    line.insertCells(column, 1, code, cell);
    // Drops the cell that the insertion pushed past the last column.
    line.deleteCells(columns(), 1);
    markScreen();
}

void TermScreen::setRowWrapped(int row, bool on)
{
    if (row >= 0 && row < rows())
        lineAt(row).setWrapped(on);
}

// Must run whenever attributes_ or BackColorErase changes, or erased cells would take on stale
// attributes.
void TermScreen::updateEraseCell()
{
    eraseCell_.attributes = has(BackColorErase) ? (attributes_ & ~TermAttr::RenditionMask) : 0;
}

void TermScreen::setAttributes(TermAttributes value)
{
    attributes_ = value;
    updateEraseCell();
}

void TermScreen::setBackColorErase(bool on)
{
    setFlag(BackColorErase, on);
    updateEraseCell();
}

void TermScreen::setRectangleExtent(int type)
{
    if (type == 0 || type == 1)
        unset(RectangleExtent);
    else if (type == 2)
        set(RectangleExtent);
}

void TermScreen::saveCursor()
{
    savedCursor_.row = cursorRow_;
    savedCursor_.column = cursorColumn_;
    savedCursor_.cell = eraseCell_;
    savedCursor_.attributes = attributes_;
    savedCursor_.underline = underline_;
    for (int i = 0; i < 4; ++i)
        savedCursor_.sets[size_t(i)] = charsets_->sets[size_t(i)];
    // Bit 0 marks that a cursor was saved, bits 1 to 3 hold the modes and bits 4 to 7 the low half
    // of the shift state. With AutoWrap and WriteErasable on and a shift state of 8, the result is
    // 1 + 2 + 8 + 128 = 139.
    savedCursor_.flags = uint8_t((has(AutoWrap) ? 2 : 0) | (has(OriginMode) ? 4 : 0) | (has(WriteErasable) ? 8 : 0)
        | ((shiftState_ & 0x0F) << 4) | 1);
    savedCursor_.shifts = uint8_t((shiftState_ >> 4) & 0x03);
}

// The saved state is not used up, so it can be restored repeatedly. The position is clamped again
// in case the screen has shrunk since.
void TermScreen::restoreCursor()
{
    if (!hasSavedCursor())
        return;
    setCursorPosition(savedCursor_.row, savedCursor_.column);
    eraseCell_ = savedCursor_.cell;
    attributes_ = savedCursor_.attributes;
    underline_ = savedCursor_.underline;
    shiftState_ = uint8_t(((savedCursor_.flags >> 4) & 0x0F) | ((savedCursor_.shifts & 0x03) << 4));
    setFlag(AutoWrap, savedCursor_.flags & 2);
    setFlag(OriginMode, savedCursor_.flags & 4);
    setFlag(WriteErasable, savedCursor_.flags & 8);
    for (int i = 1; i < 4; ++i)
        charsets_->sets[size_t(i)] = savedCursor_.sets[size_t(i)];
    // A 96-character set can never be G0.
    int32_t g0 = savedCursor_.sets[0];
    // When the saved G0 falls in this range, the current G0 stays.
    if (g0 < Tovik::IsoCyrillicSupplemental || g0 > Tovik::IsoTurkishSupplemental)
        charsets_->sets[0] = g0;
}

void TermScreen::markRowsChanged(int first, int last)
{
    last = std::min(last, rows() - 1);
    for (int r = std::max(first, 0); r <= last; ++r)
        lineAt(r).mark();
    markScreen();
}

void TermScreen::markCursorRowChanged()
{
    lineAt(cursorRow_).mark();
    markScreen();
}

void TermScreen::markRowsAboveCursorUnlogged()
{
    for (int r = 0; r < rows(); ++r) {
        if (r < cursorRow_)
            lineAt(r).set(TermLine::Unlogged);
        else
            lineAt(r).unset(TermLine::Unlogged);
    }
}

int TermScreen::screenWidth() const
{
    return has(OriginMode) && rightMargin_ > 0 ? marginRight() + 1 : columns();
}

int TermScreen::visibleLength(const TermLine& line, bool withStyledBlanks) const
{
    int length = line.contentLength(withStyledBlanks);
    return line.has(TermLine::Overlong) ? length : std::min(length, screenWidth());
}

int TermScreen::usedRowCount() const
{
    for (int r = rows() - 1; r >= 0; --r) {
        const TermLine& line = lineAt(r);
        if (line.lastNonZero() >= 0 && visibleLength(line, false) > 0)
            return r + 1;
    }
    return 0;
}

int TermScreen::exportLine(const TermLine& line, QByteArray& bytes, std::unique_ptr<Uint64RunStyles>& runs,
                           std::unique_ptr<Uint64RunStyles>* underlines) const
{
    // Index of the last cell to export, counting styled blanks after the text; -1 for an empty
    // line, which then yields at most a newline.
    const int last = line.lastStyledAfter(line.lastNonZero());
    int c = last + 1;
    if (line.has(TermLine::DoubleWidth))
        c = std::min(c, line.length() / 2);
    if (!line.has(TermLine::Overlong))
        c = std::min(c, screenWidth());
    const int before = bytes.size();
    // Moves bits 3 to 5 of the line's flags to attribute bits 11 to 13, so line-wide properties
    // travel with the runs: a flag of 0x08 becomes 0x800.
    TermAttributes lineBits = TermAttributes((line.flags >> 3) & 0x7) << 11;
    std::unique_ptr<Uint64RunStyles> unused;
    ExportedRuns attributeRuns(runs);
    ExportedRuns underlineRuns(underlines ? *underlines : unused);
    for (int a = 0; a < c;) {
        int b = line.runEnd(a, c);
        const TermCell& cell = line.cells[size_t(a)];
        TermAttributes value = (cell.attributes & ~(TermAttributes(7) << 11)) | lineBits;
        // Run positions are byte offsets into the whole buffer, so they must be taken before and
        // after the cells are appended.
        int64_t position = bytes.size();
        Utf8::appendCells(line, a, b, bytes);
        if (value != 0)
            attributeRuns.add(position, bytes.size(), value);
        if (underlines && cell.underline && (cell.attributes & TermAttr::Underline))
            underlineRuns.add(position, bytes.size(), TermAttr::underlineColourWord(cell.underline));
        a = b;
    }
    // ExportedRuns does not flush on destruction; without these calls the last runs would be lost.
    attributeRuns.flush();
    underlineRuns.flush();
    if (!line.has(TermLine::Wrapped))
        bytes.append('\n');
    return bytes.size() - before;
}

// Columns past the visible text count as one byte each. For a row holding "éa", column 2 is at
// byte 3 and column 5 at byte 6.
int TermScreen::byteOffsetOfColumn(int row, int n) const
{
    if (n <= 0 || row < 0 || row >= rows())
        return 0;
    const TermLine& line = lineAt(row);
    int length = visibleLength(line, true);
    QByteArray bytes;
    Utf8::appendCells(line, 0, std::min(n, length), bytes);
    return bytes.size() + (n > length ? n - length : 0);
}

int TermScreen::cellWidth(const TermLine& line, int column) const
{
    if (column < 0 || column >= line.length())
        return -1;
    uint32_t cp = line.codePointAt(column);
    return cp < 0x80 ? 1 : CharWidth::columns(cp);
}
