/*
 * Places the completion list and the call tip by arithmetic on rectangles alone, without state or
 * widgets.
 */
#include "text/editor/PopupPlacement.h"

#include <algorithm>

PopupPlacement::Rectangle PopupPlacement::completionList(const ListRequest& request, const Rectangle& area)
{
    double width = std::max(request.width, kLeastListWidth);
    if (request.maxWidth > 0.0)
        width = std::min(width, request.maxWidth);
    const double left = request.anchorX - request.textInset;
    double top = request.anchorY + request.lineHeight;
    const double middle = (area.top + area.bottom) / 2.0;
    // In an area from 0 to 600, a list 200 high for a line at 500 that is 20 high would end at
    // 720. With the caret line below 300, it goes to 300-500 instead.
    if (top + request.height > area.bottom && request.caretMiddleY > middle)
        top = request.anchorY - request.height;
    return Rectangle{left, top, left + width, top + request.height};
}

PopupPlacement::Rectangle PopupPlacement::callTip(Rectangle tip, const Rectangle& area, double lineHeight)
{
    const double height = tip.bottom - tip.top;
    const bool fits = height < area.bottom - area.top;
    const double shift = height + lineHeight;
    if (tip.bottom > area.bottom && fits) {
        tip.top -= shift;
        tip.bottom -= shift;
    }
    // This tests the tip as already moved, so one that fits on neither side returns to where it
    // was.
    if (tip.top < area.top && fits) {
        tip.top += shift;
        tip.bottom += shift;
    }
    return tip;
}
