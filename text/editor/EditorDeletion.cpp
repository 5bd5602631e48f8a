// Deleting characters, lines and words over every selection range, and cut.
#include "text/editor/Editor.h"

#include "text/document/Document.h"
#include "text/editor/EditCommand.h"
#include "text/editor/EditScope.h"
#include "text/editor/Selection.h"
#include "text/editor/SelectionChangeGuard.h"
#include "text/layout/DisplayLineModel.h"

#include <algorithm>

namespace {

// The kind bits of a hidden region (folds and the like) in the display-line model.
constexpr uint32_t kHiddenRegionKinds = 0x1C000;

// The part code is shared with deleteLineParts: 0 is back to the line start, 1 on to the line end,
// and other values mean the whole line.
EditCommand lineCommand(int32_t part)
{
    if (part == 0)
        return EditCommands::kDeleteLineToStart;
    if (part == 1)
        return EditCommands::kDeleteLineToEnd;
    return EditCommands::kDeleteLine;
}

// Uses the same part codes as lineCommand, for words.
EditCommand wordCommand(int32_t part)
{
    if (part == 0)
        return EditCommands::kDeleteWordToStart;
    if (part == 1)
        return EditCommands::kDeleteWordToEnd;
    return EditCommands::kDeleteWord;
}

} // namespace

void Editor::deleteForward()
{
    // With nothing selected in hex overtype mode the key does nothing, because removing a byte
    // would shift the bytes after it.
    if (doc_->isReadOnly() || (hexMode_ && overtype_ && selection_->isEmpty(true)))
        return;
    const EditCommand& c = EditCommands::kDeleteText;
    EditScope scope(this, c.actionName, c.selectionFlags, c.undoFlags);
    if (!selection_->isEmpty(true)) {
        deleteSelectedText();
        return;
    }
    // The whitespace first for every caret, so that each deletion sees real text.
    for (int i = 0; i < selection_->rangeCount(); ++i)
        fillVirtualSpace(selection_->caretAt(static_cast<uint32_t>(i)));
    for (int i = 0; i < selection_->rangeCount(); ++i)
        deleteCharAt(i, true);
}

void Editor::deleteBack(bool acrossLineStarts)
{
    if (doc_->isReadOnly())
        return;
    if (hexMode_ && overtype_ && selection_->isEmpty(true)) {
        // Overtyped bytes are never removed: backspace only steps back.
        SelectionChangeGuard guard(this, 12);
        for (int i = 0; i < selection_->rangeCount(); ++i) {
            const SelectionPosition caret = selection_->caretAt(static_cast<uint32_t>(i));
            // The new position carries no virtual space, so the caret also gives up its digit
            // offset within the byte. Caret and anchor are set together to keep the range empty.
            const SelectionPosition back(doc_->movePosition(caret.position(), -1));
            selection_->setRangeAt(static_cast<uint32_t>(i), SelectionRange(back, back, SelectionRange::Caret));
        }
        return;
    }
    const EditCommand& c = EditCommands::kDeleteBack;
    EditScope scope(this, c.actionName, c.selectionFlags, c.undoFlags);
    if (!selection_->isEmpty(true)) {
        deleteSelectedText();
        return;
    }
    for (int i = 0; i < selection_->rangeCount(); ++i) {
        const uint32_t index = static_cast<uint32_t>(i);
        const SelectionPosition caret = selection_->caretAt(index);
        // Without acrossLineStarts a caret at the start of a document line is left alone, so no
        // lines are joined, while the other carets still delete. A caret in virtual space is let
        // through: on an empty line its position equals the line start, yet it can still step
        // back.
        if (!acrossLineStarts && !caret.hasVirtualSpace() &&
            doc_->positionFromLine(doc_->lineFromPosition(caret.position())) == caret.position())
            continue;
        deleteCharAt(i, false);
        SelectionRange range = selection_->rangeAt(index);
        // deleteCharAt moves just the caret when it steps back through virtual space or to an
        // indent stop. Pulling the anchor along keeps a selection from opening between them.
        range.setAnchor(range.caret());
        selection_->setRangeAt(index, range);
    }
}

