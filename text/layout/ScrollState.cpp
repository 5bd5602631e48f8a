/*
 * Holds a view's scroll position in two axis models, sizes them from the host's geometry and
 * carries out one pending request when the outermost guard closes. On entry it notes whether the
 * view was at its end and, for anchoring flags, the text position at the top; followEdit shifts
 * that position as text changes, and the exit uses both. Vertical moves pass through setTopLine
 * and horizontal ones through scrollHorizontallyTo, which notify the widget layer first and the
 * host second. Without a host, the geometry falls back to small defaults.
 */
#include "text/layout/ScrollState.h"

#include "app/Tovik.h"
#include "text/document/Document.h"
#include "text/layout/DisplayLineModel.h"
#include "text/layout/ScrollHost.h"
#include "text/layout/ScrollRequest.h"

#include <algorithm>
#include <cmath>

// The request exists from construction on, so the accessors use it without a null check.
ScrollState::ScrollState() : request_(std::make_unique<ScrollRequest>())
{
    request_->owner = this;
}

ScrollState::~ScrollState() = default;

void ScrollState::setHost(ScrollHost* host)
{
    // An owned host is destroyed here, so the argument must not be that same object. A borrowed
    // host has to stay alive while it is bound.
    ownedHost_.reset();
    host_ = host;
}

void ScrollState::setOwnedHost(std::unique_ptr<ScrollHost> host)
{
    ownedHost_ = std::move(host);
    host_ = ownedHost_.get();
}

// ---- Geometry -------------------------------------------------------------------------

int64_t ScrollState::linesOnScreen() const
{
    if (!host_)
        return 1;
    const Window::Rectangle area = host_->scrollTextArea();
    const int64_t height = static_cast<int64_t>(area.bottom - area.top);
    const int64_t lineHeight = host_->scrollLineHeight();
    // A partly visible bottom row isn't counted: a height of 105 with rows of 20 gives 5. At least
    // 1 is answered, so page and placement sums have a row to work with.
    return lineHeight > 0 ? std::max<int64_t>(1, height / lineHeight) : 1;
}

double ScrollState::textWidth() const
{
    if (!host_)
        return 0.0;
    const Window::Rectangle area = host_->scrollTextArea();
    return area.right - area.left;
}

int64_t ScrollState::verticalPageStep() const
{
    return vertical_.isPresent() ? vertical_.pageStep() : linesOnScreen();
}

int64_t ScrollState::displayLineCount() const
{
    DisplayLineModel* lines = host_ ? host_->scrollDisplayLines() : nullptr;
    return lines ? lines->displayLineCount() : 1;
}

int64_t ScrollState::displayLineOfPosition(int64_t position) const
{
    DisplayLineModel* lines = host_ ? host_->scrollDisplayLines() : nullptr;
    return lines ? lines->displayLineFromPosition(LayoutPosition{position, 0, false}) : 0;
}

int64_t ScrollState::displayLineOfLine(int64_t docLine) const
{
    DisplayLineModel* lines = host_ ? host_->scrollDisplayLines() : nullptr;
    return lines ? lines->displayLineFromDocLine(docLine) : 0;
}

// ---- Moving the view ------------------------------------------------------------------

void ScrollState::setTopLine(int64_t displayLine)
{
    // When the axis reports no change, neither the bar nor the host is notified, so repeated calls
    // with the same value cause no further reactions.
    if (!vertical_.setValue(displayLine))
        return;
    barChanged(Tovik::Vertical);
    if (host_)
        host_->scrollChanged(Tovik::VerticalScrollChanged);
}

void ScrollState::scrollVerticallyBy(int64_t delta)
{
    setTopLine(vertical_.value() + delta);
}

void ScrollState::scrollTopTo(bool toEnd, int64_t position)
{
    setTopLine(toEnd ? vertical_.maximum() : displayLineOfPosition(position));
}

void ScrollState::scrollHorizontallyTo(int64_t x)
{
    if (!horizontal_.isPresent())
        return;
    if (x > horizontal_.maximum()) {
        // The range has to grow before the value is set. For x 1000, a text width of 800 and a
        // slop of 32, the content becomes 1800 and the maximum 1032, so x fits. The wider content
        // stays in force afterwards.
        contentWidth_ = x + static_cast<int64_t>(textWidth());
        updateHorizontalScrollBar();
    }
    if (!horizontal_.setValue(x))
        return;
    barChanged(Tovik::Horizontal);
    if (host_)
        host_->scrollChanged(Tovik::HorizontalScrollChanged);
}

