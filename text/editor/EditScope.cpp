/*
 * Opens an undo group and then a selection change, and closes them in that same order.
 */
#include "text/editor/EditScope.h"

#include "text/document/UndoGroupGuard.h"
#include "text/editor/Editor.h"
#include "text/editor/SelectionChangeGuard.h"

EditScope::EditScope(Editor* editor, const char* actionName, int32_t selectionFlags, int32_t undoFlags)
    : undoGroup_(std::make_unique<UndoGroupGuard>(editor->document(), actionName, undoFlags)),
      selectionChange_(std::make_unique<SelectionChangeGuard>(editor, selectionFlags))
{
}

EditScope::~EditScope()
{
    // Explicit, because members would otherwise be destroyed in reverse, selection change first.
    undoGroup_.reset();
    selectionChange_.reset();
}
