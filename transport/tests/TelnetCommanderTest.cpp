/*
 * Drives TelnetCommander in two ways: over a real loopback socket against a scripted host, and
 * over a transport in memory with the input cut into chosen pieces. In the socket tests the host's
 * bytes go from the peer socket through the bridge's readyRead into the commander, and its replies
 * collect in one buffer that the tests compare byte by byte. That buffer grows only while the
 * event loop runs, so the tests wait or spin before they look at it. A session keeps its option
 * states from one exchange to the next, which makes the order of steps within a test part of what
 * is tested.
 */
#include "transport/ProtocolFile.h"
#include "transport/TcpBridge.h"
#include "transport/TelnetCommander.h"
#include "transport/TelnetOptions.h"

#include "terminal/emulator/CommanderWatcher.h"
#include "terminal/emulator/MemoryTransport.h"
#include "terminal/emulator/OptionsHost.h"
#include "terminal/emulator/TermDefinitionList.h"
#include "terminal/emulator/TermLogSink.h"
#include "terminal/emulator/TermLine.h"
#include "terminal/emulator/TermScreen.h"
#include "terminal/emulator/Term.h"
#include "terminal/emulator/Utf8.h"
#include "testing/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

namespace test_TelnetCommanderTest {

using TestSupport::waitUntil;

namespace {

// Stands in for the view, as these sessions have no window: positions map to -1 or a default
// point, and a colour query gets an invalid QColor.
class SilentWatcher : public CommanderWatcher {
public:
    int mapToScreenColumn(QPoint) override { return -1; }
    QPoint mapToScreenPoint(QPoint) override { return {}; }
    int mapToScreenRow(QPoint) override { return -1; }
    QColor requestWindowColor(const QString&, bool) override { return {}; }
};

// Declares only the protocol kind and keeps the records in the order they were written, so a test
// can look for the exact text of a trace line afterwards.
class ProtocolLog : public TermLogSink {
public:
    int kinds() const override { return Tovik::eLogProtocol; }
    bool isOpen() const override { return true; }
    bool isPaused() const override { return false; }
    void writeRecord(const QByteArray& text, bool) override { records.append(text); }
    QList<QByteArray> records;
};

const TermDefinitionList& shippedTypes()
{
    // Loaded on first use and shared by the tests that follow. The hosts get a pointer to this
    // list, and its static lifetime keeps it valid for as long as they live.
    static TermDefinitionList list = [] {
        TermDefinitionList l;
        l.loadFolder(TestSupport::shippedPath("terminal/terms"));
        return l;
    }();
    return list;
}

// The shipped Telnet definition, as the session store gives it to commanders.
const ProtocolFile& shippedTelnet()
{
    static ProtocolFile telnet("Telnet");
    // The static flag makes the load run once, after telnet has been constructed. A failed load is
    // therefore reported in the first test that gets here and not repeated in later ones.
    static const bool loaded = [] {
        QString problem;
        const bool ok = telnet.load(TestSupport::shippedPath("terminal/protocols/Telnet.protocol"), &problem);
        EXPECT_TRUE(ok) << problem.toStdString();
        return ok;
    }();
    Q_UNUSED(loaded);
    return telnet;
}

// A Telnet session against a scripted host: a server in the test that keeps
// what it received; the session reads as its session object would.
class TelnetPeer {
public:
    TelnetPeer()
        : host(&shippedTypes())
    {
        // These options decide bytes the tests expect: 80 columns and 24 rows come back as 0 80 0
        // 24 in the size report, and "xterm" as the terminal type answer. With ISO-8859-1 a data
        // byte 255 is the single character U+00FF on the screen.
        host.setOption("session.term", "xterm");
        host.setOption("session.charset", "ISO-8859-1");
        host.setOption("window.rows", 24);
        host.setOption("window.columns", 80);
        host.setOption("window.autoAdjustRowsAndColumns", true);
        host.addLogger("protocol", &log);
        // Port 0 lets the system choose a free port, which is read back with serverPort() when the
        // bridge starts. The newConnection handler is in place before that start, so the session's
        // connection finds it ready.
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            peer = server.nextPendingConnection();
            QObject::connect(peer, &QTcpSocket::readyRead, [this, p = peer.data()] { received += p->readAll(); });
        });
        bridge = std::make_unique<TcpBridge>(nullptr);
        commander = std::make_unique<TelnetCommander>(&host, bridge.get());
        commander->setProtocol(&shippedTelnet());
        commander->asyncSetWatcher(&watcher);
        commander->asyncAttachLogger("protocol");
        // With the commander as context object the connection ends when the commander is
        // destroyed, so a later readyRead of the bridge cannot call into it.
        QObject::connect(bridge.get(), &SuperBridge::readyRead, commander.get(), [this] { commander->bridgeRead(); });
        bridge->start("127.0.0.1", server.serverPort());
    }
    ~TelnetPeer()
    {
        // The commander holds a plain pointer to the bridge and so goes first. Stopping the bridge
        // then finds no commander still listening to it.
        commander.reset();
        bridge->stop();
    }

