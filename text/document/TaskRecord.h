#pragma once

#include "app/SpinLock.h"

#include <atomic>
#include <cstdint>

class Document;

// One background task of a document: its body, the lock held while the body
// runs, the byte that asks it to stop, how many bodies run now and how many
// runners of it the pool still holds. Owned by the document; see TaskRunner
// for how a body is run.
struct TaskRecord {
    using Body = bool (*)(Document& document, int slot);

    TaskRecord(Body body, int slot)
        : body(body), slot(slot)
    {
    }
    TaskRecord(const TaskRecord&) = delete;
    TaskRecord& operator=(const TaskRecord&) = delete;

    bool isCancelled() const { return cancel.load(std::memory_order_acquire) != 0; }
    // Sets the cancel byte, then waits for a running body by taking its lock.
    void cancelAndWait()
    {
        cancel.store(1, std::memory_order_release);
        lock.lock();
        lock.unlock();
    }

    Body body;
    int slot;
    SpinLock lock;
    std::atomic<uint8_t> cancel{0};
    std::atomic<int32_t> running{0};
    std::atomic<int32_t> queued{0};
};
