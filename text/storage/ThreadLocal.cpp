#include "text/storage/ThreadLocal.h"

#include <QThread>

#include <atomic>

ThreadLocalWatcher::ThreadLocalWatcher() = default;
ThreadLocalWatcher::~ThreadLocalWatcher() = default;

uint64_t ThreadLocalWatcher::currentThreadSerial()
{
    static std::atomic<uint64_t> next{1};
    thread_local const uint64_t serial = next.fetch_add(1, std::memory_order_relaxed);
    return serial;
}

Qt::HANDLE ThreadLocalWatcher::currentThreadId()
{
    return QThread::currentThreadId();
}

QMetaObject::Connection ThreadLocalWatcher::watchCurrentThread()
{
    const Qt::HANDLE id = QThread::currentThreadId();
    const uint64_t serial = currentThreadSerial();
    // The watcher lives in the creating thread, so the removal is queued there
    // and never runs while the finishing thread still uses its entry.
    return connect(QThread::currentThread(), &QThread::finished, this,
                   [this, id, serial] { removeThreadEntry(id, serial); });
}