    // Sends the host's bytes followed by a probe that always gets an answer
    // (WILL of an unknown option, refused with DONT), and returns what the
    // session answered before the probe: "nothing" is then a real answer.
    QByteArray answer(const QByteArray& hostBytes)
    {
        static const QByteArray probe("\xff\xfb\x63", 3);
        static const QByteArray refusal("\xff\xfe\x63", 3);
        // Clearing here limits the result to this exchange. Replies that an earlier step left on
        // the way would still be counted, so a test lets the loop run first where that could
        // happen.
        received.clear();
        peer->write(hostBytes + probe);
        // The wire keeps its order, so what the session said to hostBytes stands before the
        // refusal of the probe. For DO 37 received becomes ff fc 25 ff fe 63, and cutting the last
        // 3 of its 6 bytes leaves ff fc 25. A timeout returns readable text with the bytes so far,
        // which then shows up in the failed comparison.
        if (!waitUntil([this] { return received.endsWith(refusal); }))
            return "timeout: " + received.toHex();
        return received.left(received.size() - refusal.size());
    }

    QString row(int r)
    {
        // Reads the commander's own screen, turning the cells into UTF-8 and then into a QString.
        // Trimming drops the blanks at both ends, so expected rows can be written without padding.
        const TermLine& line = commander->core().screen().lineAt(r);
        QByteArray out;
        Utf8::appendCells(line, 0, line.length(), out);
        return QString::fromUtf8(out).trimmed();
    }

    OptionsHost host;
    ProtocolLog log;
    SilentWatcher watcher;
    QTcpServer server;
    // Null until the host side has accepted the session, which the tests use as their sign of a
    // connection. The server owns the socket, and QPointer turns null again if it is deleted.
    QPointer<QTcpSocket> peer;
    QByteArray received;
    // Declared after the host, log and watcher that the commander works with: members are
    // destroyed in reverse order, so those outlive it.
    std::unique_ptr<TcpBridge> bridge;
    std::unique_ptr<TelnetCommander> commander;
};

// Takes ints so that wire bytes can be written as plain decimal numbers up to 255, and keeps zero
// bytes, at which a QByteArray made from a bare literal would stop.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray b;
    for (int v : values)
        b.append(char(v));
    return b;
}

} // namespace

