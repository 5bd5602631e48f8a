#pragma once

#include <json/value.h>

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>

class SuperApplication;
class TerminalView;
class TerminalWindow;

// The program's terminal window offscreen, on a fresh profile, with the
// classes the program registers and the side panes the benchmarks drive: the
// path a person's window takes, not a loop of its own. GUI thread only.
class PaneBenchWindow {
public:
    PaneBenchWindow(int& argc, char** argv);
    ~PaneBenchWindow();

    TerminalWindow* kit() const { return kit_; }
    // A tab of the stored session, once it can be written to; null after
    // the time limit.
    TerminalView* openSession(Json::Value session);

private:
    QTemporaryDir profiles_;
    std::unique_ptr<SuperApplication> app_;
    TerminalWindow* kit_ = nullptr;
};

// Runs the event loop until done answers true; false after the time limit.
bool spinUntil(const std::function<bool()>& done, int timeoutMs);

// The longest gap between two ticks of a 5 ms timer of the GUI thread: what
// a person meets as a stall.
class Heartbeat {
public:
    Heartbeat();
    void restart();
    qint64 worstMs() const { return worst_; }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 worst_ = 0;
};
