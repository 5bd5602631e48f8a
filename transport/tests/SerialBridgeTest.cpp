/*
 * Runs a SerialBridge on one end of a pair of joined pseudo-terminals and checks it from outside.
 * The system's stty shows which line settings arrived, a QSerialPort on the other end exchanges
 * bytes with the bridge, and a BridgeRecorder holds the order of its signals. Settings go in
 * before start, because an open port no longer takes them. The missing-port case needs no pair,
 * only a path where nothing exists.
 */
#include "BridgeRecorder.h"

#include "app/ConfigDocument.h"
#include "testing/TestSupport.h"
#include "transport/SerialBridge.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>
#include <QSerialPort>
#include <QTemporaryDir>

#include <memory>

namespace test_SerialBridgeTest {

using TestSupport::waitUntil;

namespace {

// A pair of pseudo-terminals joined by socat: the bridge opens one end, the
// test plays the device on the other.
class PtyPair {
public:
    // A constructor cannot use gtest's ASSERT macros, which return from the function, so problems
    // go into failure and each test using a pair checks it first. A started socat is not enough:
    // its links appear a little later, hence the second wait.
    PtyPair()
    {
        a = dir.filePath("a");
        b = dir.filePath("b");
        socat.start("socat", {"pty,raw,echo=0,link=" + a, "pty,raw,echo=0,link=" + b});
        // scripts/setup installs socat: without it the tests fail, naming it.
        if (!socat.waitForStarted(5000))
            failure = "socat did not start: " + socat.errorString().toStdString();
        else if (!waitUntil([this] { return QFileInfo::exists(a) && QFileInfo::exists(b); }, 10000))
            failure = "socat made no pseudo-terminals: " + socat.readAllStandardError().toStdString();
    }
    ~PtyPair()
    {
        // socat is asked to end before the members are destroyed; dir, declared first, goes last
        // and takes the folder of the links with it.
        socat.terminate();
        socat.waitForFinished(5000);
    }
    // The line settings as the system reports them for the bridge's end.
    QString stty() const
    {
        QProcess p;
        p.start("stty", {"-F", a, "-a"});
        p.waitForFinished(5000);
        return QString::fromLocal8Bit(p.readAllStandardOutput());
    }

