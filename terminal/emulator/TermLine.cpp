/*
 * Edits and reads one screen row held as two parallel arrays, cells and text, which must keep
 * equal length and so are inserted into, cut and resized together. The Extended flag says that
 * some cell may carry a second unit or combining marks; methods that store such a cell set it,
 * while clearing and text extraction take a shorter path without it. Most edits end in mark(), but
 * clear, fillFrom, copyCellsFrom, setAttributesAt and setWrapped do not, so their callers must see
 * to it that the row is sent again where needed.
 */
#include "terminal/emulator/TermLine.h"

#include <algorithm>
#include <cstring>

TermLine::TermLine(int columns)
    : cells(size_t(std::max(columns, 0)))
    , text(size_t(std::max(columns, 0)), 0)
{
}

void TermLine::insertCells(int column, int count, uint16_t code, const TermCell& cell)
{
    // A column equal to the length is allowed and appends. The row grows by count, 80 columns
    // becoming 83 after inserting 3; nothing is cut off at the right here.
    if (column < 0 || column > length() || count <= 0)
        return;
    cells.insert(cells.begin() + column, size_t(count), cell);
    text.insert(text.begin() + column, size_t(count), code);
    if (cell.hasExtra())
        set(Extended);
    mark();
}

void TermLine::deleteCells(int column, int count)
{
    if (column < 0 || column >= length() || count <= 0)
        return;
    // Deleting 5 cells at column 78 of 80 removes 2. The row gets shorter, as no blanks are added
    // at its end.
    int n = std::min(count, length() - column);
    cells.erase(cells.begin() + column, cells.begin() + column + n);
    text.erase(text.begin() + column, text.begin() + column + n);
    mark();
}

// The result counts the columns covered after clipping, including cells skipped because they are
// guarded or not erasable.
int TermLine::eraseCells(int column, uint16_t fill, int count, bool respectGuarded, bool selective,
    TermAttributes attributes)
{
    if (column < 0 || column >= length() || count <= 0)
        return 0;
    int n = std::min(length() - column, count);
    if (!respectGuarded && !selective) {
        // Every cell goes: the plain erase of whole rows that hosts repeat.
        clearCells(column, n, TermCell::Erasable, attributes);
        std::fill(text.begin() + column, text.begin() + column + n, fill);
    } else {
        for (int i = column; i < column + n; ++i) {
            TermCell& cell = cells[size_t(i)];
            if (respectGuarded && (cell.flags & TermCell::Guarded))
                continue;
            if (selective && !(cell.flags & TermCell::Erasable))
                continue;
            // An erased cell becomes Erasable, so a later selective erase does not skip it.
            cell.flags = TermCell::Erasable;
            cell.second = 0;
            cell.extension.reset();
            cell.underline = 0;
            cell.attributes = attributes;
            text[size_t(i)] = fill;
        }
    }
    // The sum is taken in 64 bits because a very large count would overflow int. An erase that
    // reaches the right edge ends the wrap into the next row, even if protected cells there were
    // kept.
    if (int64_t(column) + count >= length() && has(Wrapped)) {
        unset(Wrapped);
        set(WrapChanged);
    }
    mark();
    return n;
}

void TermLine::clear(TermAttributes attributes)
{
    // Every scroll clears a row: only one marked Extended has marks to free.
    // A row without marks cleared to no attributes is all zero bytes, flags,
    // second unit, attributes and the empty extension alike: one fill instead
    // of three stores per cell, on the path every scrolled line takes.
    if (attributes == 0 && !has(Extended))
        std::memset(static_cast<void*>(cells.data()), 0, cells.size() * sizeof(TermCell));
    else
        clearCells(0, length(), 0, attributes);
    // The flags go last: the code above reads Extended to know whether marks must be freed.
    // Changed is dropped as well.
    flags = 0;
    std::fill(text.begin(), text.end(), uint16_t(0));
}

void TermLine::fillFrom(int column, uint16_t code, const TermCell& cell)
{
    const int from = std::max(column, 0);
    if (from >= length())
        return;
    if (cell.hasExtra()) {
        for (int i = from; i < length(); ++i)
            cells[size_t(i)] = cell;
        set(Extended);
    } else {
        clearCells(from, length() - from, cell.flags, cell.attributes);
    }
    std::fill(text.begin() + from, text.end(), code);
}

// Callers pass a range already clipped to the row and fill the matching text units themselves.
void TermLine::clearCells(int column, int count, uint8_t cellFlags, TermAttributes attributes)
{
    // Only a line marked Extended can hold cells with combining marks to free.
    const bool extended = has(Extended);
    for (auto cell = cells.begin() + column, end = cell + count; cell != end; ++cell) {
        cell->flags = cellFlags;
        cell->second = 0;
        cell->underline = 0;
        cell->attributes = attributes;
        if (extended)
            cell->extension.reset();
    }
}

void TermLine::setCell(int column, uint16_t code, const TermCell& cell)
{
    if (column < 0 || column >= length())
        return;
    cells[size_t(column)] = cell;
    text[size_t(column)] = code;
    // Overwriting the last cell with marks does not take Extended away; a flag left on costs just
    // the slower path, while a missing one would lose characters in textOf.
    if (cell.hasExtra())
        set(Extended);
    mark();
}

