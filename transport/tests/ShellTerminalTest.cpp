#include "testing/TestSupport.h"

#include "terminal/emulator/CommanderWatcher.h"
#include "terminal/emulator/OptionsHost.h"
#include "terminal/emulator/Term.h"
#include "terminal/emulator/TermDefinitionList.h"
#include "terminal/emulator/TermLine.h"
#include "terminal/emulator/TermScreen.h"
#include "terminal/emulator/Utf8.h"
#include "transport/ShellBridge.h"
#include "transport/PosixPty.h"
#include "transport/ShellCommander.h"

#include <QColor>
#include <QFile>
#include <QPoint>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

namespace test_ShellTerminalTest {

namespace {

class ShellSession : public QObject, public OptionsHost {
public:
    using OptionsHost::OptionsHost;
};

class NoView : public CommanderWatcher {
public:
    int mapToScreenColumn(QPoint) override { return -1; }
    QPoint mapToScreenPoint(QPoint) override { return QPoint(); }
    int mapToScreenRow(QPoint) override { return -1; }
    QColor requestWindowColor(const QString&, bool) override { return QColor(); }
};

// A local shell's whole path with no view: the options a shell session
// gives, its transport and its commander. open() makes the two once the
// options a test adds are set.
struct ShellHost {
    explicit ShellHost(TermDefinitionList* types)
        : session(types)
    {
        session.setOption("session.protocol", "Shell");
        session.setOption("session.term", "xterm");
        session.setOption("session.charset", "UTF-8");
    }
    void open()
    {
        bridge = new ShellBridge(&session);
        commander = std::make_unique<ShellCommander>(&session, bridge);
        commander->asyncSetWatcher(&view);
    }
    // Starts the shell on the script, with the file it is to keep what it
    // reads in as $1 and the arguments after it; returns that file.
    QString startRecording(const QString& script, const QStringList& more = {})
    {
        const QString got = dir.filePath("got");
        bridge->applyOption("process.arguments", QStringList({"-c", script, "sh", got}) + more);
        bridge->start("/bin/sh", 0);
        return got;
    }

    ShellSession session;
    ShellBridge* bridge = nullptr;
    std::unique_ptr<ShellCommander> commander;
    NoView view;
    QTemporaryDir dir;
};

QByteArray rowText(const TermLine& line)
{
    QByteArray out;
    Utf8::appendCells(line, 0, line.contentLength(false), out);
    while (out.endsWith(' '))
        out.chop(1);
    return out;
}

} // namespace

// A real program through the whole local-shell path: pseudo terminal,
// transport, commander and emulator, the terminal answering the program's
// own query on the way.
TEST(ShellTerminal, ProgramDrawsOnTheEmulatorAndGetsItsQueriesAnswered)
{
    TermDefinitionList types;
    types.loadFolder(TestSupport::shippedPath("terminal/terms"));
    ASSERT_TRUE(types.find("xterm"));
    ShellHost host(&types);
    host.session.setOption("window.rows", 6);
    host.session.setOption("window.columns", 30);
    host.open();
    ShellBridge* bridge = host.bridge;
    ShellCommander& commander = *host.commander;
    QObject::connect(bridge, &TermTransport::readyRead, &commander, &SuperCommander::bridgeRead);
    bool exited = false;
    QObject::connect(bridge, QOverload<int, QString>::of(&SuperBridge::error),
        [&](int, const QString& text) { exited = text.contains("exited"); });

    // The cursor report is read raw, six bytes: ESC [ 5 ; 7 R.
    bridge->applyOption("process.arguments",
        QStringList({"-c", "printf '\\033[2J\\033[3;5Hmid \\342\\224\\200\\033[1;1Htop'; stty size; "
                           "stty raw -echo; printf '\\033[5;7H\\033[6n'; r=$(dd bs=1 count=6 2>/dev/null); "
                           "stty sane; printf '\\r\\n%s' \"${r#?}\""}));
    bridge->start("/bin/sh", 0);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return exited; }, 10000));
    commander.core().refreshScreen();
    const TermScreen& screen = commander.core().screen();
    QList<QByteArray> rows;
    for (int r = 0; r < screen.rows(); ++r)
        rows << rowText(screen.lineAt(r));
    // stty prints where the cursor was left, after "top".
    EXPECT_EQ(rows, QList<QByteArray>({"top6 30", "", "    mid ─", "", "", "[5;7R"}));
    bridge->stop();
}

