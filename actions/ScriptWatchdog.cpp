#include "actions/ScriptWatchdog.h"

#include <QCoreApplication>
#include <QJSEngine>

namespace {

// How long a GUI thread that turns an event loop may take to answer. Past
// it, the thread is taken to be held by the script.
constexpr std::chrono::milliseconds kAnswerGrace(500);

} // namespace

ScriptWatchdog& ScriptWatchdog::instance()
{
    static ScriptWatchdog watchdog;
    return watchdog;
}

ScriptWatchdog::~ScriptWatchdog()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quitting_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void ScriptWatchdog::begin(QJSEngine* engine, std::chrono::milliseconds budget)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        runs_.push_back(Run{engine, budget, Clock::now() + budget, ++serial_, false});
        if (!thread_.joinable())
            thread_ = std::thread([this] { watch(); });
    }
    changed_.notify_all();
}

bool ScriptWatchdog::end()
{
    bool stopped = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (runs_.empty())
            return false;
        const Run run = runs_.back();
        runs_.pop_back();
        stopped = run.stopped;
        if (stopped && run.engine)
            run.engine->setInterrupted(false);
    }
    changed_.notify_all();
    return stopped;
}

void ScriptWatchdog::forget(QJSEngine* engine)
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (Run& run : runs_) {
        if (run.engine == engine)
            run.engine = nullptr;
    }
}

bool ScriptWatchdog::watching(uint64_t serial) const
{
    return !runs_.empty() && runs_.back().serial == serial;
}

void ScriptWatchdog::askForSignOfLife()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    // A posted call runs only when the GUI thread turns an event loop.
    QMetaObject::invokeMethod(
        app,
        [this] {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                ++answers_;
            }
            changed_.notify_all();
        },
        Qt::QueuedConnection);
}

void ScriptWatchdog::watch()
{
    std::unique_lock<std::mutex> lock(mutex_);
    while (!quitting_) {
        if (runs_.empty() || runs_.back().stopped) {
            changed_.wait(lock);
            continue;
        }
        const uint64_t serial = runs_.back().serial;
        const Clock::time_point deadline = runs_.back().deadline;
        if (changed_.wait_until(lock, deadline, [&] { return quitting_ || !watching(serial); }))
            continue;
        const uint64_t answered = answers_;
        lock.unlock();
        askForSignOfLife();
        lock.lock();
        if (changed_.wait_for(lock, kAnswerGrace,
                              [&] { return quitting_ || !watching(serial) || answers_ != answered; })) {
            if (watching(serial) && answers_ != answered)
                runs_.back().deadline = Clock::now() + runs_.back().budget;
            continue;
        }
        Run& run = runs_.back();
        run.stopped = true;
        if (run.engine)
            run.engine->setInterrupted(true);
    }
}
