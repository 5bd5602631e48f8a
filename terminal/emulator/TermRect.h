#pragma once

// A rectangle of cells, 0-based and inclusive, in the host's coordinates.
struct TermRect {
    int top = 0;
    int left = 0;
    int bottom = -1;
    int right = -1;
    bool usable() const { return top >= 0 && left >= 0 && right >= left && bottom >= top; }
};
