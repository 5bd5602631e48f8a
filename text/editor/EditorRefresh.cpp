// View refresh and redraw: the view style's freshness, the rectangles that
// redraw requests invalidate and the paint handshake.
#include "text/editor/Editor.h"

#include "app/Tovik.h"
#include "text/document/Document.h"
#include "text/document/SciEvents.h"
#include "text/editor/Selection.h"
#include "text/layout/DisplayLineModel.h"
#include "text/layout/LinePainter.h"
#include "text/layout/PreeditText.h"
#include "text/layout/ScrollState.h"
#include "text/layout/ViewStyle.h"
#include "text/layout/ViewUpdateGuard.h"

#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace {
constexpr int64_t kPreviewLines = 16;
constexpr uint64_t kBlinkAttribute = 0x40;

// Rectangles that do not overlap give a result whose right lies before its left or whose bottom
// lies above its top, so test isEmpty() before using it, as redrawRectangle() does.
Editor::Rectangle intersect(const Editor::Rectangle& a, const Editor::Rectangle& b)
{
    return Editor::Rectangle{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                             std::min(a.bottom, b.bottom)};
}
} // namespace

// Brings the measured style up to date on demand: invalidateStyleData() merely clears styleValid_,
// and the work waits for the next call here. While the flag is set, a call costs nothing.
void Editor::refreshViewStyle()
{
    if (styleValid_)
        return;
    // Set before the work starts, so that a call coming back in from the steps below, for example
    // through the scroll host's refreshScrollMetrics(), returns at once and does not recurse.
    styleValid_ = true;
    // Without a main window the metrics are not measured and no resize event is posted, but the
    // scroll bars, wrap width and layouts below are still updated.
    if (mainWindow_) {
        // The old rectangle must be read before it is overwritten: it is the size recorded by the
        // previous refresh, which the event reports as the old size.
        const Rectangle old = recordedTextRectangle_;
        viewStyle_->refreshMetrics();
        const Rectangle now = textRectangle();
        recordedTextRectangle_ = now;
        const double oldWidth = old.right - old.left;
        const double oldHeight = old.bottom - old.top;
        const double width = now.right - now.left;
        const double height = now.bottom - now.top;
        const double epsilon = std::ldexp(1.0, -52);
        // The tolerance is 2 to the power -52, so even a fraction of a pixel counts as a resize.
        // The event carries truncated sizes: going from 800.2 to 800.7 posts 800 as both widths.
        if (std::fabs(width - oldWidth) > epsilon || std::fabs(height - oldHeight) > epsilon) {
            postEvent(QSharedPointer<SciTextClientResizeEvent>::create(
                QSize(static_cast<int>(oldWidth), static_cast<int>(oldHeight)),
                QSize(static_cast<int>(width), static_cast<int>(height))));
        }
    }
    scrollState_->updateScrollBars();
    updateWrapWidth();
    // Line layouts and the selection's remembered x values were measured with the old metrics, so
    // both are discarded after a refresh.
    displayLines_->dropLayouts();
    selection_->resetX();
}

// Discards what was derived from the style without asking for a repaint; invalidateStyle() is the
// variant that also repaints. The width is set to -1, which no real digit can have.
void Editor::invalidateStyleData()
{
    styleValid_ = false;
    digitWidth_ = -1.0;
    displayLines_->resetLayoutCache();
    dropBuffers(false);
    allocateBuffers();
}

// The full form of invalidation: the fixed line width and the composition's widths depend on the
// fonts too, so they go before the style data, and the whole view is then repainted.
void Editor::invalidateStyle()
{
    fixedLineWidthCache_ = -1.0;
    preeditText_->invalidateWidths();
    invalidateStyleData();
    redrawAll();
}

// The drawing buffers themselves belong to the painting work; here only their lifetime.
void Editor::dropBuffers(bool free)
{
    if (free)
        buffersAllocated_ = false;
}

void Editor::allocateBuffers()
{
    buffersAllocated_ = true;
}

// Counts whole lines: a text area 410 high with lines of 20 gives 20. The result is at least 1,
// and the line height is raised to 1 so that the division cannot be by zero.
int64_t Editor::screenLineCount() const
{
    const Rectangle text = textRectangle();
    const int32_t height = std::max(1, lineHeight());
    return std::max<int64_t>(1, static_cast<int64_t>((text.bottom - text.top) / height));
}

