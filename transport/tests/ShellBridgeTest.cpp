/*
 * Runs real programs, mostly /bin/sh scripts, through a ShellBridge and checks what comes back
 * over its terminal. A test sets process options on the bridge, calls start(), then waits in the
 * event loop until an error text is recorded. The script's output shows the terminal size, type,
 * environment and folder the child really got, while the recorded events show the order in which
 * the bridge reported its changes. Options must be applied before start() to reach that child, and
 * stop() ends each run. The last test adds a ShellCommander, which passes a new window size on to
 * the running console.
 */
#include "BridgeRecorder.h"

#include "testing/TestSupport.h"

#include "terminal/emulator/OptionsHost.h"
#include "transport/ShellBridge.h"
#include "transport/ShellCommander.h"
#include "transport/SuperPty.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace test_ShellBridgeTest {

namespace {

// The session as the transport sees it: its parent, answering options.
class TestSession : public QObject, public OptionsHost {
public:
    // Rows and columns differ from the 24 by 80 seen without a session, so a test can tell that
    // these options were really read.
    TestSession()
    {
        setOption("window.rows", 30);
        setOption("window.columns", 100);
        setOption("session.term", "xterm");
    }
};

// Collects what the transport carries, the way the session reads it.
struct ShellRun {
    // The bridge is declared before the recorder, which takes its address: it is built first and
    // destroyed last. The lambda holds this, so a run has to stay where it was built.
    explicit ShellRun(QObject* session)
        : bridge(session)
        , recorder(&bridge)
    {
        QObject::connect(&bridge, &TermTransport::readyRead, &bridge, [this] { output += bridge.readAll(nullptr); });
    }
    // Serves as the wait for a normal end too: a program's exit is reported as an error text, even
    // with code 0.
    bool waitForError() { return TestSupport::waitUntil([this] { return !recorder.errorTexts.isEmpty(); }, 10000); }

    ShellBridge bridge;
    BridgeRecorder recorder;
    QByteArray output;
};

} // namespace

TEST(ShellBridge, RunsTheProgramInATerminalOfTheSessionsSizeUntilItExits)
{
    TestSession session;
    ShellRun run(&session);
    // One string is split with its quotes respected, so sh receives two arguments: -c and the
    // whole script.
    run.bridge.applyOption("process.arguments", "-c \"stty size; printf %s $TERM; exit 4\"");
    run.bridge.start("/bin/sh", 0);
    // Checked before the event loop runs again, so these four events have to come from within
    // start() itself.
    EXPECT_EQ(run.recorder.events, QStringList({"detaching", "detached", "state 3", "attached"}));
    EXPECT_EQ(run.bridge.state(), Tovik::Connected);
    ASSERT_TRUE(run.waitForError());
    // The terminal turns the newline of stty into \r\n; printf writes none, so nothing follows
    // xterm.
    EXPECT_EQ(run.output, "30 100\r\nxterm");
    // Skips the four events of the start. The state drops to unconnected before the error is
    // reported.
    EXPECT_EQ(run.recorder.events.mid(4), QStringList({"state 0", "error 0"}));
    EXPECT_EQ(run.recorder.errorTexts, QStringList({"/bin/sh: Process exited with code 4"}));
    EXPECT_EQ(run.bridge.state(), Tovik::Unconnected);
    run.bridge.stop();
}

TEST(ShellBridge, TermIsTheTerminalDatabasesNameOfTheType)
{
    // The type as the session holds it, upper-case: the programs on the
    // terminal must still find it in their database.
    TestSession session;
    session.setOption("session.term", "VT100");
    ShellRun run(&session);
    run.bridge.applyOption("process.arguments", "-c \"printf %s- $TERM; tput cols\"");
    run.bridge.start("/bin/sh", 0);
    ASSERT_TRUE(run.waitForError());
    // The 100 is the session's column count: tput prefers the terminal's real size to the 80
    // columns in the vt100 entry.
    EXPECT_EQ(run.output, "vt100-100\r\n");
    EXPECT_EQ(run.recorder.errorTexts, QStringList({"/bin/sh: Process exited with code 0"}));
    run.bridge.stop();
}

