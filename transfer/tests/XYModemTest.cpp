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
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>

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
    QProcess peer;
    peer.setWorkingDirectory(workingFolder);
    // The terminal stays open a moment after the program, as a shell's
    // would: bytes written just before a pty closes can be lost.
    peer.start(QStringLiteral("socat"),
        {QStringLiteral("STDIO"), QStringLiteral("SYSTEM:'%1; sleep 1',pty,raw,echo=0").arg(program)});
    EXPECT_TRUE(peer.waitForStarted(5000));
    OptionsHost host;
    PeerTransport transport(peer);
    SuperCommander commander(&host, &transport);
    PeerRun run;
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
