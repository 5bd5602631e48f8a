// Z-modem through the external sender and receiver: both ways against lrzsz
// on a socat pseudo-terminal, a sender that names a path, a child that ends
// at once or is missing, the diagnostic lines, and the Telnet framing of
// modem bytes.
#include "transfer/ZModem.h"

#include "terminal/emulator/MemoryTransport.h"
#include "terminal/emulator/OptionsHost.h"
#include "terminal/emulator/SuperCommander.h"
#include "testing/TestSupport.h"
#include "transfer/ModemLine.h"
#include "transfer/XYModem.h"
#include "transfer/ZModemNameGuard.h"
#include "transport/TelnetCommander.h"
#include "transport/TelnetOptions.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace test_ZModemTest {

// Carries the modem's outgoing bytes to the peer process by writing them to its standard input.
// The other direction does not pass through here: read gives nothing, and the tests feed the
// peer's output straight to ZModem::write from a readyReadStandardOutput handler. The process is
// held by reference, so it must be declared before the transport and outlive it.
class PeerTransport : public TermTransport {
public:
    explicit PeerTransport(QProcess& peer)
        : peer_(peer)
    {
    }
    QByteArray read(void*) override { return QByteArray(); }
    int64_t write(const QByteArray& bytes, SuperCommander*, void*) override { return peer_.write(bytes); }

private:
    QProcess& peer_;
};

// The fixed seed makes the content the same on every run, so a failure can be repeated. Values
// span 0 to 255, which puts control bytes and 0xFF in the stream, the ones that need escaping on
// the way.
QByteArray randomBytes(int size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    for (char& c : bytes)
        c = char(generator.bounded(256));
    return bytes;
}

// The outcome of one run against a real peer. Finishes are counted instead of flagged, so a second
// modemFinished shows up as 2; success keeps the last value reported. A run that returns early
// leaves the defaults, which also fail the callers' expectations.
struct ZRun {
    int finishes = 0;
    bool success = false;
    QStringList errors;
    QStringList progress;
    QByteArray peerErrors;
};

// One transfer between our modem and an lrzsz program on a pty.
ZRun runZ(const QString& program, const QString& peerFolder, Tovik::TransmitType direction, const QStringList& files,
    const QStringList& options, const QString& folder)
{
    ZRun run;
    // scripts/setup installs lrzsz and socat: without them the tests fail,
    // naming what is missing.
    const QString lrzsz = program.section(QLatin1Char(' '), 0, 0);
    if (QStandardPaths::findExecutable(lrzsz).isEmpty()) {
        ADD_FAILURE() << lrzsz.toStdString() << " is not installed (lrzsz)";
        return run;
    }
    QProcess peer;
    peer.setWorkingDirectory(peerFolder);
    // The raw pty without echo keeps the terminal layer from altering control bytes or sending our
    // own bytes back. The trailing sleep holds the pty open for a second after the program ends,
    // so its last output can still be read.
    peer.start(QStringLiteral("socat"),
        {QStringLiteral("STDIO"), QStringLiteral("SYSTEM:'%1; sleep 1',pty,raw,echo=0").arg(program)});
    if (!peer.waitForStarted(5000)) {
        ADD_FAILURE() << "socat did not start: " << peer.errorString().toStdString();
        return run;
    }
    OptionsHost host;
    PeerTransport transport(peer);
    SuperCommander commander(&host, &transport);
    QObject::connect(&commander, &SuperCommander::modemFinished, [&run](bool success) {
        ++run.finishes;
        run.success = success;
    });
    QObject::connect(&commander, &SuperCommander::modemError, [&run](int, const QString& info) { run.errors << info; });
    QObject::connect(&commander, &SuperCommander::modemProgress, [&run](const QStringList& lines) { run.progress << lines; });
    {
        ZModem modem(commander);
        QObject::connect(&peer, &QProcess::readyReadStandardOutput, [&] { modem.write(peer.readAllStandardOutput()); });
        modem.files = files;
        modem.start(direction, options, folder);
        // Either side may end first, so this wait stops at whichever comes first; the two shorter
        // waits below then give the other side its time.
        TestSupport::waitUntil([&] { return peer.state() == QProcess::NotRunning || run.finishes > 0; }, 60000);
        // The peer's own end follows ours; a sender that was refused may
        // wait for its timeout instead, and is stopped below.
        TestSupport::waitUntil([&] { return peer.state() == QProcess::NotRunning; }, 5000);
        TestSupport::waitUntil([&] { return run.finishes > 0; }, 3000);
        // The handler captures the modem by reference, and killing or waiting for the peer below
        // can still deliver output. It must be disconnected before the modem goes out of scope.
        QObject::disconnect(&peer, nullptr, nullptr, nullptr);
    }
    if (peer.state() != QProcess::NotRunning) {
        peer.kill();
        peer.waitForFinished(5000);
    }
    run.peerErrors = peer.readAllStandardError();
    return run;
}

