#pragma once

class Document;

// Lets the background tasks run while the GUI thread waits for them inside an
// editing group: flushes the pending modification and queues the lexer on
// entry, and stops every task again on exit, so the open group finds them
// stopped. Outside an editing group it does nothing.
class TaskResumeGuard {
public:
    explicit TaskResumeGuard(Document* document);
    ~TaskResumeGuard();
    TaskResumeGuard(const TaskResumeGuard&) = delete;
    TaskResumeGuard& operator=(const TaskResumeGuard&) = delete;

    bool isActive() const { return active_; }

private:
    Document* document_;
    bool active_;
};
