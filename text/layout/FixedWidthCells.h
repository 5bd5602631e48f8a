#pragma once

#include "text/layout/LayoutPosition.h"

#include <cstdint>

// The cells of the fixed-width (hex) layout as the editor sizes them: each
// byte shows as digits in the editor's number base, with gaps between column
// groups, and then as one cell in the text column after the digit area. The
// editor implements it; the display-line model only adds the widths up.
class FixedWidthCells {
public:
    virtual ~FixedWidthCells();

    virtual int32_t digitsPerByte() const = 0;
    // The width of one digit cell of the byte at position.
    virtual double digitWidth(int64_t position, int32_t digit) const = 0;
    // The extra room before the digit cells of the byte at position (0 at a row start).
    virtual double gapBefore(int64_t position) const = 0;
    // The width of the whole digit area of a row, gaps and the space before the text column included.
    virtual double digitAreaWidth() const = 0;
    // The width of the byte's cell in the text column.
    virtual double textCellWidth(int64_t position) const = 0;
};
