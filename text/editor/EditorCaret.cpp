// The caret's blink: the tick that flips its phase and the repaint of exactly
// the rows that hold a caret, so that a blink costs a few rows, not a screen.
#include "text/editor/Editor.h"

#include "app/Tovik.h"
#include "text/document/Document.h"
#include "text/editor/PointerRules.h"
#include "text/editor/Selection.h"
#include "text/layout/DisplayLineModel.h"
#include "text/layout/ScrollState.h"
#include "text/layout/ViewStyle.h"

#include <algorithm>

namespace {
constexpr int32_t kTickMilliseconds = 100;
constexpr int32_t kShortestPeriod = 100;
constexpr int32_t kTextBlinkMilliseconds = 500;
// One tick measures no more of a line than this; a longer line keeps the width stale.
constexpr int64_t kWidthScanBytes = 1000000;
// In the fixed-width layout the width also shrinks once it is this much too wide.
constexpr double kFixedWidthShrink = 0.66;
// Ticks that streaming terminal output keeps the background passes stopped at most.
constexpr int32_t kTicksHeldAtMost = 10;
// Ticks without a terminal refresh after which its output counts as resting.
constexpr int32_t kRestingTicks = 2;
} // namespace

void Editor::tick()
{
    if (terminalTasksHeld_ && (terminalRefreshesThisTick_ == 0 || ++terminalTicksHeld_ >= kTicksHeldAtMost))
        resumeHeldTerminalTasks();
    if (terminalRefreshesThisTick_ == 0)
        ++ticksWithoutRefresh_;
    if (wrapBacklogHeld_ && ticksWithoutRefresh_ >= kRestingTicks)
        releaseWrapBacklog();
    terminalRefreshesThisTick_ = 0;

    // Autoscroll and drag selection follow the pointer even when it stands still.
    if (hasMouseCapture())
        refreshPointer();

    int32_t& word = hasCommandCaretWord_ ? commandCaretWord_ : caretState_;
    if (word > 7 && (word & CaretBlinking)) {
        caretCountdown_ -= kTickMilliseconds;
        if (caretCountdown_ < 1) {
            word ^= CaretPhaseOn;
            caretCountdown_ = word >> 3;
            if (word & CaretActive)
                invalidateBlinkingCarets();
        }
    }

    textBlinkCountdown_ -= kTickMilliseconds;
    if (textBlinkCountdown_ < 1) {
        textBlinkCountdown_ = kTextBlinkMilliseconds;
        textBlinkPhase_ = !textBlinkPhase_;
        if (textBlinkSeen_ && doc_->attributes())
            redrawBlinkingText();
        textBlinkSeen_ = false;
    }

    if (isScrollBarAutomatic(Tovik::Horizontal) && scrollState_->tracksContentWidth())
        updateScrollWidth();

    if (dwellTime_ < PointerRules::kNeverDwell && dwellCountdown_ >= 1 && !hasMouseCapture()
        && pointerPoint_.y >= 0.0) {
        dwellCountdown_ -= kTickMilliseconds;
        if (dwellCountdown_ <= 0) {
            hovering_ = true;
            notifyHover(true, pointerPoint_);
        }
    }
}

double Editor::staleScrollWidth()
{
    // Painting stops widening at a line it could not measure to its end; the
    // tick takes over and measures the lines on screen a bounded piece at a time.
    if (!scrollState_->growWidthStopped())
        return 0.0;
    scrollState_->setTracksContentWidth(true);
    if (hexMode_)
        return fixedLineWidth() + (hexColumns_ + 4) * viewStyle_->averageCharWidth;
    double widest = 0.0;
    const int64_t top = topDisplayLine();
    const int64_t last = std::min(displayLineCount() - 1, top + linesOnScreen(false));
    for (int64_t line = top; line <= last; ++line) {
        const int64_t start = displayLines_->positionFromDisplayLine(line);
        const int64_t end = displayLines_->displayLineEnd(line);
        if (end - start > kWidthScanBytes) {
            const int64_t piece = doc_->movePositionOutsideChar(start + kWidthScanBytes, 1, true);
            widest = std::max(widest, xFromPosition(SelectionPosition(std::min(piece, end))));
            scrollState_->notePaintedLineEnd(false, 0.0);
            break;
        }
        widest = std::max(widest, xFromPosition(SelectionPosition(end)));
    }
    return widest;
}

void Editor::updateScrollWidth()
{
    const double width = staleScrollWidth();
    const double current = static_cast<double>(scrollState_->scrollableWidth());
    const bool grows = width > current;
    const bool shrinks = hexMode_ && width > 0.0 && width < kFixedWidthShrink * current;
    if (grows || shrinks)
        scrollState_->setContentWidth(static_cast<int64_t>(width));
}

void Editor::setCaretBlink(bool on)
{
    if (((caretState_ & CaretBlinking) != 0) == on)
        return;
    caretState_ = on ? (caretState_ | CaretBlinking) : (caretState_ & ~CaretBlinking);
    // Shown at once, whichever way the switch went.
    caretState_ |= CaretPhaseOn;
    caretCountdown_ = caretState_ >> 3;
    invalidateCarets();
}

void Editor::setCaretPeriod(double seconds)
{
    const double ms = std::clamp(seconds * 1000.0, double(kShortestPeriod), double(0x0FFFFFFF));
    const int32_t period = static_cast<int32_t>(ms);
    if (period == (caretState_ >> 3))
        return;
    caretState_ = (period << 3) | (caretState_ & 7) | CaretPhaseOn;
    // The command-mode caret blinks at the same pace.
    if (hasCommandCaretWord_)
        commandCaretWord_ = (period << 3) | (commandCaretWord_ & 7) | CaretPhaseOn;
    caretCountdown_ = period;
    invalidateCarets();
}

void Editor::invalidateBlinkingCarets()
{
    if (contentKind_ != TerminalContent || keyMode_ != Tovik::NormalMode || !inputPosition_.isValid()
        || dragPosition_.isValid()) {
        invalidateCarets();
        return;
    }
    const int64_t line = displayLineFromPosition(inputPosition_);
    const int64_t top = topDisplayLine();
    if (line >= top && line <= top + linesOnScreen(true)) {
        // Two cells from the cursor's left edge hold a block on a wide
        // character; a pixel more on each side, a line caret drawn across
        // the edge and the rounding of fractional cells.
        const Point at = pointFromPosition(inputPosition_);
        const double cell = std::max(viewStyle_->spaceWidth, 1.0);
        redrawRectangle(Rectangle{at.x - 2.0, at.y, at.x + 2.0 * cell + 2.0, at.y + lineHeight()});
    }
    caretsInvalidated();
}

void Editor::invalidateCarets()
{
    if (dragPosition_.isValid()) {
        redrawRange(dragPosition_.position(), dragPosition_.position());
        caretsInvalidated();
        return;
    }
    const int64_t top = topDisplayLine();
    const int64_t last = std::min(displayLineCount() - 1, top + linesOnScreen(true));
    std::vector<int64_t> lines;
    if (contentKind_ == TerminalContent && keyMode_ == 2 && inputPosition_.isValid()) {
        lines.push_back(displayLineFromPosition(inputPosition_));
    } else {
        for (int i = 0; i < selection_->rangeCount(); ++i)
            lines.push_back(displayLineFromPosition(selection_->rangeAt(static_cast<uint32_t>(i)).caret()));
    }
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    for (int64_t line : lines) {
        if (line >= top && line <= last)
            redrawDisplayLines(line, line);
    }
    caretsInvalidated();
}
