// A download from an SFTP server that stops answering without closing (its
// process stopped), on a connection that also carries a terminal: the
// terminal goes on, the row says the transfer is stalled, pause and cancel
// act at once, and the connection's SFTP session still works once the
// server goes on.
#include "session/tests/SessionFixture.h"

#include "session/SecretCipher.h"
#include "session/SessionWatcher.h"
#include "testing/TestSshd.h"
#include "text/editor/TerminalSnapshot.h"
#include "transfer/FileSystemItem.h"
#include "transfer/SuperTransfer.h"
#include "transfer/TransferInstall.h"
#include "transfer/tests/TransferDriver.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QTemporaryDir>

#include <csignal>
#include <memory>

#include <sys/types.h>

namespace test_StalledSftpPeerTest {

namespace {

const char* const sessionUuid = "5c0d7a4e-2b19-4f63-9d8e-71a2c3b4d5e6";

class OpenWatcher : public SessionWatcher {
public:
    LoginPane* createLoginWizard(SuperSession*) override { return nullptr; }
    void setSession(SuperSession* s) override { session = s; }
    void sessionError(int, const QString& text) override { errors.append(text); }
    void sessionOpened(bool, const QString&) override { opened = true; }
    void setViewState(const QString&) override {}
    void sessionStateChanged(Tovik::SessionState, const QVariant&) override {}
    void sessionStarted(SuperSession*) override {}
    void showSessionMessage(const QString&, const QString& text) override { errors.append(text); }
    void sessionCreated(SuperSession*) override {}

    SuperSession* session = nullptr;
    bool opened = false;
    QStringList errors;
};

// Bytes no compression shrinks, the same for a seed every run.
QByteArray randomBytes(int size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator(seed).fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    return bytes;
}

QByteArray sha256Of(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result().toHex();
}

// The screen's rows as text, read on the session's thread, waiting for it
// no longer than a moment: a held thread gives none, rather than hold the
// test with it.
QStringList rowsUnlessHeld(SuperSession* session, SuperCommander* commander)
{
    struct Read {
        QStringList rows;
        QSemaphore done;
    };
    auto read = std::make_shared<Read>();
    QMetaObject::invokeMethod(
        session,
        [session, commander, read] {
            if (session->commanders().contains(commander)) {
                const TermScreen& screen = commander->core().screen();
                for (int row = 0; row < screen.rows(); ++row)
                    read->rows.append(screen.lineAt(row).textOf(0, screen.columns()).trimmed());
            }
            read->done.release();
        },
        Qt::QueuedConnection);
    if (!read->done.tryAcquire(1, 1000))
        return QStringList();
    return read->rows;
}

} // namespace

class PeerStalledSftp : public SessionFixture {
protected:
    void SetUp() override
    {
        // scripts/setup installs openssh-server, which carries sftp-server.
        ASSERT_TRUE(server_.setSftpServerProcess(true)) << "sftp-server is not installed";
        ASSERT_TRUE(server_.start()) << server_.errorString().toStdString();
        Json::Value session(Json::objectValue);
        session["session.uuid"] = sessionUuid;
        session["session.protocol"] = "SSH";
        session["session.target"] = "127.0.0.1";
        session["session.port"] = int(server_.port());
        session["ssh.authPublicKey"] = true;
        Json::Value creds(Json::objectValue);
        creds["session.user"] = server_.user().toStdString();
        creds["Public Key"]["path"] = server_.keyPath().toStdString();
        creds["Public Key"]["pass"] = "";
        const QByteArray key(48, '\x3c');
        store_->setMasterKey(key);
        session["session.autoLogin"] = SecretCipher::encryptJsonObject(creds, key).toStdString();
        store_->appendSession(session);
        MessagePrompt::setHandler([](const MessagePromptRequest&) { return Tovik::YesButton; });
        SuperSession::setTransferFactory(createSessionTransfer);
    }
    void TearDown() override
    {
        // Never leave a stopped server behind, whatever failed.
        for (const qint64 pid : server_.sftpServerPids())
            ::kill(pid_t(pid), SIGCONT);
        SessionConnector::closeAll();
        SuperSession::setTransferFactory(nullptr);
    }
    void stopServer(int signal)
    {
        const QList<qint64> pids = server_.sftpServerPids();
        ASSERT_FALSE(pids.isEmpty());
        ASSERT_EQ(::kill(pid_t(pids.last()), signal), 0);
    }

