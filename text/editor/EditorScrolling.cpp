// Visible range, position rules and scroll requests. Requests are written
// into the scroll state inside a ViewUpdateGuard; the outermost guard's exit
// carries them out through the scroll state, which asks the editor core for
// its geometry through the host bound here.
#include "text/editor/Editor.h"

#include "app/Tovik.h"
#include "text/document/Document.h"
#include "text/editor/Selection.h"
#include "text/editor/SelectionChangeGuard.h"
#include "text/editor/SelectionLayoutPosition.h"
#include "text/layout/DisplayLineModel.h"
#include "text/layout/LayoutPosition.h"
#include "text/layout/PreeditText.h"
#include "text/layout/ScrollHost.h"
#include "text/layout/ScrollState.h"
#include "text/layout/ViewStyle.h"
#include "text/layout/ViewUpdateGuard.h"

#include <algorithm>
#include <cmath>

// ---- Queries ------------------------------------------------------------------------

int32_t Editor::linesOnScreen(bool countPartial) const
{
    // A text area of 410 with lines of 20 holds 20.5 lines: 21 when partial lines count, otherwise
    // 20. The clamp keeps the result at 1 or more and within the range of the cast.
    const Rectangle text = textRectangle();
    const double height = std::max(0.0, text.bottom - text.top);
    const double lines = height / lineHeight();
    const double n = countPartial ? std::ceil(lines) : std::floor(lines);
    return static_cast<int32_t>(std::clamp(n, 1.0, 2147483647.0));
}

// Stops at the document's last line when the text ends before the screen does, and gives 0 if
// there are no lines.
int64_t Editor::lastVisibleDisplayLine(bool countPartial) const
{
    const int64_t last = std::min(topDisplayLine() + linesOnScreen(countPartial) - 1, displayLineCount() - 1);
    return std::max<int64_t>(0, last);
}

// Estimates how many columns fit, with one column held back. For 756 pixels of text width and
// characters of 8, floor(94.5) - 1 gives 93; reserving a character for the wrap symbol, or for
// terminal content, gives 92. The unit is at least 1, which prevents a division by zero.
int32_t Editor::textColumnCapacity() const
{
    const Rectangle client = clientRectangle();
    const double textWidth = (client.right - client.left) - viewStyle_->textStart - viewStyle_->rightMarginWidth;
    const bool symbolRoom = (isWrapping() && wrapSymbolVisible_) || contentKind_ == TerminalContent;
    const double w = symbolRoom ? viewStyle_->averageCharWidth : 0.0;
    const double unit = std::max({viewStyle_->spaceWidth, viewStyle_->averageCharWidth, 1.0});
    const double columns = std::floor((textWidth - w) / unit) - 1.0;
    return static_cast<int32_t>(std::clamp(columns, 1.0, 2147483647.0));
}

// A top line at or past the last display line has no start position, so the document's length
// stands in.
int64_t Editor::firstVisiblePosition() const
{
    const int64_t count = displayLineCount();
    if (topDisplayLine() >= count)
        return doc_->length();
    return displayLines_->positionFromDisplayLine(topDisplayLine());
}

// An exclusive end: the start of the first line below the screen, where a partly shown line counts
// as on the screen.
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
    // At the document's end the largest virtual space is added, so that positions in virtual space
    // behind the last character still compare as lying before the visible end.
    if (end >= doc_->length())
        return SelectionPosition(doc_->length(), SelectionPosition::kMaxVirtualSpace);
    return SelectionPosition(end);
}

bool Editor::isDisplayLineVisible(int64_t displayLine) const
{
    return displayLine >= topDisplayLine() && displayLine <= topDisplayLine() + linesOnScreen(false) - 1;
}

// Checks the rows first and then the x, so a position on a visible line but scrolled out sideways
// counts as not visible.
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
    // The left edge is inclusive and the right one exclusive: scrolled by 100 in an area 600 wide,
    // x from 100 up to but not including 700 is visible.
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

