#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A D-Bus session bus of a test's own, in a folder of its own that holds no
// service files: nothing runs on it but what the test starts, and nothing
// outside the folder is touched. A process joins its session bus once, so
// the tests that need this one run again in a child process on it.
class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // Empty when the bus did not start; why is in error().
    QString address() const { return address_; }
    QString error() const { return error_; }

    // A process on the bus: its session bus, and home, data, settings and
    // runtime folders in the bus's folder.
    QProcessEnvironment environment() const;

    // This test binary again, on the bus, with the given filter and one more
    // variable set (the tests to run skip without it); its merged output and
    // exit code.
    struct Run {
        QByteArray output;
        int exitCode = -1;
    };
    Run runThisBinaryAgain(const QString& filter, const QString& variable, int timeoutMs = 240000) const;

private:
    QTemporaryDir home_;
    QProcess bus_;
    QString address_;
    QString error_;
};
