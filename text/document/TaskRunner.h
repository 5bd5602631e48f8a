#pragma once

#include <QRunnable>

#include <cstdint>

class Document;
struct TaskRecord;

// Runs one task body on the document's pool. A runner queued before the
// document last stopped its tasks (its change counter moved on) does nothing.
class TaskRunner final : public QRunnable {
public:
    TaskRunner(Document* document, TaskRecord* task, int32_t changeCounter);
    ~TaskRunner() override;

    void run() override;

private:
    Document* document_;
    TaskRecord* task_;
    int32_t changeCounter_;
};
