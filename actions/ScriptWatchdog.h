#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

class QJSEngine;

// Stops scripts that hold the GUI thread past their time budget, so a script
// that never ends cannot take the program with it. Runs nest (a script may
// run another); the innermost one is watched. Past its deadline the watchdog
// asks the GUI thread for a sign of life: a thread that turns an event loop
// (a dialog that the script opened) answers, and the run gets a fresh budget;
// a thread that does not answer is held by the script, and its engine is
// interrupted. The engine stays interrupted until that run ends, so the
// script cannot catch the stop and carry on.
//
// One for the process: every window's scripts run on the one GUI thread.
// begin, end and forget are called on the GUI thread; the watch runs on a
// thread of its own, started with the first run.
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

private:
    using Clock = std::chrono::steady_clock;
    struct Run {
        QJSEngine* engine;
        std::chrono::milliseconds budget;
        Clock::time_point deadline;
        uint64_t serial;
        bool stopped;
    };

    ScriptWatchdog() = default;
    void watch();
    // Whether the innermost run is still the one of that serial number.
    bool watching(uint64_t serial) const;
    void askForSignOfLife();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Run> runs_;
    uint64_t serial_ = 0;
    uint64_t answers_ = 0;
    bool quitting_ = false;
    std::thread thread_;
};
