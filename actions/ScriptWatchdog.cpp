/*
 * Keeps a stack of script runs, charges the innermost for its time, and interrupts its engine from
 * a second thread when the time is up. begin and end push and pop the stack, pause and resume stop
 * and restart one run's clock, and their changes wake watch, which then works out the deadline
 * anew. The mutex guards the runs, the counters and the quit flag, while the window filter is
 * handled outside it. Calls of begin and end must pair up, because end takes whichever run is on
 * top.
 */
#include "actions/ScriptWatchdog.h"

#include "app/ScriptPause.h"

#include <QCoreApplication>
#include <QEvent>
#include <QJSEngine>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace {

// How long a GUI thread that turns an event loop may take to answer. Past
// it, the thread is taken to be held by the script.
constexpr std::chrono::milliseconds kAnswerGrace(500);

// Holds a pause for each dialog or menu that is shown while a script runs:
// the script waits for the user there, whether or not the GUI thread is
// free to answer meanwhile (a dialog filling a long list is not).
class ShownWindowPauses : public QObject {
public:
    // Returns false on every path: the filter only looks on, and the event still reaches its
    // receiver.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::Show && type != QEvent::Hide)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || !widget->isWindow() || !(widget->isModal() || widget->windowType() == Qt::Popup))
            return false;
        // A widget destroyed while shown may leave a null pointer here; dropping its pair first
        // lets its pause go.
        forgetGone();
        auto held = std::find_if(pauses_.begin(), pauses_.end(), [widget](const auto& p) { return p.first == widget; });
        if (type == QEvent::Show && held == pauses_.end())
            pauses_.emplace_back(widget, std::make_unique<ScriptPause>());
        else if (type == QEvent::Hide && held != pauses_.end())
            pauses_.erase(held);
        return false;
    }
    void clear() { pauses_.clear(); }

private:
    void forgetGone()
    {
        pauses_.erase(std::remove_if(pauses_.begin(), pauses_.end(), [](const auto& p) { return !p.first; }),
                      pauses_.end());
    }

    std::vector<std::pair<QPointer<QWidget>, std::unique_ptr<ScriptPause>>> pauses_;
};

} // namespace

ScriptWatchdog::ScriptWatchdog()
{
    // Both functions look the instance up when called, not here, where it is still being
    // constructed.
    ScriptPause::setClock({[] { return instance().pause(); }, [](uint64_t serial) { instance().resume(serial); }});
}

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
    bool first = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        first = runs_.empty();
        // The serial is raised before use, so the first run gets 1 and 0 stays free to mean "no
        // run".
        runs_.push_back(Run{engine, budget, Clock::duration::zero(), Clock::now(), 0, ++serial_, false});
        if (!thread_.joinable())
            thread_ = std::thread([this] { watch(); });
    }
    changed_.notify_all();
    QCoreApplication* app = QCoreApplication::instance();
    if (first && app) {
        if (!windowWatch_)
            windowWatch_ = std::make_unique<ShownWindowPauses>();
        app->installEventFilter(windowWatch_.get());
    }
}

bool ScriptWatchdog::end()
{
    bool stopped = false;
    bool last = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (runs_.empty())
            return false;
        const Run run = runs_.back();
        runs_.pop_back();
        last = runs_.empty();
        stopped = run.stopped;
        // Lifted under the same lock under which watch sets it: once the run is popped, no late
        // interruption can follow for it.
        if (stopped && run.engine)
            run.engine->setInterrupted(false);
    }
    changed_.notify_all();
    if (last && windowWatch_) {
        if (QCoreApplication* app = QCoreApplication::instance())
            app->removeEventFilter(windowWatch_.get());
        // Called with the mutex free, since a pause let go here may come back through resume,
        // which locks it.
        static_cast<ShownWindowPauses*>(windowWatch_.get())->clear();
    }
    return stopped;
}

void ScriptWatchdog::forget(QJSEngine* engine)
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (Run& run : runs_) {
        // The run stays on the stack without its engine, so that end still finds one run for each
        // begin.
        if (run.engine == engine)
            run.engine = nullptr;
    }
}

uint64_t ScriptWatchdog::pause()
{
    uint64_t serial = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (runs_.empty())
            return 0;
        Run& run = runs_.back();
        // Only the first of several overlapping pauses charges time. With a budget of 1000 ms and
        // 300 ms run, spent becomes 300; when the last pause goes, since is set to now and the
        // deadline lies 700 ms ahead.
        if (run.pauses++ == 0)
            run.spent += Clock::now() - run.since;
        serial = run.serial;
    }
    changed_.notify_all();
    return serial;
}

void ScriptWatchdog::resume(uint64_t serial)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto run = std::find_if(runs_.begin(), runs_.end(), [serial](const Run& r) { return r.serial == serial; });
        if (run == runs_.end() || run->pauses == 0)
            return;
        if (--run->pauses == 0)
            run->since = Clock::now();
    }
    changed_.notify_all();
}

// The caller holds the mutex.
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
        if (runs_.empty() || runs_.back().stopped || innermostPaused()) {
            changed_.wait(lock);
            continue;
        }
        const uint64_t serial = runs_.back().serial;
        const Clock::time_point deadline = runs_.back().deadline();
        // A pause taken and given back meanwhile moves the deadline on.
        auto clockMoved = [&] {
            return quitting_ || !watching(serial) || innermostPaused() || runs_.back().deadline() != deadline;
        };
        if (changed_.wait_until(lock, deadline, clockMoved))
            continue;
        // Noted before asking, so an answer that arrives before the lock is taken again still
        // counts. The lock is dropped because the answer needs it.
        const uint64_t answered = answers_;
        lock.unlock();
        askForSignOfLife();
        lock.lock();
        if (changed_.wait_for(lock, kAnswerGrace, [&] { return clockMoved() || answers_ != answered; })) {
            if (watching(serial) && answers_ != answered) {
                runs_.back().spent = Clock::duration::zero();
                runs_.back().since = Clock::now();
            }
            continue;
        }
        // The lock is held and the clock has not moved, so the top run is still the one whose
        // deadline passed.
        Run& run = runs_.back();
        run.stopped = true;
        if (run.engine)
            run.engine->setInterrupted(true);
    }
}
