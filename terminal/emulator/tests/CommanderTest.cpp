#include "TermFixture.h"

#include "testing/TestProfile.h"
#include "testing/TestSupport.h"

#include "app/DebugLog.h"
#include "app/PeriodTimer.h"

#include "terminal/emulator/TermTransfer.h"

#include <QDir>
#include <QThread>

#include <atomic>
#include <memory>

#include <gtest/gtest.h>

namespace test_CommanderTest {

namespace {

class FakeTransfer : public TermTransfer {
public:
    void stop() override { running = false; }
    bool isRunning() const override { return running; }
    void write(const QByteArray& bytes) override { received += bytes; }
    bool running = true;
    QByteArray received;
};

} // namespace

TEST(Commander, NothingIsReadBeforeTheViewAttaches)
{
    OptionsHost host(&TermFixture::shippedTypes());
    host.setOption("session.term", "xterm");
    MemoryTransport transport;
    SuperCommander commander(&host, &transport);
    transport.push("waiting");
    EXPECT_EQ(commander.bridgeRead(), 0);
    EXPECT_EQ(transport.pendingSize(), 7);
    // Rows 1 and columns 4 from the settings give the smallest window.
    EXPECT_EQ(commander.windowRows(), 2);
    EXPECT_EQ(commander.windowColumns(), 8);
}

TEST(Commander, WhatWaitedIsReadOnceTheViewAttaches)
{
    OptionsHost host(&TermFixture::shippedTypes());
    host.setOption("session.term", "xterm");
    MemoryTransport transport;
    SuperCommander commander(&host, &transport);
    transport.push("prompt$ ");
    EXPECT_EQ(commander.bridgeRead(), 0);
    // No further news comes from the transport: the host waits for input.
    RecordingWatcher watcher;
    commander.asyncSetWatcher(&watcher);
    QCoreApplication::processEvents();
    EXPECT_EQ(transport.pendingSize(), 0);
    EXPECT_EQ(commander.core().screen().usedRowCount(), 1);
}

TEST(Commander, EightBitControlsOnWrite)
{
    TermFixture t(4, 20);
    t.core().setMode(Term::EightBitControls, true);
    struct Case {
        QByteArray in, out;
    } cases[] = {
        {"\x1b[A", "\x9b" "A"},
        {"x\x1b", "x\x1b"},
        {"\x1b" "a\x1bP1\x1b\\", "\x1b" "a\x90" "1\x9c"},
    };
    for (const Case& c : cases) {
        t.transport.takeWritten();
        t.commander->write(c.in);
        EXPECT_EQ(t.transport.written(), c.out) << c.in.toHex().constData();
    }
}

TEST(Commander, BinarySessionsBypassTheEmulator)
{
    TermFixture t(4, 20);
    OptionsHost host(&TermFixture::shippedTypes());
    host.setOption("session.protocol", "tcp");
    host.setOption("session.dataType", "binary");
    MemoryTransport transport;
    SuperCommander commander(&host, &transport);
    RecordingWatcher watcher;
    commander.asyncSetWatcher(&watcher);
    QCoreApplication::processEvents();
    QByteArray seen;
    QObject::connect(&commander, &SuperCommander::bytesRead, [&seen](const QByteArray& b) { seen += b; });
    transport.push("\x1b[2Jabc");
    commander.bridgeRead();
    EXPECT_EQ(seen, "\x1b[2Jabc");
    EXPECT_EQ(commander.core().screen().usedRowCount(), 0);

    // On an SSH session the binary setting is ignored.
    host.setOption("session.protocol", "SSH");
    SuperCommander ssh(&host, &transport);
    EXPECT_EQ(ssh.dataType(), 0);
}

TEST(Commander, WrittenBytesReachTheTraceAndTheLogAsACountOnly)
{
    // What is written may be typed at a password prompt of the host.
    TestProfile profile;
    setDebugLogEnabled(true);
    OptionsHost host(&TermFixture::shippedTypes());
    host.setOption("session.protocol", "tcp");
    host.setOption("session.dataType", "binary");
    RecordingLog log;
    log.kindMask = Tovik::eLogPrintable;
    host.addLogger("printable", &log);
    MemoryTransport transport;
    SuperCommander binary(&host, &transport);
    RecordingWatcher watcher;
    binary.asyncSetWatcher(&watcher);
    binary.asyncAttachLogger("printable");
    binary.asyncSetDebugMode(true);
    TermFixture text(4, 20);
    text.commander->asyncSetDebugMode(true);
    QCoreApplication::processEvents();
    binary.write("hunter2\r");
    text.commander->write("s3cret\r");
    setDebugLogEnabled(false);

    EXPECT_EQ(transport.written(), "hunter2\r");
    EXPECT_EQ(text.transport.written(), "s3cret\r");
    EXPECT_EQ(log.records, QList<QByteArray>{"Sent 8 bytes."});
    const QString folder = profile.profileFolder() + "/terminal/logs/debug/";
    const QStringList files = QDir(folder).entryList({"*.log"}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    const QByteArray trace = TestSupport::readFile(folder + files.first());
    EXPECT_TRUE(trace.contains("session write\nlength: 8")) << trace.constData();
    EXPECT_TRUE(trace.contains("session write\nlength: 7")) << trace.constData();
    EXPECT_FALSE(trace.contains("hunter2")) << trace.constData();
    EXPECT_FALSE(trace.contains("s3cret")) << trace.constData();
}

TEST(Commander, RunningTransferOwnsTheLine)
{
    TermFixture t(4, 20);
    auto transfer = std::make_unique<FakeTransfer>();
    FakeTransfer* raw = transfer.get();
    t.commander->setTransfer(std::move(transfer));
    t.feed("to the transfer");
    EXPECT_EQ(raw->received, "to the transfer");
    EXPECT_EQ(t.row(0), "");
    EXPECT_EQ(t.commander->write("typed"), 0);
    t.commander->cancelModem(true);
    EXPECT_EQ(t.transport.written(), QByteArray(8, '\x18') + QByteArray(8, '\x08'));
}

TEST(Commander, WindowSizeRequestAndCodec)
{
    TermFixture t(24, 80);
    t.host.setOption("window.autoAdjustRowsAndColumns", true);
    t.commander->asyncSetWindowSize(0, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(t.screen().rows(), 2);
    EXPECT_EQ(t.screen().columns(), 8);
    // Sizes are clamped to what the emulator keeps.
    t.commander->setWindowSize(100000, 100000);
    EXPECT_EQ(t.screen().rows(), Term::maxRows);
    EXPECT_EQ(t.screen().columns(), Term::maxColumns);

    QByteArray changed;
    QObject::connect(t.commander.get(), &SuperCommander::charsetChanged, [&changed](const QByteArray& n) { changed = n; });
    t.commander->setCodec("no-such-codec");
    EXPECT_TRUE(changed.isEmpty());
    t.commander->setCodec("UTF-16");
    EXPECT_TRUE(changed.isEmpty()); // no character lengths: not applied
    t.commander->setCodec("ISO-8859-1");
    EXPECT_EQ(changed, "ISO-8859-1");
}

// Output after a quiet period is shown at once, as a typed key's echo must
// be; reads that follow within the period wait for its end and go out in one
// snapshot. The period is read on a clock that moves only when told.
TEST(Commander, RefreshesAfterQuietAreImmediateAndFloodsCoalesced)
{
    TermFixture t(4, 20);
    t.commander->asyncSetRefreshInterval(16);
    QCoreApplication::processEvents();
    t.commander->refreshScreen();
    auto* timer = t.commander->findChild<PeriodTimer*>();
    ASSERT_TRUE(timer);
    int64_t now = 1;
    timer->setClock([&now] { return now; });
    ASSERT_TRUE(TestSupport::waitUntil([timer] { return !timer->isActive(); }));
    t.snapshots.clear();

    t.feed("a");
    ASSERT_EQ(t.snapshots.size(), 1u);
    EXPECT_EQ(t.snapshots[0]->blocks.at(0)->text, "a");
    for (int i = 0; i < 10; ++i)
        t.feed("x");
    EXPECT_EQ(t.snapshots.size(), 1u);
    now += 100;
    t.feed("y");
    // One snapshot carries the eleven reads, and nothing is left for another.
    ASSERT_EQ(t.snapshots.size(), 2u);
    ASSERT_EQ(t.snapshots[1]->blocks.size(), 1u);
    EXPECT_EQ(t.snapshots[1]->blocks[0]->text, "axxxxxxxxxxy");
    t.core().refreshScreen();
    EXPECT_EQ(t.snapshots.size(), 2u);

    // A period that ends with nothing new stops the timer: quiet again.
    ASSERT_TRUE(TestSupport::waitUntil([timer] { return !timer->isActive(); }));
    EXPECT_EQ(t.snapshots.size(), 2u);
    t.feed("b");
    ASSERT_EQ(t.snapshots.size(), 3u);
    EXPECT_EQ(t.snapshots[2]->blocks.at(0)->text, "axxxxxxxxxxyb");
}

TEST(Commander, ViewKeepsItsCoreWhileTheSessionReplacesIt)
{
    TermFixture t(4, 20);
    QSharedPointer<Term> held = t.commander->term();
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    // The view's thread reads the mode flags and the size of the core it holds.
    std::unique_ptr<QThread> reader(QThread::create([&] {
        while (!stop.load()) {
            QSharedPointer<Term> term = t.commander->term();
            if (term->mode(Term::CursorVisible) && term->screen().rows() > 0)
                ++reads;
        }
    }));
    reader->start();
    // The replacements must overlap the reads, so they begin once the reader runs.
    while (reads.load() == 0)
        QThread::yieldCurrentThread();
    for (int i = 0; i < 200; ++i)
        t.commander->setTerm(i % 2 ? "xterm" : "vt100");
    stop = true;
    reader->wait();
    EXPECT_TRUE(held->mode(Term::CursorVisible));
    EXPECT_NE(held.data(), t.commander->term().data());
}

} // namespace test_CommanderTest
