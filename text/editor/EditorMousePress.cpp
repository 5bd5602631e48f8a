// The press of a mouse button: the click count, the unit a click sequence
// selects in, margin clicks, and the arming of a drag of the selection.
#include "text/editor/Editor.h"
#include "text/editor/PointerRules.h"

#include "app/Tovik.h"
#include "text/document/Document.h"
#include "text/document/SciEvents.h"
#include "text/editor/FoldCommands.h"
#include "text/editor/Selection.h"
#include "text/editor/SelectionChangeGuard.h"
#include "text/editor/ViMotionEngine.h"
#include "text/layout/DisplayLineModel.h"
#include "text/layout/ViewMargin.h"
#include "text/layout/ViewStyle.h"
#include "text/storage/DecorationLayers.h"

#include <QApplication>

#include <cmath>

namespace {
using namespace PointerRules;
// A word is looked for no farther than this on either side of the press.
constexpr int64_t kPressWordReach = 4096;

// Which folds a click in the fold margin reaches, by the modifier held.
int32_t foldScopeOf(int32_t modifiers)
{
    // The first match wins, so Control outranks Shift and Shift outranks Alt when several are
    // held. With none of them the click reaches the row alone.
    if (modifiers & kControl)
        return FoldCommands::DocumentScope;
    if (modifiers & kShift)
        return FoldCommands::KindScope;
    if (modifiers & kAlt)
        return FoldCommands::RegionScope;
    return FoldCommands::RowScope;
}
} // namespace

// Tells whether the pointer is on the marker of hidden text and, if range is not null, gives the
// span it stands for. buttonDown unfolds exactly that span on a repeated click.
bool Editor::overHiddenMarker(Point point, SelectionRange* range)
{
    if (!displayLines_->hasHideLayers())
        return false;
    const SelectionPosition p = positionFromPoint(point, false, 0, true);
    // The marker is drawn after the text it stands for: the pointer must be right of it.
    if (!p.isValid() || !(pointFromPosition(p).x < point.x) || p.hasVirtualSpace())
        return false;
    uint32_t kind = 0;
    int64_t edge = p.position();
    // Both arguments go in and come out: edge enters as the position under the pointer and comes
    // back as the other end of the span. As kind starts at 0, a call that sets no kind fails the
    // test below.
    displayLines_->nearestRegionEdge(&kind, &edge, true, false);
    if (!(kind & DisplayLineModel::kFoldTextKinds))
        return false;
    if (range)
        *range = SelectionRange(p, SelectionPosition(edge), SelectionRange::StreamSelection);
    return true;
}

// Returns an index into viewStyle_->margins that counts hidden margins too, so buttonDown can
// index the same vector with it. The result is -1 over the text or left of the first margin.
int32_t Editor::marginAtPoint(Point point) const
{
    double left = viewStyle_->leftMarginWidth;
    const std::vector<ViewMargin>& margins = viewStyle_->margins;
    for (size_t i = 0; i < margins.size(); ++i) {
        const ViewMargin& m = margins[i];
        if (!m.visible())
            continue;
        // A margin includes its left edge but not its right one. With a left text margin of 4 and
        // a first margin of 20 plus paddings of 2 and 2, it covers 4 up to but not including 28; x
        // 28 belongs to the next.
        const double right = left + m.width() + m.leftPadding() + m.rightPadding();
        if (point.x >= left && point.x < right)
            return static_cast<int32_t>(i);
        left = right;
    }
    return -1;
}

// Decides for a press that is about to start a selection, so it looks at Alt, which selectClick
// turns into a column selection. Hex mode is tested first and allows virtual space even when
// wrapping.
bool Editor::pressAllowsVirtualSpace(int32_t modifiers) const
{
    if (hexMode_)
        return true;
    return !isWrapping() && (selection_->virtualSpaceEnabled() || (modifiers & kAlt));
}

// The counterpart for a selection that already exists: it asks whether the main range is a column
// one instead of looking at a modifier.
bool Editor::pointerAllowsVirtualSpace() const
{
    if (hexMode_)
        return true;
    if (isWrapping())
        return false;
    return selection_->virtualSpaceEnabled() || selection_->mainRange().isColumn();
}