// A host that asks for the cursor position again and again and reads none
// of the answers: they piled up in memory without end (10 MB in 20 s), and
// keys typed after the flood waited behind every one of them. Past a bound
// the answers are dropped; the typed keys still go, whole and in order,
// right after the few answers that went in.
TEST(ShellTerminal, AnswersToAHostThatReadsNothingAreBoundedAndTypedKeysFollowInOrder)
{
    TermDefinitionList types;
    types.loadFolder(TestSupport::shippedPath("terminal/terms"));
    ShellHost host(&types);
    host.open();
    ShellBridge* bridge = host.bridge;
    ShellCommander& commander = *host.commander;
    QObject::connect(bridge, &TermTransport::readyRead, &commander, &SuperCommander::bridgeRead);

    const QString go = host.dir.filePath("go");
    // 100,000 queries, answered at least 600 KB; then nothing is read until
    // the test says so, and from then on everything that came is kept.
    const QString got = host.startRecording(
        "stty raw -echo; yes \"$(printf '\\033[6n')\" | tr -d '\\n' | head -c 400000; "
        "printf 'FLOODED'; while [ ! -e \"$2\" ]; do sleep 0.05; done; exec cat > \"$1\"",
        {go});
    auto flooded = [&] {
        commander.core().refreshScreen();
        return rowText(commander.core().screen().lineAt(0)).contains("FLOODED");
    };
    ASSERT_TRUE(TestSupport::waitUntil(flooded, 60000));
    EXPECT_LE(bridge->waitingBytes(nullptr), SuperCommander::maxWaitingForReplies + 16);

    const QByteArray typed = "typed one\rand two\r";
    commander.write("typed one\r");
    commander.write("and two\r");
    TestSupport::writeFile(go, QByteArray());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return TestSupport::readFile(got).endsWith(typed); }, 30000))
        << TestSupport::readFile(got).right(64).toStdString();
    const QByteArray input = TestSupport::readFile(got);
    EXPECT_EQ(input.count("typed one"), 1);
    // What the terminal holds plus what the system's terminal does.
    EXPECT_LT(input.size(), 64 * 1024);
    bridge->stop();
}

// A host that printed many queries before it was interrupted: the
// typed Ctrl+C waited in the session thread's queue until all of them were
// parsed (seconds), and the shell it returned to was fed the answers to the
// queries still unparsed. Typed bytes now go out between the slices of the
// read, and what was read before the interrupt gets no answers. The host's
// terminal interrupts (signals on, which the host ignores to keep reading)
// and so throws away what it holds: answers that went in before the key,
// unread yet, may go with it.
TEST(ShellTerminal, KeysTypedDuringALongReadGoOutAtOnceAndAnInterruptEndsItsAnswers)
{
    TermDefinitionList types;
    types.loadFolder(TestSupport::shippedPath("terminal/terms"));
    ShellHost host(&types);
    host.open();
    ShellBridge* bridge = host.bridge;
    ShellCommander& commander = *host.commander;

    // Everything typed or answered lands in the file as it comes; the host
    // prints all its queries before the test types, and all of it is read in
    // one go.
    const QString got = host.startRecording(
        "trap '' INT; exec 3<&0; stty -echo -icanon -icrnl isig; cat <&3 > \"$1\" & "
        "yes \"$(printf '\\033[6n')\" | tr -d '\\n' | head -c 100000; printf 'FLOODED'; wait");
    constexpr int64_t printed = 100000 + 7;
    static_assert(printed < PosixPty::maxBuffered, "the reader takes it all");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return bridge->readableBytes(nullptr) >= printed; }, 60000));

    commander.asyncWrite("\x03typed\r");
    EXPECT_EQ(commander.bridgeRead(), printed);
    // No turn of the event loop since: the key went out within the read.
    auto gotTyped = [&] { return TestSupport::readFile(got).contains("typed\r"); };
    for (int i = 0; i < 600 && !gotTyped(); ++i)
        QThread::msleep(50);
    EXPECT_TRUE(gotTyped());

    commander.core().refreshScreen();
    EXPECT_EQ(rowText(commander.core().screen().lineAt(0)), "FLOODED");
    commander.write("end");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return TestSupport::readFile(got).endsWith("end"); }, 30000));
    // Never answered after the key.
    const QByteArray input = TestSupport::readFile(got);
    EXPECT_TRUE(input.endsWith("typed\rend")) << input.right(64).toStdString();
    bridge->stop();
}

