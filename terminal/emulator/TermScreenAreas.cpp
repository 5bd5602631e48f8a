// The screen side of the rectangular-area operations: which cells an area
// covers and what each operation does to them.
#include "terminal/emulator/TermScreen.h"

#include "terminal/emulator/ParameterList.h"

#include <algorithm>
#include <cstdint>


namespace {

// A host coordinate moved by a margin offset, no further than one past the
// screen's edge: the host may name any number, the screen holds few.
int offsetWithin(int value, int offset, int limit)
{
    // The sum is made in 64 bits and clamped before it goes back to int, so 2147483647 with an
    // offset of 5 on a 24-row screen gives 24 rather than overflowing. There is no lower clamp.
    return int(std::min<int64_t>(int64_t(value) + offset, limit));
}

} // namespace

// Rewrites the area in place from host to screen coordinates, so callers can use its rows
// afterwards. The return value speaks for the rows alone: false means that none lies on the
// screen.
bool TermScreen::toScreenArea(TermRect& area) const
{
    if (!area.usable())
        return false;
    const int top = originTop();
    const int left = originLeft();
    // The top may reach rows() but the bottom stops at rows() - 1, which is what makes an area
    // wholly below the screen come out empty. On 24 rows, top 30 and bottom 40 become 24 and 23,
    // and the last test fails.
    area.top = offsetWithin(area.top, top, rows());
    area.bottom = offsetWithin(area.bottom, top, rows() - 1);
    area.left = offsetWithin(area.left, left, columns());
    area.right = offsetWithin(area.right, left, columns());
    return area.top <= area.bottom;
}

// Fills the list row by row with pointers straight into the lines' text and cells, so use them
// before anything resizes or replaces those lines. The area comes back in screen coordinates,
// which the callers need to mark the changed rows.
void TermScreen::collectArea(std::vector<CellRef>& cells, TermRect& area, Extent extent)
{
    cells.clear();
    if (!toScreenArea(area))
        return;
    const bool origin = has(OriginMode);
    const bool rectangle = extent == Rectangle || (extent == ChosenExtent && has(RectangleExtent));
    cells.reserve(size_t(rectangle ? area.right - area.left + 2 : columns()) * size_t(area.bottom - area.top + 2));
    for (int r = area.top; r <= area.bottom; ++r) {
        if (origin && !rowInVerticalMargins(r))
            continue;
        TermLine& line = lineAt(r);
        // Bounded by the line's own length, not the screen width: columns past the end of a short
        // line have no cell to point to.
        for (int c = 0; c < line.length(); ++c) {
            if (origin && !columnInHorizontalMargins(c))
                continue;
            // Without the rectangle the area runs like text. From row 2, column 10 to row 4,
            // column 5 it takes row 2 from column 10 on, the whole of row 3, and row 4 up to
            // column 5.
            const bool inside = (c >= area.left && c <= area.right)
                || (!rectangle && (r != area.top || c >= area.left) && (r != area.bottom || c <= area.right));
            if (inside)
                cells.push_back({&line.text[size_t(c)], &line.cells[size_t(c)]});
        }
    }
}

void TermScreen::changeAttributesInArea(TermRect area, const QByteArray& list, bool reverse)
{
    // An empty list counts as a single 0, which clears the four attributes, or toggles them when
    // reversing.
    std::vector<int> values = ParameterList::convertible(list);
    if (values.empty())
        values.push_back(0);
    std::vector<CellRef> cells;
    collectArea(cells, area, ChosenExtent);
    if (cells.empty())
        return;
    constexpr TermAttributes all = TermAttr::Bold | TermAttr::Underline | TermAttr::Blink | TermAttr::Inverse;
    for (const CellRef& ref : cells) {
        TermAttributes& a = ref.cell->attributes;
        // Values apply in list order, so 0 followed by 1 leaves bold alone of the four. An unknown
        // value keeps bits at 0 and changes nothing.
        for (int v : values) {
            TermAttributes bits = 0;
            bool on = true;
            switch (v) {
            case 0: bits = all; on = false; break;
            case 1: bits = TermAttr::Bold; break;
            case 22: bits = TermAttr::Bold; on = false; break;
            case 4: bits = TermAttr::Underline; break;
            case 24: bits = TermAttr::Underline; on = false; break;
            case 5: bits = TermAttr::Blink; break;
            case 25: bits = TermAttr::Blink; on = false; break;
            case 7: bits = TermAttr::Inverse; break;
            case 27: bits = TermAttr::Inverse; on = false; break;
            default: break;
            }
            if (reverse) {
                // Only the setting forms toggle; 0 toggles all four.
                if (v == 0 || v == 1 || v == 4 || v == 5 || v == 7)
                    a ^= bits;
            } else if (on) {
                a |= bits;
            } else {
                a &= ~bits;
            }
        }
    }
    markRowsChanged(area.top, area.bottom);
}

