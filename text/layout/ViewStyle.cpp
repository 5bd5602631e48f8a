#include "text/layout/ViewStyle.h"

ViewStyle::ViewStyle() = default;
ViewStyle::~ViewStyle() = default;

void ViewStyle::refreshMetrics() {}

bool ViewStyle::hasVisibleMargin(int32_t type) const
{
    for (const Margin& m : margins) {
        if (m.type == type && m.visible && m.width > 0)
            return true;
    }
    return false;
}