// If the position is hidden, moves it to an edge of the hidden region. A positive direction takes
// the edge after it and a negative one the edge before it; 0 takes the nearer. Between edges 100
// and 110, position 107 goes to 110, while 105 is a tie and goes to 100.
SelectionPosition Editor::movePositionOutsideHidden(const SelectionPosition& position, int direction) const
{
    const SelectionPosition valid = constrainPosition(makeValid(position), direction, true);
    if (!displayLines_->isPositionHidden(valid.position()))
        return valid;
    uint32_t kind = 0;
    int64_t before = valid.position();
    displayLines_->nearestRegionEdge(&kind, &before, false, false);
    int64_t after = valid.position();
    displayLines_->nearestRegionEdge(&kind, &after, true, false);
    const bool forward = direction > 0 || (direction == 0 && after - valid.position() < valid.position() - before);
    SelectionPosition moved(forward ? after : before);
    moved.resetX();
    return moved;
}

SelectionPosition Editor::displayLineBoundary(const SelectionPosition& position, bool toStart) const
{
    const SelectionPosition valid = makeValid(position);
    const int64_t line = displayLineFromPosition(valid);
    const int64_t start = displayLines_->positionFromDisplayLine(line);
    if (toStart)
        return SelectionPosition(start);
    const int64_t end = displayLines_->displayLineEnd(line);
    // In hex mode the end is the last digit of the line's last byte: a line from 16 to 32 with two
    // digits per byte gives position 31 with virtual space 1. The maximum keeps an empty line at
    // its start.
    if (hexMode_)
        return SelectionPosition(std::max(start, end - 1), std::max(0, hexDigits_ - 1));
    // Where a row ends inside a document line, its end could be taken for the start of the next
    // row, so the position is flagged as a row end.
    const bool wrapEnd = isWrapping() && !displayLines_->endsDocumentLine(line);
    return SelectionPosition(end, 0, wrapEnd);
}

// ---- Scroll requests ----------------------------------------------------------------

namespace {
// The editor core as the scroll state sees it; owned by the scroll state.
class EditorScrollHost : public ScrollHost {
public:
    explicit EditorScrollHost(Editor* editor) : editor_(editor) {}

    Document* scrollDocument() const override { return editor_->document(); }
    DisplayLineModel* scrollDisplayLines() const override { return editor_->displayLineModel(); }
    Window::Rectangle scrollTextArea() const override { return editor_->textRectangle(); }
    int32_t scrollLineHeight() const override { return editor_->lineHeight(); }
    double scrollAverageCharWidth() const override { return editor_->viewStyle().averageCharWidth; }
    // The caret shapes are not kept by the editor core yet: a line caret.
    bool scrollBlockCaret() const override { return false; }
    // Costs nothing while the style is valid, as refreshViewStyle() then returns at once.
    void refreshScrollMetrics() override { editor_->refreshViewStyle(); }
    // Hovering is not tracked by the editor core yet; nothing to end.
    void endHover() override {}
    // Stores the reasons for later notification and repaints the whole view.
    void scrollChanged(int32_t reasons) override
    {
        editor_->addChangeReasons(reasons);
        editor_->redrawAll();
    }
    int64_t caretDisplayLine() const override { return editor_->displayLineFromPosition(editor_->mainCaret()); }
    int64_t compositionRows() const override
    {
        const PreeditText& preedit = editor_->preeditText();
        // Without composition text the caret still takes up one row, hence 1 and not 0.
        return preedit.isEmpty() ? 1 : preedit.rowCount();
    }
    bool wrappedLinesFit() const override
    {
        return editor_->contentKind() != Editor::BinaryContent && editor_->wrapFitsTextArea();
    }
    // No hidden regions are kept by the display lines the editor core builds on yet.
    bool revealPosition(int64_t) override { return false; }

private:
    Editor* editor_;
};
} // namespace

// Binds the host on first use and hands its ownership to the scroll state. Requests should get the
// state through this method, because carrying them out needs the editor's geometry.
ScrollState* Editor::boundScrollState()
{
    ScrollState* state = scrollState_.get();
    if (!state->host())
        state->setOwnedHost(std::make_unique<EditorScrollHost>(this));
    return state;
}

// The highest top line that still fills the page: 100 lines with 20 whole lines on screen give 80.
// Text shorter than the page gives 0.
int64_t Editor::maxTopDisplayLine() const
{
    return std::max<int64_t>(0, displayLineCount() - linesOnScreen(false));
}

// Acts directly on the scroll state, without a ViewUpdateGuard.
void Editor::setTopDisplayLine(int64_t displayLine)
{
    // The bar may not have been sized since the text last changed.
    ScrollState* state = boundScrollState();
    state->updateVerticalScrollBar();
    state->setTopLine(displayLine);
}

