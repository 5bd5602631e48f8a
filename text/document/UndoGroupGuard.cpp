/*
 * Opens an editing group in the constructor and closes it in the destructor; the depth found on
 * entry decides which guard is the outermost.
 */
#include "text/document/UndoGroupGuard.h"

#include "text/document/Document.h"

UndoGroupGuard::UndoGroupGuard(Document* document, const char* actionName, int32_t flags)
    : document_(document), flags_(flags)
{
    const int32_t depthBefore = document_->editGroupDepth();
    if (depthBefore == 0)
        scriptPause_.emplace();
    if (!(flags_ & NoUndoAction) && !((flags_ & ContinueLast) && document_->continueUndoAction()))
        document_->beginUndoAction(actionName);
    document_->enterEditGroup();
    // A nested guard leaves with outermost_ still false, so its destructor ends the undo action,
    // if it has one, and lowers the depth, no more.
    if (depthBefore > 0)
        return;
    outermost_ = true;
    document_->notifyEditGroupStart();
    document_->stopBackgroundTasks();
    if (flags_ & ShiftMode)
        document_->setShiftMode(true);
    // Read before the group's edits, for the destructor to compare with: a group that leaves the
    // save point and comes back to it reports nothing.
    wasAtSavePoint_ = document_->savePointRelation(true) == 0;
}

UndoGroupGuard::~UndoGroupGuard()
{
    if (!(flags_ & NoUndoAction))
        document_->endUndoAction((flags_ & MayMerge) != 0);
    document_->leaveEditGroup();
    if (!outermost_)
        return;
    document_->notifyEditGroupEnd();
    if (!(flags_ & HoldTasks))
        document_->restartMatchScanners();
    if (flags_ & ShiftMode)
        document_->setShiftMode(false);
    // Also without undo collection: an edit then leaves the save point for good.
    const bool atSavePoint = document_->savePointRelation(true) == 0;
    if (atSavePoint != wasAtSavePoint_)
        document_->reportSavePoint(atSavePoint);
}
