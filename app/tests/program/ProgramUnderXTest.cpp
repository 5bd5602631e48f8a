// The built program as a person first meets it: a fresh home and profile, the
// shipped settings, a real X server with a window manager, keys typed with
// xdotool. Each kit's first task: a shell session made in the New Session
// dialog runs a typed command; one made on its SSH page logs in with the key an
// agent holds; the editor opens, edits and saves a file. A
// terminal tab shows its screen as the shell has it: a long line wraps
// without changing the size, and full-screen programs split side by side
// keep their first columns on screen.

#include "testing/ProgramUnderX.h"
#include "testing/TestSshd.h"
#include "testing/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

#include <iostream>
#include <memory>

namespace test_ProgramUnderXTest {

class ProgramUnderXTest : public ::testing::Test {
protected:
    void start()
    {
        const QString failed = program.start(QStringLiteral(ARDVANE_PROGRAM));
        ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();
    }

    // Keys pressed before a window is ready to take them are lost (a menu
    // still building, a kit switch still queued): the step is repeated until
    // its window shows.
    bool untilWindow(const std::function<bool()>& step, const QString& title, int stepMs = 3000)
    {
        QElapsedTimer clock;
        clock.start();
        while (!clock.hasExpired(120000)) {
            if (!step())
                return false;
            for (int look = 0; look < stepMs / 100; ++look) {
                if (windowShown(title))
                    return true;
                TestSupport::spin(100);
            }
        }
        std::cerr << "no window named " << title.toStdString() << "; shown: " << shownWindows().toStdString()
                  << std::endl;
        return false;
    }
    // What a person would see: the names of the windows on screen.
    static QString shownWindows()
    {
        QProcess search;
        search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                 QStringLiteral("--name"), QStringLiteral("."),
                                                 QStringLiteral("getwindowname"), QStringLiteral("%@")});
        search.waitForFinished(60000);
        return QString::fromUtf8(search.readAllStandardOutput()).trimmed().replace(QLatin1Char('\n'), QStringLiteral(" | "));
    }
    bool windowShown(const QString& title) const
    {
        QProcess search;
        search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                 QStringLiteral("--name"), title});
        return search.waitForFinished(60000) && !search.readAllStandardOutput().trimmed().isEmpty();
    }

    bool untilActive(const QString& title, int boundMs = 120000) const
    {
        for (int look = 0; look < boundMs / 100; ++look) {
            QProcess active;
            active.start(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow"), QStringLiteral("getwindowname")});
            if (active.waitForFinished(60000) && active.readAllStandardOutput().trimmed() == title.toUtf8())
                return true;
            TestSupport::spin(100);
        }
        return false;
    }

    static bool pollLog(const TestSshd& sshd, const QByteArray& line, int boundMs)
    {
        for (int look = 0; look < boundMs / 100; ++look) {
            if (sshd.log().contains(line))
                return true;
            TestSupport::spin(100);
        }
        return false;
    }

    // A missing file reads as empty: a file that is to be made is looked
    // for by its name.
    static bool untilExists(const QString& path, int boundMs = 120000)
    {
        return TestSupport::waitUntil([&] { return QFile::exists(path); }, boundMs);
    }

    static bool untilSaved(const QString& path, const QByteArray& bytes, int boundMs = 120000)
    {
        for (int look = 0; look < boundMs / 100; ++look) {
            if (TestSupport::readFile(path) == bytes)
                return true;
            TestSupport::spin(100);
        }
        return false;
    }

    // Types a command again until it has run: keys typed while a shell still
    // starts are not its yet, and a person types again too.
    void runUntilWritten(const QString& command, const QString& path, const QByteArray& bytes)
    {
        bool ran = false;
        for (int attempt = 0; attempt < 24 && !ran; ++attempt) {
            // Keys that went nowhere twice: as a person would, the tab is
            // clicked before typing again.
            if (attempt > 0 && attempt % 2 == 0)
                clickTheMiddle();
            // A loaded X server now and then loses a Shift from xdotool's
            // typing: a ")" typed as "0" leaves the shell waiting for the
            // rest of "$((", and every later line would go there. Ctrl+C
            // gives a fresh prompt, as a person would press it.
            if (attempt > 0) {
                ASSERT_TRUE(program.key(QStringLiteral("ctrl+c")));
            }
            ASSERT_TRUE(program.type(command + QLatin1Char('\n')));
            ran = untilSaved(path, bytes, 5000);
        }
        ASSERT_TRUE(ran) << TestSupport::readFile(path).toStdString();
    }

    // A click in the middle of the active window, where its tab's view is.
    static void clickTheMiddle()
    {
        QProcess geometry;
        geometry.start(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow"), QStringLiteral("getwindowgeometry"),
                                                   QStringLiteral("--shell")});
        if (!geometry.waitForFinished(60000))
            return;
        int width = 0;
        int height = 0;
        for (const QByteArray& line : geometry.readAllStandardOutput().split('\n')) {
            if (line.startsWith("WIDTH="))
                width = line.mid(6).toInt();
            else if (line.startsWith("HEIGHT="))
                height = line.mid(7).toInt();
        }
        if (width > 0 && height > 0)
            QProcess::execute(QStringLiteral("xdotool"),
                              {QStringLiteral("getactivewindow"), QStringLiteral("mousemove"), QStringLiteral("--window"),
                               QStringLiteral("%1"), QString::number(width / 2), QString::number(height / 2),
                               QStringLiteral("click"), QStringLiteral("1")});
    }

    // Opens a shell tab from the New Session dialog and waits until a typed
    // command has run in it.
    void openShellTab()
    {
        ASSERT_TRUE(
            untilWindow([&] { return program.key(QStringLiteral("ctrl+shift+t")); }, QStringLiteral("New Session")));
        // The dialog's Shell page offers the first shell of the machine;
        // Connect starts it in a tab, which names the window.
        ASSERT_TRUE(untilActive(QStringLiteral("New Session")));
        ASSERT_TRUE(program.key(QStringLiteral("alt+h")));
        ASSERT_TRUE(untilWindow([&] { return program.key(QStringLiteral("Return")); }, QStringLiteral("^sh - ")));
        const QString out = program.home() + QStringLiteral("/typed");
        runUntilWritten(QStringLiteral("echo $((6*7)) > ") + out, out, "42\n");
    }

    // Runs lines in the tab's shell from a script in the home folder, typed
    // as "cd; . ./stepN": no character of it needs Shift, which a loaded X
    // server now and then loses from xdotool's typing. Typed again until the
    // script has started; a script typed again after a slow start runs once.
    bool source(const QString& lines)
    {
        const QString name = QStringLiteral("step%1").arg(++steps_);
        const QString started = program.home() + QLatin1Char('/') + name + QStringLiteral(".started");
        if (!TestSupport::writeFile(program.home() + QLatin1Char('/') + name,
                                    ("[ -e " + started + " ] && return 0\ntouch " + started + '\n' + lines + '\n')
                                        .toUtf8()))
            return false;
        for (int attempt = 0; attempt < 24; ++attempt) {
            if (!program.type(QStringLiteral("cd; . ./") + name + QLatin1Char('\n')))
                return false;
            if (untilExists(started, 5000))
                return true;
        }
        return false;
    }

    // Runs a command in the shell and waits for the file it writes last.
    bool run(const QString& command, const QString& done)
    {
        return source(command + QStringLiteral(" && touch ") + done) && untilExists(done);
    }

    // A pgrep that cannot run fails the test rather than read as "not running".
    static bool running(const QString& pattern)
    {
        const int status = QProcess::execute(QStringLiteral("pgrep"), {QStringLiteral("-f"), pattern});
        EXPECT_TRUE(status == 0 || status == 1) << "pgrep did not run (scripts/setup installs procps): " << status;
        return status == 0;
    }

    // The probe's answers until one holds.
    QJsonObject probeUntil(const std::function<bool(const QJsonObject&)>& holds)
    {
        QJsonObject state;
        for (int look = 0; look < 240; ++look) {
            state = program.probe();
            if (holds(state))
                break;
            TestSupport::spin(250);
        }
        return state;
    }

    TestSupport::ProgramUnderX program;
    int steps_ = 0;
};

