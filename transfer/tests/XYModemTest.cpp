// X- and Y-modem against lrzsz (rb, sb, rx, sx on a socat pseudo-terminal),
// and a crafted header that names a path outside the chosen folder.
#include "transfer/XYModem.h"

#include "terminal/emulator/MemoryTransport.h"
#include "terminal/emulator/OptionsHost.h"
#include "terminal/emulator/SuperCommander.h"
#include "testing/TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <deque>
#include <functional>

#include <gtest/gtest.h>

namespace test_XYModemTest {

// The commander's transport: what the modem writes goes to the peer program.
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

QByteArray modemBytes(int size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    for (char& c : bytes)
        c = char(generator.bounded(256));
    return bytes;
}

struct PeerRun {
    bool finished = false;
    bool success = false;
    QString error;
    QByteArray peerErrors;
    QByteArray fromPeer; // for the failure message
};

// Runs one transfer between our modem and an lrzsz program on a pty.
PeerRun runAgainst(const QString& program, const QString& workingFolder, bool batch, Tovik::TransmitType direction,
    const QStringList& files, const QStringList& options, const QString& folder)
{
    PeerRun run;
    // scripts/setup installs lrzsz and socat: without them the tests fail,
    // naming what is missing.
    const QString lrzsz = program.section(QLatin1Char(' '), 0, 0);
    if (QStandardPaths::findExecutable(lrzsz).isEmpty()) {
        ADD_FAILURE() << lrzsz.toStdString() << " is not installed (lrzsz)";
        return run;
    }
    QProcess peer;
    peer.setWorkingDirectory(workingFolder);
    // The terminal stays open a moment after the program, as a shell's
    // would: bytes written just before a pty closes can be lost.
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
        run.finished = true;
        run.success = success;
    });
    QObject::connect(&commander, &SuperCommander::modemError, [&run](int, const QString& info) { run.error = info; });
    XYModem modem(commander, batch);
    QObject::connect(&peer, &QProcess::readyReadStandardOutput, [&] {
        const QByteArray bytes = peer.readAllStandardOutput();
        run.fromPeer += bytes;
        modem.write(bytes);
    });
    modem.files = files;
    if (!batch && direction == Tovik::Download)
        modem.showReceivingFile(options.last());
    modem.start(direction, options, folder);
    TestSupport::waitUntil([&] { return peer.state() == QProcess::NotRunning; }, 60000);
    TestSupport::waitUntil([&] { return run.finished; }, 3000);
    if (peer.state() != QProcess::NotRunning) {
        peer.kill();
        peer.waitForFinished(5000);
    }
    run.peerErrors = peer.readAllStandardError();
    return run;
}

TEST(XYModem, BlockChecks)
{
    EXPECT_EQ(XYModem::crc16("123456789", 9), 0x31C3);
    const QByteArray padding(128, 0x1A);
    EXPECT_EQ(XYModem::checksum(padding.constData(), padding.size()), 0);
}

TEST(PeerXYModem, YModemBatchesRoundTripThroughLrzsz)
{
    QTemporaryDir ours;
    QTemporaryDir theirs;
    const QByteArray small = modemBytes(1000, 1);
    const QByteArray large = modemBytes(300001, 2);
    ASSERT_TRUE(TestSupport::writeFile(ours.filePath(QStringLiteral("small.bin")), small));
    ASSERT_TRUE(TestSupport::writeFile(ours.filePath(QStringLiteral("large.bin")), large));

    PeerRun up = runAgainst(QStringLiteral("rb"), theirs.path(), true, Tovik::Upload,
        {ours.filePath(QStringLiteral("small.bin")), ours.filePath(QStringLiteral("large.bin"))}, {}, QString());
    EXPECT_TRUE(up.finished && up.success) << up.error.toStdString() << up.peerErrors.toStdString()
                                           << up.fromPeer.right(16).toHex().toStdString();
    EXPECT_EQ(TestSupport::readFile(theirs.filePath(QStringLiteral("small.bin"))), small);
    EXPECT_EQ(TestSupport::readFile(theirs.filePath(QStringLiteral("large.bin"))), large);

    QTemporaryDir back;
    PeerRun down = runAgainst(QStringLiteral("sb small.bin large.bin"), theirs.path(), true, Tovik::Download, {},
        {QStringLiteral("--ymodem"), QStringLiteral("-y")}, back.path());
    EXPECT_TRUE(down.finished && down.success) << down.error.toStdString();
    EXPECT_EQ(TestSupport::readFile(back.filePath(QStringLiteral("small.bin"))), small);
    EXPECT_EQ(TestSupport::readFile(back.filePath(QStringLiteral("large.bin"))), large);
}

