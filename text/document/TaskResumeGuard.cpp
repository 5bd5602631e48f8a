/*
 * Reads the group depth once, on entry, so that the destructor acts just when the constructor did,
 * even if the depth has changed since.
 */
#include "text/document/TaskResumeGuard.h"

#include "text/document/Document.h"

TaskResumeGuard::TaskResumeGuard(Document* document)
    : document_(document), active_(document->editGroupDepth() != 0)
{
    if (!active_)
        return;
    document_->flushPendingModification();
    if (document_->languagePassesOn())
        document_->queueTask(document_->lexerTask());
}

TaskResumeGuard::~TaskResumeGuard()
{
    if (active_)
        document_->stopBackgroundTasks();
}
