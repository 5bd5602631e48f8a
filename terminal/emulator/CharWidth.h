#pragma once

#include <cstdint>

// How many grid columns a character takes, from a fixed classification of
// Unicode 12.1 code points.
namespace CharWidth {

enum Class {
    Narrow = 1,
    Wide = 2,
    NonPrintable = -1,
    Combining = -2,
    Ambiguous = -3,
    PrivateUse = -4,
    Unassigned = -5,
    WidenedIn9 = -6,
};

// 1, 2 or one of the negative classes above.
int widthClass(uint32_t codePoint);

// The class folded for the grid: 2 for wide characters, 0 for combining marks,
// 1 for everything else.
inline int columns(uint32_t codePoint)
{
    if (codePoint < 0x80)
        return 1;
    switch (widthClass(codePoint)) {
    case Wide:
    case WidenedIn9:
        return 2;
    case Combining:
        return 0;
    default:
        return 1;
    }
}

} // namespace CharWidth