TEST(ShellBridge, WithoutItsSessionTheTerminalIsTheClassicSize)
{
    ShellRun run(nullptr);
    run.bridge.applyOption("process.arguments", QStringList({"-c", "stty size"}));
    run.bridge.start("/bin/sh", 0);
    ASSERT_TRUE(run.waitForError());
    EXPECT_EQ(run.output, "24 80\r\n");
    run.bridge.stop();
}

TEST(ShellBridge, EnvironmentLinesSetVariablesAndKeepEqualsSignsInValues)
{
    TestSession session;
    ShellRun run(&session);
    // Stays set for the rest of the test process, so the name must not clash with one another test
    // reads.
    qputenv("ARDVANE_SHELL_KEPT", "kept");
    // Spaces around the name and value are trimmed and only the first equals sign separates them,
    // so B becomes 2=3. A line without an equals sign, such as C, sets nothing.
    run.bridge.applyOption("process.environment", "A = 1\n\nB=2=3\nC\nD=\n = nameless\nTERM=vt100");
    const QProcessEnvironment environment = run.bridge.environment();
    EXPECT_EQ(environment.value("A"), "1");
    EXPECT_EQ(environment.value("B"), "2=3");
    EXPECT_FALSE(environment.contains("C"));
    // value() gives an empty string for a missing variable as well; only contains() shows that D
    // was set to nothing.
    EXPECT_TRUE(environment.contains("D"));
    EXPECT_EQ(environment.value("D"), "");
    EXPECT_EQ(environment.value("ARDVANE_SHELL_KEPT"), "kept") << "this process's environment is the base";
    EXPECT_EQ(environment.value("TERM"), "vt100") << "the lines override the session's terminal type";

    // And the program gets exactly that.
    run.bridge.applyOption("process.arguments", QStringList({"-c", "printf '%s|' \"$A\" \"$B\" \"${C-unset}\" \"$TERM\""}));
    run.bridge.start("/bin/sh", 0);
    ASSERT_TRUE(run.waitForError());
    // ${C-unset} prints its fallback only when C does not exist at all; an empty C would leave the
    // field blank.
    EXPECT_EQ(run.output, "1|2=3|unset|vt100|");
    run.bridge.stop();
}

TEST(ShellBridge, FolderVariablesAreExpandedCaseSensitively)
{
    const QString appDir = QCoreApplication::applicationDirPath();
    const struct {
        QString target;
        QString command;
    } cases[] = {
        {"${AppDir}/tool", appDir + "/tool"},
        {"$(AppDir)/tool", appDir + "/tool"},
        {"$(APPDIR)/tool", "$(APPDIR)/tool"},
    };
    // Command and peer name are read right after start(), without waiting for a program, so the
    // tools named here need not exist.
    for (const auto& c : cases) {
        ShellRun run(nullptr);
        run.bridge.start(c.target, 0);
        EXPECT_EQ(run.bridge.command(), c.command);
        EXPECT_EQ(run.bridge.peerName(), c.command);
        run.bridge.stop();
    }

    ShellBridge bridge(nullptr);
    bridge.applyOption("process.workingDirectory", "$(HomeDir)");
    EXPECT_EQ(bridge.workingDirectory(), QDir::homePath());
    bridge.applyOption("process.workingDirectory", "$(HomeDir)/no-such-folder-for-ardvane");
    EXPECT_EQ(bridge.workingDirectory(), "") << "a missing folder is dropped";
    // In the wrong case the variable is left as literal text, which names no existing folder and
    // is dropped like the one above.
    bridge.applyOption("process.workingDirectory", "$(HOMEDIR)");
    EXPECT_EQ(bridge.workingDirectory(), "");
}

TEST(ShellBridge, ProgramStartsInTheWorkingFolder)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    TestSession session;
    ShellRun run(&session);
    run.bridge.applyOption("process.workingDirectory", folder.path());
    run.bridge.applyOption("process.arguments", "-c pwd");
    run.bridge.start("/bin/sh", 0);
    ASSERT_TRUE(run.waitForError());
    // Links in the temporary path are resolved first, because the child's pwd prints the real
    // folder.
    EXPECT_EQ(run.output, QDir(folder.path()).canonicalPath().toLocal8Bit() + "\r\n");
    run.bridge.stop();
}

