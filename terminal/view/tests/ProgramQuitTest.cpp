#include "testing/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>

namespace test_ProgramQuitTest {

// The processes the program started itself (the shells of its tabs).
QStringList childrenOf(qint64 pid)
{
    QStringList children;
    for (const QString& task : QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(QStringLiteral("/proc/%1/task/%2/children").arg(pid).arg(task));
        if (file.open(QIODevice::ReadOnly))
            children += QString::fromLatin1(file.readAll()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    }
    return children;
}

// A desktop session ends the program with a termination signal while a
// local shell tab is open and the close question is on (as on a fresh
// profile): nobody is there to answer it, so the program must not ask.
TEST(PeerProgramQuit, ATerminationSignalEndsTheProgramWithAShellTabOpen)
{
    QTemporaryDir home;
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A first start, as a new user meets it.
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.remove(QStringLiteral("ARDVANE_PROFILES"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Leak checking of the whole program is not what this test is about.
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QStringLiteral(ARDVANE_PROGRAM), QStringList());
    ASSERT_TRUE(program.waitForStarted(10000));
    // The fresh profile's terminal window opens a local shell tab.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !childrenOf(program.processId()).isEmpty(); }, 30000));
    ::kill(pid_t(program.processId()), SIGTERM);
    const bool ended = program.waitForFinished(20000);
    if (!ended) {
        program.kill();
        program.waitForFinished(5000);
    }
    ASSERT_TRUE(ended) << "the program waited on something after the termination signal";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
}

} // namespace test_ProgramQuitTest
