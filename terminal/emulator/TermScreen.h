#pragma once

#include "terminal/emulator/TermCell.h"
#include "terminal/emulator/TermLine.h"
#include "terminal/emulator/TermRect.h"

#include <QBitArray>
#include <QByteArray>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class Uint64RunStyles;

// G0-G3 and the user-preferred supplemental set, as Tovik::Charset values.
struct CharsetState {
    std::array<int32_t, 5> sets;
    void reset();
};

// The character grid of one screen: exactly rows lines, the cursor, the
// margins, the current rendition, the character-set state, the saved cursor
// and the tab stops. No history: rows that leave the top are copied out by
// Term. Owned by Term; only the commander's thread calls it, except rows() and
// columns(), which any thread may read.
class TermScreen {
public:
    enum Flag : uint16_t {
        AllChanged = 0x0001,
        AutoWrap = 0x0002,
        WriteErasable = 0x0004,
        Changed = 0x0008,
        BackColorErase = 0x0010,
        LeftRightMargins = 0x0020,
        OriginMode = 0x0040,
        PendingWrap = 0x0080,
        RectangleExtent = 0x0100,
    };

    struct SavedCursor {
        int32_t row = 0;
        int32_t column = 0;
        uint8_t flags = 0;
        uint8_t shifts = 0;
        TermAttributes attributes = 0;
        TermAttr::UnderlineColour underline = 0;
        TermCell cell;
        std::array<int32_t, 4> sets{};
    };

    explicit TermScreen(bool alternate);
    ~TermScreen();
    TermScreen(const TermScreen&) = delete;
    TermScreen& operator=(const TermScreen&) = delete;

    void reset();
    void resize(int rows, int columns);
    int rows() const { return rows_.load(); }
    int columns() const { return columns_.load(); }
    TermLine& lineAt(int row) { return *lines_[slotOf(row)]; }
    const TermLine& lineAt(int row) const { return *lines_[slotOf(row)]; }
    bool isAlternate() const { return alternate_; }

    bool has(uint16_t flag) const { return (flags_ & flag) != 0; }
    void set(uint16_t flag) { flags_ |= flag; }
    void unset(uint16_t flag) { flags_ &= uint16_t(~flag); }
    void setFlag(uint16_t flag, bool on) { on ? set(flag) : unset(flag); }
    void markScreen() { set(Changed); }

    // Cursor.
    int cursorRow() const { return cursorRow_; }
    int cursorColumn() const { return cursorColumn_; }
    // Inline: every cursor address and every run of text ends here.
    int setCursorPosition(int row, int column)
    {
        const int oldRow = cursorRow_;
        const int oldColumn = cursorColumn_;
        row = std::clamp(row, 0, rows() - 1);
        int width = columns();
        if (lineAt(row).has(TermLine::DoubleWidth))
            width /= 2;
        column = std::clamp(column, 0, std::max(width - 1, 0));
        cursorRow_ = row;
        cursorColumn_ = column;
        if (row != oldRow || column <= marginRight())
            unset(PendingWrap);
        if (row != oldRow || column != oldColumn)
            markScreen();
        return column;
    }
    void setCursorRow(int row) { setCursorPosition(row, cursorColumn_); }
    void setCursorColumn(int column) { setCursorPosition(cursorRow_, column); }
    void setCursorRowRelative(int n) { setCursorPosition(clampedAdd(cursorRow_, n), cursorColumn_); }
    void setCursorColumnRelative(int n) { setCursorPosition(cursorRow_, clampedAdd(cursorColumn_, n)); }
    // Stores the column without any other effect; for line insertion and deletion.
    void storeCursorColumn(int column) { cursorColumn_ = column; }
    void moveCursorTo(int row, int column);
    void moveCursorUp(int count);
    void moveCursorDown(int count);
    void moveCursorBackward(int count);
    void moveCursorForward(int count);
    int cursorStyle() const { return cursorStyle_ == 0 ? 1 : cursorStyle_; }
    bool cursorBlinks() const;
    void setCursorStyle(int style) { cursorStyle_ = style; }

    // Margins: the effective values, never the stored ones.
    int marginTop() const;
    int marginBottom() const;
    int marginLeft() const;
    int marginRight() const
    {
        const int last = columns() - 1;
        return rightMargin_ > 0 ? std::min(last, rightMargin_) : last;
    }
    int marginHeight() const { return marginBottom() - marginTop() + 1; }
    int marginWidth() const { return marginRight() - marginLeft() + 1; }
    int originTop() const { return has(OriginMode) ? marginTop() : 0; }
    int originLeft() const { return has(OriginMode) ? marginLeft() : 0; }
    int originBottom() const { return has(OriginMode) ? marginBottom() : rows() - 1; }
    int originRight() const { return has(OriginMode) ? marginRight() : columns() - 1; }
    int originHeight() const { return has(OriginMode) ? marginHeight() : rows(); }
    int originWidth() const { return has(OriginMode) ? marginWidth() : columns(); }
    bool rowInVerticalMargins(int row) const { return row >= marginTop() && row <= marginBottom(); }
    bool columnInHorizontalMargins(int column) const { return column >= marginLeft() && column <= marginRight(); }
    int storedTopMargin() const { return topMargin_; }
    int storedBottomMargin() const { return bottomMargin_; }
    int storedLeftMargin() const { return leftMargin_; }
    int storedRightMargin() const { return rightMargin_; }
    void setTopBottomMargins(int top, int bottom);
    void setLeftRightMargins(int left, int right);
    void resetMargins();

