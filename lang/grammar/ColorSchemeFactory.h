#pragma once

#include "app/ThemeColorScheme.h"

// The factory through which the theme manager makes its colour schemes; the
// composition root installs it. Each scheme measures fonts on its owner
// window's device (the screen when there is no owner).
ThemeColorSchemeFactory colorSchemeFactory();