    // The connection with a terminal and a transfer engine on it.
    void open(SuperSession*& session, SuperCommander*& commander, SuperTransfer*& transfer)
    {
        ASSERT_TRUE(SessionConnector::connectWatcher(&view_, sessionUuid, false));
        ASSERT_TRUE(TestSupport::waitUntil([&] { return view_.opened; }, 30000)) << view_.errors.join('\n').toStdString();
        session = view_.session;
        const QVariant address = askSession(session, SuperSession::CreateCommander, QVariantList{QByteArray(), 24, 80});
        commander = reinterpret_cast<SuperCommander*>(quintptr(address.toULongLong()));
        ASSERT_NE(commander, nullptr);
        static ScreenlessWatcher watcher;
        commander->asyncSetWatcher(&watcher);

        session->asyncRequest(SuperSession::CreateTransfer, QStringLiteral("stall"));
        QPointer<QObject> made;
        ASSERT_TRUE(TestSupport::waitUntil([&] {
            onSessionThread(session, [&] { made = session->transfer(QStringLiteral("stall")); });
            return !made.isNull();
        }, 30000));
        transfer = qobject_cast<SuperTransfer*>(made.data());
        ASSERT_NE(transfer, nullptr);
    }
    // Types a command whose output the echoed line cannot match, and waits
    // for the output.
    bool echoes(SuperSession* session, SuperCommander* commander)
    {
        QMetaObject::invokeMethod(session, [commander] { commander->write("echo st''ill here\n"); }, Qt::QueuedConnection);
        return TestSupport::waitUntil(
            [&] { return rowsUnlessHeld(session, commander).contains(QStringLiteral("still here")); }, 20000);
    }

    // Types as a view does (the keys wait for the session's thread, not in
    // its queue) a command that makes the file; true once the shell ran it
    // and the terminal showed what came back.
    bool typesThrough(SuperCommander* commander, const QString& file)
    {
        int shown = 0;
        QObject context;
        QObject::connect(commander, &SuperCommander::screenChanged, &context, [&shown] { ++shown; });
        commander->asyncWrite(QStringLiteral("echo typed > '%1'\n").arg(file).toUtf8());
        return TestSupport::waitUntil([&] { return QFile::exists(file) && shown > 0; }, 20000);
    }
    // Waits until the engine has listed its folder: it is idle then.
    void waitForListing(SuperTransfer* transfer)
    {
        int resets = 0;
        QObject context;
        QObject::connect(transfer, &SuperTransfer::modelReset, &context, [&resets] { ++resets; });
        Q_EMIT transfer->asyncMessage(SuperTransfer::RefreshMessage, QVariant(), QVariant());
        ASSERT_TRUE(TestSupport::waitUntil([&] { return resets > 0 && !transfer->rootPath().isEmpty(); }, 30000));
    }

    // Once the row says its task is stalled: the task's uuid.
    static QString stalledTask(TransferDriver& driver)
    {
        const bool stalled = TestSupport::waitUntil([&] {
            return !driver.reports.isEmpty() && driver.reports.last().value(QStringLiteral("transfer.stalled")).toBool();
        }, 20000);
        return stalled ? driver.reports.last().value(QStringLiteral("transfer.uuid")).toString() : QString();
    }
    static void cancels(TransferDriver& driver, const QString& uuid)
    {
        driver.post(SuperTransfer::CancelMessage, uuid);
        EXPECT_TRUE(TestSupport::waitUntil([&] { return driver.canceled.contains(uuid); }, 20000));
    }
    static void pausesAndCancels(TransferDriver& driver, const QString& uuid)
    {
        driver.post(SuperTransfer::PauseMessage, uuid);
        EXPECT_TRUE(TestSupport::waitUntil([&] { return driver.paused.contains(uuid); }, 20000));
        cancels(driver, uuid);
    }
    // Posts the request and waits for its task to end with no item failed.
    static void comesWhole(TransferDriver& driver, int message, const QVariant& what, const QVariant& where)
    {
        driver.reports.clear();
        driver.post(message, what, where);
        const QVariantMap done = driver.waitForFinish();
        ASSERT_FALSE(done.isEmpty());
        EXPECT_EQ(done.value(QStringLiteral("transfer.failedCount")).toInt(), 0)
            << done.value(QStringLiteral("transfer.lastFailure")).toString().toStdString();
    }

