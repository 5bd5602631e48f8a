/*
 * Gives painting its view of the editor, read live at each call. Selection queries go through one
 * builder, which turns the editor's ranges into the pieces to be drawn and finds the main one
 * among them. Caret queries depend on content kind, key mode and any drag in progress. The hex and
 * text cell queries walk along a row: the caller keeps the cursor, and each call writes back where
 * the editor left it.
 */
#include "text/editor/EditorLinePaintHost.h"

#include "app/Tovik.h"
#include "text/document/Document.h"
#include "text/editor/Editor.h"
#include "text/editor/Selection.h"
#include "text/editor/SelectionLayoutPosition.h"
#include "text/layout/TextStyle.h"
#include "text/layout/ViewStyle.h"

#include <limits>

EditorLinePaintHost::EditorLinePaintHost(Editor* editor)
    : editor_(editor)
{
}

EditorLinePaintHost::~EditorLinePaintHost() = default;

Document* EditorLinePaintHost::document() const
{
    return editor_->document();
}

DisplayLineModel* EditorLinePaintHost::displayLines() const
{
    return editor_->displayLineModel();
}

TextStyle* EditorLinePaintHost::schemeStyle(const QByteArray& key) const
{
    return editor_->viewStyle().styleOrFallback(key);
}

int32_t EditorLinePaintHost::contentKind() const
{
    return editor_->contentKind();
}

double EditorLinePaintHost::scrollX() const
{
    return static_cast<double>(editor_->horizontalScroll());
}

EditorLinePaintHost::PaintRanges EditorLinePaintHost::paintRanges() const
{
    // A column range held by its two corners is painted as the pieces it
    // covers on each display line, as if it had been expanded: drawn as one
    // stream range it would take in whole lines between its corners.
    const Selection& selection = editor_->selection();
    const int count = selection.rangeCount();
    const int main = selection.mainIndex();
    PaintRanges out;
    // This is only a starting size: a column range can add several pieces, so the result may hold
    // more entries than the selection has ranges.
    out.ranges.reserve(static_cast<size_t>(count));
    std::vector<SelectionRange> pieces;
    for (int i = 0; i < count; ++i) {
        const SelectionRange r = selection.rangeAt(static_cast<uint32_t>(i));
        pieces.clear();
        // A column range that lies on one display line is already a single piece and is passed on
        // as it is.
        if (r.isColumn() && !selection.isColumnOnOneLine(r))
            selection.expandColumn(r, pieces, 0, std::numeric_limits<int64_t>::max());
        // Covers plain ranges, one-line columns and an expansion that yields nothing, so each
        // selection range gives at least one entry and the main index always has one to point at.
        if (pieces.empty())
            pieces.push_back(r);
        if (i == main) {
            // The main caret stands on the corner line of the caret.
            const bool caretLast = !(r.caret() < r.anchor());
            // Must run before this range's pieces are appended, since the size of the list is then
            // the index of its first piece. With two entries already there and three pieces, a
            // caret at or after the anchor gives 2 + 3 - 1 = 4, and a caret before it gives 2.
            // This relies on the pieces coming in document order.
            out.main = static_cast<int>(out.ranges.size()) + (caretLast ? static_cast<int>(pieces.size()) - 1 : 0);
        }
        for (const SelectionRange& piece : pieces) {
            Range range;
            range.caret = toLayout(piece.caret());
            range.anchor = toLayout(piece.anchor());
            out.ranges.push_back(range);
            out.rectangular.push_back(piece.isColumn());
        }
    }
    return out;
}

std::vector<LinePaintHost::Range> EditorLinePaintHost::selectionRanges() const
{
    // This and the two queries below each rebuild the list, so their indexes agree only while
    // selection and wrapping stay unchanged between the calls.
    return paintRanges().ranges;
}

int EditorLinePaintHost::mainRangeIndex() const
{
    return paintRanges().main;
}

bool EditorLinePaintHost::rangeRectangular(int index) const
{
    const PaintRanges all = paintRanges();
    // The index counts painted pieces, not the selection's own ranges; one outside the list gives
    // false.
    return index >= 0 && index < static_cast<int>(all.rectangular.size()) && all.rectangular[static_cast<size_t>(index)];
}

bool EditorLinePaintHost::allowsVirtualSpace(bool rounding) const
{
    return editor_->virtualSpaceAllowed(rounding);
}

bool EditorLinePaintHost::terminalNormalMode() const
{
    return editor_->keyMode() == Tovik::NormalMode;
}