// rb empties its input right after each ACK and asks again for a block it
// lost that way only after seconds; on a busy machine that happens to about
// one block in a hundred, which must go again long before rb asks.
TEST(PeerXYModem, AHundredBlocksReachRbWithoutWaitingForItsTimeouts)
{
    QTemporaryDir ours;
    QTemporaryDir theirs;
    const QByteArray data = modemBytes(100 * 1024, 3);
    ASSERT_TRUE(TestSupport::writeFile(ours.filePath(QStringLiteral("hundred.bin")), data));
    QElapsedTimer clock;
    clock.start();
    PeerRun up = runAgainst(QStringLiteral("rb"), theirs.path(), true, Tovik::Upload,
        {ours.filePath(QStringLiteral("hundred.bin"))}, {}, QString());
    const qint64 ms = clock.elapsed();
    EXPECT_TRUE(up.finished && up.success) << up.error.toStdString();
    EXPECT_EQ(TestSupport::readFile(theirs.filePath(QStringLiteral("hundred.bin"))), data);
    // About 3 s with rb's own pauses at the end of the batch; each lost block
    // left to rb costs two of its timeouts, about 14 s: one is let through,
    // two are not.
    EXPECT_LT(ms, 24000) << up.peerErrors.toStdString();
}

TEST(PeerXYModem, XModemBothWaysThroughLrzsz)
{
    QTemporaryDir ours;
    QTemporaryDir theirs;
    const QByteArray bytes = modemBytes(5000, 3) + "end";
    ASSERT_TRUE(TestSupport::writeFile(ours.filePath(QStringLiteral("x.bin")), bytes));
    PeerRun up = runAgainst(QStringLiteral("rx x.bin"), theirs.path(), false, Tovik::Upload,
        {ours.filePath(QStringLiteral("x.bin"))}, {QStringLiteral("-X")}, QString());
    // rx may empty its output queue as it exits and so drop its answer to
    // the end of the file; then only its own report tells of the end.
    const bool peerDone = up.peerErrors.contains("Transfer complete");
    EXPECT_TRUE(up.finished ? up.success : peerDone) << up.error.toStdString() << up.peerErrors.toStdString();
    // X-modem knows no size: the last block arrives padded.
    const QByteArray landed = TestSupport::readFile(theirs.filePath(QStringLiteral("x.bin")));
    EXPECT_TRUE(landed.startsWith(bytes));

    const QString target = ours.filePath(QStringLiteral("back.bin"));
    PeerRun down = runAgainst(QStringLiteral("sx x.bin"), theirs.path(), false, Tovik::Download, {},
        {QStringLiteral("-X"), QStringLiteral("--trimPadding"), target}, ours.path());
    EXPECT_TRUE(down.finished && down.success) << down.error.toStdString();
    EXPECT_EQ(TestSupport::readFile(target), bytes);
}

// A Y-modem header block 0 with the given text, CRC-checked, 128 data bytes.
QByteArray headerBlock(const QByteArray& text, uint8_t number = 0, const QByteArray& fill = QByteArray(1, '\0'))
{
    QByteArray data = text.left(128);
    while (data.size() < 128)
        data += fill;
    const uint16_t crc = XYModem::crc16(data.constData(), 128);
    return QByteArray(1, 0x01) + char(number) + char(255 - number) + data + char(crc >> 8) + char(crc & 0xFF);
}

