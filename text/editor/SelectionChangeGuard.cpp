/*
 * Brackets one selection change through the selection's change depth. The guard that raises the
 * depth from 0 acts on entry and exit; a guard nested inside it only counts, so its own Normalise
 * or RevealCaret flag has no effect. A FreezeRanges guard leaves the depth alone and switches
 * change tracking instead.
 */
#include "text/editor/SelectionChangeGuard.h"

#include "text/document/Document.h"
#include "text/editor/Editor.h"
#include "text/editor/Selection.h"

SelectionChangeGuard::SelectionChangeGuard(Editor* editor, int32_t flags)
    : editor_(editor), selection_(&editor->selection()), flags_(flags)
{
    if (flags_ & FreezeRanges) {
        selection_->setTrackChanges(false);
        return;
    }
    const int32_t depth = selection_->changeDepth();
    selection_->setChangeDepth(depth + 1);
    if (depth > 0 || (flags_ & NoRedraw))
        return;
    if (flags_ & Normalise)
        selection_->normalise(true);
    editor_->redrawSelection();
}

// Runs during unwinding too: nothing here may throw.
SelectionChangeGuard::~SelectionChangeGuard()
{
    if (flags_ & FreezeRanges) {
        selection_->setTrackChanges(true);
        return;
    }
    const int32_t depth = selection_->changeDepth() - 1;
    selection_->setChangeDepth(depth);
    if (depth != 0)
        return;
    // Tested before clearNormalised, while the Normalised mark of the state can still be read.
    if ((selection_->state() & Selection::Normalised) && selection_->pendingShift() != 0)
        selection_->flushPendingShift();
    selection_->clearNormalised();
    if (flags_ & NoRedraw)
        return;
    if (flags_ & Normalise)
        selection_->normalise(false);
    if (flags_ & RevealCaret) {
        editor_->refreshCaretState();
        editor_->scrollToSelection(-1, true);
    }
    editor_->redrawSelection();
    editor_->updateFindStateOnSelectionChange();
}
