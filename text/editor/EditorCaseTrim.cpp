// Rewriting text in place: letter case of the selection, blanks at the start
// or end of lines, and re-indentation by the language's rules.
#include "text/editor/Editor.h"

#include "text/document/Document.h"
#include "text/document/UndoGroupGuard.h"
#include "text/editor/EditCommand.h"
#include "text/editor/EditScope.h"
#include "text/editor/Selection.h"
#include "text/storage/RunStyles.h"

#include <QElapsedTimer>

#include <algorithm>
#include <string>

namespace {
// How long Auto Format of several lines waits for the lexer, in 1 ms steps.
constexpr int32_t kAutoFormatWaitMs = 500;
} // namespace

void Editor::changeSelectionCase(int32_t mode)
{
    const EditCommand& c = EditCommands::kChangeCase;
    EditScope scope(this, c.actionName, c.selectionFlags, c.undoFlags);
    for (int i = 0; i < selection_->rangeCount(); ++i) {
        const uint32_t index = static_cast<uint32_t>(i);
        const SelectionRange range = selection_->rangeAt(index);
        int64_t start = range.startPosition();
        int64_t end = range.endPosition();
        const bool empty = range.caret().position() == range.anchor().position();
        if (empty) {
            if (range.caret().hasVirtualSpace() || range.anchor().hasVirtualSpace())
                continue;
            // No selection: the word around the caret, the caret itself unmoved.
            start = doc_->nextWordBoundary(start, -1, true);
            end = doc_->nextWordBoundary(end, 1, true);
        }
        int64_t caret = range.caret().position();
        const int32_t delta = doc_->changeCaseOfRange(start, end, mode, &caret);
        if (empty) {
            // The word is replaced whole, which would carry the caret to its
            // end: it stays before the same character.
            selection_->setRangeAt(index, SelectionRange(caret));
            continue;
        }
        // The mapping may change the byte length (ß to SS), and a letter
        // replaced at the selection's start pushes that end past it even where
        // the length stays: the selection keeps covering exactly the converted text.
        SelectionRange moved = range;
        moved.start().setPosition(start);
        moved.end().setPosition(std::max<int64_t>(0, end + delta));
        moved.resetX();
        selection_->setRangeAt(index, moved);
    }
}

void Editor::trimLines(bool trailing, int64_t firstLine, int64_t lastLine)
{
    const EditCommand& c = trailing ? EditCommands::kTrimTrailing : EditCommands::kTrimLeading;
    EditScope scope(this, c.actionName, c.selectionFlags, c.undoFlags);
    if (firstLine == -1 && lastLine == -1) {
        const std::unique_ptr<Uint8RunStyles> lines = selection_->touchedLines(false, SelectionRange());
        for (int32_t run = 0; run < lines->runCount(); ++run)
            if (lines->valueOfRun(run) != 0)
                trimLineRun(trailing, lines->runStart(run), lines->runEnd(run) - 1);
        return;
    }
    const int64_t last = doc_->lineCount() - 1;
    if (firstLine == -1)
        firstLine = 0;
    if (lastLine == -1)
        lastLine = last;
    firstLine = std::clamp<int64_t>(firstLine, 0, last);
    lastLine = std::clamp<int64_t>(lastLine, 0, last);
    if (firstLine > lastLine)
        std::swap(firstLine, lastLine);
    trimLineRun(trailing, firstLine, lastLine);
}

void Editor::trimLineRun(bool trailing, int64_t firstLine, int64_t lastLine)
{
    for (int64_t line = firstLine; line <= lastLine; ++line) {
        const int64_t s = doc_->positionFromLine(line);
        const int64_t e = doc_->lineEnd(line);
        if (e <= s)
            continue;
        if (trailing) {
            const int64_t from = doc_->skipSpaces(e, s, false);
            if (from < e)
                doc_->replaceRange(from, 0, nullptr, e - from);
        } else {
            const int64_t to = doc_->skipSpaces(s, e, true);
            if (to > s)
                doc_->replaceRange(s, 0, nullptr, to - s);
        }
    }
}

bool Editor::formatLines(int64_t firstLine, int64_t lastLine, int32_t waitBudget)
{
    if (!doc_->reindentsLinesAt(-1))
        return true;
    // Waited for before the edit opens, and never long: a lexer still far
    // from the lines leaves them whole instead of holding up the GUI thread.
    const int64_t last = std::max(firstLine, lastLine);
    const int64_t end = last + 1 < doc_->lineCount() ? doc_->positionFromLine(last + 1) : doc_->length();
    if (!doc_->waitForStylingAt(end, waitBudget))
        return false;
    const EditCommand& c = EditCommands::kAutoFormat;
    EditScope scope(this, c.actionName, c.selectionFlags, c.undoFlags);
    doc_->autoFormatLines(firstLine, lastLine, waitBudget);
    return true;
}

