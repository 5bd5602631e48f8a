// A server whose listing names climb out of the folder, hold a folder part
// or a NUL, or lead round in a loop: the download writes its honest file and
// nothing outside the chosen folder, and ends. Trees without end: a walk
// joins the queue at once, is cancelled from its row, stops at its limits
// and goes with its session. One slow on every read: its download stays
// pipelined. One answering short once: the rest, asked for behind requests
// already out, and the answers before it land where they belong.
#include "transfer/SftpTransfer.h"
#include "transfer/TransferCenter.h"
#include "transfer/TransferModel.h"
#include "transfer/tests/TransferDriver.h"

#include "app/MessagePrompt.h"
#include "testing/TestSupport.h"
#include "transport/SftpHandle.h"
#include "transport/SshHandle.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QStandardItem>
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

    // Downloads a file of the server's into the folder "chosen" and gives
    // the read modes its progress reports showed, as they changed; done is
    // the last report, empty when the download never ended.
    QList<int> readModesOfADownload(const QString& remotePath, QVariantMap& done)
    {
        const QString folder = sandbox_.path() + QStringLiteral("/chosen");
        QDir().mkpath(folder);
        SftpTransfer transfer(std::move(sftp_), *ssh_, nullptr);
        TransferDriver driver(transfer);
        QList<int> changes;
        QObject::connect(&transfer, &SuperTransfer::taskProgress, &driver, [&](const QVariantMap& map) {
            // Reports before the first read find no file open.
            const int mode = transfer.readMode();
            if (map.value(QStringLiteral("transfer.percent")).toInt() < 100 && mode != 0
                && (changes.isEmpty() || changes.last() != mode))
                changes << mode;
        });
        TestSupport::spin(20);
        driver.post(SuperTransfer::DownloadMessage, QStringList{remotePath}, folder);
        done = driver.waitForFinish(60000);
        return changes;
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

// Every folder of /wide lists eight more: the walk never ends by itself.
TEST_F(PeerHostileSftp, AnEndlessWalkIsARowAtItsFirstItemAndIsCancelledFromIt)
{
    const QString folder = sandbox_.path() + QStringLiteral("/chosen");
    QDir().mkpath(folder);
    SftpTransfer transfer(std::move(sftp_), *ssh_, nullptr);
    TransferDriver driver(transfer);
    QStringList canceled;
    QObject::connect(&transfer, &SuperTransfer::taskCanceled, [&canceled](const QString& uuid) { canceled << uuid; });
    TestSupport::spin(20);
    for (const int request : {int(SuperTransfer::DownloadMessage), int(SuperTransfer::RemoveMessage)}) {
        driver.reports.clear();
        driver.post(request, QStringList{QStringLiteral("/wide")}, folder);
        ASSERT_TRUE(TestSupport::waitUntil([&] { return !driver.reports.isEmpty(); }, 60000)) << request;
        const QVariantMap first = driver.reports.first();
        EXPECT_EQ(first.value(QStringLiteral("transfer.currentItem")).toString(), QStringLiteral("Calculating..."))
            << request;
        EXPECT_LT(first.value(QStringLiteral("transfer.count")).toInt(), 100) << request;
        const QString uuid = first.value(QStringLiteral("transfer.uuid")).toString();
        // The walk goes on between the runner's steps.
        ASSERT_TRUE(TestSupport::waitUntil(
            [&] { return driver.reports.last().value(QStringLiteral("transfer.count")).toInt() > 100; }, 60000))
            << request;
        driver.post(SuperTransfer::CancelMessage, uuid);
        ASSERT_TRUE(TestSupport::waitUntil([&] { return canceled.contains(uuid); }, 30000)) << request;
        EXPECT_EQ(transfer.taskCount(), 0) << request;
        const int reportsThen = driver.reports.size();
        TestSupport::spin(200);
        EXPECT_EQ(driver.reports.size(), reportsThen) << request;
    }
}

// /endless goes one folder deeper for ever, /long along ever longer paths:
// each stops at its limit, says so once, and ends.
TEST_F(PeerHostileSftp, AWalkStopsAtItsDepthAndPathLimitsAndSaysSo)
{
    const QString folder = sandbox_.path() + QStringLiteral("/chosen");
    SftpTransfer transfer(std::move(sftp_), *ssh_, nullptr);
    TransferDriver driver(transfer);
    TestSupport::spin(20);
    struct Case {
        int request;
        const char* path;
        int deepest; // folders below the chosen one a download makes at most
    };
    const Case cases[] = {
        {SuperTransfer::DownloadMessage, "/endless", SuperTransfer::kMaxWalkDepth + 1},
        // "/long" and 20 folders of 200 characters fit in 4096 bytes here.
        {SuperTransfer::DownloadMessage, "/long", SuperTransfer::kMaxWalkPathBytes / 201 + 1},
        {SuperTransfer::RemoveMessage, "/endless", 0},
    };
    for (const Case& c : cases) {
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        driver.errors.clear();
        driver.post(c.request, QStringList{QString::fromLatin1(c.path)}, folder);
        const QVariantMap done = driver.waitForFinish(120000);
        ASSERT_FALSE(done.isEmpty()) << c.path << " never ended";
        QStringList limits;
        for (const auto& failure : driver.errors) {
            if (failure.second.startsWith(QStringLiteral("Stopped at ")))
                limits << failure.second;
        }
        EXPECT_EQ(limits.size(), 1) << c.path << ": " << limits.join(QLatin1Char('\n')).toStdString();
        int deepest = 0;
        QDirIterator it(folder, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext())
            deepest = qMax(deepest, QDir(folder).relativeFilePath(it.next()).count(QLatin1Char('/')) + 1);
        EXPECT_LE(deepest, c.deepest) << c.path;
        if (c.request == SuperTransfer::DownloadMessage)
            EXPECT_GE(deepest, c.deepest - 1) << c.path;
    }
}

// Closing the session takes the engine: a walk still going on goes with it,
// and so does its row, which no engine could move or remove any more.
TEST_F(PeerHostileSftp, AWalkAndItsRowGoWithTheirSession)
{
    const QString folder = sandbox_.path() + QStringLiteral("/chosen");
    QDir().mkpath(folder);
    TransferCenter* center = TransferCenter::instance();
    ASSERT_NE(center, nullptr);
    MessagePrompt::setHandler([](const MessagePromptRequest&) { return Tovik::OkButton; });
    const std::shared_ptr<void> restore(nullptr, [](void*) { MessagePrompt::setHandler(nullptr); });
    auto transfer = std::make_unique<SftpTransfer>(std::move(sftp_), *ssh_, nullptr);
    center->registerTransfer(transfer.get());
    TestSupport::spin(20);
    Q_EMIT transfer->asyncMessage(SuperTransfer::DownloadMessage, QStringList{QStringLiteral("/wide")}, folder);
    QString uuid;
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        for (int row = 0; row < center->model()->rowCount() && uuid.isEmpty(); ++row) {
            const QModelIndex item = center->model()->index(row, 0);
            const QVariantMap progress = item.data(Qt::UserRole).toMap();
            if (progress.value(QStringLiteral("transfer.pointer")).toULongLong() == quintptr(transfer.get()))
                uuid = item.data().toString();
        }
        return !uuid.isEmpty();
    }, 60000));
    transfer.reset();
    EXPECT_TRUE(TestSupport::waitUntil([&] { return center->findItem(uuid) == nullptr; }))
        << "the row of a task whose session closed stays";
    EXPECT_EQ(center->transferState(uuid), TransferCenter::StateNone);
}

