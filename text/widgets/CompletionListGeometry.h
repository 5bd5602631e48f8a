#pragma once

#include <QRect>

// Where the completion list fits on a screen, from numbers alone so that any
// screen arrangement can be tried: screens to the left of or above the
// primary one have negative or large origins, and every count here is taken
// from the screen's own top and bottom, never from 0.
class CompletionListGeometry {
public:
    static constexpr int kMinimumRowsBelow = 4;

    // The rows to show for a caret line whose top is at caretTop (global):
    // below the line unless fewer than four fit there and more fit above.
    static int rows(const QRect& screen, int caretTop, int lineHeight, int rowHeight, int count, int maxRows);
};