void Editor::ensureLineVisible(int64_t line)
{
    ScrollState* state = boundScrollState();
    // The guard must be created before the request is written and live until after it, since
    // leaving its scope is what carries the request out. The other request methods follow the same
    // order.
    ViewUpdateGuard guard(state, ScrollState::ShowTargetLine);
    // Takes a document line. The inner maximum keeps the clamp's bounds in order when the line
    // count is 0.
    state->requestLine(std::clamp<int64_t>(line, 0, std::max<int64_t>(0, doc_->lineCount() - 1)));
}

// The line is a display line when lineType is VisibleLine and a document line otherwise; a
// document line is limited to the last one and then converted. Locations outside 0 to 4 are pulled
// to the nearer end.
void Editor::scrollLineToLocation(int64_t line, int32_t lineType, int32_t location)
{
    ScrollState* state = boundScrollState();
    ViewUpdateGuard guard(state, ScrollState::PlaceLine);
    int64_t displayLine = std::max<int64_t>(0, line);
    if (lineType != Tovik::VisibleLine)
        displayLine = displayLines_->displayLineFromDocLine(std::min(displayLine, doc_->lineCount() - 1));
    state->requestLineAt(displayLine, 0, static_cast<uint8_t>(std::clamp(location, 0, 4)));
}

int32_t Editor::lastScreenLocation() const
{
    return scrollState_->screenLocation();
}

// With follow equal to 1 the position is just brought into view; other values also ask for
// centring when a scroll takes place. The position is made valid before it is converted for the
// scroll state.
void Editor::scrollToPosition(const SelectionPosition& position, int32_t follow)
{
    ScrollState* state = boundScrollState();
    ViewUpdateGuard guard(state, follow == 1 ? ScrollState::ShowPosition
                                             : ScrollState::ShowPosition | ScrollState::CentreOnScroll);
    state->requestPosition(toLayout(makeValid(position)));
}

// Both ends are passed on, anchor first. The caretFirst argument changes the guard's flag and not
// the order of the ends.
void Editor::scrollToRange(const SelectionRange& range, bool caretFirst)
{
    ScrollState* state = boundScrollState();
    ViewUpdateGuard guard(state, caretFirst ? ScrollState::ShowRange : ScrollState::ShowRangeFromAnchor);
    state->requestRange(toLayout(makeValid(range.anchor())), toLayout(makeValid(range.caret())));
}

void Editor::scrollToEnd()
{
    // The flag is the whole request: there is nothing to write, and the end of the guard's scope
    // sets the scroll going.
    ViewUpdateGuard guard(boundScrollState(), ScrollState::ScrollToEnd);
}

void Editor::scrollToInputPosition()
{
    // A partly shown line does not count as visible here, so the view scrolls until the input line
    // is shown in full.
    if (!isPositionVisible(inputPosition_, false))
        scrollToPosition(inputPosition_, 1);
}

// Picks what to follow in a fixed order: a drag in progress, then the input position of a terminal
// in normal mode, then the selection. The caret state is refreshed first so that the choice rests
// on current values.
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
    // A negative index means no particular range. With several carets the view stays put if one of
    // them is visible, even partly; otherwise the main range is followed.
    if (index < 0) {
        if (count > 1 && selection_->multipleCaret()) {
            for (int i = 0; i < count; ++i) {
                if (isPositionVisible(selection_->caretAt(static_cast<uint32_t>(i)), true))
                    return;
            }
        }
        index = selection_->mainIndex();
    }
    // An index past the last range is taken as the last one.
    index = std::min<int64_t>(index, count - 1);
    const SelectionRange range = selection_->rangeAt(static_cast<uint32_t>(index));
    if (range.isEmpty(true))
        scrollToPosition(range.caret(), 1);
    else
        scrollToRange(range, caretFirst);
}

// Returns true only if the caret was moved. Several ranges, or a caret already in full view, leave
// the selection alone.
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
    // The x is taken from the old caret position, so that the caret stays in its column as far as
    // the target line allows.
    const double x = cachedX(probe);
    const bool keepVirtualSpace = hexMode_ || (!isWrapping() && virtualSpaceAllowed(false));
    // Created before the move so that the guard spans the whole selection change.
    SelectionChangeGuard guard(this, SelectionChangeGuard::RevealCaret);
    moveCaretTo(positionInDisplayLine(target, x, 0, keepVirtualSpace), selection_->mainRange().type());
    return true;
}
