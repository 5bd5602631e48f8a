#pragma once

#include "text/layout/ColorList.h"

#include <QFont>

#include <cstdint>
#include <memory>

class CharMetrics;

// What one TextStyle holds besides its flag word: the font with its zoom base
// and spacing, the colour lists and the decoration. Owned by its TextStyle
// alone; the colour lists and the metrics inside may be shared with other styles.
struct TextStyleData {
    QFont font;
    // The point size that zoom steps are added to.
    int32_t basePointSize = 0;
    // Extra width per character as a fraction of its advance (0 = none).
    double charSpacing = 0.0;
    ColorList foreground;
    ColorList background;
    uint8_t decorationStyle = 0;
    ColorList decorationForeground;
    ColorList decorationBackground;
    std::shared_ptr<CharMetrics> metrics;
};