// Lists files at any depth as sorted paths relative to root, since the iterator promises no order.
// Hidden entries are included so that a leftover dot-file cannot go unseen; empty folders do not
// appear.
QStringList filesUnder(const QString& root)
{
    QStringList found;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(root).relativeFilePath(it.next());
    found.sort();
    return found;
}

// The two halves depend on each other: the upload fills the peer's folder, and the download then
// sends those same files back into a third, empty folder. If the upload fails, the download has
// nothing sound to send.
TEST(PeerZModem, FilesRoundTripThroughLrzsz)
{
    QTemporaryDir ours;
    QTemporaryDir theirs;
    const QByteArray small = randomBytes(1000, 11);
    // The size is not a multiple of 1024: 700001 = 683 * 1024 + 609, so the transfer also has to
    // handle a short last piece.
    const QByteArray large = randomBytes(700001, 12);
    ASSERT_TRUE(TestSupport::writeFile(ours.filePath(QStringLiteral("small.bin")), small));
    ASSERT_TRUE(TestSupport::writeFile(ours.filePath(QStringLiteral("large.bin")), large));

    ZRun up = runZ(QStringLiteral("rz -b"), theirs.path(), Tovik::Upload,
        {ours.filePath(QStringLiteral("small.bin")), ours.filePath(QStringLiteral("large.bin"))}, {}, QString());
    EXPECT_EQ(up.finishes, 1);
    EXPECT_TRUE(up.success) << up.errors.join(' ').toStdString() << up.peerErrors.toStdString();
    EXPECT_EQ(TestSupport::readFile(theirs.filePath(QStringLiteral("small.bin"))), small);
    EXPECT_EQ(TestSupport::readFile(theirs.filePath(QStringLiteral("large.bin"))), large);
    // Shows that the child's diagnostic text reaches modemProgress, and that it names the file
    // without its folder.
    EXPECT_TRUE(up.progress.join('\n').contains(QStringLiteral("Sending: small.bin"))) << up.progress.join('|').toStdString();

    QTemporaryDir back;
    ZRun down = runZ(QStringLiteral("sz -b small.bin large.bin"), theirs.path(), Tovik::Download, {},
        {QStringLiteral("-y")}, back.path());
    EXPECT_EQ(down.finishes, 1);
    EXPECT_TRUE(down.success) << down.errors.join(' ').toStdString() << down.peerErrors.toStdString();
    EXPECT_EQ(TestSupport::readFile(back.filePath(QStringLiteral("small.bin"))), small);
    EXPECT_EQ(TestSupport::readFile(back.filePath(QStringLiteral("large.bin"))), large);
}

TEST(PeerZModem, APathFromTheSenderKeepsOnlyItsLastComponent)
{
    QTemporaryDir sandbox;
    const QString theirs = sandbox.filePath(QStringLiteral("theirs"));
    const QString in = sandbox.filePath(QStringLiteral("in"));
    QDir().mkpath(theirs + QStringLiteral("/sub"));
    QDir().mkpath(in + QStringLiteral("/sub"));
    const QByteArray bytes = randomBytes(5000, 13);
    ASSERT_TRUE(TestSupport::writeFile(theirs + QStringLiteral("/sub/x.bin"), bytes));
    // The full path on the wire: "sub/x.bin" would land in the existing
    // sub-folder, which the receiver's own rules allow.
    ZRun run = runZ(QStringLiteral("sz -f -b sub/x.bin"), theirs, Tovik::Download, {}, {QStringLiteral("-y")}, in);
    EXPECT_EQ(run.finishes, 1);
    EXPECT_TRUE(run.success) << run.errors.join(' ').toStdString() << run.peerErrors.toStdString();
    // The listing is recursive, so a file that landed in the sub-folder would appear here as
    // "sub/x.bin" and break the equality, as would any extra file.
    EXPECT_EQ(filesUnder(in), QStringList{QStringLiteral("x.bin")});
    EXPECT_EQ(TestSupport::readFile(in + QStringLiteral("/x.bin")), bytes);
}

