#pragma once

#include "app/ScriptPause.h"

#include <cstdint>
#include <optional>

class Document;

// One editing group of a document: opens an undo action (unless NoUndoAction),
// and on the outermost level stops the document's background tasks, reports
// the group to the watchers when it closes, queues the tasks again and reports
// a changed save state (HoldTasks leaves the tasks stopped for the caller to
// queue later). Groups nest; only the outermost does the work. A script that
// made the edit waits for it: the group's time is not the script's.
class UndoGroupGuard {
public:
    // ContinueLast: the changes join the newest undo action where it can be
    // opened again (Document::continueUndoAction), else make one as usual.
    enum Flag : int32_t { NoUndoAction = 1, MayMerge = 2, ShiftMode = 4, ContinueLast = 8, HoldTasks = 16 };

    UndoGroupGuard(Document* document, const char* actionName, int32_t flags);
    ~UndoGroupGuard();
    UndoGroupGuard(const UndoGroupGuard&) = delete;
    UndoGroupGuard& operator=(const UndoGroupGuard&) = delete;

private:
    Document* document_;
    int32_t flags_;
    bool outermost_ = false;
    bool wasAtSavePoint_ = false;
    // Outermost only; it ends after the destructor's body, whose closing
    // work is the edit's too.
    std::optional<ScriptPause> scriptPause_;
};