TEST_F(ProgramUnderXTest, AShellSessionMadeInTheNewSessionDialogRunsATypedCommand)
{
    start();
    openShellTab();
}

// The agent holds the key, as on a person's desktop: the session made on the
// dialog's SSH page logs in with it after the host is trusted, and the server
// sees one accepted key and no failed attempt.
TEST_F(ProgramUnderXTest, AnSshSessionMadeInTheNewSessionDialogLogsInWithTheAgent)
{
    TestSshd sshd;
    ASSERT_TRUE(sshd.start()) << sshd.errorString().toStdString();
    ASSERT_TRUE(sshd.startAgent()) << sshd.errorString().toStdString();
    const QByteArray previousAgent = qgetenv("SSH_AUTH_SOCK");
    qputenv("SSH_AUTH_SOCK", sshd.agentSocket().toLocal8Bit());
    start();
    qputenv("SSH_AUTH_SOCK", previousAgent);
    // The SSH page shows first, its host field taking the keys once the
    // window manager has given the dialog the keyboard. The target and the
    // port are pasted: on a loaded X server xdotool's typing lost the Shift
    // of "@" ("root2127.0.0.1"). The port field is read back and filled
    // again until it holds the port; should a key still go astray, the
    // session is made again when the tab names another host, as a person
    // would.
    const QString port = QString::number(sshd.port());
    bool opened = false;
    for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
        ASSERT_TRUE(
            untilWindow([&] { return program.key(QStringLiteral("ctrl+shift+t")); }, QStringLiteral("New Session")));
        ASSERT_TRUE(untilActive(QStringLiteral("New Session")));
        ASSERT_TRUE(program.paste(QString::fromLocal8Bit(sshd.user()) + QStringLiteral("@127.0.0.1")));
        ASSERT_TRUE(program.key(QStringLiteral("Tab")));
        QString held;
        for (int fill = 0; fill < 10 && held != port; ++fill) {
            ASSERT_TRUE(program.key(QStringLiteral("ctrl+a")));
            ASSERT_TRUE(program.paste(port));
            held = program.focusedText();
        }
        ASSERT_EQ(held, port) << "the port field";
        for (int enter = 0; enter < 40 && windowShown(QStringLiteral("^New Session$")); ++enter) {
            ASSERT_TRUE(program.key(QStringLiteral("Return")));
            TestSupport::waitUntil([&] { return !windowShown(QStringLiteral("^New Session$")); }, 3000);
        }
        ASSERT_FALSE(windowShown(QStringLiteral("^New Session$")));
        opened = TestSupport::waitUntil([&] { return windowShown(QStringLiteral("^127.0.0.1 - ")); }, 30000);
        if (!opened)
            std::cerr << "the tab is not 127.0.0.1's: " << shownWindows().toStdString() << std::endl;
    }
    ASSERT_TRUE(opened);
    // The login pane shows the unknown host; Enter goes on to the question
    // whether to trust it (No is its default, so an Enter that lands on it
    // starts over), Yes trusts it, and the agent's key does the rest.
    ASSERT_TRUE(untilWindow([&] { return program.key(QStringLiteral("Return")); }, QStringLiteral("^Host key$"), 15000));
    // Yes again while the question stays: a key the loaded server let fall
    // answers nothing.
    for (int attempt = 0; attempt < 10 && windowShown(QStringLiteral("^Host key$")); ++attempt) {
        ASSERT_TRUE(program.key(QStringLiteral("alt+y")));
        TestSupport::waitUntil([&] { return !windowShown(QStringLiteral("^Host key$")); }, 5000);
    }
    const bool accepted = pollLog(sshd, "Accepted publickey", 120000);
    ASSERT_TRUE(accepted) << sshd.log().toStdString();
    const QString out = program.home() + QStringLiteral("/over-ssh");
    runUntilWritten(QStringLiteral("echo $((6*7)) > ") + out, out, "42\n");
    const QByteArray log = sshd.log();
    EXPECT_EQ(log.count("Accepted publickey"), 1) << log.toStdString();
    EXPECT_FALSE(log.contains("Failed")) << log.toStdString();
}

