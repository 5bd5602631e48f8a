#pragma once

#include <cstdint>
#include <vector>

// The 256-entry colour table after a reset: entries 0-15 are the theme slots
// 1-16 (the view's theme gives their colours), 16-231 the colour cube and
// 232-255 the grey ramp, as 0xRRGGBB.
const std::vector<uint32_t>& defaultPalette();
