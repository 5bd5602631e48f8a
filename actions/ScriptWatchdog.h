#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class QJSEngine;
class QObject;

// Stops scripts that hold the GUI thread past their time budget, so a script
// that never ends cannot take the program with it. Runs nest (a script may
// run another); the innermost one is watched. The budget is spent only while
// the script's own code runs: native work it waits for (a ScriptPause: a
// save, a load, a search) and a dialog or menu it opened, for as long as that
// is shown, stop its clock. Past its deadline the watchdog asks the GUI
// thread for a sign of life: a thread that turns an event loop answers, and
// the run gets a fresh budget; a thread that does not answer is held by the
// script, and its engine is interrupted. The engine stays interrupted until
// that run ends, so the script cannot catch the stop and carry on.
//
// One for the process: every window's scripts run on the one GUI thread.
// begin, end, forget, pause and resume are called on the GUI thread; the
// watch runs on a thread of its own, started with the first run.
class ScriptWatchdog {
public:
    static ScriptWatchdog& instance();
    ~ScriptWatchdog();
    ScriptWatchdog(const ScriptWatchdog&) = delete;
    ScriptWatchdog& operator=(const ScriptWatchdog&) = delete;

    // Watches a run of the engine from now on.
    void begin(QJSEngine* engine, std::chrono::milliseconds budget);
    // Ends the innermost run: true when its engine was interrupted in it, in
    // which case the engine runs scripts again from now on.
    bool end();
    // The engine is going: it is never touched again.
    void forget(QJSEngine* engine);
    // Stops the clock of the innermost run; the run's serial number, 0 when
    // none runs. resume starts that run's clock again once nothing holds it.
    uint64_t pause();
    void resume(uint64_t serial);

private:
    using Clock = std::chrono::steady_clock;
    struct Run {
        QJSEngine* engine;
        std::chrono::milliseconds budget;
        // Budget used up to since; the clock runs from since while no pause holds it.
        Clock::duration spent;
        Clock::time_point since;
        int pauses;
        uint64_t serial;
        bool stopped;

        Clock::time_point deadline() const { return since + (budget - spent); }
    };

    ScriptWatchdog();
    void watch();
    // Whether the innermost run is still the one of that serial number.
    bool watching(uint64_t serial) const;
    bool innermostPaused() const { return !runs_.empty() && runs_.back().pauses > 0; }
    void askForSignOfLife();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Run> runs_;
    uint64_t serial_ = 0;
    uint64_t answers_ = 0;
    bool quitting_ = false;
    std::thread thread_;
    // Pauses the runs for the dialogs and menus they open; GUI thread only.
    std::unique_ptr<QObject> windowWatch_;
};