// Tries the cases in order and stops at the first that fits: virtual space, blank indentation, a
// hidden region, and last a plain character.
void Editor::deleteCharAt(int index, bool forward)
{
    const uint32_t i = static_cast<uint32_t>(index);
    SelectionPosition caret = selection_->caretAt(i);
    if (forward) {
        fillVirtualSpace(caret);
        // Read again because filling the virtual space with real blanks changes where the caret
        // stands.
        caret = selection_->caretAt(i);
    } else if (caret.hasVirtualSpace()) {
        SelectionRange range = selection_->rangeAt(i);
        // Going back through virtual space changes no text: a caret 3 columns past the line end is
        // then 2 past it.
        range.caret().setVirtualSpace(caret.virtualSpace() - 1);
        range.caret().resetX();
        selection_->setRangeAt(i, range);
        return;
    }
    const int64_t position = caret.position();
    if (!forward && doc_->useTabStop()) {
        const int64_t line = doc_->lineFromPosition(position);
        const int64_t lineStart = doc_->positionFromLine(line);
        // Applies when there is at least one character before the caret on its line and that whole
        // stretch is blank. The caret then takes the position that the document returns.
        if (lineStart < position && doc_->isRangeBlank(lineStart, position)) {
            const int64_t landed = doc_->backspaceToIndentStop(line, position);
            SelectionRange range = selection_->rangeAt(i);
            range.setCaret(SelectionPosition(landed));
            selection_->setRangeAt(i, range);
            return;
        }
    }
    // A folded region beside the caret goes as one piece.
    uint32_t kind = 0;
    // The search starts at the character about to be deleted: the one at the caret going forward,
    // the one before it going back, and not below 0.
    int64_t edge = forward ? position : std::max<int64_t>(0, position - 1);
    displayLines_->nearestRegionEdge(&kind, &edge, forward, false);
    if (kind & kHiddenRegionKinds) {
        // The edge can lie on either side of the caret. Going back from 20 with the edge at 12,
        // the 8 bytes from 12 to 20 are removed in one replacement by nothing.
        const int64_t from = std::min(position, edge);
        const int64_t to = std::max(position, edge);
        if (to > from)
            doc_->replaceRange(from, 0, nullptr, to - from);
        return;
    }
    doc_->deleteCharacter(position, forward);
}

// Widens each range to the part to be removed and then deletes them together. No text changes
// inside the loop, so the display lines looked up for one range hold for the next.
void Editor::deleteLineParts(int32_t part)
{
    const EditCommand c = lineCommand(part);
    EditScope scope(this, c.actionName, c.selectionFlags, c.undoFlags);
    for (int i = 0; i < selection_->rangeCount(); ++i) {
        const uint32_t index = static_cast<uint32_t>(i);
        SelectionRange range = selection_->rangeAt(index);
        if (part == 2) {
            const int64_t first = displayLineFromPosition(range.start());
            const int64_t last = displayLineFromPosition(range.end());
            const int64_t lastStart = displayLines_->positionFromDisplayLine(last);
            const bool endsAtLastStart = last > first && range.end().position() == lastStart &&
                                         !range.end().hasVirtualSpace();
            const SelectionPosition anchor(displayLines_->positionFromDisplayLine(first));
            const SelectionPosition caret(endsAtLastStart ? lastStart
                                                          : displayLines_->positionFromDisplayLine(last + 1));
            range = SelectionRange(anchor, caret, SelectionRange::StreamSelection);
        } else if (part == 0) {
            const SelectionPosition lineStart(
                displayLines_->positionFromDisplayLine(displayLineFromPosition(range.caret())));
            const SelectionPosition start = range.start();
            // The earlier of the two wins, so a selection that begins above the caret's line is
            // removed whole. At equal positions a start in virtual space counts as the later one.
            const bool lineStartWins = lineStart.position() < start.position() ||
                                       (lineStart.position() == start.position() && start.hasVirtualSpace());
            range = SelectionRange(range.end(), lineStartWins ? lineStart : start, SelectionRange::StreamSelection);
        } else {
            const SelectionPosition lineEnd(displayLines_->displayLineEnd(displayLineFromPosition(range.caret())));
            // Taking the later end keeps a selection that reaches past this line from being cut
            // short.
            range = SelectionRange(range.start(), std::max(range.end(), lineEnd), SelectionRange::StreamSelection);
        }
        range.resetX();
        selection_->setRangeAt(index, range);
    }
    deleteSelectedText();
}

