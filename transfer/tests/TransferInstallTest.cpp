// The back end a session gets when a view asks for its transfer.
#include "transfer/TransferInstall.h"

#include "app/ConfigDocument.h"
#include "session/SessionFactory.h"
#include "session/SuperSession.h"
#include "transport/SuperBridge.h"
#include "transfer/LocalTransfer.h"
#include "transfer/TransferCenter.h"

#include "testing/TestSupport.h"

#include <QDir>
#include <QPointer>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <json/json.h>

namespace test_TransferInstallTest {

// Names the protocol and nothing else, so whatever else the session needs has to come from the
// factory.
std::unique_ptr<SuperSession> sessionOf(const char* protocol)
{
    Json::Value settings(Json::objectValue);
    settings["session.protocol"] = protocol;
    return SessionFactory::createSession(SessionFactory::settingsDocument(settings));
}

TEST(SessionTransfer, LocalKindsBrowseTheLocalDiskFromHomeAndSshWithoutATransportGetsNone)
{
    for (const char* protocol : {"Shell", "Telnet", "Serial"}) {
        std::unique_ptr<SuperSession> session = sessionOf(protocol);
        ASSERT_NE(session, nullptr) << protocol;
        std::unique_ptr<QObject> made(createSessionTransfer(*session, QStringLiteral("t")));
        auto* local = qobject_cast<LocalTransfer*>(made.get());
        ASSERT_NE(local, nullptr) << protocol;
        // Nothing here registers the back end, so creating it must already have made it known to
        // the centre.
        EXPECT_TRUE(TransferCenter::instance()->isTransferAlive(local)) << protocol;
        // The spy can only be attached after the back end exists, so this works because the root
        // is announced later, from the event loop, and not during creation.
        QSignalSpy rooted(local, &SuperTransfer::rootPathChanged);
        ASSERT_TRUE(rooted.wait(5000)) << protocol;
        // Canonical paths resolve links and trailing slashes, so a home folder reached through a
        // link still compares equal.
        EXPECT_EQ(QDir(local->rootPath()).canonicalPath(), QDir::home().canonicalPath()) << protocol;
    }
    std::unique_ptr<SuperSession> ssh = sessionOf("SSH");
    ASSERT_NE(ssh, nullptr);
    EXPECT_EQ(createSessionTransfer(*ssh, QStringLiteral("t")), nullptr);
}

// A back end may hold its transport's library handle: a session that starts
// over on a new transport drops its back ends while the old one still lives.
TEST(SessionTransfer, ANewTransportDropsTheBackEndsFirst)
{
    // The factory is shared by all sessions of the process, so it is taken out again at the end.
    SuperSession::setTransferFactory(createSessionTransfer);
    std::unique_ptr<SuperSession> session = sessionOf("Telnet");
    ASSERT_NE(session, nullptr);
    QPointer<SuperBridge> oldBridge = session->createBridge();
    ASSERT_TRUE(oldBridge);
    QPointer<QObject> transfer = session->createTransfer(QStringLiteral("t"));
    ASSERT_TRUE(transfer);
    bool bridgeAliveAtDrop = false;
    // The order has to be seen at the moment the back end dies. Afterwards both objects are gone,
    // and the two null pointers would not tell which went first.
    QObject::connect(transfer, &QObject::destroyed, [&] { bridgeAliveAtDrop = !oldBridge.isNull(); });
    // The second call is what starts the session over: it drops the back end and then the old
    // bridge before it returns.
    ASSERT_NE(session->createBridge(), nullptr);
    EXPECT_TRUE(transfer.isNull());
    EXPECT_TRUE(bridgeAliveAtDrop);
    EXPECT_TRUE(oldBridge.isNull());
    // The session must also forget the name, or it would hand out a pointer to the deleted back
    // end.
    EXPECT_EQ(session->transfer(QStringLiteral("t")), nullptr);
    SuperSession::setTransferFactory(nullptr);
}

} // namespace test_TransferInstallTest
