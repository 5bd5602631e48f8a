#pragma once

#include <algorithm>
#include <cmath>

// Thin lines and one-pixel fills drawn across a pixel boundary cover two
// pixels at half strength and look blurred. These place them on the pixel
// grid of a surface at scale 1 (at scale 2 the same places are crisp too).
namespace PixelGrid {

// Where to put a line of the given width that should pass through c: on the
// centre of the pixel holding c when the width is odd, on the nearest
// boundary when it is even.
inline double line(double c, double width)
{
    const long whole = std::max(1L, std::lround(width));
    return whole % 2 == 1 ? std::floor(c) + 0.5 : std::round(c);
}

// The left (or top) edge of a one-pixel fill meant to start at c.
inline double edge(double c)
{
    return std::floor(c + 0.5);
}

} // namespace PixelGrid