// The position under the point, made valid moving towards the main caret (backwards in hex mode).
SelectionPosition Editor::positionTowardsCaret(Point point, bool virtualSpace)
{
    SelectionPosition p = positionFromPoint(point, false, 2, virtualSpace);
    // With the main caret at 50, a press at 80 gives -30 and is corrected backwards, while a press
    // at 20 gives +30 and is corrected forwards. Equal positions count as forwards.
    const int64_t delta = selection_->mainCaret().position() - p.position();
    const int direction = hexMode_ ? -1 : (delta < 0 ? -1 : 1);
    p = constrainPosition(p, direction, false);
    p.resetX();
    return p;
}

bool Editor::insideSelection(Point point)
{
    if (selection_->isEmpty(true))
        return false;
    const SelectionPosition p = positionFromPoint(point, true, 2, true);
    // The lookup can give an invalid position, so validity is tested before the selection is
    // asked.
    return p.isValid() && selection_->contains(p);
}

void Editor::notifyMouse(int type, int32_t modifiers, Point point, int64_t position)
{
    // The event is built only when its type is asked for, which spares the allocation for
    // listeners that do not want it.
    if (!testNotificationBits(maskOfType(type)))
        return;
    const QPoint at(static_cast<int>(point.x), static_cast<int>(point.y));
    postEvent(QSharedPointer<QEvent>(new SciMouseEvent(type, modifiers, at, position)));
}

void Editor::notifyMouseAndDecoration(int type, int decorationType, int32_t modifiers, Point point,
                                      int64_t position)
{
    // The plain mouse event goes out first, followed by the decoration event if a decoration
    // covers the position. notifyMouse tests the mask of each type on its own, so either can be
    // sent without the other.
    notifyMouse(type, modifiers, point, position);
    const DecorationLayers* decorations = doc_->decorations();
    if (decorations && decorations->hasDecorationAt(position))
        notifyMouse(decorationType, modifiers, point, position);
}

// Finds the span of a unit around a position. Where there is no fold or pair, and for units
// without a case, the range is empty at that position; buttonDown relies on this to tell that no
// fold was found.
SelectionRange Editor::objectRangeAt(const SelectionPosition& position, int32_t unit)
{
    const int64_t p = position.position();
    switch (unit) {
    case WordUnit: {
        const int64_t line = doc_->lineFromPosition(p);
        // The search stays within the line and within reach of the press. On a line from 1000 to
        // 20000 with a press at 9000, it runs from 5096 to 13096, so a very long line stays quick
        // to click.
        const int64_t lineStart = std::max(doc_->positionFromLine(line), p - kPressWordReach);
        const int64_t lineEnd = std::min(doc_->lineEnd(line), p + kPressWordReach);
        int64_t start = p;
        while (start > lineStart && !doc_->isWordBoundary(start))
            start = doc_->movePosition(start, -1);
        int64_t end = p;
        // The end takes one step before boundaries are tested, because the press may itself lie on
        // one and the range would be empty. In "foo bar" with the press at 4, start stays at 4 and
        // end goes to 5, then on to 7.
        if (end < lineEnd)
            end = doc_->movePosition(end, 1);
        while (end < lineEnd && !doc_->isWordBoundary(end))
            end = doc_->movePosition(end, 1);
        // The reach limit can fall inside a multi-byte character, so the last step may land past
        // it; the min brings the end back.
        return SelectionRange(SelectionPosition(start), SelectionPosition(std::min(end, lineEnd)),
                              SelectionRange::StreamSelection);
    }
    case DisplayLineUnit: {
        // The range ends where the next display line starts, so selected lines join up without a
        // gap. The document line unit does the same with document lines.
        const int64_t line = displayLineFromPosition(position);
        return SelectionRange(SelectionPosition(displayLines_->positionFromDisplayLine(line)),
                              SelectionPosition(displayLines_->positionFromDisplayLine(line + 1)),
                              SelectionRange::StreamSelection);
    }
    case DocumentLineUnit: {
        const int64_t line = doc_->lineFromPosition(p);
        return SelectionRange(SelectionPosition(doc_->positionFromLine(line)),
                              SelectionPosition(doc_->positionFromLine(line + 1)), SelectionRange::StreamSelection);
    }
    case FoldUnit: {
        const FoldBlock block = foldRangeAt(p);
        // A negative start is the sign that no fold was found.
        if (block.start < 0)
            return SelectionRange(position, position, SelectionRange::StreamSelection);
        return SelectionRange(SelectionPosition(block.start), SelectionPosition(block.end),
                              SelectionRange::StreamSelection);
    }
    case PairUnit: {
        // The engine is given an empty range at the press as the place to search from, and an
        // invalid answer means that there is no pair.
        const SelectionRange pair =
            motionEngine().objectRange(ViMotionEngine::PairObject,
                                       SelectionRange(position, position, SelectionRange::StreamSelection));
        if (!pair.isValid())
            return SelectionRange(position, position, SelectionRange::StreamSelection);
        return SelectionRange(pair.start(), pair.end(), SelectionRange::StreamSelection);
    }
    case DocumentUnit:
        return SelectionRange(SelectionPosition(0), SelectionPosition(doc_->length()), SelectionRange::StreamSelection);
    default:
        return SelectionRange(position, position, SelectionRange::StreamSelection);
    }
}

