/*
 * Launches a program in the constructor and then watches it from outside through its /proc
 * entries, without its cooperation. The three queries read the state of the moment, so a caller
 * that waits for a change has to ask repeatedly. terminate() requests an orderly exit and judges
 * the result; the destructor kills whatever still runs.
 */
#include "testing/ProgramProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <csignal>

ProgramProcess::ProgramProcess(const QString& program, const QString& home, const QProcessEnvironment& extra)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("ARDVANE_PROFILES"), home + QStringLiteral("/profiles"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Leak checking of the whole program is not what these tests are about.
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    // Inserted last so that the caller's values replace the defaults above, such as xcb in place
    // of offscreen.
    environment.insert(extra);
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(home);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, QStringList());
}

ProgramProcess::~ProgramProcess()
{
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
    }
}

bool ProgramProcess::catchesTermination() const
{
    QFile status(QStringLiteral("/proc/%1/status").arg(process.processId()));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // The value is a hexadecimal mask in which signal n has bit n - 1. SIGTERM is 15, so a
        // mask of 4000 shifted right by 14 gives 1.
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGTERM - 1)) & 1;
    }
    return false;
}

bool ProgramProcess::hasChildren() const
{
    const QString tasks = QStringLiteral("/proc/%1/task").arg(process.processId());
    // The kernel lists children under the thread that created them, so looking at the main thread
    // alone would miss a process started by another.
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(tasks + QLatin1Char('/') + task + QStringLiteral("/children"));
        if (file.open(QIODevice::ReadOnly) && !file.readAll().trimmed().isEmpty())
            return true;
    }
    return false;
}

bool ProgramProcess::holdsOpen(const QString& path) const
{
    // The links under fd point to resolved paths, so a symbolic link given as the path has to be
    // resolved before comparing.
    const QString target = QFileInfo(path).canonicalFilePath();
    const QString fds = QStringLiteral("/proc/%1/fd").arg(process.processId());
    for (const QString& fd : QDir(fds).entryList(QDir::System | QDir::NoDotAndDotDot)) {
        if (QFileInfo(fds + QLatin1Char('/') + fd).symLinkTarget() == target)
            return true;
    }
    return false;
}

bool ProgramProcess::terminate(int boundMs, qint64* elapsed)
{
    // With no running process processId() is 0, and kill() on 0 would signal the test's own
    // process group.
    if (process.state() == QProcess::NotRunning)
        return false;
    QElapsedTimer clock;
    clock.start();
    ::kill(pid_t(process.processId()), SIGTERM);
    const bool finished = process.waitForFinished(boundMs);
    // Set on a timeout too, but left untouched when the program was not running.
    if (elapsed)
        *elapsed = clock.elapsed();
    return finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}
