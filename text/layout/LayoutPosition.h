#pragma once

#include <cstdint>

// A document position as the layout sees it: the 64-bit position, the columns
// of virtual space beyond a line end (in the fixed-width layout, the digit
// inside a byte's cell) and whether it stands at the end of the earlier display
// line of a wrap point. The editor's selection positions convert to and from it.
struct LayoutPosition {
    int64_t position = -1;
    int32_t virtualSpace = 0;
    bool atWrapEnd = false;
};