TEST_F(ProgramUnderXTest, ATerminalTabShowsItsScreenAsTheShellHasIt)
{
    start();
    // The probe's key binding goes into the profile the first start made.
    ASSERT_TRUE(program.terminate());
    ASSERT_TRUE(program.installProbe());
    const QString failed = program.start(QStringLiteral(ARDVANE_PROGRAM));
    ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();
    openShellTab();
    const QString home = program.home();

    // A line longer than the screen wraps where the screen wraps: the size the
    // shell knows stays, and the view shows the screen's rows, unscrolled.
    ASSERT_TRUE(run(QStringLiteral("stty size > %1/before; printf '%0300d\\n' 7; stty size > %1/after").arg(home),
                    home + QStringLiteral("/wrapped")));
    const QByteArray size = TestSupport::readFile(home + QStringLiteral("/before"));
    EXPECT_EQ(TestSupport::readFile(home + QStringLiteral("/after")), size);
    const int rows = size.split(' ').value(0).toInt();
    ASSERT_GT(rows, 0) << size.toStdString();
    QJsonObject shown = program.probe();
    EXPECT_EQ(shown.value(QStringLiteral("scrollLeft")).toInt(-1), 0);
    EXPECT_EQ(shown.value(QStringLiteral("rows")).toInt(), rows) << size.toStdString();

    // Two full-screen programs split side by side: the left one's first
    // column is the screen's first column.
    ASSERT_TRUE(TestSupport::writeFile(home + QStringLiteral("/left.txt"), "LEFTMOST line of the file\n"));
    ASSERT_TRUE(source(QStringLiteral("vim -u NONE -c vsplit %1/left.txt").arg(home)));
    const auto firstRowStarts = [](const QJsonObject& state, const QString& text) {
        return state.value(QStringLiteral("lines")).toArray().first().toString().startsWith(text);
    };
    shown = probeUntil([&](const QJsonObject& state) { return firstRowStarts(state, QStringLiteral("LEFTMOST")); });
    EXPECT_TRUE(firstRowStarts(shown, QStringLiteral("LEFTMOST"))) << QJsonDocument(shown).toJson().toStdString();
    EXPECT_EQ(shown.value(QStringLiteral("scrollLeft")).toInt(-1), 0);
    const QString vim = QStringLiteral("vsplit %1/left.txt").arg(home);
    for (int attempt = 0; attempt < 10 && running(vim); ++attempt) {
        ASSERT_TRUE(program.key(QStringLiteral("Escape")));
        ASSERT_TRUE(program.type(QStringLiteral(":qa!\n")));
        TestSupport::waitUntil([&] { return !running(vim); }, 5000);
    }
    ASSERT_FALSE(running(vim)) << "vim did not quit";

    ASSERT_TRUE(source(QStringLiteral("tmux -f /dev/null -L probe new-session 'echo LEFTPANE; sleep 600' \\; split-window -h")));
    shown = probeUntil([&](const QJsonObject& state) { return firstRowStarts(state, QStringLiteral("LEFTPANE")); });
    EXPECT_TRUE(firstRowStarts(shown, QStringLiteral("LEFTPANE"))) << QJsonDocument(shown).toJson().toStdString();
    EXPECT_EQ(shown.value(QStringLiteral("scrollLeft")).toInt(-1), 0);
    QProcess::execute(QStringLiteral("tmux"), {QStringLiteral("-L"), QStringLiteral("probe"), QStringLiteral("kill-server")});
}

