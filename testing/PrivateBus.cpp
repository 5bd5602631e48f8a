/*
 * Starts a dbus-daemon inside a temporary folder and runs the current test binary again with that
 * daemon as its session bus. The constructor leaves either an address or an error behind. The
 * daemon and the child runs take their folders from the same environment(), which adds the bus
 * address once it is known.
 */
#include "testing/PrivateBus.h"

#include "testing/TestSupport.h"

#include <QCoreApplication>
#include <QStandardPaths>

PrivateBus::PrivateBus()
{
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()) {
        error_ = QStringLiteral("dbus-daemon is not installed (scripts/setup)");
        return;
    }
    // address_ is still empty here, so environment() contributes just the folders.
    QProcessEnvironment busEnv = environment();
    busEnv.insert(QStringLiteral("XDG_DATA_DIRS"), home_.path());
    bus_.setProcessEnvironment(busEnv);
    bus_.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                                                QStringLiteral("--session"), "--address=unix:dir=" + home_.path()});
    // The wait also ends when the daemon exits, so a failed start does not use up the 20 seconds;
    // the second test tells a printed address from an exit or a timeout.
    if (!TestSupport::waitUntil([&] { return bus_.canReadLine() || bus_.state() == QProcess::NotRunning; }, 20000)
        || !bus_.canReadLine()) {
        error_ = "the bus did not start: " + QString::fromLocal8Bit(bus_.readAllStandardError());
        return;
    }
    address_ = QString::fromUtf8(bus_.readLine()).trimmed();
}

PrivateBus::~PrivateBus()
{
    bus_.kill();
    bus_.waitForFinished();
}

QProcessEnvironment PrivateBus::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home_.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home_.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home_.path());
    if (!address_.isEmpty())
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
    return env;
}

PrivateBus::Run PrivateBus::runThisBinaryAgain(const QString& filter, const QString& variable, int timeoutMs) const
{
    QProcessEnvironment env = environment();
    env.insert(variable, QStringLiteral("1"));
    // An inherited filter variable must not compete with the one on the command line.
    env.remove(QStringLiteral("GTEST_FILTER"));
    QProcess run;
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=" + filter});
    Run result;
    // After a timeout or a crash exitCode keeps its -1, while the output printed so far is still
    // collected.
    if (!run.waitForFinished(timeoutMs)) {
        run.kill();
        run.waitForFinished();
    } else if (run.exitStatus() == QProcess::NormalExit) {
        result.exitCode = run.exitCode();
    }
    result.output = run.readAll();
    return result;
}