uint16_t TermScreen::areaChecksum(TermRect area)
{
    std::vector<CellRef> cells;
    collectArea(cells, area, ChosenExtent);
    uint16_t sum = 0;
    for (const CellRef& ref : cells) {
        const uint16_t unit = *ref.code;
        // The placeholder adds 0xFFFF, which is minus one in 16 bits. For a surrogate pair the
        // formula in the next branch yields the low 16 bits of the code point: D83D DE00 (U+1F600)
        // gives F600.
        if (unit == TermLine::WidePlaceholder)
            sum = uint16_t(sum + 0xFFFF);
        else if (ref.cell->second)
            sum = uint16_t(sum + (unit + 9) * 1024 + ref.cell->second);
        else
            sum = uint16_t(sum + unit);
        const TermAttributes a = ref.cell->attributes;
        sum = uint16_t(sum + (a & TermAttr::Underline ? 16 : 0) + (a & TermAttr::Inverse ? 32 : 0)
            + (a & TermAttr::Blink ? 64 : 0) + (a & TermAttr::Bold ? 128 : 0));
    }
    // The sum is returned negated modulo 65536: one bold 'A' is 65 + 128 = 193 and gives 0xFF3F.
    // An area without cells gives 0.
    return uint16_t(-sum);
}

void TermScreen::eraseArea(bool selective, TermRect area)
{
    std::vector<CellRef> cells;
    collectArea(cells, area, Rectangle);
    if (cells.empty())
        return;
    for (const CellRef& ref : cells) {
        // Cells with code 0 stay as they are in both kinds of erase. A selective erase also passes
        // over cells lacking the Erasable flag, and leaves the attributes of those it blanks.
        if (*ref.code == 0 || (selective && !(ref.cell->flags & TermCell::Erasable)))
            continue;
        *ref.code = ' ';
        ref.cell->second = 0;
        ref.cell->extension.reset();
        if (!selective) {
            ref.cell->attributes = 0;
            ref.cell->underline = 0;
        }
    }
    markRowsChanged(area.top, area.bottom);
}

void TermScreen::fillArea(TermRect area, uint16_t code, const TermCell& cell)
{
    std::vector<CellRef> cells;
    collectArea(cells, area, Rectangle);
    if (cells.empty())
        return;
    for (const CellRef& ref : cells) {
        *ref.cell = cell;
        *ref.code = code;
    }
    // The cells were overwritten directly, so the line flag that goes with a cell's extra data has
    // to be set here by hand.
    if (cell.hasExtra()) {
        for (int r = area.top; r <= area.bottom; ++r)
            lineAt(r).set(TermLine::Extended);
    }
    markRowsChanged(area.top, area.bottom);
}

void TermScreen::copyArea(TermRect source, int destinationTop, int destinationLeft)
{
    if (destinationLeft < 0 || destinationTop < 0)
        return;
    // A destination past the last row becomes rows(), which makes the row count below come out as
    // 0.
    destinationTop = offsetWithin(destinationTop, originTop(), rows());
    destinationLeft = offsetWithin(destinationLeft, originLeft(), columns());
    if (!toScreenArea(source))
        return;
    // Rows that would land below the screen are never read.
    const int count = std::min(source.bottom, source.top + rows() - 1 - destinationTop) - source.top + 1;
    // Moving up the top row goes first, moving down the bottom one: every row
    // is read before it is written over, so an overlapping destination sees
    // the source as it was.
    const bool upward = destinationTop <= source.top;
    for (int i = 0; i < count; ++i) {
        const int k = upward ? i : count - 1 - i;
        const TermLine& from = lineAt(source.top + k);
        TermLine& to = lineAt(destinationTop + k);
        // Stops at the end of the source line, which may be shorter than the area is wide.
        const int width = std::min(source.right + 1, from.length()) - source.left;
        if (to.copyCellsFrom(from, source.left, destinationLeft, width) > 0)
            to.mark();
    }
    markScreen();
}