TEST(XYModem, AHeaderThatClimbsOutWritesInsideTheFolder)
{
    QTemporaryDir sandbox;
    const QString folder = sandbox.filePath(QStringLiteral("in"));
    QDir().mkpath(folder);
    OptionsHost host;
    MemoryTransport transport;
    SuperCommander commander(&host, &transport);
    QSignalSpy finished(&commander, &SuperCommander::modemFinished);
    XYModem modem(commander, true);
    modem.start(Tovik::Download, {QStringLiteral("--ymodem"), QStringLiteral("-y")}, folder);
    TestSupport::spin(5);
    modem.write(headerBlock(QByteArray("../../x\0" "3 0", 11)));
    modem.write(headerBlock("abc", 1, QByteArray(1, 0x1A)));
    modem.write(QByteArray(1, 0x04));
    modem.write(headerBlock(QByteArray()));
    ASSERT_EQ(finished.count(), 1);
    EXPECT_TRUE(finished.at(0).at(0).toBool());
    EXPECT_EQ(TestSupport::readFile(folder + QStringLiteral("/x")), QByteArray("abc"));
    QStringList written;
    QDirIterator it(sandbox.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        written << QDir(sandbox.path()).relativeFilePath(it.next());
    EXPECT_EQ(written, QStringList{QStringLiteral("in/x")});
}

// A Y-modem upload of a four-block file into memory: what the sender wrote
// is read back packet by packet.
struct FourBlockUpload {
    QTemporaryDir folder;
    OptionsHost host;
    MemoryTransport transport;
    SuperCommander commander{&host, &transport};
    XYModem modem{commander, true};
    bool started = false;

    explicit FourBlockUpload(int seed)
    {
        const QString path = folder.filePath(QStringLiteral("four.bin"));
        started = TestSupport::writeFile(path, modemBytes(4 * 1024, seed));
        modem.files = QStringList{path};
        modem.start(Tovik::Upload, {}, QString());
    }
    static int blockNumber(const QByteArray& written) { return written.size() > 2 ? int(uint8_t(written.at(1))) : -1; }
    QByteArray nextWritten(int timeoutMs = 2000)
    {
        TestSupport::waitUntil([&] { return !transport.written().isEmpty(); }, timeoutMs);
        return transport.takeWritten();
    }
};

// A receiver that empties its input right after asking for a header or a
// first block gets a moment first; a block's ACK sends the next one at once.
TEST(XYModem, ARequestIsAnsweredAfterAMomentAnAckAtOnce)
{
    FourBlockUpload upload(4);
    ASSERT_TRUE(upload.started);
    XYModem& modem = upload.modem;
    MemoryTransport& transport = upload.transport;
    const QByteArray ack(1, 0x06);
    const auto blockNumber = &FourBlockUpload::blockNumber;
    modem.write("C");
    EXPECT_TRUE(transport.written().isEmpty()) << "the header left together with the request";
    ASSERT_EQ(blockNumber(upload.nextWritten()), 0);
    modem.write(ack + "C");
    EXPECT_TRUE(transport.written().isEmpty()) << "block 1 left together with the request";
    ASSERT_EQ(blockNumber(upload.nextWritten()), 1);
    modem.write(ack);
    const QByteArray two = transport.takeWritten();
    EXPECT_EQ(two.size(), 1029);
    EXPECT_EQ(blockNumber(two), 2);
    modem.stop();
}

// A receiver that empties its input after answering may lose what comes
// too early, and asks again only after its own timeout (seconds; for a
// header never, when the sender ignores its repeated request). The sender
// sends the header again when asked and a block again when the answer is
// overdue; an ACK for each copy of that block moves on by one block only.
TEST(XYModem, ALostHeaderOrBlockGoesAgainAndItsEchoSkipsNothing)
{
    FourBlockUpload upload(5);
    ASSERT_TRUE(upload.started);
    XYModem& modem = upload.modem;
    MemoryTransport& transport = upload.transport;
    const QByteArray ack(1, 0x06);
    const auto blockNumber = &FourBlockUpload::blockNumber;
    const auto nextWritten = [&upload](int timeoutMs) { return upload.nextWritten(timeoutMs); };
    modem.write("C");
    ASSERT_EQ(blockNumber(nextWritten(1000)), 0);
    TestSupport::spin(600);
    modem.write("C"); // the header never arrived
    ASSERT_EQ(blockNumber(nextWritten(1000)), 0);
    modem.write(ack + "C");
    ASSERT_EQ(blockNumber(nextWritten(1000)), 1);
    modem.write(ack); // timed: the line answers at once
    ASSERT_EQ(blockNumber(nextWritten(1000)), 2);

    // Block 2 is lost: no answer comes, and it goes again on its own once
    // the answer is overdue, not at once.
    EXPECT_TRUE(transport.written().isEmpty());
    const QByteArray again = nextWritten(5000);
    EXPECT_EQ(blockNumber(again), 2);
    // The receiver had only been slow and acknowledges both copies.
    modem.write(ack);
    modem.write(ack);
    EXPECT_EQ(blockNumber(nextWritten(1000)), 3);
    TestSupport::spin(400);
    // A silent receiver gets block 3 again, never block 4.
    const QByteArray meanwhile = transport.takeWritten();
    for (int at = 0; at < meanwhile.size(); at += 1029)
        EXPECT_EQ(blockNumber(meanwhile.mid(at)), 3) << "the echoed ACK sent block 4 unasked";
    modem.write(ack);
    EXPECT_EQ(blockNumber(nextWritten(1000)), 4);
    modem.stop();
}

// A Y-modem upload into our own receiver over a line the test scripts: the
// first copy of block 9 is lost, or held back and handed over together with
// its second copy, so that both are answered and one ACK is an echo. The
// sender sends the block again unasked, skips nothing, and the copy lands
// whole.
TEST(XYModem, ABlockLostOrAnsweredTwiceStillLandsWhole)
{
    enum class Line { LosesACopy, HoldsACopy };
    for (const Line line : {Line::LosesACopy, Line::HoldsACopy}) {
        SCOPED_TRACE(line == Line::LosesACopy ? "lost" : "held");
        QTemporaryDir ours;
        QTemporaryDir theirs;
        const QByteArray data = modemBytes(40 * 1024 + 77, 6);
        const QString path = ours.filePath(QStringLiteral("lossy.bin"));
        ASSERT_TRUE(TestSupport::writeFile(path, data));
        OptionsHost host;
        MemoryTransport up;
        MemoryTransport down;
        SuperCommander senderSide(&host, &up);
        SuperCommander receiverSide(&host, &down);
        QSignalSpy sent(&senderSide, &SuperCommander::modemFinished);
        QSignalSpy received(&receiverSide, &SuperCommander::modemFinished);
        XYModem sender(senderSide, true);
        XYModem receiver(receiverSide, true);
        sender.files = QStringList{path};
        sender.start(Tovik::Upload, {}, QString());
        receiver.start(Tovik::Download, {QStringLiteral("-y")}, theirs.path());
        int copies = 0;
        QByteArray held;
        TestSupport::waitUntil([&] {
            const QByteArray packet = up.takeWritten();
            if (FourBlockUpload::blockNumber(packet) == 9 && packet.size() == 1029 && ++copies == 1) {
                if (line == Line::HoldsACopy)
                    held = packet;
            } else if (!packet.isEmpty()) {
                receiver.write(held + packet);
                held.clear();
            }
            const QByteArray answer = down.takeWritten();
            if (!answer.isEmpty())
                sender.write(answer);
            return !sent.isEmpty() && !received.isEmpty();
        }, 30000);
        EXPECT_EQ(copies, 2);
        ASSERT_EQ(sent.count(), 1);
        ASSERT_EQ(received.count(), 1);
        EXPECT_TRUE(sent.at(0).at(0).toBool());
        EXPECT_TRUE(received.at(0).at(0).toBool());
        const QByteArray landed = TestSupport::readFile(theirs.filePath(QStringLiteral("lossy.bin")));
        EXPECT_EQ(QCryptographicHash::hash(landed, QCryptographicHash::Sha256).toHex(),
            QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
    }
}

// A Y-modem receiver that empties its input after every answer, as rb
// does: whatever arrived while it answered one packet is lost. It answers a
// repeated block, header or end of file with an ACK, a block of the number
// it waits for but with a wrong check with a NAK (a bad header with 'C'),
// and gives up on a block out of order, which is what a skipped block
// looks like from here.
class PurgingReceiver {
public:
    // Answers the packet at the front of the bytes; the rest is lost.
    QByteArray answer(const QByteArray& bytes)
    {
        if (bytes.isEmpty() || !fault.isEmpty())
            return QByteArray();
        if (bytes.at(0) == 0x04) {
            if (inFile_)
                files[name_] = data_.left(size_);
            inFile_ = false;
            return QByteArray("\x06" "C");
        }
        const int length = bytes.at(0) == 0x01 ? 128 : 1024;
        const int n = uint8_t(bytes.at(1));
        const QByteArray block = bytes.mid(3, length);
        const uint16_t crc = XYModem::crc16(block.constData(), length);
        const bool good = uint8_t(bytes.at(2)) == 255 - n && bytes.size() >= length + 5
            && uint8_t(bytes.at(length + 3)) == crc >> 8 && uint8_t(bytes.at(length + 4)) == (crc & 0xFF);
        if (!inFile_) {
            if (!good || n != 0)
                return QByteArray("C");
            name_ = QString::fromUtf8(block.left(block.indexOf('\0')));
            if (name_.isEmpty()) {
                ended = true;
                return QByteArray("\x06");
            }
            size_ = block.mid(block.indexOf('\0') + 1).split(' ').value(0).toInt();
            data_.clear();
            inFile_ = true;
            expected_ = 1;
            return QByteArray("\x06" "C");
        }
        if (n == expected_) {
            if (!good)
                return QByteArray("\x15");
            data_ += block;
            expected_ = (expected_ + 1) & 0xFF;
            return QByteArray("\x06");
        }
        if (n == ((expected_ + 255) & 0xFF))
            return QByteArray("\x06");
        fault = QStringLiteral("block %1 came while block %2 was awaited").arg(n).arg(expected_);
        return QByteArray();
    }
    // What it says when nothing came for a while.
    QByteArray timeout() const { return QByteArray(inFile_ ? "\x15" : "C"); }

    QMap<QString, QByteArray> files;
    QString fault;
    bool ended = false;

private:
    bool inFile_ = false;
    int expected_ = 0;
    QString name_;
    int size_ = 0;
    QByteArray data_;
};

// Our Y-modem sender and a PurgingReceiver, with the test moving the bytes
// between them: it decides when a sent packet arrives at the receiver
// (after the one before it), when the receiver answers, and when the answer
// reaches the sender.
struct PurgingLine {
    QTemporaryDir folder;
    QMap<QString, QByteArray> sent;
    OptionsHost host;
    MemoryTransport transport;
    SuperCommander commander{&host, &transport};
    XYModem modem{commander, true};
    PurgingReceiver receiver;
    QSignalSpy finished{&commander, &SuperCommander::modemFinished};
    std::deque<QByteArray> flight; // written by the sender, not arrived yet
    QByteArray input;              // arrived, not answered yet
    QByteArray answers;            // said by the receiver, not delivered yet

    explicit PurgingLine(const QList<QPair<QString, int>>& files, quint32 seed)
    {
        QStringList paths;
        for (const auto& file : files) {
            sent[file.first] = modemBytes(file.second, seed++);
            paths << folder.filePath(file.first);
            TestSupport::writeFile(paths.last(), sent[file.first]);
        }
        modem.files = paths;
        modem.start(Tovik::Upload, {}, QString());
        answers = "C";
    }
    // Splits what the sender wrote into packets on their way.
    void collect()
    {
        QByteArray bytes = transport.takeWritten();
        while (!bytes.isEmpty()) {
            const int size = bytes.at(0) == 0x01 ? 133 : bytes.at(0) == 0x02 ? 1029 : 1;
            flight.push_back(bytes.left(size));
            bytes.remove(0, size);
        }
    }
    bool arrive()
    {
        collect();
        if (flight.empty())
            return false;
        input += flight.front();
        flight.pop_front();
        return true;
    }
    void answer()
    {
        answers += receiver.answer(input);
        input.clear();
    }
    void deliver()
    {
        const QByteArray bytes = answers;
        answers.clear();
        if (!bytes.isEmpty())
            modem.write(bytes);
    }
    bool done() const { return !finished.isEmpty() || !receiver.fault.isEmpty(); }
    static int blockOf(const QByteArray& packet) { return packet.size() > 2 ? int(uint8_t(packet.at(1))) : -1; }
    // Moves every packet through at once, one after the other, until the
    // predicate holds for the packet about to arrive (left in flight).
    bool runUntil(const std::function<bool(const QByteArray&)>& stop, int timeoutMs = 10000)
    {
        return TestSupport::waitUntil([&] {
            collect();
            if (done())
                return true;
            if (!flight.empty() && stop(flight.front()))
                return true;
            if (arrive())
                answer();
            deliver();
            return false;
        }, timeoutMs);
    }
    void expectWhole()
    {
        EXPECT_TRUE(receiver.fault.isEmpty()) << receiver.fault.toStdString();
        ASSERT_EQ(finished.count(), 1);
        EXPECT_TRUE(finished.at(0).at(0).toBool());
        for (auto it = sent.cbegin(); it != sent.cend(); ++it)
            EXPECT_TRUE(receiver.files.value(it.key()) == it.value()) << it.key().toStdString();
    }
};

// The fault met under load: block 3 goes again unasked, the receiver
// answers the first copy, the sender goes on, and the receiver's answer to
// the second copy comes only after the next packet left; emptying its input
// after that answer, the receiver loses that packet. The late ACK must not
// count for it.
TEST(XYModem, AnAckForBothCopiesOfABlockNeverSkipsTheNext)
{
    PurgingLine line({{QStringLiteral("six.bin"), 6 * 1024 - 100}}, 7);
    const auto isBlock = [](int n) { return [n](const QByteArray& p) { return p.size() > 133 && PurgingLine::blockOf(p) == n; }; };
    ASSERT_TRUE(line.runUntil(isBlock(3)));
    // The first copy is held until the sender sends it again on its own.
    ASSERT_TRUE(TestSupport::waitUntil([&] { line.collect(); return line.flight.size() >= 2; }));
    ASSERT_EQ(PurgingLine::blockOf(line.flight.at(1)), 3);
    line.arrive();
    line.answer();
    line.deliver();
    // The sender goes on; what it sends next waits behind the second copy.
    ASSERT_TRUE(TestSupport::waitUntil([&] { line.collect(); return line.flight.size() >= 2; }));
    line.arrive();
    line.arrive();
    line.answer();
    line.deliver();
    line.runUntil([](const QByteArray&) { return false; });
    line.expectWhole();
}

// Whatever the timing: packets arrive late or together (and the later ones
// are lost to the receiver's emptying), answers reach the sender late or
// together, and the receiver asks again on its own when nothing came for a
// while. Every run ends with both files whole and no block skipped.
TEST(XYModem, NoTimingOfLossesAndLateAnswersSkipsABlock)
{
    for (quint32 seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        PurgingLine line({{QStringLiteral("a.bin"), 6 * 1024 + 7}, {QStringLiteral("b.bin"), 3 * 1024}}, seed * 10);
        QRandomGenerator random(seed);
        int idle = 0;
        TestSupport::waitUntil([&] {
            line.collect();
            if (line.done())
                return true;
            const bool quiet = line.flight.empty() && line.input.isEmpty() && line.answers.isEmpty();
            idle = quiet ? idle + 1 : 0;
            if (idle > 100) {
                line.answers += line.receiver.timeout();
                idle = 0;
            }
            const int step = int(random.bounded(10));
            if (step < 3)
                line.arrive();
            else if (step < 6)
                line.answer();
            else if (step < 8)
                line.deliver();
            else
                TestSupport::spin(int(random.bounded(30)));
            return false;
        }, 60000);
        line.expectWhole();
    }
}

TEST(XYModem, EveryEndIsOneFinishWithItsText)
{
    OptionsHost host;
    MemoryTransport transport;
    SuperCommander commander(&host, &transport);
    QSignalSpy finished(&commander, &SuperCommander::modemFinished);
    QSignalSpy errors(&commander, &SuperCommander::modemError);
    {
        XYModem modem(commander, true);
        modem.start(Tovik::Upload, {}, QString());
        EXPECT_FALSE(modem.isRunning());
    }
    ASSERT_EQ(errors.count(), 1);
    EXPECT_EQ(errors.at(0).at(1).toString(), QStringLiteral("No files selected to transfer."));
    {
        QTemporaryDir folder;
        XYModem modem(commander, true);
        modem.start(Tovik::Download, {QStringLiteral("-y")}, folder.path());
        // A header of 2000 bytes, then the end of the file after one block.
        modem.write(headerBlock(QByteArray("cut\0" "2000 0", 10)));
        modem.write(headerBlock("abc", 1));
        modem.write(QByteArray(1, 0x04));
        modem.write(QByteArray(1, 0x18));
        EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("cut"))));
    }
    ASSERT_EQ(finished.count(), 2);
    ASSERT_EQ(errors.count(), 2);
    EXPECT_TRUE(errors.at(1).at(1).toString().contains(QStringLiteral("128 of 2000"))) << errors.at(1).at(1).toString().toStdString();
    {
        XYModem modem(commander, false);
        modem.start(Tovik::Upload, {QStringLiteral("-X")}, QString());
        modem.files.clear();
    }
    {
        QTemporaryDir folder;
        XYModem modem(commander, true);
        modem.start(Tovik::Download, {QStringLiteral("-y")}, folder.path());
        modem.write(QByteArray("\x18\x18\x18\x18\x18stopped\b\b", 12));
    }
    EXPECT_EQ(finished.count(), 4);
    EXPECT_EQ(errors.count(), 4);
    EXPECT_EQ(errors.last().at(1).toString(), QStringLiteral("The server canceled the transmission."));
}

} // namespace test_XYModemTest
