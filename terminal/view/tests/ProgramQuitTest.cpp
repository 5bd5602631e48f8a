#include "testing/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <memory>

namespace test_ProgramQuitTest {

// The real program on a profile of its own (the one beside the program is
// shared by every test that starts it, and a second instance hands over to
// the first).
class Program {
public:
    explicit Program(const QString& home)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home);
        environment.insert(QStringLiteral("ARDVANE_PROFILES"), home + QStringLiteral("/profiles"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Leak checking of the whole program is not what this test is about.
        environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(QStringLiteral(ARDVANE_PROGRAM), QStringList());
    }
    ~Program()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    // Linux shows the signals a process catches in /proc.
    bool catchesTermination() const
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(process.processId()));
        if (!status.open(QIODevice::ReadOnly))
            return false;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("SigCgt:"))
                return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGTERM - 1)) & 1;
        }
        return false;
    }

    // The processes the program started itself (the shells of its tabs).
    bool hasChildren() const
    {
        const QString tasks = QStringLiteral("/proc/%1/task").arg(process.processId());
        for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile file(tasks + QLatin1Char('/') + task + QStringLiteral("/children"));
            if (file.open(QIODevice::ReadOnly) && !file.readAll().trimmed().isEmpty())
                return true;
        }
        return false;
    }

    bool terminate()
    {
        ::kill(pid_t(process.processId()), SIGTERM);
        return process.waitForFinished(20000) && process.exitStatus() == QProcess::NormalExit
            && process.exitCode() == 0;
    }

    QProcess process;
};

// A desktop session ends the program with a termination signal while a
// local shell tab is open and the close question is on: nobody is there to
// answer it, so the program must not ask.
TEST(PeerProgramQuit, ATerminationSignalEndsTheProgramWithAShellTabOpen)
{
    QTemporaryDir home;
    const QString profile = home.filePath(QStringLiteral("profiles/default.v10"));
    const QString sessions = profile + QStringLiteral("/terminal/user.sessions");
    {
        // The first start finds the machine's shells and leaves its window
        // for the next start.
        Program first(home.path());
        ASSERT_TRUE(TestSupport::waitUntil(
            [&] { return first.catchesTermination() && QFile::exists(sessions); }, 30000));
        ASSERT_TRUE(first.terminate());
    }
    QString shell;
    for (const QJsonValue& session : QJsonDocument::fromJson(TestSupport::readFile(sessions)).array()) {
        if (session[QStringLiteral("session.label")].toString() == QLatin1String("sh"))
            shell = session[QStringLiteral("session.uuid")].toString();
    }
    ASSERT_FALSE(shell.isEmpty()) << TestSupport::readFile(sessions).constData();
    QJsonObject settings = QJsonDocument::fromJson(TestSupport::readFile(profile + QStringLiteral("/user.config"))).object();
    settings[QStringLiteral("terminal.startupSessions")] = QStringLiteral("SpecificSessions");
    settings[QStringLiteral("terminal.startupSession1")] = shell + QStringLiteral(",sh");
    ASSERT_TRUE(TestSupport::writeFile(profile + QStringLiteral("/user.config"), QJsonDocument(settings).toJson()));

    // The second start opens the shell tab; the close question is on.
    Program second(home.path());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return second.catchesTermination() && second.hasChildren(); }, 30000));
    EXPECT_TRUE(second.terminate()) << "the program waited on something after the termination signal";
}

} // namespace test_ProgramQuitTest
