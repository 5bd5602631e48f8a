#pragma once

#include "app/ThemeColorScheme.h"

#include <memory>

class QScreen;

// The theme manager's record of one screen: its scale and the text colour
// scheme that every window on it shares. Owned by ApplicationTheme; GUI thread.
struct ThemeScreen {
    // Set by a geometry or DPI change; the record is dropped on the next turn.
    bool dirty = false;
    double scale = 1.0;
    QScreen* screen = nullptr; // not owned
    std::unique_ptr<ThemeColorScheme> scheme;
};
