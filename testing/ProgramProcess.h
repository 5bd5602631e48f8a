#pragma once

#include <QProcess>
#include <QString>

// The built program started on a home folder of its own, with its profiles
// under that home (the profile beside the program is shared by every test
// that starts it, and a second instance hands over to the first), offscreen
// unless the environment given says otherwise. The home is also its working
// folder, where a crash leaves its report. Killed when destroyed.
class ProgramProcess {
public:
    ProgramProcess(const QString& program, const QString& home,
                   const QProcessEnvironment& extra = QProcessEnvironment());
    ~ProgramProcess();
    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;

    // Linux shows the signals a process catches in /proc: once SIGTERM is
    // among them, a termination request is handled by the program.
    bool catchesTermination() const;
    // The processes the program started itself (the shells of its tabs).
    bool hasChildren() const;
    // The program holds the file (a serial device) open.
    bool holdsOpen(const QString& path) const;
    // The termination signal; true when the program then ended by itself,
    // with exit code 0, within the bound. elapsed tells how long it took.
    bool terminate(int boundMs, qint64* elapsed = nullptr);

    QProcess process;
};
