// Visible range, position rules and scroll requests. Requests are written
// into the scroll state inside a ViewUpdateGuard; the outermost guard's exit
// comes back to carryOutScrollRequest, which moves the view once.
#include "text/editor/Editor.h"

#include "app/Tovik.h"
#include "text/document/Document.h"
#include "text/editor/Selection.h"
#include "text/editor/SelectionChangeGuard.h"
#include "text/layout/DisplayLineModel.h"
#include "text/layout/LayoutPosition.h"
#include "text/layout/ScrollState.h"
#include "text/layout/ViewStyle.h"
#include "text/layout/ViewUpdateGuard.h"

#include <algorithm>
#include <cmath>

namespace {
LayoutPosition toLayout(const SelectionPosition& p)
{
    return LayoutPosition{p.position(), static_cast<int32_t>(p.virtualSpace()), p.atWrapEnd()};
}

SelectionPosition fromLayout(const LayoutPosition& p)
{
    return SelectionPosition(p.position, p.virtualSpace, p.atWrapEnd);
}
} // namespace

// ---- Queries ------------------------------------------------------------------------

int32_t Editor::linesOnScreen(bool countPartial) const
{
    const Rectangle text = textRectangle();
    const double height = std::max(0.0, text.bottom - text.top);
    const double lines = height / lineHeight();
    const double n = countPartial ? std::ceil(lines) : std::floor(lines);
    return static_cast<int32_t>(std::clamp(n, 1.0, 2147483647.0));
}

int64_t Editor::lastVisibleDisplayLine(bool countPartial) const
{
    const int64_t last = std::min(topDisplayLine() + linesOnScreen(countPartial) - 1, displayLineCount() - 1);
    return std::max<int64_t>(0, last);
}

int32_t Editor::textColumnCapacity() const
{
    const Rectangle client = clientRectangle();
    const double textWidth = (client.right - client.left) - viewStyle_->leftMarginsWidth - viewStyle_->rightTextMargin;
    const bool symbolRoom = (isWrapping() && wrapSymbolVisible_) || contentKind_ == TerminalContent;
    const double w = symbolRoom ? viewStyle_->averageCharWidth : 0.0;
    const double unit = std::max({viewStyle_->spaceWidth, viewStyle_->averageCharWidth, 1.0});
    const double columns = std::floor((textWidth - w) / unit) - 1.0;
    return static_cast<int32_t>(std::clamp(columns, 1.0, 2147483647.0));
}

int64_t Editor::firstVisiblePosition() const
{
    const int64_t count = displayLineCount();
    if (topDisplayLine() >= count)
        return doc_->length();
    return displayLines_->positionFromDisplayLine(topDisplayLine());
}

int64_t Editor::visibleEndPosition() const
{
    const int64_t after = topDisplayLine() + linesOnScreen(true);
    if (after >= displayLineCount())
        return doc_->length();
    return displayLines_->positionFromDisplayLine(after);
}

SelectionPosition Editor::visibleEnd() const
{
    const int64_t end = visibleEndPosition();
    if (end >= doc_->length())
        return SelectionPosition(doc_->length(), SelectionPosition::kMaxVirtualSpace);
    return SelectionPosition(end);
}

bool Editor::isDisplayLineVisible(int64_t displayLine) const
{
    return displayLine >= topDisplayLine() && displayLine <= topDisplayLine() + linesOnScreen(false) - 1;
}

bool Editor::isPositionVisible(const SelectionPosition& position, bool countPartial) const
{
    if (position.position() < 0 || position.position() > doc_->length())
        return false;
    if (position < SelectionPosition(firstVisiblePosition()))
        return false;
    const int64_t after = topDisplayLine() + linesOnScreen(countPartial);
    if (after < displayLineCount() && position >= SelectionPosition(displayLines_->positionFromDisplayLine(after)))
        return false;
    SelectionPosition p = position;
    const double x = cachedX(p);
    const Rectangle text = textRectangle();
    const double left = static_cast<double>(horizontalScroll());
    return x >= left && x < left + (text.right - text.left);
}

// ---- Position rules -----------------------------------------------------------------

SelectionPosition Editor::constrainPosition(const SelectionPosition& position, int direction, bool keepCrLf) const
{
    SelectionPosition p = position;
    if (p.hasVirtualSpace()) {
        if (!hexMode_ || overtype_)
            return p;
        // A digit inside a byte cell: snap to a byte boundary.
        const int64_t byte = direction > 0 ? std::min(p.position() + 1, doc_->length()) : p.position();
        p = SelectionPosition(byte);
        return p;
    }
    if (hexMode_)
        return p;
    const int64_t moved = doc_->movePositionOutsideChar(p.position(), direction, keepCrLf);
    if (moved != p.position())
        p.setPosition(moved);
    return p;
}