void ScrollState::scrollHorizontallyByColumns(int64_t columns)
{
    const double cw = host_ ? host_->scrollAverageCharWidth() : 0.0;
    // The fraction of a pixel is dropped after adding: 3 columns of 7.5 from offset 100 give 122.
    scrollHorizontallyTo(static_cast<int64_t>(static_cast<double>(horizontal_.value()) + columns * cw));
}

// ---- Bars -----------------------------------------------------------------------------

bool ScrollState::updateScrollBars()
{
    if (host_)
        host_->refreshScrollMetrics();
    // Both results are stored before they are combined; joining the calls with || would skip the
    // vertical bar whenever the horizontal one changed.
    const bool horizontal = updateHorizontalScrollBar();
    const bool vertical = updateVerticalScrollBar();
    const bool changed = horizontal || vertical;
    if (changed && host_)
        host_->endHover();
    return changed;
}

bool ScrollState::updateHorizontalScrollBar()
{
    if (!horizontal_.isPresent())
        return false;
    const int64_t width = static_cast<int64_t>(textWidth());
    const int64_t maximum = std::max<int64_t>(0, contentWidth_ + horizontalSlopPixels() - width);
    // Lowering the minimum to the new maximum if needed keeps the range from being inverted when
    // the content shrinks.
    bool changed = horizontal_.setRange(std::min(horizontal_.minimum(), maximum), maximum);
    changed = horizontal_.setPageStep(width) || changed;
    const int64_t step = host_ ? static_cast<int64_t>(host_->scrollAverageCharWidth()) : 0;
    // A character width below one pixel would give a step of 0, so the previous step is kept.
    if (step >= 1)
        changed = horizontal_.setSingleStep(step) || changed;
    if (changed)
        barChanged(Tovik::Horizontal);
    return changed;
}

bool ScrollState::updateVerticalScrollBar()
{
    if (!vertical_.isPresent())
        return false;
    const int64_t lines = linesOnScreen();
    const int64_t count = lineCountWithComposition();
    int64_t stay = lines;
    if (endMode_ == 1) {
        stay = 1;
    } else if (endMode_ == 2 && line_ >= 0) {
        const int64_t d = lineKind_ == 1 ? line_ : displayLineOfLine(line_);
        stay = count - d < lines ? count - d : lines;
    }
    const int64_t maximum = std::max<int64_t>(0, count - stay);
    bool changed = vertical_.setRange(std::min(vertical_.minimum(), maximum), maximum);
    changed = vertical_.setPageStep(lines) || changed;
    if (changed)
        barChanged(Tovik::Vertical);
    return changed;
}

bool ScrollState::setContentWidth(int64_t width)
{
    contentWidth_ = width;
    return updateHorizontalScrollBar();
}

int64_t ScrollState::horizontalSlopPixels() const
{
    const double cw = host_ ? host_->scrollAverageCharWidth() : 0.0;
    // Rounded up, so 4 columns of 7.3 pixels reserve 30 rather than 29.
    return static_cast<int64_t>(std::ceil(horizontalSlop_ * cw));
}

int64_t ScrollState::lineCountWithComposition() const
{
    const int64_t count = displayLineCount();
    if (!host_)
        return count;
    const int64_t rows = host_->compositionRows();
    if (rows <= 1)
        return count;
    return std::max(count, host_->caretDisplayLine() + rows);
}

void ScrollState::setTracksContentWidth(bool on)
{
    growWidth_ = on;
    growWidthStopped_ = false;
}

void ScrollState::notePaintedLineEnd(bool endKnown, double endX)
{
    if (!growWidth_ || growWidthStopped_)
        return;
    // One line of unknown end stops the growth until setTracksContentWidth is called again.
    // Otherwise the width only grows here, so painting shorter lines doesn't narrow the bar.
    if (!endKnown) {
        growWidthStopped_ = true;
        return;
    }
    const int64_t width = static_cast<int64_t>(endX);
    if (width > contentWidth_) {
        contentWidth_ = width;
        updateHorizontalScrollBar();
    }
}

