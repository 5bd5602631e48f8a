// The back end a session gets when a view asks for its transfer.
#include "transfer/TransferInstall.h"

#include "app/ConfigDocument.h"
#include "session/SessionFactory.h"
#include "session/SuperSession.h"
#include "transfer/LocalTransfer.h"
#include "transfer/TransferCenter.h"

#include "testing/TestSupport.h"

#include <QDir>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <json/json.h>

namespace test_TransferInstallTest {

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
        EXPECT_TRUE(TransferCenter::instance()->isTransferAlive(local)) << protocol;
        QSignalSpy rooted(local, &SuperTransfer::rootPathChanged);
        ASSERT_TRUE(rooted.wait(5000)) << protocol;
        EXPECT_EQ(QDir(local->rootPath()).canonicalPath(), QDir::home().canonicalPath()) << protocol;
    }
    std::unique_ptr<SuperSession> ssh = sessionOf("SSH");
    ASSERT_NE(ssh, nullptr);
    EXPECT_EQ(createSessionTransfer(*ssh, QStringLiteral("t")), nullptr);
}

} // namespace test_TransferInstallTest