int64_t EditorLinePaintHost::inputPosition() const
{
    // A cursor the host hides is drawn neither as a caret nor as a block's
    // inverted cell: a full-screen program hides it while it draws.
    return editor_->inputPositionVisible() ? editor_->inputPosition().position() : -1;
}

int64_t EditorLinePaintHost::caretDisplayLine() const
{
    // A valid drag position skips this branch, so during a drag the drop row is reported in a
    // terminal too. A result of -1 means that no row is the caret's.
    if (editor_->contentKind() == Editor::TerminalContent && editor_->keyMode() == Tovik::NormalMode
        && !editor_->dragPosition().isValid()) {
        // The host's cursor is the caret. A full-screen program (the
        // alternate screen) or one that hides the cursor draws its own
        // marks: a tint of the row there would be on a row it never chose.
        if (!editor_->inputPositionVisible() || editor_->document()->tailStart() != INT64_MAX)
            return -1;
        return editor_->displayLineFromPosition(editor_->inputPosition());
    }
    if (editor_->dragPosition().isValid())
        return editor_->displayLineFromPosition(editor_->dragPosition());
    return editor_->displayLineFromPosition(editor_->selection().mainCaret());
}

bool EditorLinePaintHost::hidesSelection() const
{
    return editor_->selectionHidden();
}

bool EditorLinePaintHost::reversedScreen() const
{
    return editor_->screenReversed();
}

bool EditorLinePaintHost::hasFocus() const
{
    return editor_->hasFocus();
}

Tovik::KeyMode EditorLinePaintHost::keyMode() const
{
    return static_cast<Tovik::KeyMode>(editor_->keyMode());
}

bool EditorLinePaintHost::overtype() const
{
    return editor_->overtype();
}

bool EditorLinePaintHost::isCaretDrawn() const
{
    if (editor_->selectionHidden())
        return false;
    // A command caret word that is not zero replaces the caret state as a whole; the two are not
    // merged. Its own bits must then include both the active and the phase-on bit for the caret to
    // show.
    const int32_t state = editor_->commandCaretWord() ? editor_->commandCaretWord() : editor_->caretState();
    return (state & Editor::CaretActive) && (state & Editor::CaretPhaseOn) && editor_->viewStyle().caretWidth > 0.0;
}

bool EditorLinePaintHost::blinkVisible() const
{
    return editor_->textBlinkPhase();
}

void EditorLinePaintHost::noteBlinkingText() const
{
    // Writes to the editor although the method is const, which works because the host holds a
    // plain pointer to it.
    editor_->setTextBlinkSeen(true);
}

QColor EditorLinePaintHost::terminalCaretColor() const
{
    return editor_->remoteCaretColor();
}

LayoutPosition EditorLinePaintHost::dropPosition() const
{
    // Without a drag in progress the caller gets a default position instead of a converted invalid
    // one.
    if (!editor_->dragPosition().isValid())
        return LayoutPosition();
    return toLayout(editor_->dragPosition());
}

int64_t EditorLinePaintHost::linesOnScreen() const
{
    return editor_->linesOnScreen(false);
}

int32_t EditorLinePaintHost::hexColumns() const
{
    return editor_->hexColumns();
}

double EditorLinePaintHost::columnGapUnits(int64_t position) const
{
    return editor_->columnGapUnits(SelectionPosition(position));
}

double EditorLinePaintHost::fixedLineWidth() const
{
    return editor_->fixedLineWidth();
}

QString EditorLinePaintHost::nextHexDigit(LayoutPosition* cursor) const
{
    QString text;
    // The width is dropped, but the cursor still moves as in the full call, so mixing the two
    // forms on one cursor keeps the walk in step.
    hexDigitCell(cursor, &text);
    return text;
}

QString EditorLinePaintHost::nextTextCell(int64_t* position) const
{
    QString text;
    textColumnCell(position, &text);
    return text;
}

double EditorLinePaintHost::hexDigitCell(LayoutPosition* cursor, QString* text) const
{
    // All three parts of the cursor go into the editor's position type and come back afterwards,
    // so virtual space and the wrap-end side survive from one cell to the next.
    SelectionPosition cell(cursor->position, cursor->virtualSpace, cursor->atWrapEnd);
    const double width = editor_->nextHexDigit(&cell, text);
    *cursor = toLayout(cell);
    return width;
}

double EditorLinePaintHost::textColumnCell(int64_t* position, QString* text) const
{
    // Only the plain position is carried between calls here; each cell starts without virtual
    // space or a wrap-end mark.
    SelectionPosition cell(*position);
    const double width = editor_->nextTextCell(&cell, text);
    *position = cell.position();
    return width;
}