    // Editing.
    void insertCharacter(int count);
    void deleteCharacter(int count);
    void insertColumn(int count);
    void deleteColumn(int count);
    void insertLine(int count);
    void deleteLine(int count);
    void scrollLines(int row, int count, bool down, bool useEraseAttributes);
    void scrollColumns(int count);
    int eraseCells(int row, int column, uint16_t fill, int count, bool respectGuarded, bool selective);
    void setCell(int row, int column, uint16_t code, const TermCell& cell);
    void insertCell(int row, int column, uint16_t code, const TermCell& cell);
    void setRowWrapped(int row, bool on);

    // Rectangular areas. An area is in the host's coordinates: relative to
    // the margins in origin mode.
    enum Extent { Stream, Rectangle, ChosenExtent };
    struct CellRef {
        uint16_t* code;
        TermCell* cell;
    };
    // Moves the area to screen coordinates and cuts it to the screen (left and
    // right may end one past the last column); false when it covers no row.
    bool toScreenArea(TermRect& area) const;
    // Adjusts the area to the rows it covers; an unusable area collects nothing.
    void collectArea(std::vector<CellRef>& cells, TermRect& area, Extent extent);
    void copyArea(TermRect source, int destinationTop, int destinationLeft);
    void fillArea(TermRect area, uint16_t code, const TermCell& cell);
    void eraseArea(bool selective, TermRect area);
    void changeAttributesInArea(TermRect area, const QByteArray& list, bool reverse);
    uint16_t areaChecksum(TermRect area);

    // Rendition and modes.
    TermAttributes attributes() const { return attributes_; }
    void setAttributes(TermAttributes value);
    TermAttr::UnderlineColour underlineColour() const { return underline_; }
    void setUnderlineColour(TermAttr::UnderlineColour colour) { underline_ = colour; }
    void setBackColorErase(bool on);
    void setRectangleExtent(int type);
    const TermCell& eraseCell() const { return eraseCell_; }

    // Character sets.
    CharsetState& charsets() { return *charsets_; }
    uint8_t shiftState() const { return shiftState_; }
    void setShiftState(uint8_t state) { shiftState_ = state; }
    void resetShiftState() { shiftState_ = uint8_t(2 << 2); }
    int32_t vt52Charset() const { return vt52Charset_; }
    void setVt52Charset(int32_t charset) { vt52Charset_ = charset; }

    // Cursor save and restore.
    void saveCursor();
    bool hasSavedCursor() const { return (savedCursor_.flags & 1) != 0; }
    void restoreCursor();

    // Tab stops.
    QBitArray& tabStops() { return tabStops_; }
    QByteArray& localLine() { return localLine_; }

    // Change marks.
    void markRowsChanged(int first, int last);
    void markCursorRowChanged();
    void markRowsAboveCursorUnlogged();

    // Text and measures.
    int screenWidth() const;
    int visibleLength(const TermLine& line, bool withStyledBlanks) const;
    int usedRowCount() const;
    // Appends the line's text and its attribute runs; the underline colours
    // of its underlined cells go to underlines when it is given.
    int exportLine(const TermLine& line, QByteArray& bytes, std::unique_ptr<Uint64RunStyles>& runs,
                   std::unique_ptr<Uint64RunStyles>* underlines = nullptr) const;
    int byteOffsetOfColumn(int row, int n) const;
    int cellWidth(const TermLine& line, int column) const;

private:
    static int clampedAdd(int a, int b);
    void updateEraseCell();
    // The rows are a ring that starts at firstSlot_: output scrolls the whole
    // screen a line at a time, and turning the ring costs nothing where
    // moving every row pointer up cost a tenth of the parse.
    size_t slotOf(int row) const
    {
        const size_t slot = firstSlot_ + size_t(row);
        return slot < lines_.size() ? slot : slot - lines_.size();
    }
    // Puts the first row back in the first slot, for the edits that work on
    // the rows in order.
    void straightenRows();

    uint16_t flags_ = 0;
    std::unique_ptr<CharsetState> charsets_;
    QByteArray localLine_;
    QBitArray tabStops_;
    SavedCursor savedCursor_;
    bool alternate_;
    std::vector<std::unique_ptr<TermLine>> lines_;
    size_t firstSlot_ = 0;
    TermCell eraseCell_;
    uint8_t shiftState_ = 0;
    TermAttributes attributes_ = 0;
    TermAttr::UnderlineColour underline_ = 0;
    int32_t vt52Charset_;
    int32_t cursorRow_ = 0;
    int32_t cursorColumn_ = 0;
    int32_t cursorStyle_ = 2;
    int32_t topMargin_ = -1;
    int32_t bottomMargin_ = -1;
    int32_t leftMargin_ = -1;
    int32_t rightMargin_ = -1;
    std::atomic<int32_t> rows_{0};
    std::atomic<int32_t> columns_{0};
};