// Like deleteLineParts, sets up the ranges first and deletes once at the end.
void Editor::deleteWordParts(int32_t part)
{
    const EditCommand c = wordCommand(part);
    EditScope scope(this, c.actionName, c.selectionFlags, c.undoFlags);
    for (int i = 0; i < selection_->rangeCount(); ++i) {
        const uint32_t index = static_cast<uint32_t>(i);
        SelectionRange range = selection_->rangeAt(index);
        if (part != 2) {
            // For parts 0 and 1 an existing selection is kept as it is, so deleteSelectedText
            // removes exactly that text.
            if (!range.isEmpty(true))
                continue;
            const int64_t to = doc_->nextWordBoundary(range.caret().position(), part == 0 ? -1 : 1, false);
            range.setCaret(SelectionPosition(to));
        } else {
            const int64_t s = range.startPosition();
            const int64_t e = range.endPosition();
            // The start moves back to a word boundary unless it already lies on one.
            const int64_t a = doc_->isWordBoundary(s) ? s : doc_->nextWordBoundary(s, -1, false);
            int64_t caret = e;
            if (!doc_->isSpaceAt(a)) {
                // A word goes together with the blanks after it. In "foo bar" with the caret after
                // the f, the start is 0 and the next word starts at 4, so "bar" remains. An end
                // that already lies on a boundary, past the start and not at a blank, stays put.
                if (!doc_->isWordBoundary(e) || doc_->isSpaceAt(e) || e == a)
                    caret = doc_->nextWordStart(e, 1);
            } else if (!(doc_->isWordBoundary(e) && e != a)) {
                // Starting on blanks, the range runs to the next boundary and not to the next word
                // start, unless the selection already ends on a boundary past its start.
                caret = doc_->nextWordBoundary(e, 1, false);
            }
            range = SelectionRange(SelectionPosition(a), SelectionPosition(caret), SelectionRange::StreamSelection);
        }
        selection_->setRangeAt(index, range);
    }
    deleteSelectedText();
}

void Editor::cut()
{
    doc_->checkReadOnly();
    if (!canEditSelection())
        return;
    // Only what reached the clipboard whole may leave the text.
    CopiedText copied;
    // The scope below opens after the copy has succeeded, so a refused copy or clipboard leaves
    // text and selection untouched.
    if (copySelectionText(&copied, QByteArray(), false) < 0 || !copyTextToClipboard(copied))
        return;
    const EditCommand& c = EditCommands::kCut;
    EditScope scope(this, c.actionName, c.selectionFlags, c.undoFlags);
    if (selection_->isEmpty(true)) {
        // Nothing selected: the caret's display line goes, with its line end.
        for (int i = 0; i < selection_->rangeCount(); ++i) {
            const uint32_t index = static_cast<uint32_t>(i);
            // Display lines are used here because copySelectionText copies display lines for an
            // empty selection; what is removed must match what was copied.
            const int64_t line = displayLineFromPosition(selection_->caretAt(index));
            const SelectionPosition anchor(displayLines_->positionFromDisplayLine(line));
            const SelectionPosition caret(displayLines_->positionFromDisplayLine(line + 1));
            selection_->setRangeAt(index, SelectionRange(anchor, caret, SelectionRange::StreamSelection));
        }
    }
    deleteSelectedText();
}