// Applies a click to the selection. Shift moves the caret of the main range and keeps its anchor,
// Control adds a range, and a plain click replaces the whole selection. Shift is tested first, so
// it wins when both are held.
void Editor::selectClick(const SelectionPosition& position, int32_t unit, int32_t modifiers)
{
    SelectionChangeGuard guard(this, 0);
    SelectionRange range = objectRangeAt(position, unit);
    range.setType((modifiers & kAlt) ? SelectionRange::ColumnSelection : SelectionRange::StreamSelection);
    if (modifiers & kShift) {
        SelectionRange main = selection_->mainRange();
        // The caret goes to the far side of the unit, so that a unit under the press is taken in
        // whole. With the anchor at 50, a press at 22 in a word from 20 to 25 puts the caret at
        // 20; a press in a word from 80 to 85 puts it at 85.
        const SelectionPosition caret = position < main.anchor() ? range.start() : range.end();
        main.setCaret(caret);
        main.setType(range.type());
        selection_->setRangeAt(static_cast<uint32_t>(selection_->mainIndex()), main);
        // From here range is the extended selection, so the scroll below follows it and not just
        // the clicked unit.
        range = main;
    } else if (modifiers & kControl) {
        selection_->addRange(range);
    } else {
        selection_->setSingle(SelectionRange(range.start(), range.end(), range.type()));
    }
    scrollToRange(range);
}