int TermLine::copyCellsFrom(const TermLine& source, int from, int column, int count)
{
    if (from < 0 || column < 0)
        return 0;
    // Copying 20 cells from column 70 of an 80-column source yields at most 10. A negative count,
    // or a start beyond either row, ends below with 0.
    const int n = std::min({count, length() - column, source.length() - from});
    if (n <= 0)
        return 0;
    const auto firstCell = source.cells.begin() + from;
    const auto firstCode = source.text.begin() + from;
    // Moving right within one row must run backwards: from 0 to 2, a forward copy would overwrite
    // cell 2 before it was read for column 4.
    if (&source == this && column > from) {
        std::copy_backward(firstCell, firstCell + n, cells.begin() + column + n);
        std::copy_backward(firstCode, firstCode + n, text.begin() + column + n);
    } else if (&source != this || column != from) {
        std::copy(firstCell, firstCell + n, cells.begin() + column);
        std::copy(firstCode, firstCode + n, text.begin() + column);
    }
    // The scan is needed only if the source may hold marks, and covers just the copied range, so
    // plain cells from an Extended row do not slow this one.
    if (source.has(Extended)
        && std::any_of(cells.begin() + column, cells.begin() + column + n, [](const TermCell& c) { return c.hasExtra(); }))
        set(Extended);
    return n;
}

void TermLine::resizeTo(int count)
{
    count = std::max(count, 0);
    cells.resize(size_t(count));
    text.resize(size_t(count), 0);
    mark();
}

void TermLine::setAttributesAt(int column, TermAttributes value)
{
    if (column >= 0 && column < length())
        cells[size_t(column)].attributes = value;
}

void TermLine::setWrapped(bool on)
{
    // WrapChanged records a real change, so setting the same state again must not raise it.
    if (has(Wrapped) == on)
        return;
    if (on)
        set(Wrapped);
    else
        unset(Wrapped);
    set(WrapChanged);
}

// Returns the first column past the run, so the next run can start there. The caller keeps end
// within the row; it is not checked.
int TermLine::runEnd(int from, int end) const
{
    if (from >= end)
        return from;
    const TermCell* cell = cells.data();
    const TermAttributes value = cell[from].attributes;
    int i = from + 1;
    if (!(value & TermAttr::Underline)) {
        while (i < end && cell[i].attributes == value)
            ++i;
        return i;
    }
    // An underlined run ends where the underline's colour changes too.
    const TermAttr::UnderlineColour colour = cell[from].underline;
    while (i < end && cell[i].attributes == value && cell[i].underline == colour)
        ++i;
    return i;
}

int TermLine::lastNonZero() const
{
    const uint16_t* data = text.data();
    int i = length();
    // Eight units at a time: the tail of most rows is blank.
    while (i >= 8) {
        // Two 64-bit words hold eight units; memcpy avoids any alignment demand. With text in
        // columns 0 to 4 of 80, this loop stops at i = 8 and the next one steps down to 5, giving
        // 4.
        uint64_t a, b;
        std::memcpy(&a, data + i - 8, 8);
        std::memcpy(&b, data + i - 4, 8);
        if (a | b)
            break;
        i -= 8;
    }
    while (i > 0 && data[i - 1] == 0)
        --i;
    return i - 1;
}

int TermLine::lastStyledAfter(int from) const
{
    // Every scrolled row is asked this, and the blank tail of most rows has
    // no attributes: four cells a test instead of one.
    int i = length() - 1;
    // The bound keeps the four cells tested after from, which also keeps the indexes valid when
    // from is -1 on a blank row.
    while (i - 3 > from
        && (cells[size_t(i)].attributes | cells[size_t(i - 1)].attributes | cells[size_t(i - 2)].attributes
               | cells[size_t(i - 3)].attributes)
            == 0)
        i -= 4;
    while (i > from && cells[size_t(i)].attributes == 0)
        --i;
    return std::max(i, from);
}

int TermLine::contentLength(bool withStyledBlanks) const
{
    int last = lastNonZero();
    if (withStyledBlanks)
        last = lastStyledAfter(last);
    int result = last + 1;
    // A double-width row shows half its columns, so 80 columns never report more than 40.
    if (has(DoubleWidth))
        result = std::min(result, length() / 2);
    return result;
}

uint32_t TermLine::codePointAt(int column) const
{
    if (column < 0 || column >= length())
        return 0;
    uint32_t unit = text[size_t(column)];
    uint16_t low = cells[size_t(column)].second;
    // A surrogate pair is split between text and second: 0xD83D and 0xDE00 give 0x10000 + 0xF400 +
    // 0x200 = 0x1F600. Any other second unit is ignored here.
    if (low != 0 && unit >= 0xD800 && unit < 0xDC00)
        return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
    return unit;
}

QString TermLine::textOf(int start, int end) const
{
    start = std::max(start, 0);
    end = std::min(end, length());
    QString result;
    if (end <= start)
        return result;
    if (!has(Extended)) {
        result = QString(reinterpret_cast<const QChar*>(text.data() + start), end - start);
        // An empty cell reads as a space. Wide characters always mark the line
        // Extended; a stray placeholder is dropped all the same.
        QChar* out = result.data();
        // Compacts in place: w never passes i, so no unit is overwritten before it is read.
        int w = 0;
        for (int i = 0; i < result.size(); ++i) {
            ushort u = out[i].unicode();
            if (u == WidePlaceholder)
                continue;
            out[w++] = u == 0 ? QChar(' ') : out[i];
        }
        result.truncate(w);
        return result;
    }
    result.reserve(end - start);
    for (int i = start; i < end; ++i) {
        uint16_t unit = text[size_t(i)];
        if (unit == WidePlaceholder)
            continue;
        result.append(QChar(unit == 0 ? ushort(' ') : unit));
        const TermCell& cell = cells[size_t(i)];
        // The second unit must directly follow the first, or a surrogate pair would be torn apart
        // by the marks.
        if (cell.second)
            result.append(QChar(cell.second));
        if (cell.extension) {
            for (uint16_t u : *cell.extension)
                result.append(QChar(u));
        }
    }
    return result;
}
