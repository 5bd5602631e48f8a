#pragma once

#include <QRunnable>

#include <cstdint>

class Document;
struct TaskRecord;

// Runs one task body on the document's pool. A runner queued before the
// document last stopped its tasks (its change counter moved on) does nothing.
// A runner handed to the pool is counted in its task's "queued" until it is
// deleted or has run its body, so that stopping can wait for the pool's
// runners without the pool.
class TaskRunner final : public QRunnable {
public:
    TaskRunner(Document* document, TaskRecord* task, int32_t changeCounter);
    ~TaskRunner() override;

    void run() override;
    // Counts this runner in its task's "queued"; called once, before the pool gets it.
    void countAsQueued();

private:
    void leaveQueue();

    Document* document_;
    TaskRecord* task_;
    int32_t changeCounter_;
    bool counted_ = false;
};