// The cancel is the destruction of the modem at the end of the inner scope, in the middle of a
// transfer. The file is 30 million bytes and the scope is left soon after the first million is on
// disk, so the transfer is far from its end.
TEST(PeerZModem, ACancelledDownloadLeavesNoPartialFile)
{
    QTemporaryDir theirs;
    QTemporaryDir in;
    ASSERT_TRUE(TestSupport::writeFile(theirs.filePath(QStringLiteral("big.bin")), randomBytes(30000000, 14)));
    QProcess peer;
    peer.setWorkingDirectory(theirs.path());
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("sz")).isEmpty()) << "sz is not installed (lrzsz)";
    peer.start(QStringLiteral("socat"), {QStringLiteral("STDIO"), QStringLiteral("SYSTEM:'sz -b big.bin',pty,raw,echo=0")});
    ASSERT_TRUE(peer.waitForStarted(5000)) << "socat did not start: " << peer.errorString().toStdString();
    OptionsHost host;
    PeerTransport transport(peer);
    SuperCommander commander(&host, &transport);
    // A new QFileInfo is made on each call because one object may cache the size. A file that does
    // not exist yet has size 0, so polling may begin before the receiver creates it.
    const auto receiving = [&in] { return QFileInfo(in.filePath(QStringLiteral("big.bin"))).size() > 1000000; };
    {
        ZModem modem(commander);
        QObject::connect(&peer, &QProcess::readyReadStandardOutput, [&] { modem.write(peer.readAllStandardOutput()); });
        modem.start(Tovik::Download, {QStringLiteral("-y")}, in.path());
        ASSERT_TRUE(TestSupport::waitUntil(receiving, 30000));
        // As in runZ, the handler refers to the modem and must be gone before the modem is.
        QObject::disconnect(&peer, nullptr, nullptr, nullptr);
    }
    peer.kill();
    peer.waitForFinished(5000);
    EXPECT_EQ(filesUnder(in.path()), QStringList());
}

// Fixes the order of the child's command line: the caller's options, then the built-in ones, then
// the files. For receiving, -U and -C from the caller are dropped while -E stays, and -R is added
// at the end.
TEST(ZModem, ChildArguments)
{
    const QStringList send = ZModem::arguments(true, {QStringLiteral("-y")}, {QStringLiteral("/a/one"), QStringLiteral("/b/two")});
    EXPECT_EQ(send, (QStringList{"-y", "-b", "-e", "-v", "/a/one", "/b/two"}));
    const QStringList receive = ZModem::arguments(false, {QStringLiteral("-E"), QStringLiteral("-U"), QStringLiteral("-C")}, {});
    EXPECT_EQ(receive, (QStringList{"-E", "-b", "-e", "-v", "-R"}));
}

// A stand-in sender on PATH that reports as the real one does.
class FakeSender {
public:
    // Writes the script into a temporary folder, makes it executable and puts that folder first on
    // PATH, so it is found ahead of an installed program of the same name. The system folders stay
    // on PATH because the scripts call sleep and cat.
    explicit FakeSender(const QByteArray& script, const QString& name = QStringLiteral("sz"))
    {
        const QString path = folder_.filePath(name);
        TestSupport::writeFile(path, "#!/bin/sh\n" + script);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // PATH belongs to the whole process, so the old value is saved before the change and put
        // back by the destructor. Objects that overlap must therefore be destroyed in reverse
        // order of creation.
        oldPath_ = qgetenv("PATH");
        qputenv("PATH", folder_.path().toLocal8Bit() + ":/usr/bin:/bin");
    }
    ~FakeSender() { qputenv("PATH", oldPath_); }
    QString path() const { return folder_.filePath(QStringLiteral("sz")); }

private:
    QTemporaryDir folder_;
    QByteArray oldPath_;
};

struct LocalRun {
    QList<QStringList> progress;
    QList<bool> finishes;
    QStringList errors;
    QByteArray written;
};

