#include "testing/TestSupport.h"

#include "transport/PosixPty.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

namespace test_PosixPtyTest {

namespace {

// A pseudo terminal whose output and error texts are collected in the test's
// thread, as the shell transport takes them: through queued connections.
struct PtyRun {
    PtyRun()
    {
        QObject::connect(&pty, &SuperPty::readyRead, &context, [this] { output += pty.readAll(); },
            Qt::QueuedConnection);
        QObject::connect(&pty, &SuperPty::errorOccurred, &context, [this] { errors << pty.errorString(); },
            Qt::QueuedConnection);
    }

    bool start(const QStringList& command, int rows = 24, int columns = 80,
        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
        const QString& folder = QString())
    {
        return pty.start(command.first(), command.mid(1), folder, environment, rows, columns);
    }
    bool waitForExit() { return TestSupport::waitUntil([this] { return exitText() != QString(); }, 10000); }
    QString exitText() const
    {
        for (const QString& e : errors) {
            if (e.contains("exited"))
                return e;
        }
        return QString();
    }

    PosixPty pty;
    QObject context;
    QByteArray output;
    QStringList errors;
};

QStringList shell(const QString& script)
{
    return {"/bin/sh", "-c", script};
}

} // namespace

TEST(PosixPty, ExitTextShowsTheCodeInDecimalBelow255AndInHexFrom255)
{
    const struct {
        QString script;
        QString text;
    } cases[] = {
        {"exit 0", "Process exited with code 0"},
        {"exit 3", "Process exited with code 3"},
        {"exit 254", "Process exited with code 254"},
        {"exit 255", "Process exited with code 0xff"},
        // Ended by a signal: reported as a shell would, 128 + the signal.
        {"kill -9 $$", "Process exited with code 137"},
    };
    for (const auto& c : cases) {
        PtyRun run;
        ASSERT_TRUE(run.start(shell(c.script))) << qPrintable(c.script);
        ASSERT_TRUE(run.waitForExit()) << qPrintable(c.script);
        EXPECT_EQ(run.exitText(), c.text) << qPrintable(c.script);
        EXPECT_EQ(run.errors.size(), 1) << qPrintable(run.errors.join(" | "));
    }
    EXPECT_EQ(SuperPty::exitText(256), "Process exited with code 0x100");
}

TEST(PosixPty, EverythingPrintedArrivesBeforeTheExitText)
{
    // The program exits with much of its output still in the terminal: the
    // exit must not be announced before that output is in the buffer.
    constexpr int64_t total = 100000 + 3;
    static_assert(total < PosixPty::maxBuffered, "nothing holds the reader up");
    PosixPty pty;
    std::atomic<int64_t> bufferedAtExit{-1};
    QObject::connect(&pty, &SuperPty::errorOccurred, [&] { bufferedAtExit = pty.bufferedSize(); });
    ASSERT_TRUE(pty.start("/bin/sh", {"-c", "head -c 100000 /dev/zero; printf end"}, QString(),
        QProcessEnvironment::systemEnvironment(), 24, 80));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return bufferedAtExit.load() >= 0; }, 10000));
    EXPECT_EQ(bufferedAtExit.load(), total);
    EXPECT_EQ(pty.errorString(), "Process exited with code 0");
    EXPECT_TRUE(pty.readAll().endsWith("end"));
}

TEST(PosixPty, ArgumentsTravelAsAVectorAndTheEnvironmentAndFolderApply)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QProcessEnvironment environment;
    environment.insert("PATH", "/usr/bin:/bin");
    environment.insert("GREETING", "a=b c");
    PtyRun run;
    // No shell reads the arguments: blanks, quotes and ";" reach the program as they are.
    ASSERT_TRUE(run.start({"sh", "-c", "printf '[%s]' \"$0\" \"$1\" \"$GREETING\" \"$(pwd)\" \"${HOME-unset}\"",
                              "two words", "x;'\"y"},
        24, 80, environment, folder.path()));
    ASSERT_TRUE(run.waitForExit());
    const QByteArray expected = "[two words][x;'\"y][a=b c][" + QDir(folder.path()).canonicalPath().toLocal8Bit()
        + "][unset]";
    EXPECT_EQ(run.output, expected);
}

