#pragma once

#include <QObject>
#include <QPointer>

class QThread;
class SuperSession;

// The owner, in the GUI thread, of one session's thread and of the session
// (its worker) that runs there. The thread's start sets the session going;
// replacing the worker or destroying this object stops the thread and
// disposes of the session.
//
// Stopping first interrupts the session's blocking transport calls, then
// quits the thread's loop and waits for it for a bounded time: a session
// thread that is still blocked then (waiting on the GUI thread, say) is left
// to end by itself and deletes itself and its session when it does, instead
// of holding the GUI thread for good.
//
// GUI thread only.
class SessionThread : public QObject {
    Q_OBJECT

public:
    explicit SessionThread(QObject* parent = nullptr);
    ~SessionThread() override;

    // Takes the session; the previous one is stopped and deleted. The thread
    // is made on first need and kept for later workers; it is not started.
    void setWorker(SuperSession* worker);
    SuperSession* worker() const { return worker_.data(); }
    QThread* thread() const { return thread_; }

    void start();
    void stop();

    // How long stop waits for the thread to leave its loop.
    static constexpr int stopWaitMs = 5000;

Q_SIGNALS:
    void started();

private:
    void disposeWorker();

    QPointer<SuperSession> worker_;
    QThread* thread_ = nullptr;
};
