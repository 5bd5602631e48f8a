/*
 * Fills the table once, on the first call, and gives each caller a reference to that same constant
 * vector.
 */
#include "terminal/emulator/DefaultPalette.h"

const std::vector<uint32_t>& defaultPalette()
{
    static const std::vector<uint32_t> palette = [] {
        std::vector<uint32_t> p(256);
        for (int i = 0; i < 16; ++i)
            p[size_t(i)] = uint32_t(i + 1);
        // Levels 0 to 5 become 0, 95, 135, 175, 215 and 255; index 196 is r 5, g 0, b 0, so
        // 0xFF0000.
        auto level = [](int l) { return l == 0 ? 0 : 55 + 40 * l; };
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 6; ++g)
                for (int b = 0; b < 6; ++b)
                    p[size_t(16 + 36 * r + 6 * g + b)] = uint32_t(level(r) << 16 | level(g) << 8 | level(b));
        for (int i = 232; i < 256; ++i) {
            uint32_t v = uint32_t(8 + 10 * (i - 232));
            p[size_t(i)] = v << 16 | v << 8 | v;
        }
        return p;
    }();
    return palette;
}
