// The editor's undo and redo commands: the document replays the actions and
// hands back their selections; the editor only steps and clears the way.
#include "text/editor/Editor.h"

#include "text/document/Document.h"
#include "text/editor/EditCommand.h"
#include "text/editor/EditScope.h"
#include "text/editor/Selection.h"
#include "text/storage/UndoHistory.h"

void Editor::undo(int64_t count)
{
    if (doc_->canUndo())
        undoRedoSteps(false, count);
}

void Editor::redo(int64_t count)
{
    if (doc_->canRedo())
        undoRedoSteps(true, count);
}

void Editor::undoRedoSteps(bool redo, int64_t count)
{
    if (count <= 0)
        return;
    const EditCommand& c = EditCommands::kUndoRedo;
    EditScope scope(this, c.actionName, c.selectionFlags, c.undoFlags);
    cancelPopups();
    const QByteArray kept = serializeSelection();
    for (int64_t i = 0; i < count; ++i) {
        if (redo ? !doc_->canRedo() : !doc_->canUndo())
            break;
        if (i == 0) {
            // The replay brings back the selection stored with the action.
            selection_->setSingle(SelectionRange());
            dragPosition_ = SelectionPosition();
        }
        if (!doc_->performUndoStep(redo, this, true)) {
            // A refused first step (a read-only text) leaves the view as it was.
            if (i == 0)
                restoreSelection(kept);
            break;
        }
    }
}