    QTemporaryDir dir;
    QString a;
    QString b;
    QProcess socat;
    // Empty when both ends are there.
    std::string failure;
};

// Compares whole words, since a plain search for "ixon" would also find "-ixon", which means the
// opposite.
bool hasFlag(const QString& stty, const QString& flag)
{
    return stty.split(QRegExp("[\\s;]+")).contains(flag);
}

} // namespace

TEST(PeerSerialBridge, LineSettingsReachTheDevice)
{
    // A pseudo-terminal keeps no parity and always 8 data bits, so those two
    // are read from the port; the rest from the line as the system has it.
    struct Case {
        const char* name;
        QList<QPair<const char*, QVariant>> settings;
        QSerialPort::Parity parity;
        QSerialPort::DataBits dataBits;
        // Words expected in stty's listing, where a leading minus marks a setting that is off.
        QStringList flags;
    };
    const Case cases[] = {
        {"defaults", {}, QSerialPort::NoParity, QSerialPort::Data8,
            {"speed 9600 baud", "-cstopb", "-crtscts", "-ixon"}},
        {"even in lower case", {{"serial.parity", "even"}}, QSerialPort::EvenParity, QSerialPort::Data8, {"-parodd"}},
        {"a longer word is no parity", {{"serial.parity", "Evenly"}}, QSerialPort::NoParity, QSerialPort::Data8, {}},
        {"odd, seven bits, two stop bits",
            {{"serial.parity", "Odd"}, {"serial.dataBits", 7}, {"serial.stopBits", 2}, {"serial.baudRate", 19200}},
            QSerialPort::OddParity, QSerialPort::Data7, {"speed 19200 baud", "parodd", "cstopb"}},
        {"nine data bits and zero stop bits change nothing", {{"serial.dataBits", 9}, {"serial.stopBits", 0}},
            QSerialPort::NoParity, QSerialPort::Data8, {"-cstopb"}},
        {"xon/xoff in lower case", {{"serial.flowControl", "xon/xoff"}}, QSerialPort::NoParity, QSerialPort::Data8,
            {"ixon", "ixoff", "-crtscts"}},
        {"rts/cts", {{"serial.flowControl", "RTS/CTS"}}, QSerialPort::NoParity, QSerialPort::Data8, {"crtscts"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A terminal keeps its settings, so each case gets a fresh pair and cannot pass on what an
        // earlier one left behind.
        PtyPair pair;
        ASSERT_TRUE(pair.failure.empty()) << pair.failure;
        ConfigDocument settings;
        for (const auto& s : c.settings)
            settings.setDefault(s.first, s.second);
        SerialBridge bridge(nullptr);
        BridgeRecorder record(&bridge);
        bridge.applySettings(&settings);
        bridge.start(pair.a, 0);
        // No event loop turns between start and this check, so both signals must come before start
        // returns, attached first.
        ASSERT_EQ(record.events, QStringList({"attached", "state 3"})) << record.errorTexts.join(",").toStdString();
        EXPECT_EQ(bridge.port()->parity(), c.parity);
        EXPECT_EQ(bridge.port()->dataBits(), c.dataBits);
        const QString stty = pair.stty();
        for (const QString& flag : c.flags) {
            // The speed entry contains blanks, so the split into words would never find it; it is
            // searched as plain text.
            const bool found = flag.startsWith("speed") ? stty.contains(flag) : hasFlag(stty, flag);
            EXPECT_TRUE(found) << flag.toStdString() << " in " << stty.toStdString();
        }
        // Later options change nothing on the open port.
        bridge.applyOption("serial.baudRate", 300);
        EXPECT_FALSE(pair.stty().contains("speed 300 baud"));
        bridge.stop();
    }
}

TEST(PeerSerialBridge, CarriesBytesBothWaysAndClosesOnce)
{
    PtyPair pair;
    ASSERT_TRUE(pair.failure.empty()) << pair.failure;
    SerialBridge bridge(nullptr);
    BridgeRecorder record(&bridge);
    QByteArray got;
    QObject::connect(&bridge, &SuperBridge::readyRead, [&] { got += bridge.readAll(nullptr); });
    bridge.start(pair.a, 0);
    ASSERT_EQ(bridge.state(), Tovik::Connected);
    EXPECT_EQ(bridge.peerName(), pair.a);

    QSerialPort device(pair.b);
    ASSERT_TRUE(device.open(QIODevice::ReadWrite));
    QByteArray received;
    QObject::connect(&device, &QSerialPort::readyRead, [&] { received += device.readAll(); });
    // Holds each byte value once, so a line that still acts on control bytes would show: a CR
    // turned into a newline, or an XOFF (0x13) swallowed.
    const QByteArray all = [] {
        QByteArray b;
        for (int i = 0; i < 256; ++i)
            b.append(char(i));
        return b;
    }();
    EXPECT_EQ(bridge.write(all, static_cast<QObject*>(nullptr), nullptr), all.size());
    device.write("from the device");
    // Both directions may arrive in pieces, so the handlers above collect them and the wait ends
    // only when both are complete.
    ASSERT_TRUE(waitUntil([&] { return received.size() >= all.size() && got == "from the device"; }));
    EXPECT_EQ(received, all);

    // Opening again while open closes first; the reopened port stays open.
    record.events.clear();
    bridge.start(pair.a, 0);
    // Gives a late signal of the closed port time to arrive; it would appear as an extra event or
    // find the new port shut.
    TestSupport::spin(30);
    EXPECT_EQ(record.events, QStringList({"detaching", "state 0", "detached", "attached", "state 3"}));
    EXPECT_TRUE(bridge.port()->isOpen());

    record.events.clear();
    bridge.stop();
    // The second stop finds nothing open and must add no events to those of the first.
    bridge.stop();
    TestSupport::spin(30);
    EXPECT_EQ(record.events, QStringList({"detaching", "state 0", "detached"}));
}

TEST(PeerSerialBridge, AMissingPortReportsItsErrorAndNeverAttaches)
{
    QTemporaryDir dir;
    SerialBridge bridge(nullptr);
    BridgeRecorder record(&bridge);
    bridge.start(dir.filePath("no-such-tty"), 0);
    // The error is the only event: a failed open announces neither attached nor a change of state.
    EXPECT_EQ(record.events, QStringList({QString("error %1").arg(int(QSerialPort::DeviceNotFoundError))}));
    EXPECT_FALSE(record.errorTexts.first().isEmpty());
    EXPECT_EQ(bridge.state(), Tovik::Unconnected);
    // Without an open port write returns -1, which a caller can tell from 0 bytes taken.
    EXPECT_EQ(bridge.write("x", static_cast<QObject*>(nullptr), nullptr), -1);
    record.events.clear();
    bridge.stop();
    EXPECT_TRUE(record.events.isEmpty());
}

} // namespace test_SerialBridgeTest
