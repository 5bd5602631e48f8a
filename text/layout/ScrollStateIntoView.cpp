// The actions of the outermost ViewUpdateGuard that bring a line or a range
// into view. They move the view only through setTopLine and
// scrollHorizontallyTo, which clamp the values and record the change reasons.
#include "text/layout/ScrollState.h"

#include "text/document/Document.h"
#include "text/layout/DisplayLineModel.h"
#include "text/layout/ScrollHost.h"
#include "text/layout/ScrollRequest.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

// A row not wrapped yet counts as one until it is: a top picked over such
// rows would keep its place when painting wraps them, and the rows they grow
// into would push the target below the view. Only the rows a top could be
// picked from are wrapped, not the history before them.
void ScrollState::wrapRowsAround(int64_t position)
{
    DisplayLineModel* model = host_ ? host_->scrollDisplayLines() : nullptr;
    if (!model || !model->isWrapping() || model->isWrapComplete())
        return;
    const int64_t lines = linesOnScreen();
    const int64_t topStart = model->positionFromDisplayLine(topLine());
    bool wrapped = false;
    // The rows wrapped above the target move it down, bringing rows that were
    // out of reach within a screen of it; the walk ends when none change.
    for (;;) {
        const int64_t row = model->displayLineFromPosition(LayoutPosition{position, 0, false});
        int64_t first = std::max<int64_t>(0, row - lines);
        int64_t count = row - first + lines + 1;
        if (!model->wrapLines(first, count))
            break;
        wrapped = true;
    }
    if (!wrapped)
        return;
    updateScrollBars();
    setTopLine(model->displayLineFromPosition(LayoutPosition{topStart, 0, false}));
}

void ScrollState::placeLineAtLocation()
{
    if (lineKind_ != 1) {
        Document* document = host_ ? host_->scrollDocument() : nullptr;
        if (document)
            wrapRowsAround(document->positionFromLine(line_));
    }
    const int64_t lines = linesOnScreen();
    const int64_t count = displayLineCount();
    const int64_t d = lineKind_ == 1 ? line_ : displayLineOfLine(line_);
    int64_t top = 0;
    if (d + lines < count) {
        int64_t offset = 0;
        switch (location_) {
        case 1: offset = lines >> 2; break;
        case 2: offset = lines >> 1; break;
        case 3: offset = 3 * lines / 4; break;
        // The bottom row is lines - 1 below the top: a whole screen above the
        // line would leave it just out of sight.
        case 4: offset = lines - 1; break;
        default: break;
        }
        top = d - offset;
    } else {
        top = std::max<int64_t>(0, count - lines);
    }
    setTopLine(top);
}

void ScrollState::showTargetLine(bool reveal)
{
    const int64_t t = request_->targetLine;
    Document* document = host_ ? host_->scrollDocument() : nullptr;
    bool expanded = false;
    if (reveal && document)
        expanded = host_->revealPosition(document->positionFromLine(t));
    if (document)
        wrapRowsAround(document->positionFromLine(t));
    const int64_t lines = linesOnScreen();
    const int64_t dl = displayLineOfLine(t);
    if (!expanded) {
        const int64_t top = topLine();
        const int64_t lastVisible = std::max<int64_t>(0, std::min(top + lines - 1, displayLineCount() - 1));
        if (dl >= top && dl <= lastVisible)
            return;
    }
    setTopLine(dl < lines ? 0 : dl - (lines >> 1));
}

namespace {
bool samePlace(const LayoutPosition& a, const LayoutPosition& b)
{
    return a.position == b.position && a.virtualSpace == b.virtualSpace;
}
} // namespace

void ScrollState::ensureRangeVisible(bool caretFirst)
{
    DisplayLineModel* model = host_ ? host_->scrollDisplayLines() : nullptr;
    if (!model)
        return;
    const LayoutPosition& p = caretFirst ? request_->caret : request_->anchor;
    const LayoutPosition& q = caretFirst ? request_->anchor : request_->caret;
    const bool single = samePlace(p, q);
    wrapRowsAround(p.position);

    const double xP = model->xFromPosition(p);
    const int64_t lP = model->displayLineFromPosition(p);
    const double xQ = single ? xP : model->xFromPosition(q);
    const int64_t lQ = single ? lP : model->displayLineFromPosition(q);

    const int64_t lines = linesOnScreen();
    const int64_t count = displayLineCount();
    const double W = textWidth();
    const double cw = host_->scrollAverageCharWidth();
    const int64_t top = topLine();
    const double v = static_cast<double>(horizontalValue());
    double s = static_cast<double>(horizontalSlopPixels());
    if (s + cw >= W)
        s = 0.0;

    // Both verdicts are taken before anything scrolls.
    enum { None = 0, Above = 1, Below = 2, Left = 3, Right = 4 };
    int h = None;
    if (!host_->wrappedLinesFit()) {
        if (xP < v + s)
            h = Left;
        else if (xP >= v + W - s)
            h = Right;
        else if (!single)
            h = xQ < v + s ? Left : xQ >= v + W - s ? Right : None;
    }
    const int64_t e = minimalScroll_ ? 0 : (verticalSlop_ < lines ? verticalSlop_ : 0);
    int g = None;
    if (lP < top + e)
        g = Above;
    else if (lP >= top + lines - e)
        g = Below;
    else if (!single && std::llabs(lP - lQ) <= lines)
        g = lQ < top + e ? Above : lQ >= top + lines - e ? Below : None;

    if (h != None) {
        const double span = std::fabs(xP - xQ);
        int64_t x = 0;
        if (single && !minimalScroll_) {
            x = static_cast<int64_t>(xP - W / 2);
        } else if (single) {
            if (h == Left) {
                x = static_cast<int64_t>(xP - s);
            } else {
                x = static_cast<int64_t>(xP - W + s);
                if (host_->scrollBlockCaret())
                    x += static_cast<int64_t>(std::ceil(cw));
            }
        } else if (span > W) {
            if (lP == lQ)
                x = static_cast<int64_t>(xQ > xP ? xP - cw : xP - W + cw);
            else
                x = static_cast<int64_t>(xP - W / 2 + cw);
        } else if (lP == lQ) {
            const double lo = std::min(xP, xQ);
            const double hi = std::max(xP, xQ);
            x = hi < W ? 0 : static_cast<int64_t>(std::max(hi - W + s, lo - std::max(s, span)));
        } else {
            x = static_cast<int64_t>(xP - W + cw);
        }
        scrollHorizontallyTo(x);
    }

    if (g != None) {
        int64_t offset = 0;
        if (single) {
            if (!minimalScroll_)
                offset = lines >> 1;
            else
                offset = g == Above ? 0 : lines - 1;
        } else {
            const int64_t d = std::llabs(lP - lQ);
            offset = d <= lines ? (lines - d) >> 1 : static_cast<int64_t>(verticalSlop_);
        }
        int64_t newTop = lP - offset;
        if (std::max(lP, lQ) < (lines >> 2))
            newTop = 0;
        else if (std::min(lP, lQ) > count - (lines >> 2))
            newTop = verticalMaximum();
        setTopLine(std::max<int64_t>(0, newTop));
    }
}