// Runs an upload with no peer; MemoryTransport collects what would have gone down the line. The
// signals are connected before start so that a failure during start is recorded too. A timeout is
// not reported here: it shows as an empty finishes list in the caller.
LocalRun runLocal(const QStringList& files, int waitMs)
{
    OptionsHost host;
    MemoryTransport transport;
    SuperCommander commander(&host, &transport);
    LocalRun run;
    QObject::connect(&commander, &SuperCommander::modemFinished, [&run](bool success) { run.finishes << success; });
    QObject::connect(&commander, &SuperCommander::modemError, [&run](int, const QString& info) { run.errors << info; });
    QObject::connect(&commander, &SuperCommander::modemProgress, [&run](const QStringList& lines) { run.progress << lines; });
    ZModem modem(commander);
    modem.files = files;
    modem.start(Tovik::Upload, {}, QString());
    TestSupport::waitUntil([&] { return !modem.isRunning() && !run.finishes.isEmpty(); }, waitMs);
    // Leaves time for a late second finish or a repeated line to arrive, which the callers' exact
    // comparisons would then catch.
    TestSupport::spin(100);
    run.written = transport.written();
    return run;
}

TEST(ZModem, DiagnosticLinesArriveWholeAndOnce)
{
    // The sleeps make the text arrive in separate pieces, and the first line has no ending until
    // the next piece brings its carriage return. Both \r and \n must end a line without producing
    // empty ones, and the program path that $0 prints must be cut from the message.
    FakeSender sender("printf 'Sending: a.bin' >&2; sleep 0.3\n"
                      "printf '\\rBytes Sent:   1024' >&2; sleep 0.3\n"
                      "printf '\\rBytes Sent:   2048\\n' >&2; sleep 0.3\n"
                      "printf '%s: cannot open b.bin\\n' \"$0\" >&2\n"
                      "printf 'Transfer complete\\n' >&2\n");
    const LocalRun run = runLocal({QStringLiteral("/nonexistent/a.bin")}, 5000);
    QStringList all;
    // Only the joined sequence is compared, because how many lines one signal carries depends on
    // timing.
    for (const QStringList& lines : run.progress)
        all << lines;
    EXPECT_EQ(all, (QStringList{"Sending: a.bin", "Bytes Sent:   1024", "Bytes Sent:   2048", "cannot open b.bin",
                       "Transfer complete"}));
    EXPECT_EQ(run.finishes, QList<bool>{true});
    EXPECT_TRUE(run.errors.isEmpty());
}

// Covers a non-zero exit, a reported incomplete transfer, death by a signal and a program that
// cannot be found. Each must give one failed finish and one error text. The cancel goes to the
// other side in all but the reported case, where the child ended with exit code 0 after its own
// report.
TEST(ZModem, EveryOtherEndIsOneFailureWithItsText)
{
    struct Case {
        const char* script; // empty: no program at all
        const char* error;
        bool cancelSent;
    };
    const Case cases[] = {
        {"exit 2\n", "Process sz crashed before the transfer is completed.", true},
        {"printf 'Transfer incomplete\\n' >&2; sleep 0.2\n", "Process sz reported an incomplete transfer.", false},
        {"kill -9 $$\n", "Process sz crashed.", true},
        {nullptr, "Process sz failed to start.", true},
    };
    for (const Case& c : cases) {
        std::unique_ptr<FakeSender> sender;
        QByteArray oldPath = qgetenv("PATH");
        if (c.script)
            sender = std::make_unique<FakeSender>(c.script);
        else
            qputenv("PATH", "/nonexistent");
        const LocalRun run = runLocal({QStringLiteral("/nonexistent/a.bin")}, 5000);
        // Needed for the case without a program, where no FakeSender exists to restore PATH. In
        // the other cases the sender's destructor sets the same value again.
        qputenv("PATH", oldPath);
        EXPECT_EQ(run.finishes, QList<bool>{false}) << c.error;
        EXPECT_EQ(run.errors, QStringList{QString::fromLatin1(c.error)});
        // The cancel sequence is eight 0x18 bytes and must come first in the output; with
        // cancelSent false, the same test demands its absence.
        EXPECT_EQ(run.written.startsWith(QByteArray(8, 0x18)), c.cancelSent) << c.error;
    }
}

// The child keeps running for as long as its input is open and 0.2 seconds more. isRunning must
// turn false directly after the write, with no event loop in between, so it follows the header and
// not the child's exit.
TEST(ZModem, TheEndHeaderHandsTheLineBackWhileTheChildStillRuns)
{
    FakeSender sender("cat >/dev/null; sleep 0.2\n");
    OptionsHost host;
    MemoryTransport transport;
    SuperCommander commander(&host, &transport);
    ZModem modem(commander);
    modem.files = QStringList{QStringLiteral("/x")};
    modem.start(Tovik::Upload, {}, QString());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return modem.isRunning(); }));
    const QByteArray& end = ZModem::endHeader();
    // Splitting the header between two writes checks that matching carries over from one chunk to
    // the next and does not fire early.
    modem.write(end.left(7));
    EXPECT_TRUE(modem.isRunning());
    modem.write(end.mid(7));
    EXPECT_FALSE(modem.isRunning());
}