// Invalidates the margin strip beside a run of display lines, widened to the whole client width if
// one of the lines on screen carries a marker that is drawn across the text.
void Editor::redrawMarginLines(int64_t first, int64_t count)
{
    // Asking for margins in the middle of a partial paint abandons that paint, and no rectangle is
    // invalidated here. abandonPaint() stands first in the test, so this happens even when first
    // is negative.
    if (abandonPaint() || first < 0)
        return;
    count = std::max<int64_t>(0, count);
    const Rectangle client = clientRectangle();
    Rectangle area = client;
    bool fullWidth = false;
    if (viewStyle_->maskInLine != 0) {
        // Only lines on the screen can show a marker drawn across the text: a
        // change that starts far up (a scrollback dropping its oldest lines)
        // must not look at every line down to the screen.
        const int64_t firstOnScreen = std::max(first, topDisplayLine());
        const int64_t lastOnScreen = topDisplayLine() + screenLineCount() - 1;
        const int64_t last = std::min(first + count, std::min(lastOnScreen, displayLineCount() - 1));
        if (last >= firstOnScreen) {
            const int64_t firstLine = displayLines_->docLineFromDisplayLine(firstOnScreen);
            const int64_t lastLine = displayLines_->docLineFromDisplayLine(last);
            for (int64_t line = firstLine; line <= lastLine && !fullWidth; ++line)
                fullWidth = (doc_->markerMask(line) & viewStyle_->maskInLine) != 0;
        }
    }
    // Without such a marker the area stops where the text begins, which leaves the text unpainted.
    if (!fullWidth)
        area.right = std::min(area.right, client.left + viewStyle_->textStart);
    const int64_t top = topDisplayLine();
    const double lineHeightPx = lineHeight();
    area.top = std::max(client.top, static_cast<double>(first - top) * lineHeightPx);
    area.bottom = std::min(client.bottom, static_cast<double>(first + count - top + 1) * lineHeightPx);
    const int32_t markerHeight = viewStyle_->largestMarkerHeight;
    if (lineHeight() < markerHeight) {
        // A marker taller than its line sticks out on both sides. With a marker of 26 and lines of
        // 20 the area grows by 6 / 2 + 1 = 4 pixels up and down.
        const int32_t extra = (markerHeight - lineHeight()) / 2 + 1;
        area.top = std::max(client.top, area.top - extra);
        area.bottom = std::min(client.bottom, area.bottom + extra);
    }
    if (area.isEmpty())
        return;
    // A separate margin window has its own coordinates, so the area is shifted by the visible
    // origin. Otherwise the margins are part of the main window and the area is used as it is.
    if (marginWindow_) {
        const Point origin = visibleOrigin();
        marginWindow_->invalidateRectangle(area.left + origin.x, area.top + origin.y, area.right + origin.x,
                                           area.bottom + origin.y);
    } else if (mainWindow_) {
        mainWindow_->invalidateRectangle(area.left, area.top, area.right, area.bottom);
    }
}

void Editor::redrawVisibleMargins()
{
    redrawMarginLines(topDisplayLine(), screenLineCount());
}

void Editor::redrawMarginsOfType(int32_t marginType)
{
    if (viewStyle_->hasVisibleMargin(marginType))
        redrawVisibleMargins();
}

// Covers whole rows between the two positions, not just the characters between them. The positions
// may come in either order, and negative ones count as 0. Without a margin window, rows 12 and 13
// below a top line of 10, at 20 pixels each, give y 40 to 80.
Editor::Rectangle Editor::rangeRectangle(int64_t p, int64_t q) const
{
    int64_t a = displayLineFromPosition(SelectionPosition(std::max<int64_t>(0, p)));
    int64_t b = displayLineFromPosition(SelectionPosition(std::max<int64_t>(0, q)));
    if (b < a)
        std::swap(a, b);
    const Rectangle client = clientRectangle();
    Rectangle r;
    r.left = viewStyle_->textStart;
    // Takes in one more pixel to the left when there is a left margin and the view is not scrolled
    // sideways, or while a preview is drawn.
    if (viewStyle_->leftMarginWidth >= 1 && (horizontalScroll() == 0 || drawingPreview_))
        r.left -= 1.0;
    r.right = client.right - viewStyle_->rightMarginWidth;
    const int64_t top = marginWindow_ ? 0 : topDisplayLine();
    const double h = lineHeight();
    r.top = std::max(client.top, static_cast<double>(a - top) * h);
    r.bottom = std::min(client.bottom, static_cast<double>(b - top + 1) * h);
    return r;
}

