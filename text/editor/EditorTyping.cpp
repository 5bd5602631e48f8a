// Typing, new lines, clearing, the overtype switch, and the editor's side of
// line-end modes.
#include "text/editor/Editor.h"

#include "app/Tovik.h"
#include "text/document/Document.h"
#include "text/document/SciEvents.h"
#include "text/editor/EditCommand.h"
#include "text/editor/EditScope.h"
#include "text/editor/NotificationBits.h"
#include "text/editor/Selection.h"

#include <QVariant>

#include <string>

namespace {

constexpr int32_t kReplaceSelectionMessage = 2170;

// The character that a char-added report names: the first one decoded from
// UTF-8, falling back to the lead byte where the bytes do not form one.
int32_t firstCharacter(const char* text, int64_t length)
{
    const auto byte = [text](int64_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned lead = byte(0);
    const auto continuation = [&](int64_t i) { return i < length && (byte(i) & 0xC0) == 0x80; };
    if (lead < 0xC0 || length == 1)
        return static_cast<int32_t>(lead);
    if (lead <= 0xDF && continuation(1))
        return static_cast<int32_t>(((lead & 0x1F) << 6) | (byte(1) & 0x3F));
    if (lead <= 0xEF && continuation(1) && continuation(2))
        return static_cast<int32_t>(((lead & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F));
    return static_cast<int32_t>(lead);
}

int32_t firstTwoBytes(const char* text, int64_t length)
{
    const unsigned high = static_cast<unsigned char>(text[0]);
    const unsigned low = length > 1 ? static_cast<unsigned char>(text[1]) : 0u;
    return static_cast<int32_t>((high << 8) | low);
}

} // namespace

bool Editor::selectionEditable() const
{
    return !doc_->isReadOnly();
}

void Editor::typeText(const char* text, int64_t length, bool raw)
{
    if (doc_->isReadOnly())
        return;
    if (!text || length <= 0) {
        deleteSelectedText();
        return;
    }
    if (hexMode_) {
        insertHexDigits(text, length);
        return;
    }
    {
        const EditCommand& c = EditCommands::kInsertText;
        EditScope scope(this, c.actionName, c.selectionFlags, c.undoFlags);
        const bool tab = length == 1 && text[0] == '\t';
        replaceSelection(text, length, tab);
    }
    const int32_t code = raw ? firstTwoBytes(text, length) : firstCharacter(text, length);
    // Posted whatever the mask says: the view's own completion and
    // indentation triggers follow typing even when no one else listens.
    postEvent(QSharedPointer<QEvent>(new SciCharAddedEvent(code, selection_->mainCaret().position() - length, length)));
    if (macroRecording_ && testNotificationBits(kMacroRecordBit))
        postEvent(QSharedPointer<QEvent>(new SciMacroRecordEvent(
            kReplaceSelectionMessage, byteString(text, length),
            QVariant(0))));
}

void Editor::insertHexDigits(const char* digits, int64_t length)
{
    if (!digits || length <= 0)
        return;
    for (int64_t i = 0; i < length; ++i) {
        const char d = digits[i];
        int32_t value = -1;
        if (d >= '0' && d <= '9')
            value = d - '0';
        else if (d >= 'A' && d <= 'F')
            value = d - 'A' + 10;
        else if (d >= 'a' && d <= 'f')
            value = d - 'a' + 10;
        if (value < 0 || value >= hexBase_)
            return;
    }
    {
        const EditCommand& c = EditCommands::kInsertText;
        EditScope scope(this, c.actionName, c.selectionFlags, c.undoFlags);
        insertHexText(digits, length);
    }
    postEvent(QSharedPointer<QEvent>(new SciCharAddedEvent(
        firstTwoBytes(digits, length), selection_->mainCaret().position() - length, length)));
    if (macroRecording_ && testNotificationBits(kMacroRecordBit))
        postEvent(QSharedPointer<QEvent>(new SciMacroRecordEvent(
            kReplaceSelectionMessage, byteString(digits, length),
            QVariant(0))));
}

void Editor::insertNewLine()
{
    if (doc_->isReadOnly() || hexMode_)
        return;
    const QByteArray lineEnd = lineEndText(doc_->eolMode());
    {
        const EditCommand& c = EditCommands::kInsertNewLine;
        EditScope scope(this, c.actionName, c.selectionFlags, c.undoFlags);
        // A new line splits at the real end of a line, never inside virtual space.
        for (int i = 0; i < selection_->rangeCount(); ++i) {
            SelectionRange range = selection_->rangeAt(static_cast<uint32_t>(i));
            for (SelectionPosition* end : {&range.caret(), &range.anchor()}) {
                end->setVirtualSpace(0);
                end->resetX();
            }
            selection_->setRangeAt(static_cast<uint32_t>(i), range);
        }
        replaceSelection(lineEnd.constData(), lineEnd.size(), false);
        if (contentKind_ == TextContent && !doc_->reindentsLinesAt(-1))
            keepIndentationOfNewLines();
    }
    const int64_t length = lineEnd.size();
    postEvent(QSharedPointer<QEvent>(new SciCharAddedEvent(static_cast<unsigned char>(lineEnd.at(0)),
                                                           selection_->mainCaret().position() - length, length)));
    if (macroRecording_ && testNotificationBits(kMacroRecordBit)) {
        std::string recorded(3, '\0');
        recorded[0] = lineEnd.at(0);
        if (lineEnd.size() > 1)
            recorded[1] = lineEnd.at(1);
        postEvent(QSharedPointer<QEvent>(
            new SciMacroRecordEvent(kReplaceSelectionMessage, byteString(recorded.data(), 3), QVariant(0))));
    }
}

// Plain text, languages without indentation rules and those whose rules
// never move a line: a line broken inside an indented block stays in it. An
// empty new line stands at the width of the nearest line with text above, in
// virtual space like a rule's width, so nothing is written until something
// is typed; text carried down by the split takes the split line's own blanks
// in place of its leading ones.
void Editor::keepIndentationOfNewLines()
{
    for (int i = 0; i < selection_->rangeCount(); ++i) {
        const auto index = static_cast<uint32_t>(i);
        const SelectionRange range = selection_->rangeAt(index);
        const int64_t caret = range.caret().position();
        const int64_t line = doc_->lineFromPosition(caret);
        const int64_t start = doc_->positionFromLine(line);
        if (!range.isEmpty() || line == 0 || caret != start)
            continue;
        if (start == doc_->lineEnd(line)) {
            int64_t above = line - 1;
            while (above >= 0 && doc_->isLineBlank(above))
                --above;
            if (above < 0)
                continue;
            const SelectionPosition at(start, doc_->lineIndentation(above));
            selection_->setRangeAt(index, SelectionRange(at, at, range.type()));
            continue;
        }
        if (doc_->isLineBlank(line))
            continue;
        // Split inside the leading blanks, the line keeps all of them; split
        // after text, it takes the blanks of the line it came from. Rules that
        // never move a line still place this one, which is new: text carried
        // down from a block opener starts that block. They read the split as
        // lexed, so the line break must reach the lexer first.
        const int64_t split = line - 1;
        const bool inBlanks = doc_->isLineBlank(split);
        std::string blanks = doc_->textRange(doc_->positionFromLine(split), doc_->lineIndentPosition(split));
        int width = -1;
        if (!inBlanks && doc_->hasIndentRulesAt(-1)) {
            doc_->flushPendingModification();
            width = doc_->indentationForLine(line);
        }
        if (width >= 0)
            blanks = doc_->indentationText(start, 0, width);
        const int64_t carried = inBlanks ? 0 : doc_->lineIndentPosition(line) - start;
        if (blanks.empty() && carried == 0)
            continue;
        const auto size = static_cast<int64_t>(blanks.size());
        if (!doc_->replaceRange(start, size, blanks.data(), carried))
            continue;
        const SelectionPosition at(doc_->lineIndentPosition(line));
        selection_->setRangeAt(index, SelectionRange(at, at, range.type()));
    }
}

void Editor::deleteSelectedText()
{
    if (doc_->isReadOnly())
        return;
    const EditCommand& c = EditCommands::kDeleteSelected;
    EditScope scope(this, c.actionName, c.selectionFlags, c.undoFlags);
    for (int i = 0; i < selection_->rangeCount(); ++i) {
        SelectionRange range = selection_->rangeAt(static_cast<uint32_t>(i));
        if (range.caret().position() == range.anchor().position()) {
            // Differing only in virtual space: collapse to the smaller end.
            const SelectionPosition start = range.start();
            selection_->setRangeAt(static_cast<uint32_t>(i), SelectionRange(start, start, range.type()));
            continue;
        }
        replaceRangeText(range, "", 0, false, false);
    }
}

void Editor::clearAll()
{
    if (doc_->isReadOnly())
        return;
    {
        const EditCommand& c = EditCommands::kClearAll;
        EditScope scope(this, c.actionName, c.selectionFlags, c.undoFlags);
        SelectionRange all(SelectionPosition(0), SelectionPosition(doc_->length()), 0);
        replaceRangeText(all, "", 0, false, false);
    }
    shownTopLine_ = -1;
    shownBottomLine_ = -1;
    invalidateStyle();
}

void Editor::setOvertype(bool on)
{
    if (on == overtype_)
        return;
    overtype_ = on;
    // In hex mode the caret's look says which way typing goes; inserting goes
    // by whole bytes, so no caret stays on an inner digit.
    if (hexMode_) {
        if (!on) {
            for (int i = 0; i < selection_->rangeCount(); ++i) {
                SelectionRange range = selection_->rangeAt(static_cast<uint32_t>(i));
                range.caret().setVirtualSpace(0);
                range.anchor().setVirtualSpace(0);
                selection_->setRangeAt(static_cast<uint32_t>(i), range);
            }
        }
        setCaretShape(on ? Tovik::BlockCaret : Tovik::LineCaret);
    }
    // An overtyping caret stands on the character it replaces, never at the
    // end of the row before it.
    if (on && contentKind_ != BinaryContent && isWrapping()) {
        for (int i = 0; i < selection_->rangeCount(); ++i) {
            SelectionRange range = selection_->rangeAt(static_cast<uint32_t>(i));
            range.caret().setAtWrapEnd(false);
            range.anchor().setAtWrapEnd(false);
            selection_->setRangeAt(static_cast<uint32_t>(i), range);
        }
    }
    // The caret is drawn anew in its new look, in its visible phase.
    caretState_ &= ~CaretActive;
    if (hasCommandCaretWord_)
        commandCaretWord_ &= ~CaretActive;
    invalidateCarets();
    refreshCaretState();
    invalidateCarets();
}

QByteArray Editor::lineEndText(int32_t mode)
{
    if (mode == Tovik::CRLF)
        return QByteArrayLiteral("\r\n");
    if (mode == Tovik::CR)
        return QByteArrayLiteral("\r");
    return QByteArrayLiteral("\n");
}

int32_t Editor::lineEndMode() const
{
    return doc_->eolMode();
}

void Editor::setLineEndMode(int32_t mode)
{
    if (contentKind_ == BinaryContent || mode < 0 || mode > 3)
        return;
#ifdef Q_OS_WIN
    const int32_t system = Tovik::CRLF;
#else
    const int32_t system = Tovik::LF;
#endif
    doc_->setEolMode(mode == 0 ? system : mode);
}

void Editor::convertLineEnds(int32_t mode)
{
    if (contentKind_ == BinaryContent || mode < 1 || mode > 3)
        return;
    {
        EditScope scope(this, "Convert Line Endings", 12, 2);
        doc_->convertLineEndings(mode, doc_->lineCount());
        if (mode == Tovik::CRLF) {
            // No caret may stay between a CR and its LF.
            for (int i = 0; i < selection_->rangeCount(); ++i) {
                SelectionRange range = selection_->rangeAt(static_cast<uint32_t>(i));
                for (SelectionPosition* end : {&range.caret(), &range.anchor()})
                    end->setPosition(doc_->movePositionOutsideChar(end->position(), 1, true));
                selection_->setRangeAt(static_cast<uint32_t>(i), range);
            }
        }
    }
    doc_->setEolMode(mode);
}

QByteArray Editor::lineEndString(int64_t line) const
{
    if (line == -1)
        return lineEndText(doc_->eolMode());
    if (line < 0 || line >= doc_->lineCount())
        return QByteArray();
    const int64_t end = doc_->lineEnd(line);
    const int64_t next = line + 1 < doc_->lineCount() ? doc_->positionFromLine(line + 1) : doc_->length();
    return doc_->textBytes(end, next - end);
}
