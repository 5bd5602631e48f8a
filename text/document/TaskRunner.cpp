#include "text/document/TaskRunner.h"

#include "text/document/Document.h"
#include "text/document/TaskLeftovers.h"
#include "text/document/TaskRecord.h"

TaskRunner::TaskRunner(Document* document, TaskRecord* task, int32_t changeCounter)
    : document_(document), task_(task), changeCounter_(changeCounter)
{
    setAutoDelete(true);
}

TaskRunner::~TaskRunner()
{
    leaveQueue();
}

void TaskRunner::countAsQueued()
{
    counted_ = true;
    task_->queued.fetch_add(1, std::memory_order_acq_rel);
}

void TaskRunner::run()
{
    if (document_->changeCounter() != changeCounter_ || task_->isCancelled())
        return;
    TaskLeftovers leftovers;
    {
        SpinLockGuard guard(task_->lock);
        if (task_->isCancelled())
            return;
        document_->taskStarted();
        task_->running.fetch_add(1, std::memory_order_acq_rel);
        task_->body(*document_, task_->slot);
        task_->running.fetch_sub(1, std::memory_order_acq_rel);
        document_->taskFinished();
    }
    // Done with the document: a stop waiting for this runner to leave need
    // not wait for what the body let go of as well.
    leaveQueue();
    leftovers.free();
}

void TaskRunner::leaveQueue()
{
    if (counted_)
        task_->queued.fetch_sub(1, std::memory_order_acq_rel);
    counted_ = false;
}