// ---- Anchor ---------------------------------------------------------------------------

void ScrollState::followEdit(int64_t position, int64_t inserted, int64_t deleted)
{
    // Text inserted exactly at the anchor goes after it, and the -1 for no anchor stays as it is.
    // An anchor behind the edit moves by the difference: from 50, deleting 5 and inserting 2 at 40
    // gives 47. An anchor inside the deleted text lands behind the replacement: deleting 20 and
    // inserting 3 at 40 gives 43.
    int64_t a = topAnchor_;
    if (a <= position)
        return;
    if (a >= position + deleted) {
        a += inserted - deleted;
    } else {
        if (deleted > 0)
            a = position;
        if (inserted > 0)
            a += inserted;
    }
    topAnchor_ = a;
}

// ---- Request --------------------------------------------------------------------------

int32_t ScrollState::requestFlags() const
{
    return request_->flags;
}

void ScrollState::clearRequest()
{
    // The target line and range stay stored; with no flags set, the exit doesn't act on them.
    request_->flags = 0;
}

void ScrollState::requestLineAt(int64_t displayLine, int32_t subLine, uint8_t location)
{
    // Kind 1 marks the sum as a display line, so placeLineAtLocation doesn't convert it. The
    // PlaceLine flag has to come from the guard.
    setLine(displayLine + subLine, 1);
    location_ = location;
}

void ScrollState::requestLine(int64_t docLine)
{
    request_->targetLine = docLine;
}

int64_t ScrollState::visibleLineRequest() const
{
    return request_->targetLine;
}

void ScrollState::requestRange(const LayoutPosition& anchor, const LayoutPosition& caret)
{
    request_->anchor = anchor;
    request_->caret = caret;
}

const LayoutPosition& ScrollState::requestCaret() const
{
    return request_->caret;
}

const LayoutPosition& ScrollState::requestAnchor() const
{
    return request_->anchor;
}

void ScrollState::enterOutermost(int32_t flags)
{
    // Taken before the guarded changes, since added lines raise the maximum and a view at its end
    // would no longer look so.
    atEndOnEntry_ = isAtEnd();
    const bool anchored = (flags & (KeepTop | ScrollToEnd | FollowEnd)) != 0;
    topAnchor_ = -1;
    const int64_t count = displayLineCount();
    if (anchored && host_ && host_->scrollDisplayLines() && count > 0) {
        // The top value can lie beyond the last display line until the bars are sized again, so it
        // is limited to an existing line.
        const int64_t top = std::min(topLine(), count - 1);
        topAnchor_ = host_->scrollDisplayLines()->positionFromDisplayLine(top);
    }
}

void ScrollState::exitOutermost()
{
    const int32_t flags = request_->flags;
    if (flags == 0)
        return;
    // A request is carried out once: left pending, a later guard opened
    // without flags would move the view back to it.
    request_->flags = 0;
    // The actions below need the new range: a top line within the grown text could otherwise lie
    // beyond the old maximum.
    updateScrollBars();
    minimalScroll_ = (flags & CentreOnScroll) == 0;
    // One action is carried out, the first match in this order, however many flags are set. The
    // anchoring further down runs after it and can move the top line again.
    if (flags & PlaceLine)
        placeLineAtLocation();
    else if (flags & RevealTargetLine)
        showTargetLine(true);
    else if (flags & ShowTargetLine)
        showTargetLine(false);
    else if (flags & (ShowPosition | ShowRange))
        ensureRangeVisible(true);
    else if (flags & ShowRangeFromAnchor)
        ensureRangeVisible(false);

    // Without a remembered position the view stays where it is.
    const auto keepTop = [this] {
        if (topAnchor_ < 0)
            return;
        Document* document = host_ ? host_->scrollDocument() : nullptr;
        // A remembered position beyond the end of a shortened document is brought back to its
        // length before it is turned into a display line.
        const int64_t anchor = document ? std::min(topAnchor_, document->length()) : topAnchor_;
        setTopLine(displayLineOfPosition(anchor));
    };
    if (flags & KeepTop)
        keepTop();
    else if (flags & ScrollToEnd)
        setTopLine(vertical_.maximum());
    else if (flags & FollowEnd) {
        if (atEndOnEntry_)
            setTopLine(vertical_.maximum());
        else
            keepTop();
    }
}
