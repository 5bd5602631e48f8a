#pragma once

#include <cstdint>

class ScrollState;

// Defers scrolling to the end of a scope: entering ORs the flags into the
// scroll state's request, and the outermost exit carries the request out.
// Guards nest; lives on the stack of one command.
class ViewUpdateGuard {
public:
    ViewUpdateGuard(ScrollState* state, int32_t flags);
    ~ViewUpdateGuard();
    ViewUpdateGuard(const ViewUpdateGuard&) = delete;
    ViewUpdateGuard& operator=(const ViewUpdateGuard&) = delete;

private:
    ScrollState* state_;
};
