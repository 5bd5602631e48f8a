#pragma once

#include <cstdint>

class ScrollState;

// Defers scrolling to the end of a scope. Opening with non-zero flags replaces
// the scroll state's pending request flags (the last non-zero flags win);
// the outermost guard remembers the text at the top on entry when its flags
// anchor the view, and its exit sizes the bars and moves the view once.
// Guards nest; each lives on the stack of one command.
class ViewUpdateGuard {
public:
    ViewUpdateGuard(ScrollState* state, int32_t flags);
    ~ViewUpdateGuard();
    ViewUpdateGuard(const ViewUpdateGuard&) = delete;
    ViewUpdateGuard& operator=(const ViewUpdateGuard&) = delete;

    // When this is the only open guard: closing it does nothing (the work
    // inside turned out to change nothing).
    void cancel();

private:
    ScrollState* state_;
};
