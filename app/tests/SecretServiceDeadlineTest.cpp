// A Secret Service that takes the call and never answers (a keyring whose
// unlock prompt nobody answers): the lookup gives up on a deadline of its
// own, as if there were no service, and says why in the debug log. The bus
// and the service on it are real; the runner at the bottom starts the bus
// and runs the test again on it.

#include "app/CGlobalConfig.h"
#include "app/DebugLog.h"
#include "app/SecretServiceKey.h"
#include "testing/PrivateBus.h"
#include "testing/TestProfile.h"
#include "testing/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>

namespace test_SecretServiceDeadlineTest {

namespace {

const char onBusVariable[] = "ARDVANE_TEST_SILENT_SECRET_SERVICE";

} // namespace

TEST(SilentSecretService, ALookupGivesUpWhileTheServiceStillHoldsTheCall)
{
    if (qEnvironmentVariableIsEmpty(onBusVariable))
        GTEST_SKIP() << "needs a bus of its own; SilentSecretServiceRun starts one";
    TestProfile profile;
    QProcess service;
    service.start(QStringLiteral("python3"), {TestSupport::sourcePath(QStringLiteral("app/tests/silent_secret_service.py")),
                                              qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS")});
    QByteArray said;
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        said += service.readAllStandardOutput();
        return said.contains("owned") || service.state() == QProcess::NotRunning;
    }) && said.contains("owned")) << (said + service.readAllStandardError()).constData();

    setDebugLogEnabled(true);
    const SecretServiceKey::Lookup lookup = SecretServiceKey::lookup("profile-salt");
    setDebugLogEnabled(false);
    // The service said "leaving" before it left the bus, so a lookup that
    // waited for that finds the word in the pipe already.
    while (service.waitForReadyRead(0)) {
    }
    said += service.readAllStandardOutput();
    EXPECT_TRUE(said.contains("held")) << "the call never reached the service: " << said.constData();
    EXPECT_FALSE(said.contains("leaving")) << "the lookup waited until the service left the bus";
    EXPECT_EQ(lookup.status, SecretServiceKey::Status::Unavailable);
    EXPECT_TRUE(lookup.key.isEmpty());

    const QString folder = globalConfig()->userFilePath("terminal/logs/debug/");
    QByteArray logged;
    for (const QString& name : QDir(folder).entryList(QDir::Files))
        logged += TestSupport::readFile(folder + name);
    EXPECT_TRUE(logged.contains("Secret Service: lookup: no answer within")) << logged.constData();

    // The held call fails once the service leaves, and its thread ends alone.
    service.closeWriteChannel();
    service.waitForFinished(30000);
}

TEST(SilentSecretServiceRun, TheTestAbovePassesOnABusOfItsOwn)
{
    if (!qEnvironmentVariableIsEmpty(onBusVariable))
        GTEST_SKIP() << "already on the bus";
    const PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty()) << bus.error().toStdString();
    const PrivateBus::Run run = bus.runThisBinaryAgain(QStringLiteral("SilentSecretService.*"), onBusVariable);
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains("[  PASSED  ] 1 test.")) << run.output.toStdString();
}

} // namespace test_SecretServiceDeadlineTest
