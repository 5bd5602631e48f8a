#pragma once

#include "terminal/emulator/TermCell.h"

#include <QString>

#include <cstdint>
#include <vector>

// One row of a TermScreen: cells and, in parallel, one UTF-16 code unit per
// column (0 for a cell never written, 0xFFFF for the left half of a wide
// character). Owned by its screen; used by the screen and by Term only.
class TermLine {
public:
    enum Flag : uint16_t {
        Overlong = 0x001,
        Changed = 0x002,
        Unlogged = 0x004,
        DoubleWidth = 0x008,
        DoubleHeightTop = 0x010,
        DoubleHeightBottom = 0x020,
        Extended = 0x040,
        Wrapped = 0x080,
        WrapChanged = 0x100,
    };
    static constexpr uint16_t WidePlaceholder = 0xFFFF;

    explicit TermLine(int columns);

    int length() const { return int(text.size()); }
    bool has(uint16_t flag) const { return (flags & flag) != 0; }
    void set(uint16_t flag) { flags |= flag; }
    void unset(uint16_t flag) { flags &= uint16_t(~flag); }
    void setFlagTo(uint16_t flag, bool on) { on ? set(flag) : unset(flag); }
    // An edit: the row must be sent again and is no longer wider than the screen.
    void mark() { flags = uint16_t((flags & ~Overlong) | Changed); }

    void insertCells(int column, int count, uint16_t code, const TermCell& cell);
    void deleteCells(int column, int count);
    int eraseCells(int column, uint16_t fill, int count, bool respectGuarded, bool selective, TermAttributes attributes);
    void clear(TermAttributes attributes);
    void fillFrom(int column, uint16_t code, const TermCell& cell);
    void setCell(int column, uint16_t code, const TermCell& cell);
    // Copies count cells of source from column from to column here, as far as
    // both lines reach; source may be this line, the ranges overlapping.
    // Returns the number of cells copied.
    int copyCellsFrom(const TermLine& source, int from, int column, int count);
    void resizeTo(int count);
    void setAttributesAt(int column, TermAttributes value);
    void setWrapped(bool on);
    int runEnd(int from, int end) const;

    QString textOf(int start, int end) const;
    int contentLength(bool withStyledBlanks) const;
    bool isBlank() const { return contentLength(false) == 0; }
    uint32_t codePointAt(int column) const;
    // Index of the last non-zero code unit, -1 when there is none.
    int lastNonZero() const;
    // Index of the last cell after column from with attributes (an erase in
    // a colour leaves blank cells that show), or from when there is none.
    int lastStyledAfter(int from) const;

    uint16_t flags = Changed;
    std::vector<TermCell> cells;
    std::vector<uint16_t> text;

private:
    // Sets count cells from column to a plain cell: no second unit, no marks.
    void clearCells(int column, int count, uint8_t cellFlags, TermAttributes attributes);
};
