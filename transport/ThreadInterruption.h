#pragma once

#include <QThread>

// Whether the thread that runs a blocking SSH step has been asked to stop; the
// long waits of those steps look at it between tries.
inline bool interruptionRequested()
{
    QThread* thread = QThread::currentThread();
    return thread && thread->isInterruptionRequested();
}
