/*
 * Numbers threads and ties a callback to a thread's finished signal, the two things ThreadLocal
 * needs to match and remove entries.
 */
#include "text/storage/ThreadLocal.h"

#include <QThread>

#include <atomic>

uint64_t ThreadLocalWatcher::currentThreadSerial()
{
    static std::atomic<uint64_t> next{1};
    // Initialised once per thread, on its first call; relaxed order suffices because only
    // uniqueness matters.
    thread_local const uint64_t serial = next.fetch_add(1, std::memory_order_relaxed);
    return serial;
}

Qt::HANDLE ThreadLocalWatcher::currentThreadId()
{
    return QThread::currentThreadId();
}

QMetaObject::Connection ThreadLocalWatcher::watchCurrentThread(std::function<void()> removal)
{
    // No context object: the call is direct, in the finishing thread.
    return QObject::connect(QThread::currentThread(), &QThread::finished, std::move(removal));
}

void ThreadLocalWatcher::unwatch(const QMetaObject::Connection& connection)
{
    if (connection)
        QObject::disconnect(connection);
}