TEST_F(ProgramUnderXTest, TheEditorOpensEditsAndSavesAFile)
{
    start();
    // A folder whose name needs no Shift to type (the home folder's random
    // name has capitals), as a loaded X server now and then loses it.
    const QString folder = QDir::tempPath() + QStringLiteral("/ardvane-note-%1").arg(QCoreApplication::applicationPid());
    ASSERT_TRUE(QDir().mkpath(folder));
    const std::shared_ptr<void> removeFolder(nullptr, [folder](void*) { QDir(folder).removeRecursively(); });
    const QString path = folder + QStringLiteral("/note.txt");
    ASSERT_TRUE(TestSupport::writeFile(path, "first line\n"));
    ASSERT_TRUE(untilWindow(
        [&] { return program.key(QStringLiteral("ctrl+shift+e")) && program.key(QStringLiteral("ctrl+o")); },
        QStringLiteral("Open")));
    // Keys go where the window manager put the focus: the name is typed once
    // the dialog has it.
    ASSERT_TRUE(untilActive(QStringLiteral("Open")));
    ASSERT_TRUE(program.type(path));
    // The first Enter may only take the name the completer offers; Enter is
    // pressed again only while the dialog is still there, never into the
    // file once it opens, and every third time after the name is typed anew,
    // in case keys went elsewhere while the dialog settled.
    int enters = 0;
    ASSERT_TRUE(untilWindow(
        [&] {
            if (!windowShown(QStringLiteral("^Open$")))
                return true;
            if (++enters % 3 == 0 && !(program.key(QStringLiteral("ctrl+a")) && program.type(path)))
                return false;
            return program.key(QStringLiteral("Return"));
        },
        QStringLiteral("^note.txt - ")));
    ASSERT_TRUE(program.key(QStringLiteral("ctrl+End")));
    ASSERT_TRUE(program.type(QStringLiteral("typed here")));
    ASSERT_TRUE(program.key(QStringLiteral("ctrl+s")));
    EXPECT_TRUE(untilSaved(path, "first line\ntyped here"))
        << TestSupport::readFile(path).toStdString();
}

} // namespace test_ProgramUnderXTest
