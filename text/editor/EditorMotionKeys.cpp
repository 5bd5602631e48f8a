// The key commands that move carets and select text objects, and the
// navigation commands beside them: select all, go to a line or a position,
// the word-start query.
#include "text/editor/Editor.h"

#include "app/Tovik.h"
#include "text/document/Document.h"
#include "text/editor/ScriptCount.h"
#include "text/editor/Selection.h"
#include "text/editor/SelectionChangeGuard.h"
#include "text/editor/ViMotionEngine.h"
#include "text/layout/ScrollState.h"
#include "text/layout/ViewStyle.h"

#include <algorithm>

// Defined here, where ViMotionEngine is a complete type. Deleting needs its destructor, while the
// owning pointer can be declared with the class name alone.
void Editor::MotionEngineDeleter::operator()(ViMotionEngine* engine) const
{
    std::default_delete<ViMotionEngine>()(engine);
}

// Creates the engine on the first call and returns the same one afterwards. Callers need no null
// check, and an editor that uses no motions does not build one.
ViMotionEngine& Editor::motionEngine()
{
    if (!motionEngine_)
        motionEngine_.reset(new ViMotionEngine(this));
    return *motionEngine_;
}

// Runs a key command and returns an empty variant; the outcome is told through the handled flag,
// which the default case alone clears.
QVariant Editor::motionKeyCommand(int32_t message, const QVariant& wParam, const QVariant& lParam, bool* handled)
{
    *handled = true;
    switch (message) {
    case 2324:
        setOvertype(!overtype());
        break;
    case 2325:
        cancelPopups();
        break;
    case 2329:
        insertNewLine();
        break;
    case 2330:
        if (!doc_->isReadOnly())
            insertTypedText("\f", 1, 0);
        break;
    // The keys step the zoom by one from its present value: at zoom 3, message 2333 asks for 4 and
    // 2334 for 2.
    case 2333:
    case 2334:
        // The clamping to the allowed zoom levels is the zoom message's.
        dispatchMessage(2373, QVariant(viewStyle_->zoom() + (message == 2333 ? 1 : -1)), QVariant());
        break;
    case 2342:
    case 2343:
        setTopDisplayLine(topDisplayLine() + (message == 2342 ? 1 : -1));
        moveCaretInsideView();
        break;
    case 20191:
        // The low byte alone names the object: 0x169 is passed on as 0x69.
        motionEngine().selectObject(wParam.toInt() & 0xFF);
        break;
    case 20192:
        motionEngine().moveCarets(wParam.toInt(), scriptCount(lParam));
        break;
    case 20193:
    case 20194:
        motionEngine().extendSelection(message == 20193 ? SelectionRange::StreamSelection
                                                        : SelectionRange::ColumnSelection,
                                       wParam.toInt(), scriptCount(lParam));
        break;
    default:
        *handled = false;
        break;
    }
    return QVariant();
}

void Editor::selectAll()
{
    SelectionChangeGuard guard(this, 0);
    selection_->setSingle(SelectionRange(SelectionPosition(0), SelectionPosition(doc_->length()),
                                         SelectionRange::StreamSelection));
}

void Editor::gotoLine(int64_t line, int32_t location)
{
    // Lines out of range go to the nearest end: in a document of 100 lines, 250 becomes 99 and -3
    // becomes 0. The inner max keeps the upper bound from dropping below 0, which std::clamp
    // requires.
    const int64_t target = std::clamp<int64_t>(line, 0, std::max<int64_t>(0, doc_->lineCount() - 1));
    scrollLineToLocation(target, Tovik::DocumentLine, location);
    moveCaretTo(SelectionPosition(doc_->positionFromLine(target)), SelectionRange::Caret);
}

void Editor::gotoPosition(int64_t position)
{
    // A negative position is ignored, where gotoLine would clamp a negative line to the first.
    if (position < 0)
        return;
    const SelectionPosition target = makeValid(SelectionPosition(position));
    // The view scrolls only if the target is out of sight, so a short jump does not shift the
    // text. The test uses the corrected position, the same one the caret then moves to.
    if (!isPositionVisible(target, false))
        scrollToPosition(target);
    moveCaretTo(target, SelectionRange::Caret);
}

int64_t Editor::wordStartPosition(int64_t position, bool onlyWordCharacters) const
{
    // The direction -1 makes the search run backwards from the position.
    return doc_->nextWordBoundary(position, -1, onlyWordCharacters);
}
