// Wrapping control: the wrap settings, the wrap width in pixels and the
// time-sliced wrapping work, with the measuring of long unwrapped rows that
// shares its idle slices. Where a line breaks is the display-line model's.
#include "text/editor/Editor.h"

#include "text/layout/PreeditText.h"

#include "app/Tovik.h"
#include "text/editor/Selection.h"
#include "text/document/Document.h"
#include "text/layout/DisplayLineModel.h"
#include "text/layout/RowGeometry.h"
#include "text/layout/ScrollState.h"
#include "text/layout/ViewStyle.h"
#include "text/layout/ViewUpdateGuard.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cmath>

namespace {
constexpr int32_t kMaxWrapColumns = 10000;
// Long rows are measured in idle slices of about 10 ms, 1024 chunks (some
// 4 ms of text) between looks at the clock: a key pressed meanwhile waits
// about as long as behind a wrap slice.
constexpr int64_t kMeasureSliceMs = 10;
constexpr int64_t kChunksAtOnce = 1024;
// Column counts ahead go this far at a time (a millisecond or two), and are
// done when they reach the start of the last character.
constexpr int64_t kColumnStepBytes = int64_t(4) << 20;
constexpr int64_t kLastCharacterBytes = 256;
}

int32_t Editor::wrapMode() const
{
    if (screenGrid())
        return Tovik::CharWrap;
    // A model that wraps by itself (set up before the editor's setting) counts too.
    return wrapMode_ != Tovik::NoWrap ? wrapMode_ : displayLines_ ? displayLines_->wrapMode() : 0;
}

bool Editor::isWrapping() const
{
    return contentKind_ != BinaryContent && wrapMode() != Tovik::NoWrap;
}

void Editor::setWrap(int32_t mode, int32_t columns)
{
    columns = std::clamp(columns, 0, kMaxWrapColumns);
    if (mode == wrapMode_ && columns == wrapColumns_)
        return;
    selection_->resetX();
    selection_->normalise(false);
    wrapMode_ = mode;
    wrapColumns_ = columns;
    wrapStale_ = true;
    scrollState_->setHorizontalValue(0);
    changeReasons_ |= Tovik::HorizontalScrollChanged;
    invalidateStyle();
}

void Editor::setWrapSymbolVisible(bool on)
{
    // The painter reads the view style's copy.
    viewStyle_->wrapSymbolVisible = on;
    if (on == wrapSymbolVisible_)
        return;
    wrapSymbolVisible_ = on;
    invalidateStyle();
}

void Editor::setScreenGrid(LineLayoutHost::GridColumns columns)
{
    if (columns == screenGrid_)
        return;
    screenGrid_ = columns;
    wrapStale_ = true;
    scrollState_->setHorizontalValue(0);
    changeReasons_ |= Tovik::HorizontalScrollChanged;
    invalidateStyle();
}

LineLayoutHost::GridColumns Editor::screenGrid() const
{
    return contentKind_ == TerminalContent && !hexMode_ ? screenGrid_ : nullptr;
}

void Editor::setScreenColumns(int32_t columns)
{
    columns = std::clamp(columns, 0, kMaxWrapColumns);
    if (columns == screenColumns_)
        return;
    screenColumns_ = columns;
    if (!screenGrid())
        return;
    wrapStale_ = true;
    invalidateStyle();
}

bool Editor::wrapFitsTextArea() const
{
    // A screen wider than the view is cut at its right edge, never scrolled to.
    if (screenGrid())
        return true;
    if (!isWrapping())
        return false;
    const Rectangle text = textRectangle();
    const double room = (text.right - text.left) - wrapColumns_ * viewStyle_->averageCharWidth;
    return room >= std::ldexp(1.0, -52);
}

