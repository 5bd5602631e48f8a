#pragma once

#include <functional>

// How a session thread asks the GUI thread. A protocol handler asks its view
// questions that only the GUI thread can answer (screen cells under a point,
// theme colours) and waits for the answer. The GUI thread never waits for a
// session thread (its requests to them are answered later), so the answer
// always comes; a thread that is being stopped gives up on a question the
// GUI thread has not started on yet.
//
// Process-wide; ask runs on session threads.
class ViewQueryGate {
public:
    // Runs the question on the GUI thread and returns true once it has run.
    // Returns false without running it when the asking thread is being
    // stopped before the GUI thread got to the question, or there is no
    // application. On the GUI thread itself the question runs at once.
    static bool ask(const std::function<void()>& question);
};
