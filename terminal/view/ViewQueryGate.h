#pragma once

#include <functional>

// Where the GUI thread and the session threads wait for each other. A
// protocol handler asks its view questions that only the GUI thread can
// answer (screen cells under a point, theme colours) and waits for the
// answer; the GUI thread in turn waits for session threads in its blocking
// requests (logger file paths, protocol handler creation, login steps). If
// both waited at once they would wait for good, so every such wait goes
// through this gate: while the GUI thread waits for a session, the questions
// of session threads are not asked and their askers take their fallback
// answers at once.
//
// Process-wide; ask runs on session threads, Waiting lives on the GUI thread.
class ViewQueryGate {
public:
    // Runs the question on the GUI thread and returns true once it has run.
    // Returns false without running it when the GUI thread is waiting for a
    // session, starts to wait before it got to the question, the asking
    // thread is being stopped, or there is no application. On the GUI thread
    // itself the question runs at once.
    static bool ask(const std::function<void()>& question);

    // Held by the GUI thread around each blocking request to a session.
    class Waiting {
    public:
        Waiting();
        ~Waiting();
        Waiting(const Waiting&) = delete;
        Waiting& operator=(const Waiting&) = delete;
    };

    // Whether the GUI thread is inside a Waiting now (tests).
    static bool isGuiWaiting();
};
