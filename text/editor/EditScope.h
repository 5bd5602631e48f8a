#pragma once

#include "app/ScriptPause.h"

#include <cstdint>
#include <memory>

class Editor;
class SelectionChangeGuard;
class UndoGroupGuard;

// The frame of every editing command: an undo group on the editor's document,
// then a selection change on the editor. The undo group closes first, so the
// document reports the group while the selection change is still open, and the
// selection's normalisation, scrolling and redraw come last. A script that
// gave the command waits for it: the command's time is not the script's.
class EditScope {
public:
    EditScope(Editor* editor, const char* actionName, int32_t selectionFlags, int32_t undoFlags);
    ~EditScope();
    EditScope(const EditScope&) = delete;
    EditScope& operator=(const EditScope&) = delete;

private:
    ScriptPause pause_;
    std::unique_ptr<UndoGroupGuard> undoGroup_;
    std::unique_ptr<SelectionChangeGuard> selectionChange_;
};