// Returns false, invalidating nothing, when the range lies wholly before or after the visible
// text. A range that just touches either end of the visible text still counts as visible.
bool Editor::redrawRange(int64_t p, int64_t q)
{
    const int64_t lo = std::min(p, q);
    const int64_t hi = std::max(p, q);
    const int64_t top = topDisplayLine();
    const int64_t firstOnScreen = displayLines_->positionFromDisplayLine(std::min(top, displayLineCount() - 1));
    const int64_t afterScreen = visibleEndPosition();
    if (hi < firstOnScreen || lo > afterScreen)
        return false;
    redrawRectangle(rangeRectangle(p, q));
    return true;
}

// Accepts ranges that reach beyond the screen or the document: those wholly outside are dropped,
// the others are cut to existing lines and handed to redrawRange() as positions. The lower limit
// is one line past the full ones, so a partly shown last line is included.
void Editor::redrawDisplayLines(int64_t first, int64_t last)
{
    const int64_t top = topDisplayLine();
    const int64_t bottom = top + screenLineCount();
    if (last < top || first > bottom || first >= displayLineCount())
        return;
    first = std::max<int64_t>(0, first);
    last = std::min(last, displayLineCount() - 1);
    redrawRange(displayLines_->positionFromDisplayLine(first), displayLines_->displayLineEnd(last));
}

void Editor::restyleRange(int64_t start, int64_t end)
{
    // New styles can change character widths and so move the wrap points, which is why the
    // affected rows are wrapped again when wrapping is on. Binary content skips this step.
    if (contentKind_ != BinaryContent && isWrapping()) {
        displayLines_->invalidateWrap(displayLineFromPosition(SelectionPosition(start)),
                                      displayLineFromPosition(SelectionPosition(end)));
        updateWrapWidth();
    }
    displayLines_->stylesChanged(start, end);
    redrawRange(start, end);
}

// Walks the attribute runs from the first visible position to the end of the visible text and
// redraws those that have the blink bit. Runs are cut at the visible end, and the walk stops where
// no run is found.
void Editor::redrawBlinkingText()
{
    if (doc_->attributes() && displayLineCount() > 0) {
        const int64_t top = std::min(topDisplayLine(), displayLineCount() - 1);
        int64_t position = displayLines_->positionFromDisplayLine(top);
        const int64_t end = std::min(visibleEndPosition(), doc_->length());
        while (position < end) {
            int64_t runStart = 0;
            int64_t runEnd = 0;
            if (!doc_->attributeRunAround(position, &runStart, &runEnd))
                break;
            if (doc_->attributeAt(position) & kBlinkAttribute)
                redrawRange(position, std::min(runEnd, end));
            position = runEnd;
        }
    }
    // Cleared even if the document has no attributes, so the flag starts afresh after each pass.
    textBlinkSeen_ = false;
}

// A start of -1 means no highlight, so this method also serves to show the first one or to remove
// the last one. It does nothing while the fold margin is hidden, and the stored region then stays
// as it was.
void Editor::moveFoldHighlight(int64_t start, int64_t end, int32_t kind)
{
    if (!viewStyle_->hasVisibleMargin(Tovik::MarginFold))
        return;
    auto redrawRegion = [this](int64_t from, int64_t to) {
        const int64_t first = displayLineFromPosition(SelectionPosition(from));
        // An end before the start is treated as the start, which keeps the line count at 1 or
        // more.
        const int64_t last = displayLineFromPosition(SelectionPosition(std::max(from, to)));
        redrawMarginLines(first, last - first + 1);
    };
    // The old region has to be redrawn before the fields below are overwritten, as they are the
    // record of where it was.
    if (foldHighlightStart_ != -1)
        redrawRegion(foldHighlightStart_, foldHighlightEnd_);
    if (start != -1)
        redrawRegion(start, end);
    foldHighlightStart_ = start;
    foldHighlightEnd_ = end;
    foldHighlightKind_ = kind;
}

// Opens a paint that endPaint() must close. In between, abandonPaint() can move the state to
// PaintAbandoned; endPaint() resets that state, so whoever needs to know must look before calling
// it.
void Editor::beginPaint(const Rectangle& paintRectangle, bool allText)
{
    paintState_ = Painting;
    paintRectangle_ = paintRectangle;
    paintingAllText_ = allText;
    repaintRequested_ = false;
}

