// A server whose listing names climb out of the folder, hold a folder part
// or a NUL, or lead round in a loop: the download writes its honest file and
// nothing outside the chosen folder, and ends. One slow on every read: its
// download stays pipelined.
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

// One lying server and a logged-in SFTP channel to it, per test.
class PeerHostileSftp : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The system interpreter, which the Debian package of the library serves.
        server_.start(QStringLiteral("/usr/bin/python3"),
            {TestSupport::sourcePath(QStringLiteral("transfer/tests/hostile_sftp_server.py"))});
        ASSERT_TRUE(server_.waitForReadyRead(20000)) << server_.readAllStandardError().toStdString();
        const int port = server_.readLine().trimmed().toInt();
        ASSERT_GT(port, 0) << server_.readAllStandardError().toStdString();
        ASSERT_TRUE(sandbox_.isValid());
        ssh_ = SshHandle::create();
        ssh_->setSshOption(SSH_OPTIONS_HOST, "127.0.0.1");
        ssh_->setSshIntOption(SSH_OPTIONS_PORT, port);
        const QByteArray sshDir = QFile::encodeName(sandbox_.path() + QStringLiteral("/ssh/"));
        ssh_->setSshOption(SSH_OPTIONS_SSH_DIR, sshDir.constData());
        bool no = false;
        ssh_->setSshOption(SSH_OPTIONS_PROCESS_CONFIG, &no);
        ssh_->connect();
        ASSERT_EQ(ssh_->authPassword("any", "tester"), Tovik::AuthSuccess);
        sftp_ = std::make_unique<SftpHandle>(*ssh_);
        sftp_->initSftpHandle();
        ASSERT_NE(sftp_->sftp(), nullptr);
    }

    void TearDown() override
    {
        sftp_.reset();
        ssh_.reset();
        server_.kill();
        server_.waitForFinished(5000);
    }

    QProcess server_;
    QTemporaryDir sandbox_;
    std::unique_ptr<SshHandle> ssh_;
    std::unique_ptr<SftpHandle> sftp_;
};

TEST_F(PeerHostileSftp, AListingHoldsOnlyPlainNamesAndSaysOnceWhichItLeftOut)
{
    SftpTransfer transfer(std::move(sftp_), *ssh_, nullptr);
    QStringList reported;
    QObject::connect(&transfer, &SuperTransfer::error,
        [&reported](int code, const QString& info) { reported << QString::number(code) + QLatin1Char(' ') + info; });
    // The second and third listing are refreshes of the same folder.
    for (const QString& folder : {QStringLiteral("/evil"), QStringLiteral("/evil/"), QStringLiteral("/evil")}) {
        QStringList names;
        for (const FileSystemItem& item : transfer.list(folder, folder.endsWith(QLatin1Char('/'))))
            names << item.name();
        names.sort();
        // A name cut at its NUL would be "nul": another file of the server.
        EXPECT_EQ(names.join(QLatin1Char('|')).toStdString(), "good|loop") << folder.toStdString();
    }
    ASSERT_EQ(reported.size(), 1) << reported.join(QLatin1Char('\n')).toStdString();
    const QString message = reported.first();
    EXPECT_TRUE(message.startsWith(QString::number(SuperTransfer::kMessageBoxError))) << message.toStdString();
    for (const char* name : {"\"../../escaped\"", "\"a/b\"", "\"\"", "\"nul<NUL>x\""})
        EXPECT_TRUE(message.contains(QLatin1String(name))) << name << " in " << message.toStdString();
    EXPECT_FALSE(message.contains(QStringLiteral("\"..\""))) << message.toStdString();
}

TEST_F(PeerHostileSftp, ListedNamesNeverWriteOutsideTheFolder)
{
    const QString folder = sandbox_.path() + QStringLiteral("/chosen");
    QDir().mkpath(folder);
    {
        SftpTransfer transfer(std::move(sftp_), *ssh_, nullptr);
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
    QDirIterator it(sandbox_.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        if (!file.startsWith(sandbox_.path() + QStringLiteral("/ssh/")))
            written << QDir(sandbox_.path()).relativeFilePath(file);
    }
    for (const QString& file : written)
        EXPECT_TRUE(file.startsWith(QStringLiteral("chosen/evil/"))) << file.toStdString();
    EXPECT_FALSE(written.contains(QStringLiteral("chosen/evil/a/b")));
    EXPECT_FALSE(written.contains(QStringLiteral("chosen/evil/nul")));
}

TEST_F(PeerHostileSftp, ASlowPipelinedCallTriesSingleRequestsAndComesBackWhenTheyAreNoFaster)
{
    // Every read takes the server 0.15 s however they come: a pipelined call
    // of 1024000 bytes takes over 2 s, and single requests are no faster.
    const QString folder = sandbox_.path() + QStringLiteral("/chosen");
    QDir().mkpath(folder);
    SftpTransfer transfer(std::move(sftp_), *ssh_, nullptr);
    TransferDriver driver(transfer);
    QList<int> modes;
    QObject::connect(&transfer, &SuperTransfer::taskProgress, &driver, [&](const QVariantMap& map) {
        // Reports before the first read find no file open.
        if (map.value(QStringLiteral("transfer.percent")).toInt() < 100 && transfer.readMode() != 0)
            modes << transfer.readMode();
    });
    TestSupport::spin(20);
    driver.post(SuperTransfer::DownloadMessage, QStringList{QStringLiteral("/slow/big.bin")}, folder);
    const QVariantMap done = driver.waitForFinish(60000);
    ASSERT_FALSE(done.isEmpty()) << "the download never ended";
    EXPECT_EQ(done.value(QStringLiteral("transfer.failedCount")).toInt(), 0);
    // One report after each chunk call.
    EXPECT_EQ(modes, (QList<int>{2, 1, 1}));
    QByteArray expected(3 * 1024000 + 1000, '\0');
    for (int i = 0; i < expected.size(); ++i)
        expected[i] = char(i % 251);
    EXPECT_TRUE(TestSupport::readFile(folder + QStringLiteral("/big.bin")) == expected);
}

} // namespace test_HostileSftpPeerTest