SelectionPosition Editor::movePositionOutsideHidden(const SelectionPosition& position, int direction) const
{
    // The display-line model answers no hidden regions yet; validity and
    // character boundaries still hold.
    return constrainPosition(makeValid(position), direction, true);
}

SelectionPosition Editor::displayLineBoundary(const SelectionPosition& position, bool toStart) const
{
    const SelectionPosition valid = makeValid(position);
    const int64_t line = displayLineFromPosition(valid);
    const int64_t start = displayLines_->positionFromDisplayLine(line);
    if (toStart)
        return SelectionPosition(start);
    const int64_t end = displayLines_->displayLineEnd(line);
    if (hexMode_)
        return SelectionPosition(std::max(start, end - 1), std::max(0, hexDigits_ - 1));
    const bool wrapEnd = isWrapping() && !displayLines_->endsDocumentLine(line);
    return SelectionPosition(end, 0, wrapEnd);
}

// ---- Scroll requests ----------------------------------------------------------------

ScrollState* Editor::boundScrollState()
{
    ScrollState* state = scrollState_.get();
    if (!state->hasCarrier()) {
        state->setEntryHook([this](ScrollState& s) {
            const int64_t top = std::min(s.topLine(), std::max<int64_t>(0, displayLineCount() - 1));
            s.setRememberedPosition(displayLines_->positionFromDisplayLine(top));
            s.setWasAtEnd(s.topLine() >= maxTopDisplayLine());
        });
        state->setCarrier([this](ScrollState& s) { carryOutScrollRequest(s); });
    }
    return state;
}

int64_t Editor::maxTopDisplayLine() const
{
    return std::max<int64_t>(0, displayLineCount() - linesOnScreen(false));
}

int64_t Editor::centredTop(int64_t displayLine) const
{
    const int64_t n = linesOnScreen(false);
    return displayLine < n ? 0 : displayLine - n / 2;
}

void Editor::makeDisplayLineVisible(int64_t displayLine, bool centre)
{
    if (isDisplayLineVisible(displayLine))
        return;
    const int64_t n = linesOnScreen(false);
    int64_t top = centre ? centredTop(displayLine) : displayLine < topDisplayLine() ? displayLine : displayLine - n + 1;
    setTopDisplayLine(std::clamp<int64_t>(top, 0, std::max<int64_t>(0, displayLineCount() - 1)));
}

void Editor::makePositionVisible(const LayoutPosition& position)
{
    const SelectionPosition p = makeValid(fromLayout(position));
    makeDisplayLineVisible(displayLineFromPosition(p), false);
    const Rectangle text = textRectangle();
    const double width = text.right - text.left;
    const double x = xFromPosition(p);
    const double left = static_cast<double>(scrollState_->horizontalValue());
    double target = left;
    if (x < left)
        target = x;
    else if (x >= left + width)
        target = x - width + viewStyle_->averageCharWidth;
    if (target != left) {
        scrollState_->setHorizontalValue(static_cast<int64_t>(std::max(0.0, target)));
        changeReasons_ |= Tovik::HorizontalScrollChanged;
    }
}

void Editor::carryOutScrollRequest(ScrollState& s)
{
    const int32_t f = s.requestFlags();
    const int64_t n = linesOnScreen(false);
    if (f & ScrollState::LineAtLocation) {
        const int64_t line = s.requestLine() + s.requestSubLine();
        int64_t top = line;
        switch (s.screenLocation()) {
        case Tovik::OneQuarterLocation: top = line - n / 4; break;
        case Tovik::CenterLocation: top = line - n / 2; break;
        case Tovik::ThreeQuarterLocation: top = line - 3 * n / 4; break;
        case Tovik::BottomLocation: top = line - n + 1; break;
        default: break;
        }
        setTopDisplayLine(std::clamp<int64_t>(top, 0, std::max<int64_t>(0, displayLineCount() - 1)));
    } else if (f & (ScrollState::RevealLine | ScrollState::LineVisible)) {
        const int64_t line = std::clamp<int64_t>(s.visibleLineRequest(), 0, std::max<int64_t>(0, doc_->lineCount() - 1));
        makeDisplayLineVisible(displayLines_->displayLineFromDocLine(line), true);
    } else if (f & ScrollState::PositionVisible) {
        makePositionVisible(s.requestPosition());
    } else if (f & (ScrollState::RangeCaretFirst | ScrollState::RangeAnchorFirst)) {
        const bool caretFirst = (f & ScrollState::RangeCaretFirst) != 0;
        const LayoutPosition first = caretFirst ? s.requestCaret() : s.requestAnchor();
        const LayoutPosition second = caretFirst ? s.requestAnchor() : s.requestCaret();
        const int64_t a = displayLineFromPosition(makeValid(fromLayout(first)));
        const int64_t b = displayLineFromPosition(makeValid(fromLayout(second)));
        // The second end first, then the first end wins when both do not fit.
        if (std::llabs(a - b) < n)
            makePositionVisible(second);
        makePositionVisible(first);
    }
    if (f & ScrollState::ScrollToEnd) {
        setTopDisplayLine(maxTopDisplayLine());
    } else if ((f & ScrollState::FollowEndIfAtEnd) && s.wasAtEnd()) {
        setTopDisplayLine(maxTopDisplayLine());
    } else if (f & (ScrollState::KeepTopText | ScrollState::FollowEndIfAtEnd)) {
        const int64_t p = std::clamp<int64_t>(s.rememberedPosition(), 0, doc_->length());
        setTopDisplayLine(displayLines_->displayLineFromPosition(LayoutPosition{p, 0, false}));
    }
}