void Editor::endPaint()
{
    paintState_ = NotPainting;
    paintingAllText_ = false;
}

// Gives up a partial paint when something outside its rectangle may have changed. A paint of all
// text covers such changes and goes on. Once abandoned, the state holds until the next
// beginPaint() or endPaint(), and further calls keep returning true.
bool Editor::abandonPaint()
{
    if (paintState_ == Painting && !paintingAllText_)
        paintState_ = PaintAbandoned;
    return paintState_ == PaintAbandoned;
}

// Shared edges count as inside, and an empty rectangle is contained wherever it lies.
bool Editor::paintContains(const Rectangle& r) const
{
    if (r.isEmpty())
        return true;
    return r.left >= paintRectangle_.left && r.top >= paintRectangle_.top && r.right <= paintRectangle_.right &&
           r.bottom <= paintRectangle_.bottom;
}

void Editor::redrawRectangle(const Rectangle& rectangle)
{
    const Rectangle clipped = intersect(rectangle, clientRectangle());
    if (!clipped.isEmpty() && mainWindow_)
        mainWindow_->invalidateRectangle(clipped.left, clipped.top, clipped.right, clipped.bottom);
}

// Unlike redrawMarginLines(), this does not touch the paint state.
void Editor::redrawAll()
{
    const Rectangle client = clientRectangle();
    if (mainWindow_)
        mainWindow_->invalidateRectangle(client.left, client.top, client.right, client.bottom);
    if (marginWindow_)
        marginWindow_->update();
}

int64_t Editor::previewLineCount() const
{
    return std::min(displayLineCount(), kPreviewLines);
}

int64_t Editor::previewTopLine(double fraction) const
{
    const int64_t count = displayLineCount();
    const int64_t line = static_cast<int64_t>(std::ceil(static_cast<double>(count) * fraction));
    return std::max<int64_t>(0, line - previewLineCount() / 2);
}

void Editor::scrollToPreviewFraction(double fraction)
{
    ViewUpdateGuard update(scrollState_.get(), 4);
    const int64_t count = displayLineCount();
    const int64_t page = screenLineCount();
    const int64_t line = static_cast<int64_t>(std::ceil(static_cast<double>(count) * fraction));
    const int64_t previewTop = previewTopLine(fraction);
    const int64_t previewEnd = std::min(count, previewTop + previewLineCount());
    int64_t target = std::max<int64_t>(0, line - static_cast<int64_t>(static_cast<double>(page) * fraction));
    // Keeps the target within the previewed lines: with a page of 40 it would be 30, which is
    // raised to the preview's top, 42. The inner maximum keeps the upper bound from falling below
    // the lower one when there are no lines.
    target = std::clamp(target, previewTop, std::max(previewTop, previewEnd - 1));
    scrollState_->setPendingTopLine(target);
}

void Editor::redrawSelection()
{
    const int64_t count = displayLineCount();
    const int64_t top = topDisplayLine();
    const int64_t last = std::min(count, top + screenLineCount()) - 1;
    int64_t runStart = -1;
    auto flush = [this, &runStart](int64_t runEnd) {
        if (runStart < 0)
            return;
        redrawMarginLines(runStart, runEnd - runStart + 1);
        redrawRange(displayLines_->positionFromDisplayLine(runStart), displayLines_->displayLineEnd(runEnd));
        runStart = -1;
    };
    for (int64_t line = top; line <= last; ++line) {
        const SelectionPosition from(displayLines_->positionFromDisplayLine(line));
        const SelectionPosition to(displayLines_->displayLineEnd(line));
        const bool touched = selection_->intersects(from, to);
        if (touched && runStart < 0)
            runStart = line;
        else if (!touched)
            flush(line - 1);
    }
    // A run that reaches the last visible line is still open after the loop. Without an open run
    // this does nothing.
    flush(last);
    if (contentKind_ == TerminalContent && keyMode_ == 2 && inputPosition_.isValid()) {
        const int64_t line = displayLineFromPosition(inputPosition_);
        if (line >= top && line <= last)
            redrawDisplayLines(line, line);
    }
    preeditText_->layout();
    changeReasons_ |= Tovik::SelectionChanged;
}