TEST_F(PeerHostileSftp, ASlowPipelinedCallTriesSingleRequestsAndComesBackWhenTheyAreNoFaster)
{
    // Every read takes the server 0.15 s however they come: a pipelined call
    // of 1024000 bytes takes over 2 s, and single requests are no faster.
    QVariantMap done;
    QList<int> changes = readModesOfADownload(QStringLiteral("/slow/big.bin"), done);
    ASSERT_FALSE(done.isEmpty()) << "the download never ended";
    EXPECT_EQ(done.value(QStringLiteral("transfer.failedCount")).toInt(), 0);
    // A chunk call may report part of its bytes before its end (an answer
    // it stopped waiting for), so the first chunk's pipelined reads may
    // show before the trial.
    if (changes.value(0) == 1)
        changes.removeFirst();
    EXPECT_EQ(changes, (QList<int>{2, 1}));
    QByteArray expected(3 * 1024000 + 1000, '\0');
    for (int i = 0; i < expected.size(); ++i)
        expected[i] = char(i % 251);
    EXPECT_TRUE(TestSupport::readFile(sandbox_.path() + QStringLiteral("/chosen/big.bin")) == expected);
}

TEST_F(PeerHostileSftp, ACallSlowedByAServerHeldUpAMomentGetsPipelinedReadsBack)
{
    // Pipelined reads are fast until the server is held up for a second in
    // the middle of the fourth chunk call and answers the rest of it slowly:
    // that call takes over 2 s, and single requests, tried after it, are
    // faster than it but not than the calls before it.
    QVariantMap done;
    const QList<int> changes = readModesOfADownload(QStringLiteral("/slow/hiccup.bin"), done);
    ASSERT_FALSE(done.isEmpty()) << "the download never ended";
    EXPECT_EQ(done.value(QStringLiteral("transfer.failedCount")).toInt(), 0);
    EXPECT_EQ(changes, (QList<int>{1, 2, 1}));
    QByteArray expected(8 * 1024000, '\0');
    for (int i = 0; i < expected.size(); ++i)
        expected[i] = char(i % 241);
    EXPECT_TRUE(TestSupport::readFile(sandbox_.path() + QStringLiteral("/chosen/hiccup.bin")) == expected);
}

TEST_F(PeerHostileSftp, AnswersThatComeBeforeTheOneAwaitedLandWhereTheyBelong)
{
    // The read holding byte 1100000 ends there; its rest is asked for behind
    // every request made ahead, whose answers come first and wait, some for
    // the next chunk call.
    const QString folder = sandbox_.path() + QStringLiteral("/chosen");
    QDir().mkpath(folder);
    SftpTransfer transfer(std::move(sftp_), *ssh_, nullptr);
    TransferDriver driver(transfer);
    TestSupport::spin(20);
    driver.post(SuperTransfer::DownloadMessage, QStringList{QStringLiteral("/short/ragged.bin")}, folder);
    const QVariantMap done = driver.waitForFinish(60000);
    ASSERT_FALSE(done.isEmpty()) << "the download never ended";
    EXPECT_EQ(done.value(QStringLiteral("transfer.failedCount")).toInt(), 0);
    QByteArray expected(2 * 1024000 + 777, '\0');
    for (int i = 0; i < expected.size(); ++i)
        expected[i] = char(i * 7 % 253);
    EXPECT_TRUE(TestSupport::readFile(folder + QStringLiteral("/ragged.bin")) == expected);
    // Every answer was taken: the session still answers in step.
    EXPECT_TRUE(transfer.exists(QStringLiteral("/short/ragged.bin"), false));
}

} // namespace test_HostileSftpPeerTest
