// The real program on an X server, as a person leaves it at the end of a day:
// a local shell, an SSH and a serial tab were opened, one of them closed
// again, and the desktop session ends the program with a termination signal.
// The binary's window manager (TerminalUnderXTest) manages its windows too.
// On a machine without a display the runner test at the bottom starts this
// binary again under xvfb-run.

#include "terminal/view/tests/ProgramProfile.h"
#include "session/SessionThread.h"
#include "session/SuperSession.h"
#include "testing/TestSshd.h"
#include "testing/TestSupport.h"

#include <gtest/gtest.h>

#include <QStandardPaths>

namespace test_ProgramQuitUnderXTest {

// Keys typed into the program's window, which is given the focus first.
bool typeKeys(const QByteArray& window, const QStringList& keys)
{
    if (!TestSupport::xdotool({"windowactivate", "--sync", QString::fromLatin1(window)}))
        return false;
    QStringList arguments{"key", "--clearmodifiers"};
    arguments += keys;
    return TestSupport::xdotool(arguments);
}

// The program's windows that show on the screen now.
QList<QByteArray> visibleWindows(const ProgramProcess& program)
{
    QByteArray out;
    TestSupport::xdotool({"search", "--onlyvisible", "--pid", QString::number(program.process.processId())}, &out);
    return out.trimmed().split('\n');
}

TEST(ProgramQuitUnderX, ATerminationSignalEndsTheProgramAfterShellSshAndSerialTabs)
{
    if (!TestSupport::underX())
        GTEST_SKIP() << "needs an X display; ProgramQuitUnderXRun starts one";
    TestSshd server;
    ASSERT_TRUE(server.start() && server.startAgent()) << server.errorString().toStdString();
    // The serial line's far end runs a shell that greets every tab on it.
    QTemporaryDir line;
    const QString device = line.filePath(QStringLiteral("device"));
    QProcess socat;
    socat.start(QStringLiteral("socat"), {QStringLiteral("pty,raw,echo=0,link=") + device,
                                             QStringLiteral("exec:bash --norc -i,pty,stderr,setsid,sigint,sane")});
    struct Stop {
        QProcess& process;
        ~Stop()
        {
            process.terminate();
            process.waitForFinished(5000);
        }
    } stopSocat{socat};
    ASSERT_TRUE(TestSupport::waitUntil([&] { return QFileInfo::exists(device); }, 10000)) << "socat did not start";

    ProgramProfile profile;
    ASSERT_TRUE(profile.firstStart());
    const QString shell = profile.uuidOf(QStringLiteral("sh"));
    ASSERT_FALSE(shell.isEmpty());
    // The server's key is known and the agent holds the user's key: the login
    // pane only asks to go on as the stored user.
    const QByteArray hostKey = TestSupport::readFile(server.folder() + QStringLiteral("host_key.pub"));
    ASSERT_TRUE(TestSupport::writeFile(profile.profile + QStringLiteral("/ssh/known_hosts"),
        "[127.0.0.1]:" + QByteArray::number(server.port()) + ' ' + hostKey.split(' ').mid(0, 2).join(' ') + '\n'));
    const QString ssh = profile.addSession({{QStringLiteral("session.label"), QStringLiteral("ssh")},
        {QStringLiteral("session.protocol"), QStringLiteral("SSH")},
        {QStringLiteral("session.target"), QString::fromUtf8(server.user()) + QStringLiteral("@127.0.0.1")},
        {QStringLiteral("session.port"), int(server.port())}});
    const QString serial = profile.addSession({{QStringLiteral("session.label"), QStringLiteral("line")},
        {QStringLiteral("session.protocol"), QStringLiteral("Serial")}, {QStringLiteral("session.target"), device}});
    ASSERT_TRUE(profile.openAtStart({shell, ssh, serial}));
    QJsonObject chosen = profile.settings();
    chosen[QStringLiteral("application.windowOpacity")] = 0.9;
    ASSERT_TRUE(profile.writeSettings(chosen));

    QProcessEnvironment environment;
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("SSH_AUTH_SOCK"), server.agentSocket());
    ProgramProcess program(QStringLiteral(ARDVANE_PROGRAM), profile.home.path(), environment);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return program.catchesTermination() && program.hasChildren(); }, 30000));
    QByteArray window;
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] {
            return TestSupport::xdotool({"search", "--onlyvisible", "--pid", QString::number(program.process.processId())},
                       &window)
                && !window.trimmed().isEmpty();
        },
        30000));
    window = window.trimmed().split('\n').last();

    // The SSH tab, the next one, connects when it is first shown; its login
    // pane takes Return once it is there.
    ASSERT_TRUE(typeKeys(window, {QStringLiteral("ctrl+Tab")}));
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] {
            if (server.log().contains("Starting session: shell"))
                return true;
            typeKeys(window, {QStringLiteral("Return")});
            TestSupport::spin(500);
            return false;
        },
        60000))
        << server.log().constData();
    // Closed again, after the question: its session's thread ends. Return
    // goes to the question's own window: given to the main window it would
    // be held back by the modal question. Until the question shows, the
    // close key is given again, as a key lost on a busy X server.
    const QList<QByteArray> before = visibleWindows(program);
    bool answered = false;
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] {
            if (server.log().contains("Close session"))
                return true;
            QByteArray question;
            for (const QByteArray& shown : visibleWindows(program)) {
                if (!before.contains(shown))
                    question = shown;
            }
            if (!question.isEmpty()) {
                answered = typeKeys(question, {QStringLiteral("Return")}) || answered;
            } else if (!answered) {
                typeKeys(window, {QStringLiteral("ctrl+shift+w")});
            }
            TestSupport::spin(500);
            return false;
        },
        60000))
        << server.log().constData();
    // Then the serial tab: its session's thread starts after the SSH one
    // ended and reads the far shell's greeting.
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] {
            if (program.holdsOpen(device))
                return true;
            typeKeys(window, {QStringLiteral("ctrl+Tab")});
            TestSupport::spin(500);
            return false;
        },
        30000));
    ASSERT_TRUE(typeKeys(window, {QStringLiteral("e"), QStringLiteral("c"), QStringLiteral("h"), QStringLiteral("o"),
        QStringLiteral("Return")}));
    TestSupport::spin(1000);

    // Each session's thread is given its stop time; the rest is the
    // program's own saving and teardown.
    qint64 took = 0;
    const QString history = profile.profile + QStringLiteral("/terminal/reopen.history");
    QFile::remove(history);
    EXPECT_TRUE(program.terminate(2 * SessionThread::stopWaitMs + 10000, &took))
        << "still running, or ended abnormally, " << took << " ms after the signal";
    EXPECT_TRUE(QFile::exists(history));
    EXPECT_EQ(profile.settings().value(QStringLiteral("application.windowOpacity")).toDouble(), 0.9);
}

TEST(ProgramQuitUnderXRun, TheQuitTestPassesOnAnXServer)
{
    if (TestSupport::underX())
        GTEST_SKIP() << "already on X: the test above ran here";
    ASSERT_FALSE(QStandardPaths::findExecutable("xdotool").isEmpty()) << "xdotool is not installed (scripts/setup)";
    TestSupport::expectPassUnderX("ProgramQuitUnderX.*", 1);
}

} // namespace test_ProgramQuitUnderXTest
