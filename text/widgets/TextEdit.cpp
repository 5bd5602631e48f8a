/*
 * Carries out edit commands by passing them as numbered messages, through the inherited send(), to
 * the editor widget that TextView holds. Text is first encoded with the document's codec, so
 * insert() and replace() end in insertData() and replaceData(), which pass bytes. Undo and redo
 * are followed by a further message with the new caret position, and tabify and untabify announce
 * the indent settings when the editor answers true. joinLines() does the most work here: it
 * computes line ranges from the selections and puts the joins into one undo action.
 */
#include "text/widgets/TextEdit.h"

#include "text/widgets/TextViewWindow.h"
#include "text/widgets/UndoListAction.h"

#include <QTextCodec>
#include <QVariantList>
#include <QVariantMap>

#include <algorithm>
#include <functional>

namespace {

// Keeps positions and line numbers 64 bits wide inside the variant; an int variant would end at
// 2147483647.
QVariant wide(qlonglong value)
{
    return QVariant(value);
}

} // namespace

// Passes an empty factory on, which makes TextView create the standard EditorWidget itself.
TextEdit::TextEdit(QWidget* parent) : TextEdit(parent, EditFactory())
{
}

TextEdit::TextEdit(QWidget* parent, const EditFactory& editFactory)
    : TextView(1, parent, editFactory)
{
    // The base constructor has already set its own object name and made the view read-only with
    // undo off, so both are replaced here, once the base part is complete.
    setObjectName(QStringLiteral("TextEdit"));
    setViewOnly(false);
}

void TextEdit::cancelSnippet() { send(30118); }
bool TextEdit::canExpandSnippet() const { return send(30119).toBool(); }
bool TextEdit::canSelectSnippetStop(bool forward) const { return send(30120, forward).toBool(); }
void TextEdit::comment() { send(20043); }
void TextEdit::convertSpaceToTab() { send(20197); }
void TextEdit::convertTabToSpace() { send(20198); }
void TextEdit::cut() { send(2177); }
void TextEdit::decreaseLineIndent(qlonglong line) { send(20015, wide(line)); }
void TextEdit::deleteBack() { send(2326); }
void TextEdit::deleteChar() { send(2180); }
void TextEdit::deleteLine() { send(20185); }
void TextEdit::deleteLineToEnd() { send(20187); }
void TextEdit::deleteLineToStart() { send(20186); }
void TextEdit::deleteWord() { send(20188); }
void TextEdit::deleteWordToEnd() { send(20190); }
void TextEdit::deleteWordToStart() { send(20189); }
void TextEdit::duplicate() { send(2469); }
bool TextEdit::expandSnippet(const QByteArray& pattern) { return send(30121, pattern).toBool(); }
void TextEdit::formatSelection()
{
    if (send(20006).toBool())
        return;
    // The lexer had not reached the selection in time; nothing was changed.
    if (TextViewWindow* window = textViewWindowOf(this))
        window->showStatusMessage(this, tr("Auto Format: the selection is not styled yet; nothing was changed. Try again in a moment."),
                                  Tovik::WarningMessage, 5000);
}
void TextEdit::increaseLineIndent(qlonglong line) { send(20014, wide(line)); }

void TextEdit::insert(qlonglong position, const QString& text)
{
    // The core only ever sees bytes in the document's own encoding.
    QTextCodec* textCodec = codec();
    // Without a codec the text goes out as UTF-8.
    insertData(position, textCodec ? textCodec->fromUnicode(text) : text.toUtf8());
}

void TextEdit::insertData(qlonglong position, const QByteArray& bytes) { send(30025, bytes, wide(position)); }
bool TextEdit::isSnippetMode() const { return send(30123).toBool(); }
bool TextEdit::isTextMultiChangeEventEnabled() const { return send(30061).toBool(); }
void TextEdit::makeInverseCase() { send(20002); }
void TextEdit::makeLowerCase() { send(2340); }
void TextEdit::makeTitleCase() { send(20001); }
void TextEdit::makeUpperCase() { send(2341); }
// Explicit lines are used as soon as one argument is not negative; otherwise the selections
// decide. A start without an end, as in (3, -1), joins nothing.
void TextEdit::joinLines(qlonglong firstLine, qlonglong lastLine)
{
    if (firstLine >= 0 || lastLine >= 0) {
        // An end past the text is cut to the last line: with 10 lines, (7, 50) joins 7 to 9.
        lastLine = std::min(lastLine, lineCount() - 1);
        if (firstLine >= 0 && lastLine > firstLine)
            send(2288, wide(firstLine), wide(lastLine));
        return;
    }
    // Every selection joins its lines (a caret its line and the next), from
    // the last, so the lines of the ones before stay where they are; lines
    // that selections share are joined once.
    std::vector<std::pair<qlonglong, qlonglong>> runs;
    for (int i = 0; i < selectionCount(); ++i) {
        const qlonglong start = selectionStartP(i);
        const qlonglong end = selectionEndP(i);
        qlonglong first = lineFromPosition(start);
        qlonglong last = lineFromPosition(end);
        // A selection that ends at a line's start does not take that line in.
        if (last > first && lineStart(last) == end)
            --last;
        if (last == first)
            ++last;
        // On the last line the step above points past the text. The cut brings it back to first,
        // and the loop below skips such a run.
        runs.emplace_back(first, std::min(last, lineCount() - 1));
    }
    // Among runs with the same first line the longer one comes first, so the shorter one is
    // skipped afterwards.
    std::sort(runs.begin(), runs.end(), std::greater<>());
    beginUndoAction("Join Lines");
    qlonglong below = lineCount();
    for (auto [first, last] : runs) {
        last = std::min(last, below);
        if (last > first)
            send(2288, wide(first), wide(last));
        below = first;
    }
    endUndoAction();
}