    OpenWatcher view_;
    TestSshd server_;
    QTemporaryDir local_;
};

TEST_F(PeerStalledSftp, TheTerminalGoesOnAndPauseAndCancelActWhileTheServerIsStopped)
{
    SuperSession* session = nullptr;
    SuperCommander* commander = nullptr;
    SuperTransfer* transfer = nullptr;
    ASSERT_NO_FATAL_FAILURE(open(session, commander, transfer));
    TransferDriver driver(*transfer);

    // Far more than the connection holds on its way: the server is stopped
    // in the middle. A hole costs no disk on the server's side.
    const QString big = server_.folder() + QStringLiteral("big.bin");
    {
        QFile file(big);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(int64_t(1) << 30));
    }
    driver.post(SuperTransfer::DownloadMessage, QStringList{big}, local_.path());
    ASSERT_FALSE(driver.waitForPercentAbove(0).isEmpty());
    stopServer(SIGSTOP);

    // The terminal on the same connection echoes what is typed. The quotes
    // keep the echoed command line from counting as the answer.
    EXPECT_TRUE(echoes(session, commander)) << rowsUnlessHeld(session, commander).join('\n').toStdString();
    // The row stops showing the last speed and says why.
    const QString uuid = stalledTask(driver);
    ASSERT_FALSE(uuid.isEmpty());
    pausesAndCancels(driver, uuid);

    // Once the server goes on, the answers it still owed are taken and the
    // next download comes whole over the same SFTP session.
    stopServer(SIGCONT);
    const QString small = server_.folder() + QStringLiteral("small.bin");
    const QByteArray bytes = randomBytes(3 * 1024 * 1024 + 77, 7);
    ASSERT_TRUE(TestSupport::writeFile(small, bytes));
    ASSERT_NO_FATAL_FAILURE(comesWhole(driver, SuperTransfer::DownloadMessage, QStringList{small}, local_.path()));
    EXPECT_EQ(sha256Of(local_.path() + QStringLiteral("/small.bin")), sha256Of(small));
}

// A server stopped, let go on, and stopped again as soon as the download
// moves: the first stop is not taken for a slow server, and the second
// holds no more than the first did. The terminal goes on, the row says the
// transfer is stalled, pause and cancel act at once, and the same file
// comes whole once the server goes on.
TEST_F(PeerStalledSftp, AServerStoppedAgainRightAfterItWentOnHoldsNothingMore)
{
    SuperSession* session = nullptr;
    SuperCommander* commander = nullptr;
    SuperTransfer* transfer = nullptr;
    ASSERT_NO_FATAL_FAILURE(open(session, commander, transfer));
    TransferDriver driver(*transfer);

    // Bytes of its own in every mebibyte, so that one landing in another's
    // place shows; big enough to be in the middle at both stops.
    const QString big = server_.folder() + QStringLiteral("twice.bin");
    {
        QFile file(big);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        for (quint32 block = 0; block < 64; ++block)
            ASSERT_EQ(file.write(randomBytes(1024 * 1024, 100 + block)), 1024 * 1024);
    }
    driver.post(SuperTransfer::DownloadMessage, QStringList{big}, local_.path());
    ASSERT_FALSE(driver.waitForPercentAbove(0).isEmpty());
    stopServer(SIGSTOP);
    const QString uuid = stalledTask(driver);
    ASSERT_FALSE(uuid.isEmpty());

    const int reportsBefore = driver.reports.size();
    stopServer(SIGCONT);
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        for (int i = reportsBefore; i < driver.reports.size(); ++i) {
            if (!driver.reports.at(i).value(QStringLiteral("transfer.stalled")).toBool())
                return true;
        }
        return false;
    }, 20000)) << "the download did not go on with the server";
    stopServer(SIGSTOP);

    EXPECT_TRUE(echoes(session, commander)) << rowsUnlessHeld(session, commander).join('\n').toStdString();
    EXPECT_EQ(stalledTask(driver).toStdString(), uuid.toStdString());
    pausesAndCancels(driver, uuid);

    stopServer(SIGCONT);
    ASSERT_NO_FATAL_FAILURE(comesWhole(driver, SuperTransfer::DownloadMessage, QStringList{big}, local_.path()));
    EXPECT_EQ(sha256Of(local_.path() + QStringLiteral("/twice.bin")), sha256Of(big));
}

