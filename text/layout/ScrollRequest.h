#pragma once

#include "text/layout/LayoutPosition.h"

#include <cstdint>

class ScrollState;

// The one pending scroll request of a scroll state: what the outermost
// ViewUpdateGuard carries out when it closes. Owned by its ScrollState.
struct ScrollRequest {
    ScrollState* owner = nullptr;
    // A combination of ScrollState::Request flags; 0 when nothing is pending.
    uint16_t flags = 0;
    // Document line for ShowTargetLine and RevealTargetLine.
    int64_t targetLine = -1;
    // Caret and anchor for the show-range actions.
    LayoutPosition caret;
    LayoutPosition anchor;
};