bool Editor::autoFormat()
{
    if (!doc_->hasIndentRulesAt(-1))
        return true;
    // Every range of several lines is measured against the lexer before any
    // is formatted, so a selection is either formatted whole or left as it was.
    for (int i = 0; i < selection_->rangeCount(); ++i) {
        const SelectionRange range = selection_->rangeAt(static_cast<uint32_t>(i));
        const int64_t first = doc_->lineFromPosition(range.startPosition());
        const int64_t last = doc_->lineFromPosition(range.endPosition());
        const int64_t end = last + 1 < doc_->lineCount() ? doc_->positionFromLine(last + 1) : doc_->length();
        if (first != last && !doc_->waitForStylingAt(end, kAutoFormatWaitMs))
            return false;
    }
    const EditCommand& c = EditCommands::kAutoFormat;
    EditScope scope(this, c.actionName, c.selectionFlags, c.undoFlags);
    for (int i = 0; i < selection_->rangeCount(); ++i) {
        const uint32_t index = static_cast<uint32_t>(i);
        const SelectionRange range = selection_->rangeAt(index);
        const int64_t caretLine = doc_->lineFromPosition(range.caret().position());
        const int64_t anchorLine = doc_->lineFromPosition(range.anchor().position());
        if (caretLine != anchorLine) {
            formatLines(caretLine, anchorLine, kAutoFormatWaitMs);
            continue;
        }
        const int64_t lineStart = doc_->positionFromLine(caretLine);
        if (lineStart == doc_->lineEnd(caretLine)) {
            // An empty line gets its indentation as virtual space, not as written blanks.
            const int64_t column = std::clamp<int64_t>(doc_->indentationForLine(caretLine), 0, 0x3FFFFFFF);
            const SelectionPosition at(lineStart, column);
            selection_->setRangeAt(index, SelectionRange(at, at, range.type()));
            continue;
        }
        // A caret at the very start of a line with text (Enter pressed in front
        // of a statement) ends no trigger, yet the line it pushed down still
        // takes the width the rules give it.
        const bool atLineStart = range.isEmpty() && range.caret().position() == lineStart;
        if (atLineStart ? !doc_->autoFormatLines(caretLine, caretLine, 200)
                        : !doc_->autoFormatAt(range.caret().position()))
            continue;
        const int64_t indent = doc_->lineIndentPosition(caretLine);
        SelectionRange moved = selection_->rangeAt(index);
        for (SelectionPosition* end : {&moved.caret(), &moved.anchor()})
            if (end->position() < indent)
                *end = SelectionPosition(indent);
        selection_->setRangeAt(index, moved);
    }
    return true;
}

void Editor::shiftPastedLines(const std::vector<SelectionRange>& lastFirst)
{
    // Where indentation is structure the rules cannot place pasted lines, but
    // text pasted into an indented line keeps its own shape there: every line
    // after the first takes the indentation the first line stands in.
    // Part of the paste: one undo step takes both away.
    const EditCommand& c = EditCommands::kAutoFormat;
    EditScope scope(this, c.actionName, c.selectionFlags, c.undoFlags | UndoGroupGuard::ContinueLast);
    for (const SelectionRange& range : lastFirst) {
        const int64_t first = doc_->lineFromPosition(range.startPosition());
        const int64_t last = doc_->lineFromPosition(range.endPosition());
        const int64_t lineStart = doc_->positionFromLine(first);
        const int64_t baseEnd = std::min(range.startPosition(), doc_->lineIndentPosition(first));
        if (last == first || baseEnd <= lineStart)
            continue;
        const std::string base = doc_->textRange(lineStart, baseEnd);
        for (int64_t line = last; line > first; --line) {
            const int64_t at = doc_->positionFromLine(line);
            // Blank pasted lines stay empty; the line the paste ended on keeps
            // what followed the caret at the caret's indentation.
            if (line != last && doc_->lineEnd(line) == at)
                continue;
            doc_->insertBytes(at, base.data(), static_cast<int64_t>(base.size()));
        }
    }
}

void Editor::formatRanges(const std::vector<SelectionRange>& ranges)
{
    if (ranges.empty())
        return;
    std::vector<SelectionRange> lastFirst = ranges;
    std::sort(lastFirst.begin(), lastFirst.end(), [](const SelectionRange& a, const SelectionRange& b) {
        return a.startPosition() > b.startPosition();
    });
    if (!doc_->reindentsLinesAt(-1)) {
        shiftPastedLines(lastFirst);
        return;
    }
    int64_t endPosition = 0;
    for (const SelectionRange& range : lastFirst)
        endPosition = std::max(endPosition, range.endPosition());
    const int64_t lastLine = doc_->lineFromPosition(endPosition);
    // A large paste is left as it is rather than held up by the lexer.
    if (lastLine - doc_->lineFromPosition(lastFirst.back().startPosition()) > 50000)
        return;
    // One wait for the whole paste, not one per range: a lexer that is not
    // through the pasted text within the budget leaves every range as pasted.
    const int64_t end = lastLine + 1 < doc_->lineCount() ? doc_->positionFromLine(lastLine + 1) : doc_->length();
    QElapsedTimer waited;
    waited.start();
    if (!doc_->waitForStylingAt(end, kAutoFormatWaitMs))
        return;
    const EditCommand& c = EditCommands::kAutoFormat;
    EditScope scope(this, c.actionName, c.selectionFlags, c.undoFlags | UndoGroupGuard::ContinueLast);
    // Last to first, so the restyling each edit asks for starts after the
    // ranges still to come; ranges sharing a line share what is left of the budget.
    for (const SelectionRange& range : lastFirst) {
        const int32_t left = static_cast<int32_t>(std::max<int64_t>(1, kAutoFormatWaitMs - waited.elapsed()));
        formatLines(doc_->lineFromPosition(range.startPosition()), doc_->lineFromPosition(range.endPosition()), left);
    }
    autoFormat();
}