TEST(PeerTelnet, NegotiatesByTheTable)
{
    TelnetPeer t;
    // Fifteen bytes are the five opening requests of three bytes each: WILL NAWS, WILL
    // TERMINAL-TYPE, DO ECHO, DO SUPPRESS-GO-AHEAD and WILL SUPPRESS-GO-AHEAD. The short spin
    // after the wait gives any surplus bytes time to arrive, so that the exact comparison would
    // catch them.
    ASSERT_TRUE(waitUntil([&] { return t.peer && t.received.size() >= 15; }));
    TestSupport::spin(20);
    EXPECT_EQ(t.received.toHex(' '), bytes({255, 251, 31, 255, 251, 24, 255, 253, 1, 255, 253, 3, 255, 251, 3})
                                         .toHex(' '));

    struct Step {
        const char* name;
        QByteArray host;
        QByteArray answer;
    };
    // The steps share one session and depend on their order. The first DO NAWS switches the option
    // on and brings the size, high byte first: 0 80 columns, 0 24 rows. The second finds it on
    // already and gets silence, and the closing DONT is answered with WONT only because the option
    // is still on.
    const Step steps[] = {
        {"DO NAWS: the size at once", bytes({255, 253, 31}), bytes({255, 250, 31, 0, 80, 0, 24, 255, 240})},
        {"second DO NAWS", bytes({255, 253, 31}), {}},
        {"WILL STATUS", bytes({255, 251, 5}), bytes({255, 254, 5})},
        {"DO 37", bytes({255, 253, 37}), bytes({255, 252, 37})},
        {"WONT STATUS", bytes({255, 252, 5}), {}},
        {"DO BINARY", bytes({255, 253, 0}), bytes({255, 251, 0})},
        {"WILL BINARY", bytes({255, 251, 0}), bytes({255, 253, 0})},
        {"DO TERMINAL-TYPE, then SEND", bytes({255, 253, 24, 255, 250, 24, 1, 255, 240}),
            bytes({255, 250, 24, 0}) + "xterm" + bytes({255, 240})},
        {"TERMINAL-TYPE with action 0", bytes({255, 250, 24, 0, 255, 240}), {}},
        {"DONT NAWS while on", bytes({255, 254, 31}), bytes({255, 252, 31})},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(t.answer(s.host).toHex(' '), s.answer.toHex(' '));
    }
    // An IAC whose command comes in the next read.
    t.peer->write(bytes({255}));
    // Flushing and spinning push the lone 255 out as a read of its own. The next write begins with
    // 251 6, which must join it to make WILL 6, refused with DONT 6.
    t.peer->flush();
    TestSupport::spin(20);
    EXPECT_EQ(t.answer(bytes({251, 6})).toHex(' '), bytes({255, 254, 6}).toHex(' '));

    EXPECT_EQ(t.commander->optionStates()[9], 1);
    EXPECT_EQ(t.commander->optionStates()[10], 1);

    // NAWS is off now: resizing sends nothing.
    t.commander->asyncSetWindowSize(30, 100);
    // An empty argument sends just the probe, so an empty result shows that the resize before it
    // put nothing on the wire.
    EXPECT_EQ(t.answer({}).toHex(' '), QByteArray());

    EXPECT_TRUE(t.log.records.contains("Server:\tDO TERMINAL TYPE"));
    // The trace names rows before columns, although the wire carries the columns first.
    EXPECT_TRUE(t.log.records.contains("Client:\tSubOption NAWS Rows 24 Columns 80"));
    EXPECT_TRUE(t.log.records.contains("Client:\tWONT NAWS"));
}

TEST(PeerTelnet, ResizesSendTheSizeOnceEachAndDouble255)
{
    TelnetPeer t;
    ASSERT_TRUE(waitUntil([&] { return t.peer && t.received.size() >= 15; }));
    EXPECT_EQ(t.answer(bytes({255, 253, 31})).toHex(' '), bytes({255, 250, 31, 0, 80, 0, 24, 255, 240}).toHex(' '));
    // This is the size already reported in answer to DO NAWS, so it is not sent again.
    t.commander->asyncSetWindowSize(24, 80);
    EXPECT_EQ(t.answer({}).toHex(' '), QByteArray());
    // A width of 255 is 0 255 in two bytes, and the low byte would read as IAC inside the
    // sub-negotiation. It is doubled, which gives 0 255 255 for the columns, then 0 40 for the
    // rows.
    t.commander->asyncSetWindowSize(40, 255);
    EXPECT_EQ(t.answer({}).toHex(' '), bytes({255, 250, 31, 0, 255, 255, 0, 40, 255, 240}).toHex(' '));
}