TEST(ShellBridge, PeerAddressIsTheFilesBaseNameOrTheLastPathPart)
{
    // Covers bare names and both kinds of slash, for files that exist and files that don't.
    const struct {
        QString target;
        QString address;
    } cases[] = {
        {"/bin/sh", "sh"},
        {"wsl.exe", "wsl.exe"},
        {"C:\\Windows\\System32\\cmd.exe", "cmd.exe"},
        {"/no/such/tool.sh", "tool.sh"},
    };
    for (const auto& c : cases) {
        ShellRun run(nullptr);
        run.bridge.applyOption("process.arguments", "-c true");
        run.bridge.start(c.target, 0);
        EXPECT_EQ(run.bridge.peerAddress(), c.address) << qPrintable(c.target);
        run.bridge.stop();
    }
}

TEST(ShellBridge, FailedStartStaysUnconnectedAndReportsTheReason)
{
    TestSession session;
    ShellRun run(&session);
    run.bridge.start("/no/such/program", 0);
    EXPECT_EQ(run.bridge.state(), Tovik::Unconnected);
    ASSERT_TRUE(run.waitForError());
    // No state event appears because the bridge never left the unconnected state, and no
    // "attached" because there is no console. Error 2 is ENOENT.
    EXPECT_EQ(run.recorder.events, QStringList({"detaching", "detached", "error 2"}));
    EXPECT_EQ(run.recorder.errorTexts, QStringList({"/no/such/program: No such file or directory"}));
    EXPECT_EQ(run.bridge.error(), 2);
    EXPECT_EQ(run.bridge.errorString(), "No such file or directory");
    run.bridge.stop();
}

TEST(ShellBridge, NewsOfAConsoleThatWasClosedOrReplacedIsDropped)
{
    TestSession session;
    ShellRun run(&session);
    run.bridge.applyOption("process.arguments", "-c \"exit 3\"");
    // Reopening comes second because it replaces the arguments: "read x" blocks, which leaves a
    // live console for the checks after the loop.
    for (bool reopen : {false, true}) {
        run.recorder.events.clear();
        run.bridge.start("/bin/sh", 0);
        QPointer<SuperPty> first = run.bridge.pty();
        // Wait for the exit without running the event loop, so the queued
        // reaction is still pending when the console goes.
        for (int i = 0; i < 1000 && first->errorString().isEmpty(); ++i)
            QThread::msleep(10);
        ASSERT_EQ(first->errorString(), "Process exited with code 3");
        if (reopen) {
            run.bridge.applyOption("process.arguments", QStringList({"-c", "read x"}));
            run.bridge.start("/bin/sh", 0);
            EXPECT_TRUE(first.isNull()) << "the second open deleted the first console";
        } else {
            run.bridge.stop();
            EXPECT_TRUE(first.isNull());
        }
        // Gives the pending exit news its chance to arrive; without this the count would be zero
        // whether or not it was dropped.
        TestSupport::spin(50);
        EXPECT_EQ(run.recorder.events.count("error 0"), 0) << "reopen " << reopen;
    }
    EXPECT_EQ(run.bridge.state(), Tovik::Connected);
    run.bridge.stop();
    EXPECT_EQ(run.recorder.events.mid(run.recorder.events.size() - 3),
        QStringList({"detaching", "state 0", "detached"}));
}

TEST(ShellCommander, TerminalResizeResizesTheConsole)
{
    TestSession session;
    session.setOption("window.autoAdjustRowsAndColumns", true);
    ShellRun run(&session);
    ShellCommander commander(&session, &run.bridge);
    // The read holds the shell until a newline is written, so stty measures the terminal after the
    // resize.
    run.bridge.applyOption("process.arguments", QStringList({"-c", "read x; stty size"}));
    run.bridge.start("/bin/sh", 0);
    ASSERT_EQ(run.bridge.pty()->rows(), 30);
    commander.asyncSetWindowSize(40, 120);
    // The new size is waited for, as the call may return before the console has changed.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return run.bridge.pty()->rows() == 40; }));
    EXPECT_EQ(run.bridge.pty()->columns(), 120);
    run.bridge.write("\n", static_cast<QObject*>(nullptr), nullptr);
    ASSERT_TRUE(run.waitForError());
    // The leading \r\n is the terminal's echo of the newline written above.
    EXPECT_EQ(run.output, "\r\n40 120\r\n");
    run.bridge.stop();
}

} // namespace test_ShellBridgeTest