// A host interrupted in the middle of a flood of queries keeps printing
// until the key takes effect, behind whatever the terminal holds for it: a
// busy machine makes that long. Those queries were answered, and the answers
// reached the prompt after the key, as if typed, mangling the commands typed
// next. Nothing is answered now until the host's terminal tells that it threw
// its output away, and what it printed before that gets no answer. The
// host's terminal holds its answers unread until the host takes them.
TEST(ShellTerminal, NoAnswerReachesTheHostAfterTheInterruptOfAFlood)
{
    TermDefinitionList types;
    types.loadFolder(TestSupport::shippedPath("terminal/terms"));
    ShellHost host(&types);
    host.open();
    ShellBridge* bridge = host.bridge;
    ShellCommander& commander = *host.commander;

    // Output only, until the key: the reader holds all it takes, and the
    // terminal fills up behind it. The last query may be cut where the
    // terminal threw the rest away: the "m" ends it harmlessly.
    const QString got = host.startRecording(
        "trap : INT; stty -echo -icanon isig; yes \"$(printf '\\033[6n')\"; printf mSTOPPED; exec cat > \"$1\"");
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] { return bridge->readableBytes(nullptr) >= PosixPty::maxBuffered; }, 60000));

    commander.asyncWrite("\x03");
    auto stopped = [&] {
        commander.serveTurn();
        commander.core().refreshScreen();
        const TermScreen& screen = commander.core().screen();
        for (int r = 0; r < screen.rows(); ++r) {
            if (rowText(screen.lineAt(r)).contains("STOPPED"))
                return true;
        }
        return false;
    };
    ASSERT_TRUE(TestSupport::waitUntil(stopped, 60000));
    commander.write("end");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return TestSupport::readFile(got).endsWith("end"); }, 30000));
    const QByteArray input = TestSupport::readFile(got);
    // The key typed after the interrupt alone: no answer.
    EXPECT_EQ(input.count("\x1b["), 0);
    EXPECT_TRUE(input == "end") << input.right(32).toStdString();
    bridge->stop();
}

// Whether a typed Ctrl+C, Ctrl+Z or Ctrl+\ interrupts is the host's
// terminal's to say. Taken as an interrupt in every case, it ended the
// answers to a full-screen program (signals off) that had just asked where
// its cursor was: the program waited for the answer for ever. Only where the
// key raises a signal and the terminal throws away its output do the
// answers to what was printed before it stop.
TEST(ShellTerminal, OnlyAKeyThatInterruptsEndsTheAnswersOfWhatCameBeforeIt)
{
    const QByteArray answers = QByteArray("\x1b[1;1R").repeated(3);
    struct Case {
        const char* settings;
        QByteArray key;
        QByteArray expected; // what the host reads
    };
    const QList<Case> cases = {
        {"raw", "\x03", "\x03" + answers + "end"},
        {"raw", "\x1a", "\x1a" + answers + "end"},
        {"-icanon isig", "\x03", "end"},
        {"-icanon isig", "\x1c", "end"},
        {"-icanon isig intr ^T", "\x03", "\x03" + answers + "end"},
        {"-icanon isig noflsh", "\x03", answers + "end"},
    };
    TermDefinitionList types;
    types.loadFolder(TestSupport::shippedPath("terminal/terms"));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.settings) + " key " + std::to_string(int(c.key[0])));
        ShellHost host(&types);
        host.open();
        ShellBridge* bridge = host.bridge;
        ShellCommander& commander = *host.commander;

        // Past a first slice of ignored bytes, so that the key goes out
        // before the queries are parsed. The host ignores the signals, so
        // that it stays to tell what it reads.
        const QString got = host.startRecording(
            "trap '' INT QUIT TSTP; exec 3<&0; stty -echo $2; cat <&3 > \"$1\" & "
            "head -c 5000 /dev/zero; printf '\\033[6n\\033[6n\\033[6nDONE'; wait",
            {QString::fromLatin1(c.settings)});
        constexpr int64_t printed = 5000 + 3 * 4 + 4;
        ASSERT_TRUE(TestSupport::waitUntil([&] { return bridge->readableBytes(nullptr) >= printed; }, 30000));

        commander.asyncWrite(c.key);
        EXPECT_EQ(commander.bridgeRead(), printed);
        commander.write("end");
        ASSERT_TRUE(TestSupport::waitUntil([&] { return TestSupport::readFile(got).endsWith("end"); }, 30000))
            << TestSupport::readFile(got).toStdString();
        EXPECT_EQ(TestSupport::readFile(got), c.expected);
        bridge->stop();
    }
}

} // namespace test_ShellTerminalTest
