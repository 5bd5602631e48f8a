/*
 * Works out how many completion rows to show from the room above and below the caret line.
 */
#include "text/widgets/CompletionListGeometry.h"

#include <algorithm>

int CompletionListGeometry::rows(const QRect& screen, int caretTop, int lineHeight, int rowHeight, int count,
                                 int maxRows)
{
    if (rowHeight <= 0)
        return 1;
    const int spaceAbove = std::max(0, caretTop - screen.top());
    // QRect's bottom is the last line inside it, hence the + 1.
    const int spaceBelow = std::max(0, screen.bottom() + 1 - (caretTop + lineHeight));
    const int above = std::min(spaceAbove / rowHeight, count);
    const int below = std::min(spaceBelow / rowHeight, count);
    int n = below;
    // Room for 3 below and 6 above gives 6; room for 4 below stays at 4.
    if (below < above && below < kMinimumRowsBelow)
        n = above;
    return std::max(1, std::min(maxRows, n));
}
