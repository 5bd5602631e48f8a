// x conversions of the fixed-width (hex) layout: digit cells with gaps
// between column groups, then the text column.
#include "text/layout/DisplayLineModel.h"

#include "text/layout/FixedWidthCells.h"
#include "text/layout/RowGeometry.h"

#include <algorithm>

double DisplayLineModel::xFromPositionFixed(const LayoutPosition& position) const
{
    if (position.position < 0)
        return 0.0;
    const int64_t row = displayLineFromPosition(position);
    const int64_t start = positionFromDisplayLine(row);
    const int64_t target = std::clamp(position.position, start, displayLineEnd(row));
    const int32_t digits = std::max(1, fixedCells_->digitsPerByte());
    double x = 0.0;
    for (int64_t p = start; p < target; ++p) {
        for (int32_t d = 0; d < digits; ++d)
            x += fixedCells_->digitWidth(p, d);
        x += fixedCells_->gapBefore(p + 1);
    }
    const int32_t digit = std::clamp(position.virtualSpace, 0, digits);
    for (int32_t d = 0; d < digit; ++d)
        x += fixedCells_->digitWidth(target, d);
    return x;
}

LayoutPosition DisplayLineModel::positionFromXFixed(int64_t row, double* x, int32_t lookupMode) const
{
    const double target = *x;
    const int64_t start = positionFromDisplayLine(row);
    const int64_t end = displayLineEnd(row);
    // Chooses between the two sides of a cell [left, right) under the target.
    auto takeStart = [&](double left, double right) {
        if (target == left || lookupMode == RowGeometry::CharStart)
            return true;
        if (lookupMode == RowGeometry::CharEnd)
            return false;
        return (left + right) / 2.0 > target;
    };
    const double area = fixedCells_->digitAreaWidth();
    if (target >= area) {
        double left = area;
        for (int64_t p = start; p < end; ++p) {
            const double right = left + fixedCells_->textCellWidth(p);
            if (target < right) {
                const bool atStart = takeStart(left, right);
                *x = atStart ? left : right;
                return LayoutPosition{atStart ? p : p + 1, 0, false};
            }
            left = right;
        }
    } else {
        const int32_t digits = std::max(1, fixedCells_->digitsPerByte());
        double left = 0.0;
        for (int64_t p = start; p < end; ++p) {
            for (int32_t d = 0; d < digits; ++d) {
                const double right = left + fixedCells_->digitWidth(p, d);
                if (target < right) {
                    const bool atStart = takeStart(left, right);
                    *x = atStart ? left : right;
                    if (atStart)
                        return LayoutPosition{p, d, false};
                    return d + 1 < digits ? LayoutPosition{p, d + 1, false} : LayoutPosition{p + 1, 0, false};
                }
                left = right;
            }
            left += fixedCells_->gapBefore(p + 1);
        }
    }
    // Past the row's cells: its end on the last row; elsewhere that end is
    // the next row's start, so the last byte is taken past its first digit.
    if (row >= displayLineCount() - 1 || end <= start)
        return LayoutPosition{end, 0, false};
    return LayoutPosition{end - 1, 1, false};
}