// Every control byte escaped, as the receiver asks with -e.
void escapeInto(QByteArray& frame, char c)
{
    // Through uchar the value is 0 to 255; a plain char may be negative and would miss the 0xFF
    // comparison.
    const int b = uchar(c);
    if (b == 0x7F || b == 0xFF)
        frame += QByteArray("\x18", 1) + (b == 0x7F ? 'l' : 'm');
    else if ((b & 0x7F) < 0x20)
        frame += QByteArray("\x18", 1) + char(b ^ 0x40);
    else
        frame += c;
}

// declared below
QByteArray fileFrame(const QByteArray& name);

TEST(ZModem, ARefusedNameEndsTheTransferBeforeTheReceiverSeesIt)
{
    QTemporaryDir folder;
    // This receiver copies its input to a file in its working folder, so the test can look at what
    // the modem let through.
    FakeSender receiver("cat > \"$PWD/seen\"\n", QStringLiteral("rz"));
    OptionsHost host;
    MemoryTransport transport;
    SuperCommander commander(&host, &transport);
    QStringList errors;
    QObject::connect(&commander, &SuperCommander::modemError, [&errors](int, const QString& info) { errors << info; });
    ZModem modem(commander);
    modem.start(Tovik::Download, {}, folder.path());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return modem.isRunning(); }));
    modem.write(fileFrame(".."));
    // No event loop runs after the write, so the refusal has to take effect inside it.
    EXPECT_FALSE(modem.isRunning());
    EXPECT_EQ(errors, QStringList{QStringLiteral("The sender's file name \"..\" was refused.")});
    EXPECT_TRUE(transport.written().startsWith(QByteArray(8, 0x18)));
    EXPECT_FALSE(TestSupport::readFile(folder.filePath(QStringLiteral("seen"))).contains(".."));
}

// A binary ZFILE header (CRC-16) and its data subpacket with the name,
// escaped and checked as a sender writes them.
QByteArray fileFrame(const QByteArray& name)
{
    // The literal is split because "\x18A" would be read as one longer hex escape. The explicit
    // lengths here and below are needed for the zero bytes.
    QByteArray frame("*\x18" "A", 3);
    frame += QByteArray("\x04\0\0\0\0\x12\x34", 7);
    // The name ends with a zero byte and is followed by the file's details, starting with the size
    // 123. Without the split, "\0" and the digits after it would join into an octal escape.
    const QByteArray data = name + QByteArray("\0" "123 0 0", 8);
    for (const char c : data)
        escapeInto(frame, c);
    // The checksum covers the unescaped data plus the end marker 'k', and is sent high byte first,
    // itself escaped. It depends on the name, so a guard that shortens the name must also write a
    // new checksum.
    const uint16_t crc = XYModem::crc16((data + 'k').constData(), data.size() + 1);
    frame += QByteArray("\x18k", 2);
    escapeInto(frame, char(crc >> 8));
    escapeInto(frame, char(crc & 0xFF));
    return frame;
}

TEST(ZModemNameGuard, NamesKeepTheirLastComponentOrAreRefused)
{
    struct Case {
        QByteArray name;
        QByteArray landed; // empty: refused
    };
    const Case cases[] = {
        {"report.txt", "report.txt"}, {"../../x", "x"}, {"a/b", "b"}, {"/etc/passwd", "passwd"},
        {"..", ""}, {".", ""}, {"dir/", ""}, {"a\\b", ""}, {QByteArray("x\x18y", 3), QByteArray("x\x18y", 3)},
    };
    // Plain text and a hex header stand ahead of the file header and must come out unchanged.
    const QByteArray init("rz\r**\x18" "B0100000023be50\r\x8a\x11", 23);
    for (const Case& c : cases) {
        // Fed whole, and one byte at a time: the verdict is the same.
        for (int step : {0, 1}) {
            ZModemNameGuard guard;
            const QByteArray stream = init + fileFrame(c.name) + "tail";
            QByteArray out;
            bool ok = true;
            if (step == 0) {
                ok = guard.feed(stream, out);
            } else {
                for (int i = 0; i < stream.size() && ok; ++i)
                    ok = guard.feed(stream.mid(i, 1), out);
            }
            EXPECT_EQ(ok, !c.landed.isEmpty()) << c.name.constData();
            if (c.landed.isEmpty()) {
                EXPECT_EQ(guard.refusedName(), QString::fromLatin1(c.name));
                // The header is 3 + 7 = 10 bytes and may already have been passed on when the name
                // is refused; what must not appear is the subpacket after it.
                EXPECT_FALSE(out.contains(fileFrame(c.name).mid(10)));
            } else {
                // Comparing with a frame built from the short name checks the new checksum and
                // escaping too, and the tail shows that the stream goes on after the rewrite.
                EXPECT_EQ(out, init + fileFrame(c.landed) + "tail") << c.name.constData();
            }
        }
    }
}

