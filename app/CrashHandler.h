#pragma once

// Writes a crash report when the process dies of a fatal signal: the signal and
// a backtrace, into a file of the current directory readable by the user only;
// then the signal is raised again so the system's own handling follows.
// Installed first at start and removed last.
class CrashHandler {
public:
    CrashHandler();
    ~CrashHandler();
    CrashHandler(const CrashHandler&) = delete;
    CrashHandler& operator=(const CrashHandler&) = delete;

    // Creates the report file; -1 when it cannot. Async-signal-safe.
    static int openReport(const char* name);
};