TEST(PeerTelnet, DataIsExactOnTheWireBothWays)
{
    TelnetPeer t;
    ASSERT_TRUE(waitUntil([&] { return t.peer && t.received.size() >= 15; }));
    // Drops the opening negotiation so that the size and content checks below see typed data
    // alone.
    t.received.clear();

    // Typed or pasted: 255 doubled, a bare CR followed by NUL.
    const QByteArray typed = bytes({'a', 255, 'b', '\r', 'c', '\r', '\n'});
    // The count returned is that of the caller's 7 bytes, not of the 9 that go out: one more for
    // the doubled 255 and one for the NUL after the bare CR. The CR LF pair passes unchanged.
    EXPECT_EQ(t.commander->write(typed), typed.size());
    const QByteArray wire = bytes({'a', 255, 255, 'b', '\r', 0, 'c', '\r', '\n'});
    ASSERT_TRUE(waitUntil([&] { return t.received.size() >= wire.size(); }));
    EXPECT_EQ(t.received.toHex(' '), wire.toHex(' '));

    // From the host: a doubled 255 is one character; protocol bytes split
    // over reads never reach the screen.
    const QList<QByteArray> reads = {bytes({'x', 255}), bytes({255, 'y', 255, 250, 24}), bytes({1, 255, 240, 'z'})};
    // The first cut falls inside a doubled 255 and the second inside a terminal type
    // sub-negotiation. Flushing and spinning after each write keep the pieces from merging into
    // one read.
    for (const QByteArray& read : reads) {
        t.peer->write(read);
        t.peer->flush();
        TestSupport::spin(20);
    }
    ASSERT_TRUE(waitUntil([&] { return t.row(0).endsWith('z'); })) << t.row(0).toStdString();
    EXPECT_EQ(t.row(0), QString::fromLatin1("x\xffyz"));
}

TEST(PeerTelnet, WontEchoTurnsEchoSuppressionOnWithoutAReply)
{
    TelnetPeer t;
    ASSERT_TRUE(waitUntil([&] { return t.peer && t.received.size() >= 15; }));
    // Both are true before the host has agreed to anything.
    EXPECT_TRUE(t.commander->suppressesLocalEcho());
    EXPECT_TRUE(t.commander->lineMode());
    // WILL ECHO and WILL SUPPRESS-GO-AHEAD accept what the session itself asked for when it
    // opened. They change its state but need no reply, as an answer to an agreement could set off
    // an endless exchange.
    EXPECT_EQ(t.answer(bytes({255, 251, 1, 255, 251, 3})), QByteArray());
    EXPECT_FALSE(t.commander->suppressesLocalEcho());
    EXPECT_FALSE(t.commander->lineMode());
    EXPECT_EQ(t.answer(bytes({255, 252, 1})), QByteArray());
    EXPECT_TRUE(t.commander->suppressesLocalEcho());
}

namespace {

// A commander over a transport in memory: what the host sends is handed to
// the protocol layer in the pieces given; the screen's first row and what
// went back to the host are the outcome.
struct FramedRead {
    QString row;
    QByteArray answer;
};

// Makes a new commander for each call, so no option state or pending bytes carry over between
// cuts. The pieces go straight into parseProtocolInput without a socket or event loop, and the
// outcome can be read as soon as the loop ends.
FramedRead readInPieces(const QList<QByteArray>& pieces)
{
    OptionsHost host(&shippedTypes());
    host.setOption("session.term", "xterm");
    host.setOption("session.charset", "ISO-8859-1");
    host.setOption("window.rows", 24);
    host.setOption("window.columns", 80);
    MemoryTransport transport;
    TelnetCommander commander(&host, &transport);
    commander.setProtocol(&shippedTelnet());
    for (const QByteArray& piece : pieces)
        commander.parseProtocolInput(piece);
    const TermLine& line = commander.core().screen().lineAt(0);
    QByteArray text;
    Utf8::appendCells(line, 0, line.length(), text);
    return {QString::fromUtf8(text).trimmed(), transport.takeWritten()};
}

} // namespace

