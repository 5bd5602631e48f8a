// Text put in on behalf of scripts, loaders and the search results view, and
// the commands that rework the leading whitespace of lines.
#include "text/editor/Editor.h"

#include "text/document/Document.h"
#include "text/editor/EditCommand.h"
#include "text/editor/EditScope.h"
#include "text/editor/Selection.h"
#include "text/editor/SelectionChangeGuard.h"
#include "text/layout/ViewStyle.h"
#include "text/storage/DecorationLayers.h"
#include "text/storage/RunStyles.h"

#include <algorithm>
#include <memory>
#include <string>

namespace {

// Calls visit(line) for every document line the selection touches, in order.
template <typename Visit>
void forEachTouchedLine(const Selection& selection, Visit visit)
{
    const std::unique_ptr<Uint8RunStyles> lines = selection.touchedLines(false, SelectionRange());
    for (int32_t run = 0; run < lines->runCount(); ++run) {
        if (lines->valueOfRun(run) == 0)
            continue;
        for (int64_t line = lines->runStart(run); line < lines->runEnd(run); ++line)
            visit(line);
    }
}

} // namespace

void Editor::addText(const char* text, int64_t length)
{
    insertData(SelectionPosition(-1), text, length);
}

void Editor::insertData(const SelectionPosition& position, const char* text, int64_t length)
{
    const EditCommand command{"Insert Text", 4, 2};
    EditScope scope(this, command.actionName, command.selectionFlags, command.undoFlags);
    if (position.position() >= 0)
        moveCaretTo(position, 0);
    if (text && length > 0)
        replaceSelection(text, length, false);
}

void Editor::appendText(int64_t position, const char* text, int64_t length)
{
    // A lone caret at the very start stays there when text goes in front of it.
    const SelectionRange main = selection_->mainRange();
    const bool keepCaret = position == 0 && selection_->rangeCount() == 1 && main.isEmpty(true) &&
                           main.caret().position() == 0 && !main.caret().hasVirtualSpace();
    SelectionChangeGuard guard(this, keepCaret ? 2 : 0);
    if (position == -1)
        position = doc_->length();
    if (text && length > 0)
        doc_->insertBytes(position, text, length);
}

bool Editor::appendChunk(int64_t fileOffset, bool firstFlag, bool lastFlag, const QByteArray& chunk,
                         const QByteArray& lineEnds)
{
    // The selection stays where it was while a file loads.
    SelectionChangeGuard guard(this, 2);
    return doc_->appendLoadedChunk(fileOffset, firstFlag, lastFlag, chunk, lineEnds);
}

int64_t Editor::appendGrepBlock(int64_t position, const QByteArray& text, const Uint8RunStyles* matches)
{
    appendText(position, text.constData(), text.size());
    if (matches) {
        Uint32SkipRunStyles* layer = doc_->decorations()->layer(QByteArrayLiteral("Grep"), true);
        const std::vector<uint8_t>& styles = viewStyle_->indicatorDecorations;
        for (int32_t run = 0; run < matches->runCount(); ++run) {
            const uint8_t value = matches->valueOfRun(run);
            if (value == 0)
                continue;
            // Run values 1 to 3 (match, removed, inserted) double as the layer-name ids.
            const size_t slot = static_cast<size_t>(value) - 1;
            const uint32_t style = slot < styles.size() ? styles[slot] : 0;
            const int64_t start = matches->runStart(run);
            doc_->decorations()->fillRangeWithIds(layer, position + start, matches->runEnd(run) - start, style,
                                                  value);
        }
    }
    return position + text.size();
}

void Editor::changeLineIndent(bool increase, int64_t line)
{
    const EditCommand command{increase ? "Increase Line Indent" : "Decrease Line Indent", 12, 2};
    EditScope scope(this, command.actionName, command.selectionFlags, command.undoFlags);
    const auto indent = [this, increase](int64_t l) {
        const int64_t p = doc_->lineIndentPosition(l);
        if (!increase) {
            doc_->backspaceToIndentStop(l, p);
            return;
        }
        if (doc_->isLineBlank(l))
            return;
        const Document::TabStopText t = doc_->nextTabStopText(p, 0);
        doc_->replaceRange(t.position, static_cast<int64_t>(t.text.size()), t.text.data(), t.spaceCount);
    };
    if (line == -1)
        forEachTouchedLine(*selection_, indent);
    else if (isDocumentLine(line))
        indent(line);
}

bool Editor::tabifyLines(bool toTabs)
{
    const EditCommand command{toTabs ? "Tabify Selected Lines" : "Untabify Selected Lines", 4, 2};
    EditScope scope(this, command.actionName, command.selectionFlags, command.undoFlags);
    // The leading blanks are rewritten as a whole: spaces that stand before a
    // tab inside one tab stop go into it, as they would under unexpand.
    const int64_t tabSize = std::max<int32_t>(1, doc_->tabSize());
    forEachTouchedLine(*selection_, [this, toTabs, tabSize](int64_t line) {
        // Only spaces and tabs are indentation here: a no-break or an
        // ideographic space is text, which ends it and stays as it was.
        const int64_t start = doc_->positionFromLine(line);
        const int64_t lineEnd = doc_->lineEnd(line);
        int64_t end = start;
        while (end < lineEnd && (doc_->charAt(end) == ' ' || doc_->charAt(end) == '\t'))
            ++end;
        if (end <= start)
            return;
        const int64_t width = doc_->columnOfPosition(end);
        std::string text;
        if (toTabs)
            text.assign(static_cast<size_t>(width / tabSize), '\t');
        text.append(static_cast<size_t>(toTabs ? width % tabSize : width), ' ');
        if (!doc_->matchesText(start, end, text))
            doc_->replaceRange(start, static_cast<int64_t>(text.size()), text.data(), end - start);
    });
    const int32_t before = doc_->useTabPosition();
    doc_->setUseTabPosition(toTabs ? 1 : 0);
    return doc_->useTabPosition() != before;
}

void Editor::convertRangeWhitespace(bool toTabs)
{
    const EditCommand command{toTabs ? "Convert Space To Tab" : "Convert Tab To Space", 4, 2};
    EditScope scope(this, command.actionName, command.selectionFlags, command.undoFlags);
    const int count = selection_->rangeCount();
    for (int i = 0; i < count; ++i) {
        const uint32_t index = static_cast<uint32_t>(i);
        const SelectionRange range = selection_->rangeAt(index);
        const SelectionPosition start = range.start();
        doc_->tabifyRange(toTabs, start.position(), range.endPosition());
        // The start stays where it was although the text from it was replaced.
        SelectionRange after = selection_->rangeAt(index);
        after.start() = start;
        after.start().resetX();
        selection_->setRangeAt(index, after);
    }
}