bool Editor::updateWrapWidth()
{
    const bool wrapping = isWrapping();
    scrollState_->setTracksContentWidth(!wrapping);
    int32_t width = 0;
    if (wrapping) {
        const double space = viewStyle_->spaceWidth;
        if (screenGrid() && screenColumns_ > 0) {
            // Cells may be a fraction of a pixel wide: half a cell over the
            // row's width keeps its last cell in, however the widths summed.
            width = static_cast<int32_t>(std::min(screenColumns_ * space + space / 2, 2147483647.0));
        } else if (wrapColumns_ > 0) {
            width = static_cast<int32_t>(wrapColumns_ * space);
            scrollState_->setScrollableWidth(static_cast<int64_t>(space + width));
            scrollState_->updateScrollBars();
        } else {
            const Rectangle text = textRectangle();
            double w = std::max(0.0, text.right - text.left);
            if ((wrapSymbolVisible_ || contentKind_ == TerminalContent) && w > 2 * space)
                w -= space;
            width = static_cast<int32_t>(std::min(w, 2147483647.0));
        }
    }
    if (width != wrapWidth_) {
        wrapWidth_ = width;
        wrapStale_ = true;
    }
    // A composition in progress wraps at the same width as the text.
    preeditText_->setAvailableWidth(preeditWrapWidth());
    if (wrapStale_) {
        wrapStale_ = false;
        // The model wraps by the editor's settings; a model that answers
        // every query itself (tests) ignores them.
        displayLines_->setWrapMode(wrapping ? wrapMode() : 0);
        displayLines_->setWrapWidth(width);
        displayLines_->setWrapColumns(screenGrid() ? 0 : wrapColumns_);
        displayLines_->applyWrapSettings();
        displayLines_->invalidateWrap(-1, -1);
        ViewUpdateGuard guard(boundScrollState(), ScrollState::FollowEndIfAtEnd);
        setScrollBarShown(Tovik::Horizontal, !wrapFitsTextArea());
    }
    if (!wrapping)
        return true;
    setIdle(true);
    return false;
}

bool Editor::measureStep()
{
    if (!widthsPending_)
        return false;
    QElapsedTimer clock;
    clock.start();
    for (int64_t row = shownTopLine_; row <= shownBottomLine_; ++row) {
        while (!displayLines_->measureAhead(row, kChunksAtOnce)) {
            if (clock.elapsed() >= kMeasureSliceMs)
                return true;
        }
        // The column the status bar shows for a caret at the row's far end,
        // counted ahead a few megabytes at a time.
        const int64_t end = displayLines_->displayLineEnd(row);
        if (end - displayLines_->positionFromDisplayLine(row) <= RowGeometry::ChunkBytes)
            continue;
        for (int64_t at = doc_->columnCountedTo(end); end - at > kLastCharacterBytes;) {
            doc_->columnOfPosition(std::min(at + kColumnStepBytes, end));
            const int64_t reached = doc_->columnCountedTo(end);
            if (reached <= at)
                break;
            at = reached;
            if (clock.elapsed() >= kMeasureSliceMs)
                return true;
        }
    }
    widthsPending_ = false;
    return false;
}

bool Editor::wrapStep(int64_t firstDisplayLine, int64_t count)
{
    if (!isWrapping())
        return false;
    ScrollState* state = boundScrollState();
    ViewUpdateGuard guard(state, keyMode_ == Tovik::CommandMode ? ScrollState::KeepTopText
                                                                : ScrollState::FollowEndIfAtEnd);
    // The lines named are the ones about to be shown: they are wrapped now,
    // wherever the background slices have got to.
    bool wrapped = false;
    if (firstDisplayLine >= 0 && count > 0) {
        int64_t first = firstDisplayLine;
        int64_t lines = count;
        wrapped = displayLines_->wrapLines(first, lines);
    } else {
        wrapped = displayLines_->wrapLines();
    }
    if (wrapped) {
        selection_->resetX();
        updateNumberMarginWidths();
        setScrollBarShown(Tovik::Horizontal, !wrapFitsTextArea());
    } else if (state->updateDepth() == 1) {
        state->clearRequest();
    }
    return wrapped;
}
