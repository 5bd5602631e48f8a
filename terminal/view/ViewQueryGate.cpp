#include "terminal/view/ViewQueryGate.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

struct GateState {
    std::mutex mutex;
    std::condition_variable changed;
};

GateState& gate()
{
    static GateState state;
    return state;
}

// One question in flight: the asker gives up on it only while the GUI thread
// has not started on it, so the references the question holds stay valid
// for as long as it can run.
struct Question {
    bool running = false;
    bool done = false;
    bool abandoned = false;
};

// How often a waiting asker looks whether its thread is being stopped.
constexpr std::chrono::milliseconds stopCheck(50);

} // namespace

bool ViewQueryGate::ask(const std::function<void()>& question)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return false;
    if (QThread::currentThread() == application->thread()) {
        question();
        return true;
    }
    GateState& state = gate();
    auto pending = std::make_shared<Question>();
    const bool posted = QMetaObject::invokeMethod(
        application,
        [pending, question] {
            GateState& shared = gate();
            {
                std::lock_guard<std::mutex> lock(shared.mutex);
                if (pending->abandoned)
                    return;
                pending->running = true;
            }
            question();
            {
                std::lock_guard<std::mutex> lock(shared.mutex);
                pending->done = true;
            }
            shared.changed.notify_all();
        },
        Qt::QueuedConnection);
    if (!posted)
        return false;
    QThread* own = QThread::currentThread();
    std::unique_lock<std::mutex> lock(state.mutex);
    while (!pending->done) {
        if (!pending->running && own->isInterruptionRequested()) {
            pending->abandoned = true;
            return false;
        }
        state.changed.wait_for(lock, stopCheck);
    }
    return true;
}