TEST_F(PeerStalledSftp, TheTerminalGoesOnWhileAnUploadsServerIsStoppedAndTheFileComesWhole)
{
    SuperSession* session = nullptr;
    SuperCommander* commander = nullptr;
    SuperTransfer* transfer = nullptr;
    ASSERT_NO_FATAL_FAILURE(open(session, commander, transfer));
    TransferDriver driver(*transfer);

    // More than the connection holds on its way, so that the server is
    // stopped in the middle.
    const QString source = local_.path() + QStringLiteral("/up.bin");
    {
        const QByteArray head = randomBytes(1024 * 1024, 9);
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(head), head.size());
        ASSERT_TRUE(file.resize((int64_t(1) << 28) + 5));
    }
    driver.post(SuperTransfer::UploadMessage, QStringList{source}, server_.folder());
    ASSERT_FALSE(driver.waitForPercentAbove(0).isEmpty());
    stopServer(SIGSTOP);

    EXPECT_TRUE(echoes(session, commander)) << rowsUnlessHeld(session, commander).join('\n').toStdString();
    EXPECT_FALSE(stalledTask(driver).isEmpty());

    stopServer(SIGCONT);
    const QVariantMap done = driver.waitForFinish();
    ASSERT_FALSE(done.isEmpty());
    EXPECT_EQ(done.value(QStringLiteral("transfer.failedCount")).toInt(), 0)
        << done.value(QStringLiteral("transfer.lastFailure")).toString().toStdString();
    EXPECT_EQ(sha256Of(server_.folder() + QStringLiteral("up.bin")), sha256Of(source));
}

// Going to a folder and asking for an entry's details while the server is
// stopped: each waits for the server without holding the terminal, and
// both are done once it goes on.
TEST_F(PeerStalledSftp, TheTerminalGoesOnWhileAFolderAndAStatWaitForAStoppedServer)
{
    SuperSession* session = nullptr;
    SuperCommander* commander = nullptr;
    SuperTransfer* transfer = nullptr;
    ASSERT_NO_FATAL_FAILURE(open(session, commander, transfer));
    ASSERT_NO_FATAL_FAILURE(waitForListing(transfer));
    const QString folder = server_.folder() + QStringLiteral("sub");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(TestSupport::writeFile(folder + QStringLiteral("/inside.txt"), QByteArray(1234, 'x')));
    int resets = 0;
    QObject context;
    QObject::connect(transfer, &SuperTransfer::modelReset, &context, [&] { ++resets; });
    stopServer(SIGSTOP);

    Q_EMIT transfer->asyncMessage(SuperTransfer::CdMessage, folder, QVariant());
    QList<FileSystemItem> stats;
    transfer->requestStat(folder + QStringLiteral("/inside.txt"), &context,
        [&stats](const FileSystemItem& item) { stats.append(item); });
    EXPECT_TRUE(typesThrough(commander, local_.path() + QStringLiteral("/typed")));
    EXPECT_TRUE(stats.isEmpty());

    stopServer(SIGCONT);
    const QString shown = folder + QLatin1Char('/');
    EXPECT_TRUE(TestSupport::waitUntil([&] { return transfer->rootPath() == shown && resets > 0; }, 30000));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !stats.isEmpty(); }, 30000));
    EXPECT_EQ(stats.first().size(), 1234);
}