void TextEdit::newLine() { send(2329); }

void TextEdit::redo(int steps)
{
    send(2011, steps);
    afterUndoRedo();
}

// Makes a new action at each call; true asks for the redo steps, false for the undo steps.
QAction* TextEdit::redoList() { return new UndoListAction(this, true); }
void TextEdit::removeDuplicateLines(int caseSensitivity) { lineOperation("unique", caseSensitivity, true); }

void TextEdit::replace(qlonglong start, qlonglong end, const QString& text)
{
    QTextCodec* textCodec = codec();
    replaceData(start, end, textCodec ? textCodec->fromUnicode(text) : text.toUtf8());
}

void TextEdit::replaceData(qlonglong start, qlonglong end, const QByteArray& bytes)
{
    // A message takes two arguments, so both ends of the range travel in one list.
    send(30027, bytes, QVariantList{wide(start), wide(end)});
}

void TextEdit::reverseLines() { lineOperation("reverse", 0, false); }
void TextEdit::selectSnippetStop(bool forward) { send(30124, forward); }
void TextEdit::setTextMultiChangeEventEnabled(bool enabled) { send(30062, enabled); }
void TextEdit::setUndoEnabled(bool enabled) { send(2012, enabled); }
void TextEdit::shuffleLines() { lineOperation("shuffle", 0, false); }
void TextEdit::sortLines(int caseSensitivity) { lineOperation("sort", caseSensitivity, true); }
void TextEdit::tabify() { emitIndentIfChanged(send(20195)); }
void TextEdit::transposeChar(int spans) { send(20182, spans); }
void TextEdit::transposeWord(int spans) { send(20183, spans); }
void TextEdit::transposeLine(int spans) { send(20184, spans); }

void TextEdit::trim(qlonglong startLine, qlonglong endLine)
{
    // Two undo steps on purpose: each side can be taken back alone.
    trimLeading(startLine, endLine);
    trimTrailing(startLine, endLine);
}

void TextEdit::trimLeading(qlonglong startLine, qlonglong endLine) { send(20023, wide(startLine), wide(endLine)); }
void TextEdit::trimTrailing(qlonglong startLine, qlonglong endLine) { send(20024, wide(startLine), wide(endLine)); }
void TextEdit::uncomment() { send(20044); }
void TextEdit::toggleComment() { send(20229); }

void TextEdit::undo(int steps)
{
    send(2176, steps);
    afterUndoRedo();
}

QAction* TextEdit::undoList() { return new UndoListAction(this, false); }
void TextEdit::untabify() { emitIndentIfChanged(send(20196)); }

void TextEdit::beginUndoAction(const QByteArray& name) { send(2078, name); }
void TextEdit::endUndoAction() { send(2079); }
void TextEdit::resetDocument() { send(30028); }

// Sorting and removing duplicates send the comparison options along. Reverse and shuffle leave
// them out, so the 0 they pass as caseSensitivity goes nowhere.
void TextEdit::lineOperation(const QByteArray& type, int caseSensitivity, bool withCollation)
{
    QVariantMap options{{QStringLiteral("type"), type}};
    if (withCollation) {
        options.insert(QStringLiteral("case"), caseSensitivity);
        options.insert(QStringLiteral("numeric"), false);
        options.insert(QStringLiteral("punctuation"), true);
    }
    send(30076, options);
}

// Has to follow the undo or redo message, because it reads the caret where that step left it.
void TextEdit::afterUndoRedo()
{
    // The caret must never end up inside a collapsed fold.
    send(30056, wide(selectionCaretP()));
}

void TextEdit::emitIndentIfChanged(const QVariant& answer)
{
    // The three values are read after the edit, so listeners get those now in force.
    if (answer.toBool())
        emit indentChanged(useTabPosition(), indentSize(), tabSize());
}