TEST(TelnetProtocolLayer, TheDefinitionSplitsTheSameWhereverAReadEnds)
{
    struct Case {
        const char* name;
        QByteArray wire;
        QString row;
        QByteArray answer;
    };
    // Expected rows and answers hold for the whole wire, wherever it is cut. The literal "a\xff"
    // "b" is in two parts because a hex escape would take the b as another digit. In the case
    // without IAC SE the terminal type request gets no answer; only the DO 1 that interrupts it is
    // refused.
    const Case cases[] = {
        {"plain", "ab", "ab", {}},
        {"doubled 255 is one data byte", bytes({'a', 255, 255, 'b'}), QString::fromLatin1("a\xff" "b"), {}},
        {"option between data", bytes({'a', 255, 251, 5, 'b'}), "ab", bytes({255, 254, 5})},
        {"terminal type asked for once on", bytes({255, 253, 24, 255, 250, 24, 1, 255, 240, 'z'}), "z",
            bytes({255, 250, 24, 0}) + "xterm" + bytes({255, 240})},
        {"sub-negotiation with a doubled 255", bytes({255, 250, 31, 0, 255, 255, 255, 240, 'z'}), "z", {}},
        {"sub-negotiation without IAC SE ends at the next command", bytes({255, 250, 24, 1, 255, 253, 1, 'x'}),
            "x", bytes({255, 252, 1})},
        {"keep-alive NOP is no data", bytes({'a', 255, 241, 'b'}), "ab", {}},
        {"IAC with a byte that is no command", bytes({'a', 255, 'A', 'b'}), "ab", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both ends are included, so one of the two pieces is empty at the first and last cut. The
        // 5 bytes of "option between data" give six runs; a cut at 3 parts WILL from its option
        // number.
        for (int cut = 0; cut <= c.wire.size(); ++cut) {
            SCOPED_TRACE(cut);
            const FramedRead read = readInPieces({c.wire.left(cut), c.wire.mid(cut)});
            EXPECT_EQ(read.row, c.row);
            EXPECT_EQ(read.answer.toHex(' '), c.answer.toHex(' '));
        }
    }
}

TEST(TelnetProtocolLayer, ASequenceThatNeverEndsGoesToTheScreenAndDataFlowsAgain)
{
    // A sub-negotiation whose end never comes: past the limit it is text.
    const QByteArray endless =
        bytes({255, 250, 24}) + QByteArray(TelnetCommander::maxPendingProtocolInput, 'x');
    // The three leading bytes put the input past the limit whatever its value is. The overflow
    // lands on the screen as text, so the second piece homes the cursor and clears the screen
    // before it writes hello.
    const FramedRead read = readInPieces({endless, "\x1b[H\x1b[2Jhello", bytes({255, 253, 1})});
    EXPECT_EQ(read.row, "hello");
    // The protocol layer still answers what follows.
    EXPECT_EQ(read.answer.toHex(' '), bytes({255, 252, 1}).toHex(' '));
}

TEST(TelnetProtocolLayer, ASequenceCutAfterACommandWaitsWholeForTheNextRead)
{
    // The read that finishes a command the last one cut, then the start of
    // a colour sequence that only the next read ends: what waits of the
    // sequence must outlive the joined read it came from.
    const FramedRead read = readInPieces({bytes({255, 253}), bytes({1}) + "\x1b[3", "1mX"});
    // The pieces join to ESC [ 3 1 m, which prints nothing, and X. If the waiting start of the
    // sequence were lost, the rest of it would show up in the row as text.
    EXPECT_EQ(read.row, "X");
    EXPECT_EQ(read.answer.toHex(' '), bytes({255, 252, 1}).toHex(' '));
}

TEST(TelnetNames, TraceNames)
{
    // Numbers without a name fall back to two hex digits: 5 becomes 0x05 and 60 becomes 0x3c.
    EXPECT_EQ(telnetCommandName(5), "0x05(Unknown Telnet Command)");
    EXPECT_EQ(telnetCommandName(241), "NOP");
    EXPECT_EQ(telnetCommandName(255), "IAC");
    EXPECT_EQ(telnetOptionName(60), "0x3c(Unknown Telnet Option)");
    EXPECT_EQ(telnetOptionName(24), "TERMINAL TYPE");
    EXPECT_EQ(telnetOptionName(140), "TELOPT PRAGMA HEARTBEAT");
    // The keep-alive is IAC NOP, the pair that the cases above show adding no data to the screen.
    EXPECT_EQ(TelnetCommander::keepAliveBytes(), QByteArray("\xff\xf1", 2));
}

} // namespace test_TelnetCommanderTest