// An upload asked for while the server is stopped waits for its file to be
// opened there: the terminal goes on, the row says the transfer is stalled,
// pause and cancel act at once, and the SFTP session works once the server
// goes on.
TEST_F(PeerStalledSftp, AnUploadWhoseOpenWaitsForAStoppedServerHoldsNothing)
{
    SuperSession* session = nullptr;
    SuperCommander* commander = nullptr;
    SuperTransfer* transfer = nullptr;
    ASSERT_NO_FATAL_FAILURE(open(session, commander, transfer));
    ASSERT_NO_FATAL_FAILURE(waitForListing(transfer));
    TransferDriver driver(*transfer);
    const QString source = local_.path() + QStringLiteral("/first.bin");
    ASSERT_TRUE(TestSupport::writeFile(source, QByteArray(4096, 'f')));
    stopServer(SIGSTOP);

    driver.post(SuperTransfer::UploadMessage, QStringList{source}, server_.folder());
    EXPECT_TRUE(typesThrough(commander, local_.path() + QStringLiteral("/typed")));
    const QString uuid = stalledTask(driver);
    ASSERT_FALSE(uuid.isEmpty());
    pausesAndCancels(driver, uuid);

    stopServer(SIGCONT);
    const QString second = local_.path() + QStringLiteral("/second.bin");
    const QByteArray bytes = randomBytes(2 * 1024 * 1024 + 5, 11);
    ASSERT_TRUE(TestSupport::writeFile(second, bytes));
    ASSERT_NO_FATAL_FAILURE(comesWhole(driver, SuperTransfer::UploadMessage, QStringList{second}, server_.folder()));
    EXPECT_EQ(sha256Of(server_.folder() + QStringLiteral("second.bin")), sha256Of(second));
}

// A folder made and a file renamed from the file pane while the server is
// stopped: each waits for the server without holding the terminal, and
// both are done once it goes on.
TEST_F(PeerStalledSftp, TheTerminalGoesOnWhileAFolderIsMadeAndAFileRenamedOnAStoppedServer)
{
    SuperSession* session = nullptr;
    SuperCommander* commander = nullptr;
    SuperTransfer* transfer = nullptr;
    ASSERT_NO_FATAL_FAILURE(open(session, commander, transfer));
    ASSERT_NO_FATAL_FAILURE(waitForListing(transfer));
    const QString made = server_.folder() + QStringLiteral("made");
    const QString before = server_.folder() + QStringLiteral("before.txt");
    const QString after = server_.folder() + QStringLiteral("after.txt");
    ASSERT_TRUE(TestSupport::writeFile(before, "kept"));
    stopServer(SIGSTOP);

    Q_EMIT transfer->asyncMessage(SuperTransfer::MkdirMessage, QVariantList{made, 0755, false}, QVariant());
    Q_EMIT transfer->asyncMessage(SuperTransfer::RenameMessage, before, after);
    EXPECT_TRUE(typesThrough(commander, local_.path() + QStringLiteral("/typed")));

    stopServer(SIGCONT);
    EXPECT_TRUE(TestSupport::waitUntil([&] { return QFileInfo(made).isDir() && QFile::exists(after); }, 30000));
    EXPECT_FALSE(QFile::exists(before));
}

// A folder's upload whose first step makes the folder on a stopped server:
// the row says stalled, pause and cancel act at once, and the terminal goes
// on.
TEST_F(PeerStalledSftp, AFolderUploadWhoseFolderWaitsForAStoppedServerHoldsNothing)
{
    SuperSession* session = nullptr;
    SuperCommander* commander = nullptr;
    SuperTransfer* transfer = nullptr;
    ASSERT_NO_FATAL_FAILURE(open(session, commander, transfer));
    ASSERT_NO_FATAL_FAILURE(waitForListing(transfer));
    TransferDriver driver(*transfer);
    const QString folder = local_.path() + QStringLiteral("/tree");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(TestSupport::writeFile(folder + QStringLiteral("/leaf.txt"), "leaf"));
    stopServer(SIGSTOP);

    driver.post(SuperTransfer::UploadMessage, QStringList{folder}, server_.folder());
    EXPECT_TRUE(typesThrough(commander, local_.path() + QStringLiteral("/typed")));
    const QString uuid = stalledTask(driver);
    ASSERT_FALSE(uuid.isEmpty());
    pausesAndCancels(driver, uuid);

    // The folder asked for before the cancel is made once the server goes
    // on, and the engine answers again.
    stopServer(SIGCONT);
    QList<FileSystemItem> stats;
    transfer->requestStat(server_.folder() + QStringLiteral("tree"), &driver,
        [&stats](const FileSystemItem& item) { stats.append(item); });
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !stats.isEmpty(); }, 30000));
    EXPECT_EQ(stats.first().type(), FileSystemItem::Directory);
}

