// A server whose listing names climb out of the folder, hold a folder part
// or lead round in a loop: the download writes its honest file and nothing
// outside the chosen folder, and ends.
#include "transfer/SftpTransfer.h"
#include "transfer/tests/TransferDriver.h"

#include "testing/TestSupport.h"
#include "transport/SftpHandle.h"
#include "transport/SshHandle.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace test_HostileSftpPeerTest {

TEST(PeerHostileSftp, ListedNamesNeverWriteOutsideTheFolder)
{
    QProcess server;
    // The system interpreter, which the Debian package of the library serves.
    server.start(QStringLiteral("/usr/bin/python3"),
        {TestSupport::sourcePath(QStringLiteral("transfer/tests/hostile_sftp_server.py"))});
    ASSERT_TRUE(server.waitForReadyRead(20000)) << server.readAllStandardError().toStdString();
    const int port = server.readLine().trimmed().toInt();
    ASSERT_GT(port, 0) << server.readAllStandardError().toStdString();

    QTemporaryDir sandbox;
    const QString folder = sandbox.path() + QStringLiteral("/chosen");
    QDir().mkpath(folder);
    auto ssh = SshHandle::create();
    ssh->setSshOption(SSH_OPTIONS_HOST, "127.0.0.1");
    ssh->setSshIntOption(SSH_OPTIONS_PORT, port);
    const QByteArray sshDir = QFile::encodeName(sandbox.path() + QStringLiteral("/ssh/"));
    ssh->setSshOption(SSH_OPTIONS_SSH_DIR, sshDir.constData());
    bool no = false;
    ssh->setSshOption(SSH_OPTIONS_PROCESS_CONFIG, &no);
    ssh->connect();
    ASSERT_EQ(ssh->authPassword("any", "tester"), Tovik::AuthSuccess);
    auto sftp = std::make_unique<SftpHandle>(*ssh);
    sftp->initSftpHandle();
    ASSERT_NE(sftp->sftp(), nullptr);
    {
        SftpTransfer transfer(std::move(sftp), *ssh, nullptr);
        TransferDriver driver(transfer);
        TestSupport::spin(20);
        driver.post(SuperTransfer::DownloadMessage, QStringList{QStringLiteral("/evil")}, folder);
        const QVariantMap done = driver.waitForFinish(30000);
        ASSERT_FALSE(done.isEmpty()) << "the download never ended";
        QStringList refused;
        for (const auto& failure : driver.errors)
            refused << failure.second;
        const QString all = refused.join(QLatin1Char('\n'));
        EXPECT_TRUE(all.contains(QStringLiteral("\"../../escaped\""))) << all.toStdString();
        EXPECT_TRUE(all.contains(QStringLiteral("\"a/b\""))) << all.toStdString();
    }
    EXPECT_EQ(TestSupport::readFile(folder + QStringLiteral("/evil/good")), QByteArray("good\n"));
    QStringList written;
    QDirIterator it(sandbox.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        if (!file.startsWith(sandbox.path() + QStringLiteral("/ssh/")))
            written << QDir(sandbox.path()).relativeFilePath(file);
    }
    for (const QString& file : written)
        EXPECT_TRUE(file.startsWith(QStringLiteral("chosen/evil/"))) << file.toStdString();
    EXPECT_FALSE(written.contains(QStringLiteral("chosen/evil/a/b")));
    ssh.reset();
    server.kill();
    server.waitForFinished(5000);
}

} // namespace test_HostileSftpPeerTest