// Handles a press in this order: positions, margin and folds, click sequence, then selection. The
// sequence is kept in selectionUnit_, which later clicks at nearly the same point move on to
// another unit.
void Editor::buttonDown(Point point, int64_t time, int32_t modifiers)
{
    pointerPoint_ = point;
    pressPosition_ = positionTowardsCaret(point, pressAllowsVirtualSpace(modifiers));
    // A second position for the notifications: it takes no virtual space and is corrected
    // backwards, so what listeners get does not depend on the caret or on Alt.
    SelectionPosition event = positionFromPoint(point, false, 0, false);
    event = constrainPosition(event, -1, false);
    dragState_ = NoDrag;

    const int32_t margin = marginAtPoint(point);
    const bool marginPress = margin != -1;
    if (marginPress) {
        const int64_t line = doc_->lineFromPosition(pressPosition_.position());
        // Posted before the fold is tried, so listeners hear of clicks in the fold margin as well.
        if (testNotificationBits(maskOfType(SciEventType::MarginClick)))
            postEvent(QSharedPointer<QEvent>(new SciMarginClickEvent(margin, line, modifiers)));
        const std::vector<ViewMargin>& margins = viewStyle_->margins;
        // A click that changes a fold ends here, before the click time and point are stored, so it
        // does not become part of a click sequence. If foldAt returns false, the press goes on and
        // selects lines as in other margins.
        if (margins[static_cast<size_t>(margin)].type() == Tovik::MarginFold &&
            foldCommands_->foldAt(displayLineFromPosition(pressPosition_), false, FoldCommands::Toggle,
                                  foldScopeOf(modifiers)))
            return;
    }

    // The clock is unsigned 32-bit milliseconds: a wrapped difference is still short.
    const uint32_t elapsed = static_cast<uint32_t>(time) - static_cast<uint32_t>(lastClickTime_);
    // A click continues the sequence if it is both soon enough and close enough. With the last
    // click at 4294967200 and this one at 100, the difference wraps to 196 ms and still counts as
    // short.
    const bool continued = elapsed < static_cast<uint32_t>(QApplication::doubleClickInterval()) &&
                           nearPoint(point, lastClickPoint_);
    if (continued) {
        // A repeated Control click drops the last range before selectClick adds one for the new
        // unit, so that the sequence does not pile up ranges. The count test keeps at least one
        // range, and Shift is left out because it extends the main range instead of adding one.
        if ((modifiers & kControl) && !(modifiers & kShift) && selection_->rangeCount() > 1) {
            SelectionChangeGuard guard(this, 0);
            selection_->dropRange(static_cast<uint32_t>(selection_->rangeCount() - 1));
        }
        if (marginPress) {
            // In a margin the second click goes from the display line to the fold there, or
            // without a fold to the document line, or with Control to the whole document. The fold
            // unit then stays, while the other units return to the display line on the next click.
            if (selectionUnit_ == DisplayLineUnit) {
                const SelectionRange fold = objectRangeAt(pressPosition_, FoldUnit);
                selectionUnit_ = fold.isEmpty(true) ? ((modifiers & kControl) ? DocumentUnit : DocumentLineUnit)
                                                    : FoldUnit;
            } else if (selectionUnit_ != FoldUnit) {
                selectionUnit_ = DisplayLineUnit;
            }
        } else {
            SelectionRange folded;
            bool doubleClick = true;
            // Hidden text is tried first, then a region, and the plain steps last, so the special
            // places win over word selection.
            if (overHiddenMarker(point, &folded)) {
                foldCommands_->unfoldExactRegion(folded.anchor().position(), folded.caret().position());
                // objectRangeAt has no case for this unit, so the click that unfolds the text
                // leaves an empty range at the press.
                selectionUnit_ = FoldedTextUnit;
            } else if (doc_->isRegionAt(pressPosition_.position())) {
                selectionUnit_ = PairUnit;
            } else if (selectionUnit_ == CharacterUnit) {
                selectionUnit_ = WordUnit;
            } else {
                // Quick clicks on plain text go through character, word, display line and back to
                // character. This step ends the double click, so the third and fourth clicks send
                // no double-click event.
                selectionUnit_ = selectionUnit_ == WordUnit ? DisplayLineUnit : CharacterUnit;
                doubleClick = false;
            }
            if (doubleClick)
                notifyMouseAndDecoration(SciEventType::MouseDoubleClick, SciEventType::DecorationDoubleClick,
                                         modifiers, point, event.position());
        }
    } else if (marginPress) {
        selectionUnit_ = DisplayLineUnit;
    } else {
        selectionUnit_ = CharacterUnit;
        notifyMouseAndDecoration(SciEventType::MousePress, SciEventType::DecorationPress, modifiers, point,
                                 event.position());
        // A press inside the selection may be the start of a drag. Shift is left out because it
        // extends the selection.
        if (!(modifiers & kShift) && insideSelection(point))
            dragState_ = DragArmed;
    }
    // With a drag armed the selection is left alone here, since selectClick would replace the very
    // text that is to be dragged.
    if (dragState_ != DragArmed) {
        setDragPosition(SelectionPosition());
        selectClick(pressPosition_, selectionUnit_, modifiers);
    }
    setMouseCapture(true);
    // Stored at the end because the tests above compare this press with the previous one.
    lastClickTime_ = time;
    lastClickPoint_ = point;
    followInputPosition_ = false;
}