TEST(PosixPty, ProgramSeesTheSizeAndEachResize)
{
    PtyRun run;
    EXPECT_FALSE(run.pty.resize(30, 100)) << "no terminal before start";
    EXPECT_EQ(run.pty.write("x"), 0) << "nothing to write to before start";
    ASSERT_TRUE(run.start(shell("stty size; read x; stty size; read x; stty size"), 24, 80));
    EXPECT_EQ(run.pty.rows(), 24);
    EXPECT_EQ(run.pty.columns(), 80);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return run.output.contains("24 80\r\n"); }));

    EXPECT_TRUE(run.pty.resize(24, 80)) << "the current size needs no change";
    // Only the rows change: still a resize, and it becomes the current size.
    EXPECT_TRUE(run.pty.resize(30, 80));
    EXPECT_EQ(run.pty.rows(), 30);
    EXPECT_EQ(run.pty.write("\n"), 1);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return run.output.contains("30 80\r\n"); }));

    EXPECT_TRUE(run.pty.resize(24, 80)) << "resizing back resizes again";
    EXPECT_EQ(run.pty.write("\n"), 1);
    ASSERT_TRUE(run.waitForExit());
    EXPECT_TRUE(run.output.endsWith("24 80\r\n")) << run.output.constData();
}

TEST(PosixPty, FailedStartIsAnErrorWithTheSystemsText)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString notExecutable = folder.filePath("plain.txt");
    ASSERT_TRUE(TestSupport::writeFile(notExecutable, "echo hi\n"));
    const struct {
        QStringList command;
        QString folder;
        int code;
        QString text;
    } cases[] = {
        {{"no-such-program-here"}, QString(), ENOENT, "No such file or directory"},
        {{"/no/such/program"}, QString(), ENOENT, "No such file or directory"},
        {{notExecutable}, QString(), EACCES, "Permission denied"},
        {{"/bin/sh"}, "/no/such/folder", ENOENT, "Cannot change to folder /no/such/folder: No such file or directory"},
    };
    for (const auto& c : cases) {
        PtyRun run;
        EXPECT_FALSE(run.start(c.command, 24, 80, QProcessEnvironment::systemEnvironment(), c.folder))
            << qPrintable(c.command.first());
        EXPECT_EQ(run.pty.errorCode(), c.code) << qPrintable(c.command.first());
        EXPECT_EQ(run.pty.errorString(), c.text);
        EXPECT_EQ(run.pty.processId(), 0);
        EXPECT_EQ(run.pty.write("x"), 0);
        TestSupport::waitUntil([&] { return !run.errors.isEmpty(); });
        EXPECT_EQ(run.errors.value(0), c.text) << "announced through errorOccurred";
    }
}

TEST(PosixPty, UnreadOutputIsAnnouncedOnce)
{
    PosixPty pty;
    std::atomic<int> announced{0};
    QObject::connect(&pty, &SuperPty::readyRead, [&] { ++announced; });
    std::atomic<bool> exited{false};
    QObject::connect(&pty, &SuperPty::errorOccurred, [&] { exited = true; });
    ASSERT_TRUE(pty.start("/bin/sh", {"-c", "for i in 1 2 3 4 5; do printf x; sleep 0.01; done"}, QString(),
        QProcessEnvironment::systemEnvironment(), 24, 80));
    // Nobody reads until the end: the chunks pile up behind one notice.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return exited.load(); }, 10000));
    EXPECT_EQ(announced.load(), 1);
    EXPECT_EQ(pty.readAll(), "xxxxx");
    EXPECT_EQ(pty.readAll(), "");
}

TEST(PosixPty, OutputNobodyReadsIsHeldUpByTheTerminalNotBufferedWithoutEnd)
{
    constexpr int64_t total = 3 * PosixPty::maxBuffered;
    PosixPty pty;
    std::atomic<bool> exited{false};
    QObject::connect(&pty, &SuperPty::errorOccurred, [&] { exited = true; });
    ASSERT_TRUE(pty.start("/bin/sh", {"-c", QString("head -c %1 /dev/zero").arg(total)}, QString(),
        QProcessEnvironment::systemEnvironment(), 24, 80));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return pty.bufferedSize() >= PosixPty::maxBuffered; }, 10000));
    TestSupport::spin(100);
    EXPECT_LE(pty.bufferedSize(), PosixPty::maxBuffered + 64 * 1024);
    EXPECT_FALSE(exited.load()) << "the program waits for the reader";
    // Taking the buffer lets the reader go on; nothing is lost.
    int64_t received = 0;
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] {
            received += pty.readAll().size();
            return exited.load() && received == total;
        },
        20000))
        << received;
}

