#include "session/SessionThread.h"

#include "session/SuperSession.h"

#include <QDeadlineTimer>
#include <QThread>

SessionThread::SessionThread(QObject* parent)
    : QObject(parent)
{
}

SessionThread::~SessionThread()
{
    stop();
    disposeWorker();
    if (thread_ && !thread_->isRunning())
        delete thread_;
    thread_ = nullptr;
}

void SessionThread::setWorker(SuperSession* worker)
{
    if (worker == worker_)
        return;
    stop();
    disposeWorker();
    worker_ = worker;
    if (!worker)
        return;
    if (!thread_) {
        thread_ = new QThread(this);
        connect(thread_, &QThread::started, this, &SessionThread::started);
    }
    worker->moveToThread(thread_);
    // The session's start runs on its own thread, as the first thing there.
    connect(thread_, &QThread::started, worker, &SuperSession::start, Qt::DirectConnection);
    connect(thread_, &QThread::finished, worker, &QObject::deleteLater);
}

void SessionThread::start()
{
    if (thread_ && !thread_->isRunning())
        thread_->start(QThread::InheritPriority);
}

void SessionThread::stop()
{
    if (!thread_ || !thread_->isRunning())
        return;
    if (worker_)
        worker_->interrupt();
    thread_->requestInterruption();
    thread_->quit();
    if (thread_->wait(QDeadlineTimer(stopWaitMs)))
        return;
    // Still blocked: let the thread finish on its own. It takes its session
    // (finished -> deleteLater) and then itself; nobody here waits for it.
    QThread* stuck = thread_;
    thread_ = nullptr;
    worker_ = nullptr;
    stuck->setParent(nullptr);
    disconnect(stuck, nullptr, this, nullptr);
    connect(stuck, &QThread::finished, stuck, &QObject::deleteLater);
}

void SessionThread::disposeWorker()
{
    SuperSession* worker = worker_.data();
    worker_ = nullptr;
    if (!worker)
        return;
    // A worker whose thread ran was deleted when the thread finished, and
    // QPointer saw it go. One whose thread never ran has no event loop to
    // delete it later; nothing else touches it, so it goes now.
    delete worker;
}