void Editor::setTopDisplayLine(int64_t displayLine)
{
    displayLine = std::max<int64_t>(0, displayLine);
    if (displayLine == scrollState_->topLine())
        return;
    scrollState_->setTopLine(displayLine);
    changeReasons_ |= Tovik::VerticalScrollChanged;
    redrawAll();
}

void Editor::ensureLineVisible(int64_t line)
{
    ScrollState* state = boundScrollState();
    ViewUpdateGuard guard(state, ScrollState::LineVisible);
    state->requestLine(line);
}

void Editor::scrollLineToLocation(int64_t line, int32_t lineType, int32_t location)
{
    ScrollState* state = boundScrollState();
    ViewUpdateGuard guard(state, ScrollState::LineAtLocation);
    int64_t displayLine = std::max<int64_t>(0, line);
    if (lineType != Tovik::VisibleLine)
        displayLine = displayLines_->displayLineFromDocLine(std::min(displayLine, doc_->lineCount() - 1));
    state->requestLineAt(displayLine, 0, static_cast<uint8_t>(std::clamp(location, 0, 4)));
}

int32_t Editor::lastScreenLocation() const
{
    return scrollState_->screenLocation();
}

void Editor::scrollToPosition(const SelectionPosition& position, int32_t follow)
{
    ScrollState* state = boundScrollState();
    ViewUpdateGuard guard(state, follow == 1 ? ScrollState::PositionVisible
                                             : ScrollState::PositionVisible | ScrollState::NoFollowEnd);
    state->requestPosition(toLayout(position));
}

void Editor::scrollToRange(const SelectionRange& range, bool caretFirst)
{
    ScrollState* state = boundScrollState();
    ViewUpdateGuard guard(state, caretFirst ? ScrollState::RangeCaretFirst : ScrollState::RangeAnchorFirst);
    state->requestRange(toLayout(range.anchor()), toLayout(range.caret()));
}

void Editor::scrollToEnd()
{
    ViewUpdateGuard guard(boundScrollState(), ScrollState::ScrollToEnd);
}

void Editor::scrollToInputPosition()
{
    if (!isPositionVisible(inputPosition_, false))
        scrollToPosition(inputPosition_, 1);
}

void Editor::showCaret(int64_t index)
{
    refreshCaretState();
    if (dragPosition_.isValid())
        scrollToPosition(dragPosition_, 1);
    else if (contentKind_ == TerminalContent && keyMode_ == Tovik::NormalMode)
        scrollToInputPosition();
    else
        scrollToSelection(index, true);
}

void Editor::scrollToSelection(int64_t index, bool caretFirst)
{
    if (dragPosition_.isValid()) {
        scrollToPosition(dragPosition_, 1);
        return;
    }
    const int count = selection_->rangeCount();
    if (count == 0)
        return;
    if (index < 0) {
        if (count > 1 && selection_->multipleCaret()) {
            for (int i = 0; i < count; ++i) {
                if (isPositionVisible(selection_->caretAt(static_cast<uint32_t>(i)), true))
                    return;
            }
        }
        index = selection_->mainIndex();
    }
    index = std::min<int64_t>(index, count - 1);
    const SelectionRange range = selection_->rangeAt(static_cast<uint32_t>(index));
    if (range.isEmpty(true))
        scrollToPosition(range.caret(), 1);
    else
        scrollToRange(range, caretFirst);
}

bool Editor::moveCaretInsideView()
{
    if (selection_->rangeCount() != 1)
        return false;
    const SelectionPosition caret = selection_->mainCaret();
    if (isPositionVisible(caret, false))
        return false;
    const int64_t line = displayLineFromPosition(caret);
    const int64_t top = topDisplayLine();
    const int64_t target = line < top ? top : lastVisibleDisplayLine(false);
    SelectionPosition probe = caret;
    const double x = cachedX(probe);
    const bool keepVirtualSpace = hexMode_ || (!isWrapping() && virtualSpaceAllowed(false));
    SelectionChangeGuard guard(this, SelectionChangeGuard::RevealCaret);
    moveCaretTo(positionInDisplayLine(target, x, 0, keepVirtualSpace), selection_->mainRange().type());
    return true;
}