// The system's terminal throws away what a program printed and nobody read
// yet when the program is interrupted; what this terminal has read ahead of
// its screen is shown (and its queries answered) all the same. A flood ran
// 4 MiB ahead, seconds of work after Ctrl+C on a busy machine; it now runs
// ahead no further than a screen's parse of a moment.
TEST(PosixPty, AnInterruptedFloodLeavesLittleOfWhatItPrintedUnread)
{
    constexpr int64_t leftAtMost = 320 * 1024;
    PosixPty pty;
    std::atomic<bool> exited{false};
    QObject::connect(&pty, &SuperPty::errorOccurred, [&] { exited = true; });
    ASSERT_TRUE(pty.start("/bin/sh", {"-c", "exec yes"}, QString(), QProcessEnvironment::systemEnvironment(), 24, 80));
    // Nobody reads until the reader holds the program up: its buffer stays
    // as it is for a while, or is already past the bound.
    int64_t held = -1;
    int still = 0;
    while (still < 10 && held <= 2 * leftAtMost) {
        TestSupport::spin(50);
        const int64_t now = pty.bufferedSize();
        still = now == held ? still + 1 : 0;
        held = now;
    }
    EXPECT_EQ(pty.write("\x03"), 1);
    QByteArray left;
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] {
            left += pty.readAll();
            return exited.load() && pty.bufferedSize() == 0;
        },
        10000));
    EXPECT_TRUE(left.endsWith("^C")) << left.right(16).toStdString();
    EXPECT_LE(left.size(), leftAtMost);
}

TEST(PosixPty, PasteLargerThanEveryBufferIntoAnEchoingProgramIsNotADeadlock)
{
    // The program echoes what it reads, and the paste is far more than the
    // terminal and the output buffer hold together; it goes in as one write
    // from the thread that also takes the output, as the shell transport does.
    constexpr int total = 20 << 20;
    PtyRun run;
    ASSERT_TRUE(run.start(shell("stty raw -echo && printf READY && exec cat")));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return run.output.contains("READY"); }));
    run.output.clear();
    QByteArray paste(total, '\0');
    for (int i = 0; i < total; ++i)
        paste[i] = char('a' + (i ^ (i >> 11)) % 26);

    // A write stuck for good is freed by taking the output from here instead;
    // the test then fails.
    std::atomic<bool> returned{false};
    std::atomic<bool> rescued{false};
    std::thread watchdog([&] {
        for (int waited = 0; !returned.load(); waited += 10) {
            if (waited > 30000) {
                rescued = true;
                run.pty.readAll();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    EXPECT_EQ(run.pty.write(paste), total);
    returned = true;
    watchdog.join();
    ASSERT_FALSE(rescued.load()) << "the write waited for its own echo to be taken";
    EXPECT_TRUE(TestSupport::waitUntil([&] { return run.output.size() >= total; }, 60000)) << run.output.size();
    EXPECT_TRUE(run.output == paste) << "the echo came back whole and in order";
}

TEST(PosixPty, CloseHangsUpAndReapsTheProgram)
{
    PtyRun run;
    ASSERT_TRUE(run.start({"/bin/cat"}));
    const pid_t pid = run.pty.processId();
    ASSERT_GT(pid, 0);
    EXPECT_EQ(run.pty.write("hello\n"), 6);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return run.output.contains("hello\r\nhello\r\n"); }));
    run.pty.close();
    EXPECT_EQ(run.pty.processId(), 0);
    // Gone, not a zombie: the exit status was taken.
    EXPECT_EQ(kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
    EXPECT_EQ(run.pty.write("x"), 0);
    EXPECT_FALSE(run.pty.resize(10, 10));
}

TEST(PosixPty, ProgramThatIgnoresTheHangUpOutlivesCloseAndIsReapedWhenItEnds)
{
    PtyRun run;
    ASSERT_TRUE(run.start(shell("trap '' HUP; exec sleep 60")));
    const pid_t pid = run.pty.processId();
    // The shell must have set the trap and gone on to sleep before the hang-up.
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        QFile comm(QString("/proc/%1/comm").arg(pid));
        return comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith("sleep");
    }));
    run.pty.close();
    EXPECT_EQ(kill(pid, 0), 0) << "close does not end a program that chose to ignore the hang-up";
    kill(pid, SIGKILL);
    EXPECT_TRUE(TestSupport::waitUntil([&] { return kill(pid, 0) == -1 && errno == ESRCH; }));
}

} // namespace test_PosixPtyTest
