// The pointer after a press: extending the selection while the button is held,
// scrolling when it leaves the text, starting a drag of the selection, the
// pointer shape, and the release that ends the click; and the keyboard focus.
#include "text/editor/Editor.h"
#include "text/editor/PointerRules.h"

#include "text/document/Document.h"
#include "text/document/SciEvents.h"
#include "text/editor/Selection.h"
#include "text/editor/SelectionChangeGuard.h"
#include "text/layout/ViewMargin.h"
#include "text/layout/ViewStyle.h"

#include <algorithm>
#include <cmath>

namespace {
using namespace PointerRules;
// Pointer shapes of the window wrapper.
constexpr int kTextCursor = 1;
constexpr int kArrow = 2;
constexpr int kReverseArrow = 7;
} // namespace

void Editor::notifyHover(bool start, Point point)
{
    const int type = start ? SciEventType::HoverEnter : SciEventType::HoverLeave;
    if (!testNotificationBits(maskOfType(type)))
        return;
    const QPoint at(static_cast<int>(point.x), static_cast<int>(point.y));
    const int64_t position = positionFromPoint(point, false, 0, false).position();
    postEvent(QSharedPointer<QEvent>(new SciHoverEvent(type, at, position)));
}

void Editor::endHover()
{
    dwellCountdown_ = kNeverDwell;
    if (hovering_ && dwellTime_ < kNeverDwell) {
        hovering_ = false;
        notifyHover(false, pointerPoint_);
    }
}

void Editor::extendToPointer(int32_t modifiers)
{
    SelectionChangeGuard guard(this, 0);
    const SelectionRange main = selection_->mainRange();
    SelectionPosition anchor = main.anchor();
    SelectionPosition caret = pointerPosition_;
    if (selectionUnit_ == WordUnit || selectionUnit_ == DisplayLineUnit) {
        // Whole objects on both sides: the anchor's and the pointer's.
        const SelectionRange at = objectRangeAt(caret, selectionUnit_);
        const SelectionRange from = objectRangeAt(anchor, selectionUnit_);
        if (caret < anchor) {
            anchor = std::max(anchor, from.end());
            caret = at.start();
        } else {
            anchor = std::min(anchor, from.start());
            caret = at.end();
        }
    }
    SelectionRange range(anchor, caret, (modifiers & kAlt) ? SelectionRange::ColumnSelection
                                                          : SelectionRange::StreamSelection);
    range.setGroupId(main.groupId());
    selection_->setRangeAt(static_cast<uint32_t>(selection_->mainIndex()), range);
}

void Editor::autoScrollToPointer()
{
    const Rectangle text = clientRectangle();
    const double top = text.top - visibleOrigin().y;
    const double bottom = text.bottom - visibleOrigin().y;
    const int64_t line = displayLineFromPosition(pointerPosition_);
    if (pointerPoint_.y >= bottom) {
        const int64_t onScreen = std::max<int64_t>(1, static_cast<int64_t>((bottom - top) / std::max(1, lineHeight())));
        setTopDisplayLine(std::max<int64_t>(0, line - onScreen + 1));
    } else if (pointerPoint_.y < top) {
        setTopDisplayLine(line);
    } else {
        return;
    }
    redrawAll();
}

void Editor::mouseMove(Point point, int32_t modifiers)
{
    if (point.x != pointerPoint_.x || point.y != pointerPoint_.y) {
        dwellCountdown_ = dwellTime_;
        if (hovering_ && dwellTime_ < kNeverDwell) {
            hovering_ = false;
            notifyHover(false, pointerPoint_);
        }
    }
    pointerPosition_ = positionTowardsCaret(point, pointerAllowsVirtualSpace());

    if (dragState_ == DragArmed) {
        // pointerPoint still holds the press: moves do not update it while a drag is armed.
        if (dragThresholdExceeded(pointerPoint_, point)) {
            setMouseCapture(false);
            // A selection that cannot be copied whole is not dragged: a move
            // would delete more than it carried.
            if (copySelectionText(&dragText_, QByteArray(), false) < 0) {
                dragState_ = NoDrag;
                return;
            }
            setDragPosition(pointerPosition_);
            startDrag();
        }
        return;
    }
    pointerPoint_ = point;

    if (hasMouseCapture()) {
        if (nearPoint(point, lastClickPoint_))
            return;
        // Only every second held-button move (and tick) does the work.
        moveThrottle_ -= 100;
        if (moveThrottle_ > 0)
            return;
        moveThrottle_ = 200;
        if (!dragPosition_.isValid())
            extendToPointer(modifiers);
        else
            setDragPosition(pointerPosition_);
        autoScrollToPointer();
        return;
    }

    const int32_t margin = marginAtPoint(point);
    const auto& margins = viewStyle_->margins;
    if (margin != -1) {
        if (margins[size_t(margin)].type() == Tovik::MarginFold) {
            const int32_t flags = foldHighlightAtPoint(point);
            // Over a header the arrow says that a click folds or unfolds.
            if (((flags >> 2) & 3) >= 2) {
                setCursor(kArrow);
                return;
            }
            if (flags == 0 && foldHighlightByPointer_)
                updateFoldHighlight(-1, false);
        } else if (foldHighlightByPointer_) {
            updateFoldHighlight(-1, false);
        }
        setCursor(margins[size_t(margin)].cursor());
        return;
    }
    if (foldHighlightByPointer_)
        updateFoldHighlight(-1, false);
    if (insideSelection(point) || overHiddenMarker(point, nullptr))
        setCursor(kArrow);
    else
        setCursor(kTextCursor);
}