// A folder's download asked for while the server is stopped waits to look
// its path up: the row comes and says stalled, pause and cancel act at once,
// the terminal goes on, and the same download comes whole once the server
// goes on.
TEST_F(PeerStalledSftp, ADownloadWhoseWalkWaitsForAStoppedServerHoldsNothing)
{
    SuperSession* session = nullptr;
    SuperCommander* commander = nullptr;
    SuperTransfer* transfer = nullptr;
    ASSERT_NO_FATAL_FAILURE(open(session, commander, transfer));
    ASSERT_NO_FATAL_FAILURE(waitForListing(transfer));
    TransferDriver driver(*transfer);
    const QString folder = server_.folder() + QStringLiteral("tree");
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/inner")));
    ASSERT_TRUE(TestSupport::writeFile(folder + QStringLiteral("/inner/leaf.txt"), QByteArray(777, 'l')));
    stopServer(SIGSTOP);

    driver.post(SuperTransfer::DownloadMessage, QStringList{folder}, local_.path());
    EXPECT_TRUE(typesThrough(commander, local_.path() + QStringLiteral("/typed")));
    const QString uuid = stalledTask(driver);
    ASSERT_FALSE(uuid.isEmpty());
    pausesAndCancels(driver, uuid);

    stopServer(SIGCONT);
    ASSERT_NO_FATAL_FAILURE(comesWhole(driver, SuperTransfer::DownloadMessage, QStringList{folder}, local_.path()));
    EXPECT_EQ(QFileInfo(local_.path() + QStringLiteral("/tree/inner/leaf.txt")).size(), 777);
}

// A removal whose walk lists a folder when the server stops: the row says
// stalled, cancel acts at once and the terminal goes on; nothing was removed,
// as the walk ends before the first removal.
TEST_F(PeerStalledSftp, ARemoveWhoseWalkListsOnAStoppedServerIsCancelledAtOnce)
{
    SuperSession* session = nullptr;
    SuperCommander* commander = nullptr;
    SuperTransfer* transfer = nullptr;
    ASSERT_NO_FATAL_FAILURE(open(session, commander, transfer));
    ASSERT_NO_FATAL_FAILURE(waitForListing(transfer));
    TransferDriver driver(*transfer);
    // So many folders, each listed in a step of its own, that the walk is
    // still going when the server stops.
    const QString folder = server_.folder() + QStringLiteral("many");
    constexpr int kFolders = 4000;
    for (int i = 0; i < kFolders; ++i)
        ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/d%1").arg(i)));

    driver.post(SuperTransfer::RemoveMessage, QStringList{folder});
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !driver.reports.isEmpty(); }, 60000));
    stopServer(SIGSTOP);

    EXPECT_TRUE(typesThrough(commander, local_.path() + QStringLiteral("/typed")));
    const QString uuid = stalledTask(driver);
    ASSERT_FALSE(uuid.isEmpty());
    cancels(driver, uuid);

    // Once the server goes on, the engine answers again, and every folder
    // is still there.
    stopServer(SIGCONT);
    QList<FileSystemItem> stats;
    transfer->requestStat(folder, &driver, [&stats](const FileSystemItem& item) { stats.append(item); });
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !stats.isEmpty(); }, 30000));
    EXPECT_EQ(stats.first().type(), FileSystemItem::Directory);
    EXPECT_EQ(QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), kFolders);
}

} // namespace test_StalledSftpPeerTest