// Data that looks like a file header inside a data subpacket is data.
TEST(ZModemNameGuard, DataSubpacketsAreNeverTakenForHeaders)
{
    QByteArray lookalike;
    // Once escaped, the 0x01 after the star becomes 0x18 'A', so the bytes on the wire start
    // exactly like a binary header, followed by an escaped 0x04, the file type. Only knowing that
    // a data subpacket is open tells the two apart.
    for (const char c : QByteArray("*\x01\x04\0\0\0\0\x12\x34../evil\0" "1 0 0", 20))
        escapeInto(lookalike, c);
    QByteArray data("*\x18" "A\x18J\0\0\0\0\x21\x22", 12);
    data += lookalike + QByteArray("\x18k\x33\x44", 4);
    // The lookalike stands on both sides of a real file header, so the guard must find that header
    // after one subpacket and go back to passing data through after the rewrite.
    const QByteArray stream = data + fileFrame("a/b") + data;
    for (int step : {0, 1}) {
        ZModemNameGuard guard;
        QByteArray out;
        bool ok = true;
        if (step == 0) {
            ok = guard.feed(stream, out);
        } else {
            for (int i = 0; i < stream.size() && ok; ++i)
                ok = guard.feed(stream.mid(i, 1), out);
        }
        EXPECT_TRUE(ok);
        EXPECT_EQ(out, data + fileFrame("b") + data);
    }
}

TEST(ModemLine, TelnetFramesModemBytes)
{
    OptionsHost host;
    MemoryTransport transport;
    TelnetCommander telnet(&host, &transport);
    ModemLine line(telnet);
    // Discards anything written during set-up, so the next comparison sees only modem bytes.
    transport.takeWritten();
    line.write(QByteArray("\xff\r\n\r", 4));
    // 0xFF is doubled and each carriage return gets a zero byte, even the one before \n: a modem's
    // \r\n is two data bytes and not a line end.
    EXPECT_EQ(transport.takeWritten(), QByteArray("\xff\xff\r\0\n\r\0", 7));
    // With true as the second argument, only 0xFF is doubled and the carriage return stays bare.
    EXPECT_EQ(ModemLine::escapeTelnet(QByteArray("\xff\r", 2), true), QByteArray("\xff\xff\r", 3));
    // Pairs cut between chunks are still one byte; a third byte starts afresh.
    QByteArray in = line.unframe(QByteArray("a\r", 2));
    in += line.unframe(QByteArray("\0\0\xff", 3));
    in += line.unframe(QByteArray("\xff\xff\xff\xff", 4));
    // The first zero completes the \r from the chunk before and is dropped; the second is data. Of
    // the five 0xFF bytes in a row, the first, third and fifth are kept, which gives three.
    EXPECT_EQ(in, QByteArray("a\r\0\xff\xff\xff", 6));

    SuperCommander plain(&host, &transport);
    ModemLine raw(plain);
    // A plain SuperCommander has no Telnet framing, so the same pairs pass through whole in both
    // directions.
    EXPECT_EQ(raw.unframe(QByteArray("\r\0\xff\xff", 4)), QByteArray("\r\0\xff\xff", 4));
    raw.write(QByteArray("\xff\r", 2));
    EXPECT_EQ(transport.takeWritten(), QByteArray("\xff\r", 2));
    QString why;
    EXPECT_TRUE(raw.carriesDownload(true, &why));
    EXPECT_TRUE(line.carriesDownload(false, &why));
    // Over Telnet the answer depends on the first argument, and a refusal must come with a reason
    // in why.
    EXPECT_FALSE(line.carriesDownload(true, &why));
    EXPECT_FALSE(why.isEmpty());
}

} // namespace test_ZModemTest
