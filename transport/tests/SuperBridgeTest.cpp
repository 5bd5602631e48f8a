/*
 * Checks the behaviour that SuperBridge gives its transports, using a TcpBridge as the concrete
 * one. A recorder attached to the bridge turns its signals into a list of texts, which the tests
 * compare after driving the bridge by hand. The started flag set by start decides whether stop or
 * destruction closes the bridge and emits detaching and detached. No test here needs a working
 * connection.
 */
#include "BridgeRecorder.h"

#include "terminal/emulator/CommanderHost.h"
#include "transport/TcpBridge.h"

#include <gtest/gtest.h>

#include <QObject>

#include <memory>

namespace test_SuperBridgeTest {

namespace {

// A session as the transport sees it: a QObject that is the commanders' host.
class LoggingSession : public QObject, public CommanderHost {
public:
    QVariant option(const QByteArray&) const override { return {}; }
    TermLogSink* findLogger(const QString&) const override { return nullptr; }
    const TermDefinitionList* termDefinitions() const override { return nullptr; }
    void logProtocol(const QByteArray& text) override { lines << text; }
    QList<QByteArray> lines;
};

} // namespace

TEST(SuperBridge, SetStateEmitsOnlyOnChange)
{
    TcpBridge bridge(nullptr);
    BridgeRecorder record(&bridge);
    // A new bridge is already Unconnected, so this call changes nothing. Extra information alone
    // is no change either, which leaves one event for three calls.
    bridge.setState(Tovik::Unconnected, QVariant("ignored"));
    bridge.setState(Tovik::Connected);
    bridge.setState(Tovik::Connected, QVariant("new info"));
    EXPECT_EQ(record.events, QStringList({"state 3"}));
    EXPECT_EQ(bridge.state(), Tovik::Connected);
}

TEST(SuperBridge, StopClosesOnlyAStartedBridgeAndOnlyOnce)
{
    TcpBridge bridge(nullptr);
    BridgeRecorder record(&bridge);
    bridge.stop();
    EXPECT_TRUE(record.events.isEmpty());

    // Port 0 never connects; the close that stop runs is what is watched.
    bridge.start("127.0.0.1", 0);
    // Started means that start was called, not that a connection exists.
    EXPECT_TRUE(bridge.isStarted());
    record.events.clear();
    bridge.stop();
    bridge.stop();
    EXPECT_EQ(record.count("detaching"), 1);
    EXPECT_EQ(record.count("detached"), 1);
    EXPECT_FALSE(bridge.isStarted());
}

TEST(SuperBridge, DestroyingClosesOnlyAStartedBridge)
{
    QStringList started;
    {
        auto bridge = std::make_unique<TcpBridge>(nullptr);
        BridgeRecorder record(bridge.get());
        bridge->start("127.0.0.1", 0);
        record.events.clear();
        // The recorder is destroyed before the bridge, so it would miss signals sent by the
        // destructor. These lambdas write to a list that outlives both.
        QObject::connect(bridge.get(), &SuperBridge::detaching, [&started] { started << "detaching"; });
        QObject::connect(bridge.get(), &SuperBridge::detached, [&started] { started << "detached"; });
    }
    EXPECT_EQ(started, QStringList({"detaching", "detached"}));

    QStringList never;
    {
        TcpBridge bridge(nullptr);
        QObject::connect(&bridge, &SuperBridge::detaching, [&never] { never << "detaching"; });
        QObject::connect(&bridge, &SuperBridge::detached, [&never] { never << "detached"; });
    }
    EXPECT_TRUE(never.isEmpty());
}

TEST(SuperBridge, WriteLogReachesTheSessionWhileItLives)
{
    auto session = std::make_unique<LoggingSession>();
    auto* bridge = new TcpBridge(session.get());
    bridge->writeLog("first");
    EXPECT_EQ(session->lines, QList<QByteArray>({"first"}));

    // The bridge outlives its session here; the log must then go nowhere.
    bridge->setParent(nullptr);
    std::unique_ptr<TcpBridge> owned(bridge);
    session.reset();
    owned->writeLog("second");
    EXPECT_EQ(owned->session(), nullptr);
}

} // namespace test_SuperBridgeTest