void Editor::buttonUp(Point point, int64_t time, int32_t modifiers)
{
    SelectionChangeGuard guard(this, 0);
    releasePosition_ = positionTowardsCaret(point, pointerAllowsVirtualSpace());
    if (dragState_ == DragArmed) {
        // A press inside the selection that never became a drag: a plain click after all.
        dragState_ = NoDrag;
        selectionUnit_ = CharacterUnit;
        if ((modifiers & kControl) && selection_->rangeCount() > 1) {
            const int main = selection_->mainIndex();
            for (int i = selection_->rangeCount() - 1; i >= 0; --i) {
                if ((modifiers & kShift) && i == main)
                    continue;
                const SelectionRange r = selection_->rangeAt(static_cast<uint32_t>(i));
                const bool hit = r.isEmpty(true) ? r.caret() == releasePosition_ : r.contains(releasePosition_);
                if (hit && selection_->rangeCount() > 1)
                    selection_->dropRange(static_cast<uint32_t>(i));
            }
        } else {
            selection_->setSingle(SelectionRange(releasePosition_, releasePosition_, SelectionRange::StreamSelection));
        }
    }
    if (hasMouseCapture()) {
        const int32_t margin = marginAtPoint(point);
        const auto& margins = viewStyle_->margins;
        if (margin == -1)
            setCursor(kTextCursor);
        else
            setCursor(margin < static_cast<int32_t>(margins.size()) ? margins[size_t(margin)].cursor() : kReverseArrow);
        pointerPoint_ = point;
        setMouseCapture(false);
        notifyMouseAndDecoration(SciEventType::MouseRelease, SciEventType::DecorationRelease, modifiers, point,
                                 releasePosition_.position());
        SelectionRange marker;
        if (selectionUnit_ == CharacterUnit && selection_->mainRange().isEmpty(true) &&
            overHiddenMarker(point, &marker)) {
            // A click on the marker of folded text selects what it hides.
            selection_->setSingle(SelectionRange(marker.anchor(), marker.caret(), SelectionRange::StreamSelection));
        } else if (selectionUnit_ == CharacterUnit && (modifiers & kShift)) {
            SelectionRange main = selection_->mainRange();
            main.setCaret(releasePosition_);
            selection_->setRangeAt(static_cast<uint32_t>(selection_->mainIndex()), main);
        } else if (selectionUnit_ == FoldedTextUnit) {
            selectionUnit_ = CharacterUnit;
        }
        if (hexMode_) {
            SelectionRange main = selection_->mainRange();
            selection_->dropVirtualSpace(main, main.anchor() < main.caret());
            selection_->setRangeAt(static_cast<uint32_t>(selection_->mainIndex()), main);
        }
        lastClickTime_ = time;
        lastClickPoint_ = point;
        dragState_ = NoDrag;
    }
}

void Editor::setFocused(bool focused)
{
    hasFocus_ = focused;
    notifyFocus(focused);
    if (focused) {
        refreshCaretState();
        invalidateCarets();
        return;
    }
    cancelPopups();
    // A hex or terminal view keeps its caret drawn: it still shows where the
    // next byte or output goes while another widget has the keys.
    if (contentKind_ == TextContent) {
        caretState_ &= ~CaretActive;
        commandCaretWord_ &= ~CaretActive;
        invalidateCarets();
    }
}
