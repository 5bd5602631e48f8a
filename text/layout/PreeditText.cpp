/*
 * Splits the composition text into cells, measures and wraps them into rows, and asks the host to
 * repaint or scroll. setText() feeds layout(), which gives each cell its x and row; the caret and
 * repaint methods read those back and add the row to the main caret's display line. Widths are
 * kept until invalidateWidths() resets them.
 */
#include "text/layout/PreeditText.h"

#include "text/layout/PreeditHost.h"
#include "text/layout/TextStyle.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double Epsilon = std::numeric_limits<double>::epsilon();

bool unset(double value)
{
    // -1 marks a value as not set, so a width of 0 counts as measured.
    return std::fabs(value + 1.0) < Epsilon;
}

} // namespace

PreeditText::PreeditText() = default;
PreeditText::~PreeditText() = default;

void PreeditText::setText(const QString& text, const QByteArray& attributes)
{
    // Runs before the cells are replaced, because the old cells tell which lines to repaint.
    repaintArea();
    text_ = text;
    cells_.clear();
    for (int i = 0; i < text.size(); ++i) {
        Cell cell;
        const bool pair = text[i].isHighSurrogate() && i + 1 < text.size();
        cell.text = text.mid(i, pair ? 2 : 1);
        if (pair)
            ++i;
        // For a pair, i is already at the second unit, whose code is used. The cast to unsigned
        // keeps codes above 127 from turning negative; units without a code get 0.
        cell.attribute = i < attributes.size() ? static_cast<int32_t>(static_cast<uint8_t>(attributes[i])) : 0;
        cell.column = static_cast<int32_t>(cells_.size());
        cells_.append(cell);
    }
    layout();
}

void PreeditText::layout()
{
    if (cells_.isEmpty())
        return;
    // Without a style, unmeasured widths stay at -1 and move x by nothing.
    const TextStyle* style = host_ ? host_->preeditStyle() : nullptr;
    double x = originX_;
    int64_t row = 0;
    for (Cell& cell : cells_) {
        cell.x = x;
        cell.row = row;
        if (unset(cell.width) && style) {
            cell.width = cell.text.size() == 1 ? style->charWidth(cell.text[0].unicode())
                                               : QFontMetricsF(style->font()).horizontalAdvance(cell.text);
        }
        x += std::max(0.0, cell.width);
        // The cell that crosses the width keeps its row; the next one wraps.
        if (!unset(availableWidth_) && x - availableWidth_ >= Epsilon) {
            // With a width of 100 and an origin of 50, cells 30 wide start at 50 and 80; the
            // second reaches 110, so the third starts row 1 at x 0.
            ++row;
            x = 0.0;
        }
    }
    repaintArea();
}

void PreeditText::invalidateWidths()
{
    for (Cell& cell : cells_)
        cell.width = -1.0;
    layout();
}

void PreeditText::setOrigin(double x)
{
    if (x == originX_)
        return;
    originX_ = x;
    if (x >= 0.0)
        layout();
}

void PreeditText::setAvailableWidth(double width)
{
    if (width == availableWidth_)
        return;
    availableWidth_ = width;
    layout();
}

int32_t PreeditText::cursorCellIndex() const
{
    if (cells_.isEmpty())
        return -1;
    if (cursor_ == 0)
        return static_cast<int32_t>(cells_.size()) - 1;
    int64_t units = 0;
    for (int i = 0; i < cells_.size(); ++i) {
        // For cells of 1, 2 and 1 units, a cursor of 3 is reached by the second cell.
        units += cells_[i].text.size();
        if (units >= cursor_)
            return i;
    }
    return -1;
}

PreeditText::Cell PreeditText::cellAtCursor() const
{
    const int32_t i = cursorCellIndex();
    if (i >= 0)
        return cells_[i];
    Cell empty;
    // Row 0 keeps callers that add the row on the caret's own line.
    empty.row = 0;
    empty.x = -1.0;
    empty.width = -1.0;
    empty.attribute = 1;
    return empty;
}

int32_t PreeditText::rowCount() const
{
    // Rows never decrease from cell to cell, so the last cell has the highest.
    return cells_.isEmpty() ? 0 : static_cast<int32_t>(cells_.last().row + 1);
}

bool PreeditText::cellVisible(const Cell& cell) const
{
    // Judges by the cell's left edge alone and needs a host, which callers check first.
    const double left = host_->horizontalScroll();
    return cell.x >= left && cell.x <= left + host_->textAreaWidth();
}

void PreeditText::repaintArea()
{
    if (!host_ || cells_.isEmpty())
        return;
    if (std::none_of(cells_.cbegin(), cells_.cend(), [this](const Cell& cell) { return cellVisible(cell); }))
        return;
    const int64_t first = host_->mainCaretDisplayLine();
    const int64_t last = first + cells_.last().row;
    // Rows may run below the last display line, where there is no line to name, so everything is
    // redrawn.
    if (last < host_->displayLineCount())
        host_->redrawDisplayLines(first, last);
    else
        host_->redrawAll();
}

void PreeditText::repaintCursorRow()
{
    if (!host_ || cells_.isEmpty())
        return;
    const Cell cell = cellAtCursor();
    if (!cellVisible(cell))
        return;
    const int64_t line = host_->mainCaretDisplayLine() + cell.row;
    if (line < host_->displayLineCount())
        host_->redrawDisplayLines(line, line);
    else
        host_->redrawAll();
}

void PreeditText::ensureVisible()
{
    if (!host_)
        return;
    if (cells_.isEmpty()) {
        host_->showMainCaret();
        return;
    }
    const int64_t caretLine = host_->mainCaretDisplayLine();
    const Cell cell = cellAtCursor();
    if (caretLine + cell.row >= host_->displayLineCount()) {
        host_->scrollToEnd();
        return;
    }
    // The end of the composition is shown first and the cursor's cell after it, so the cursor wins
    // if both do not fit.
    if (cursor_ < cells_.size() - 1) {
        const Cell& last = cells_.last();
        host_->showPoint(caretLine + last.row, last.x);
    }
    host_->showPoint(caretLine + cell.row, cell.x);
}

PreeditText::Point PreeditText::caretPoint() const
{
    if (!host_)
        return Point();
    const int64_t caretLine = host_->mainCaretDisplayLine();
    const PreeditHost::Point caret = host_->mainCaretPoint();
    Point point{caret.x, caret.y};
    const double margin = host_->leftMarginWidth();
    if (!cells_.isEmpty()) {
        const Cell cell = cellAtCursor();
        // On the caret's own row the host's point is used, unless it lies left of the text area.
        if (cell.row > 0 || point.x < margin) {
            point.x = cell.x + margin - host_->effectiveHorizontalScroll();
            point.y = static_cast<double>(caretLine + cell.row - host_->topDisplayLine()) * host_->lineHeight();
        }
    }
    // The right bound is applied last, so it wins over the margin in a very narrow view.
    point.x = std::min(std::max(point.x, margin), host_->clientRight() - host_->rightMarginWidth());
    point.y = std::max(std::min(point.y, host_->clientBottom()), 0.0);
    return point;
}
