// The SFTP back end against the test's own sshd: trees and a file of many
// chunk calls round trips byte for byte, a pause in the middle of a file,
// the modes of what lands here, a failed folder that stops only itself,
// small files in batches with one of them refused, and names that hold
// control characters, bidirectional controls or blanks at their ends.
#include "panes/TransferRequests.h"
#include "transfer/LocalLinks.h"
#include "transfer/TransferCenter.h"
#include "transfer/TransferDelegate.h"
#include "transfer/RemoteFileSystemModel.h"
#include "transfer/SftpTransfer.h"
#include "transfer/tests/TransferDriver.h"

#include "testing/TestSshd.h"
#include "testing/TestSupport.h"
#include "transport/SftpHandle.h"
#include "transport/SshHandle.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <iterator>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace test_SftpTransferPeerTest {

// Different seeds give different contents, so files that were swapped show up in a comparison. A
// chunk written at the wrong offset shows as well, which a file of one repeated byte would hide.
QByteArray randomBytes(int64_t size, quint32 seed)
{
    QByteArray bytes(int(size), Qt::Uninitialized);
    QRandomGenerator generator(seed);
    generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), int(size / 4));
    return bytes;
}

// Whether a process here holds the file open: the server closes a paused
// upload's part only once the writes sent before the pause are in.
bool heldOpen(const QString& path)
{
    // The links under /proc/<pid>/fd hold resolved paths, so the file's own path is resolved
    // before the two are compared.
    const QString target = QFileInfo(path).canonicalFilePath();
    // The name filter keeps the folders that start with a digit, which are the processes.
    QDirIterator fds(QStringLiteral("/proc"), {QStringLiteral("[0-9]*")}, QDir::Dirs);
    while (fds.hasNext()) {
        // QDir::System is needed because many descriptors are sockets or pipes, whose links lead
        // to no ordinary file. The folder of a process that has ended or may not be read simply
        // yields no entries.
        QDirIterator links(fds.next() + QStringLiteral("/fd"), QDir::Files | QDir::System);
        while (links.hasNext()) {
            if (QFileInfo(links.next()).symLinkTarget() == target)
                return true;
        }
    }
    return false;
}

// Relative path -> SHA-256 of every file under the folder.
QMap<QString, QByteArray> hashes(const QString& folder)
{
    // Keys are relative to the given folder, so two trees in different places compare equal when
    // their files do. Empty folders leave no trace in the map.
    QMap<QString, QByteArray> result;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        // Reads the open file to its end in pieces, so large files are not loaded whole.
        hash.addData(&f);
        result.insert(QDir(folder).relativeFilePath(file), hash.result().toHex());
    }
    return result;
}

// The server runs on this machine, so both sides of a transfer are plain folders here. Tests
// prepare and check the remote side directly on disk, and the SFTP connection is used only by the
// code under test.
class PeerSftpTransfer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Started first, because the port, the key, the user and the folder used below are asked
        // of the running server.
        ASSERT_TRUE(server_.start()) << server_.errorString().toStdString();
        ssh_ = SshHandle::create();
        ssh_->setSshOption(SSH_OPTIONS_HOST, "127.0.0.1");
        ssh_->setSshIntOption(SSH_OPTIONS_PORT, server_.port());
        // The session keeps its own files in the test's temporary folder, so the known hosts and
        // keys of the person running the tests are neither read nor changed.
        const QByteArray folder = QFile::encodeName(local_.path() + QLatin1Char('/'));
        ssh_->setSshOption(SSH_OPTIONS_SSH_DIR, folder.constData());
        // libssh would otherwise read the user's and the system's configuration while connecting,
        // and settings there could redirect the test. Like the other options, it must be set
        // before connect().
        bool no = false;
        ssh_->setSshOption(SSH_OPTIONS_PROCESS_CONFIG, &no);
        ssh_->connect();
        // Authentication has to succeed before the SFTP session is opened on the connection.
        ASSERT_EQ(ssh_->authPublicKey(server_.keyPath(), QByteArray(), server_.user()), Tovik::AuthSuccess);
        ssh_->setSshUser(server_.user());
        auto sftp = std::make_unique<SftpHandle>(*ssh_);
        sftp->initSftpHandle();
        // Checked before the handle is moved into the transfer, which needs a working session.
        ASSERT_NE(sftp->sftp(), nullptr);
        // The transfer takes over the SFTP handle but gets the SSH handle by reference only, so
        // ssh_ must outlive it.
        transfer_ = std::make_unique<SftpTransfer>(std::move(sftp), *ssh_, nullptr);
        driver_ = std::make_unique<TransferDriver>(*transfer_);
        // Gives the engine time for its first events, so they do not mix with what a test posts.
        TestSupport::spin(20);
        remote_ = server_.folder();
    }
    void TearDown() override
    {
        // Taken down from the user to the used: driver, transfer, then the connection beneath
        // them. gtest calls this after a failed SetUp() as well; pointers that were never filled
        // are null, and resetting them does nothing.
        driver_.reset();
        transfer_.reset();
        ssh_.reset();
    }
    QString local(const QString& relative) const { return local_.path() + QLatin1Char('/') + relative; }
    // No slash is put in between, so the server's folder has to end with one. remote(QString()) is
    // that folder itself and serves as an upload target.
    QString remote(const QString& relative) const { return remote_ + relative; }
    // Serves both sides, as remote files are ordinary files here. A failed write marks the test as
    // failed but returns to it.
    static void put(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        ASSERT_TRUE(TestSupport::writeFile(path, bytes));
    }

    TestSshd server_;
    QTemporaryDir local_;
    QString remote_;
    std::unique_ptr<SshHandle> ssh_;
    std::unique_ptr<SftpTransfer> transfer_;
    std::unique_ptr<TransferDriver> driver_;
};

TEST_F(PeerSftpTransfer, TreesAndALargeFileRoundTrip)
{
    put(local(QStringLiteral("src/a.bin")), randomBytes(3000000, 1));
    put(local(QStringLiteral("src/.hidden")), "dot");
    // An empty file has no bytes to send, yet it must arrive; the hash map would lack its entry
    // otherwise.
    put(local(QStringLiteral("src/sub/empty")), QByteArray());
    // Large enough for many chunk calls, each asking for the next ahead.
    put(local(QStringLiteral("src/sub/deeper/big.bin")), randomBytes(20480000, 2));
    QDir().mkpath(remote(QStringLiteral("up")));
    driver_->post(SuperTransfer::UploadMessage, QStringList{local(QStringLiteral("src"))}, remote(QStringLiteral("up")));
    QVariantMap done = driver_->waitForFinish();
    ASSERT_FALSE(done.isEmpty());
    EXPECT_EQ(done.value(QStringLiteral("transfer.failedCount")).toInt(), 0);
    // The maps hold names as well as hashes, so a missing file, an extra one or a leftover partial
    // makes them differ.
    EXPECT_EQ(hashes(remote(QStringLiteral("up/src"))), hashes(local(QStringLiteral("src"))));

    QDir().mkpath(local(QStringLiteral("back")));
    driver_->post(SuperTransfer::DownloadMessage, QStringList{remote(QStringLiteral("up/src"))}, local(QStringLiteral("back")));
    done = driver_->waitForFinish();
    ASSERT_FALSE(done.isEmpty());
    EXPECT_EQ(done.value(QStringLiteral("transfer.failedCount")).toInt(), 0);
    // Three folders (src, sub, deeper) and four files (a.bin, .hidden, empty, big.bin).
    EXPECT_EQ(done.value(QStringLiteral("transfer.count")).toInt(), 7);
    // Compared with the original tree and not with the uploaded one, so damage done on either way
    // shows.
    EXPECT_EQ(hashes(local(QStringLiteral("back/src"))), hashes(local(QStringLiteral("src"))));
}

TEST_F(PeerSftpTransfer, PauseAndResumeInTheMiddleOfAFile)
{
    // 8192123 bytes. The 123 at the end make the size no multiple of 1024000, so the last piece is
    // a short one.
    const QByteArray bytes = randomBytes(8 * 1024000 + 123, 3);
    put(remote(QStringLiteral("pause.bin")), bytes);
    put(local(QStringLiteral("up.bin")), bytes);
    QDir().mkpath(local(QStringLiteral("dst")));
    driver_->post(SuperTransfer::DownloadMessage, QStringList{remote(QStringLiteral("pause.bin"))}, local(QStringLiteral("dst")));
    // The report shows that the copy is under way, and its map carries the id that pause and
    // resume need.
    const QVariantMap midway = driver_->waitForPercentAbove(10);
    ASSERT_FALSE(midway.isEmpty());
    const QString uuid = midway.value(QStringLiteral("transfer.uuid")).toString();
    driver_->post(SuperTransfer::PauseMessage, uuid);
    // A pause takes effect when the engine answers, not when it is posted. Reports may still come
    // until then, so counting starts after this wait.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return driver_->paused.contains(uuid); }));
    const int reportsWhilePaused = driver_->reports.size();
    TestSupport::spin(100);
    EXPECT_EQ(driver_->reports.size(), reportsWhilePaused);
    // While the task waits, the bytes lie under the ".part" name. The file's own name must not
    // appear yet, or the fragment could be taken for the whole file.
    EXPECT_LT(QFileInfo(local(QStringLiteral("dst/pause.bin.part"))).size(), bytes.size());
    EXPECT_FALSE(QFileInfo::exists(local(QStringLiteral("dst/pause.bin"))));

    // Another task runs while the first waits, with files of its own.
    driver_->post(SuperTransfer::UploadMessage, QStringList{local(QStringLiteral("up.bin"))}, remote(QString()));
    // The paused download cannot finish, so the task that ends here is the upload. The check of
    // the id further down confirms that the next one to end is the resumed task.
    const QVariantMap uploaded = driver_->waitForFinish();
    ASSERT_FALSE(uploaded.isEmpty());

    driver_->post(SuperTransfer::ResumeMessage, uuid);
    const QVariantMap done = driver_->waitForFinish();
    ASSERT_FALSE(done.isEmpty());
    EXPECT_EQ(done.value(QStringLiteral("transfer.uuid")).toString(), uuid);
    // Both files are read back, because the two tasks had files open at the same time and could
    // have written into each other's.
    EXPECT_EQ(TestSupport::readFile(local(QStringLiteral("dst/pause.bin"))), bytes);
    EXPECT_EQ(TestSupport::readFile(remote(QStringLiteral("up.bin"))), bytes);
}

// A partial file that lost bytes while its task was paused would go on at
// the old offset, with a hole where they were: its item fails instead.
TEST_F(PeerSftpTransfer, APartialFileCutShortWhilePausedFailsItsItem)
{
    // Over ten percent of 8192000 bytes is more than 819200, so the offset the task has reached
    // lies far beyond the 1000 bytes left after the cut.
    const QByteArray bytes = randomBytes(8 * 1024000, 4);
    put(remote(QStringLiteral("cut.bin")), bytes);
    QDir().mkpath(local(QStringLiteral("dst")));
    driver_->post(SuperTransfer::DownloadMessage, QStringList{remote(QStringLiteral("cut.bin"))}, local(QStringLiteral("dst")));
    const QVariantMap midway = driver_->waitForPercentAbove(10);
    ASSERT_FALSE(midway.isEmpty());
    const QString uuid = midway.value(QStringLiteral("transfer.uuid")).toString();
    driver_->post(SuperTransfer::PauseMessage, uuid);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return driver_->paused.contains(uuid); }));
    // Done after the pause was confirmed, so that the task does not append to the file once it has
    // been cut.
    ASSERT_TRUE(QFile::resize(local(QStringLiteral("dst/cut.bin.part")), 1000));

    driver_->post(SuperTransfer::ResumeMessage, uuid);
    const QVariantMap done = driver_->waitForFinish();
    ASSERT_FALSE(done.isEmpty());
    EXPECT_EQ(done.value(QStringLiteral("transfer.failedCount")).toInt(), 1);
    const QString reason =
        local(QStringLiteral("dst/cut.bin.part")) + QStringLiteral(" is shorter than the part already downloaded.");
    ASSERT_FALSE(driver_->errors.isEmpty());
    // The text reaches the user twice, as an error message and as the reason kept with the task,
    // and both must be the same.
    EXPECT_EQ(driver_->errors.last().second, reason);
    EXPECT_EQ(done.value(QStringLiteral("transfer.lastFailure")).toString(), reason);
}

// The same for an upload, paused in the middle of the file: an untouched
// remote part is written on to the end; one cut short or deleted meanwhile
// fails the item rather than being written on at the old offset.
TEST_F(PeerSftpTransfer, AnUploadPausedMidFileGoesOnOnlyOntoItsWholePart)
{
    const QByteArray bytes = randomBytes(8 * 1024000, 5);
    put(local(QStringLiteral("cut.bin")), bytes);
    // An upload writes under the file's own name, without a ".part" at the end as downloads have.
    const QString part = remote(QStringLiteral("cut.bin"));
    enum Meanwhile { Untouched, CutShort, Deleted };
    for (const Meanwhile meanwhile : {Untouched, CutShort, Deleted}) {
        SCOPED_TRACE(meanwhile == Untouched ? "untouched" : meanwhile == CutShort ? "cut short" : "deleted");
        // The driver is shared by all three rounds, so the errors and reports of the one before
        // are dropped first.
        driver_->errors.clear();
        driver_->reports.clear();
        driver_->post(SuperTransfer::UploadMessage, QStringList{local(QStringLiteral("cut.bin"))}, remote(QString()));
        const QVariantMap midway = driver_->waitForPercentAbove(10);
        ASSERT_FALSE(midway.isEmpty());
        const QString uuid = midway.value(QStringLiteral("transfer.uuid")).toString();
        driver_->post(SuperTransfer::PauseMessage, uuid);
        ASSERT_TRUE(TestSupport::waitUntil([&] { return driver_->paused.contains(uuid); }));
        // Writes still due when the pause came would land after the cut.
        ASSERT_TRUE(TestSupport::waitUntil([&] { return !heldOpen(part); }));
        // More than 1000 bytes must be there for the cut to shorten anything, and fewer than all
        // of them for the pause to have come in the middle.
        ASSERT_GT(QFileInfo(part).size(), 1000);
        ASSERT_LT(QFileInfo(part).size(), bytes.size());
        if (meanwhile == CutShort) {
            ASSERT_TRUE(QFile::resize(part, 1000));
        } else if (meanwhile == Deleted) {
            ASSERT_TRUE(QFile::remove(part));
        }

        driver_->post(SuperTransfer::ResumeMessage, uuid);
        const QVariantMap done = driver_->waitForFinish();
        ASSERT_FALSE(done.isEmpty());
        // A part that was deleted and not made again reads as empty, so the checks below hold for
        // both damaged cases.
        const QByteArray left = TestSupport::readFile(part);
        if (meanwhile == Untouched) {
            EXPECT_EQ(done.value(QStringLiteral("transfer.failedCount")).toInt(), 0);
            // Compared inside EXPECT_TRUE so that a failure does not print millions of bytes.
            EXPECT_TRUE(left == bytes);
        } else {
            EXPECT_EQ(done.value(QStringLiteral("transfer.failedCount")).toInt(), 1);
            const QString reason = part + QStringLiteral(" is shorter than the part already uploaded.");
            ASSERT_FALSE(driver_->errors.isEmpty());
            EXPECT_EQ(driver_->errors.last().second, reason);
            EXPECT_EQ(done.value(QStringLiteral("transfer.lastFailure")).toString(), reason);
            // What is left there is the file's own bytes, no zeros in their place.
            EXPECT_LE(left.size(), 1000);
            // Whatever is left must be the beginning of the source. Writing on at the old offset
            // would have put zeros after byte 1000.
            EXPECT_TRUE(left == bytes.left(left.size()));
        }
        driver_->paused.clear();
        // Removed so that the next round's upload starts without a file of that name in its way.
        QFile::remove(part);
    }
}

// The filer pane sits below this layer and reaches the engine by name: its
// uploads go to the folder it shows.
TEST_F(PeerSftpTransfer, TheFilerPaneReadsTheShownFolderAndTheKindByName)
{
    QDir().mkpath(remote(QStringLiteral("shown")));
    const QString shown = remote(QStringLiteral("shown/"));
    driver_->post(SuperTransfer::GotoMessage, shown);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return transfer_->rootPath() == shown; }));
    EXPECT_EQ(TransferRequests::rootPath(transfer_.get()), shown);
    // The counterpart of the local engine's test: the same call has to tell the two kinds apart.
    EXPECT_FALSE(TransferRequests::isLocal(transfer_.get()));
}

TEST_F(PeerSftpTransfer, DownloadsAreNeverWiderThanReadWrite)
{
    put(remote(QStringLiteral("modes/run.sh")), "#!/bin/sh\n");
    put(remote(QStringLiteral("modes/plain")), "x");
    // Each hex digit stands for owner, user, group and others in turn, and 7 is read, write and
    // execute. On disk this makes mode 0777.
    QFile::setPermissions(remote(QStringLiteral("modes/run.sh")), QFileDevice::Permissions(0x7777));
    QFile::setPermissions(remote(QStringLiteral("modes/plain")), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
    QDir().mkpath(local(QStringLiteral("m")));
    // With the mask at 0 the files get exactly the mode the engine asks for; the usual mask would
    // hide one that is too wide. The mask belongs to the whole process, so it is put back before
    // any ASSERT can leave the test.
    const mode_t old = umask(0);
    driver_->post(SuperTransfer::DownloadMessage, QStringList{remote(QStringLiteral("modes"))}, local(QStringLiteral("m")));
    const QVariantMap done = driver_->waitForFinish();
    umask(old);
    ASSERT_FALSE(done.isEmpty());
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(local(QStringLiteral("m/modes/run.sh"))).constData(), &info), 0);
    // 0777 loses its execute bits and becomes 0666, while 0600 below stays as it is: the source's
    // mode can narrow the result but not widen it beyond read and write.
    EXPECT_EQ(info.st_mode & 07777, 0666u);
    ASSERT_EQ(::stat(QFile::encodeName(local(QStringLiteral("m/modes/plain"))).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
}

// The local file is written on a thread of its own: a write it cannot make
// (here past the file size limit) still fails the item, names the cause, and
// the items after it go on.
TEST_F(PeerSftpTransfer, ALocalFileThatCannotBeWrittenFailsItsItemAlone)
{
    // 20484096 bytes against a limit of 4194304, so the write fails well inside the file, when
    // much of it has landed already.
    put(remote(QStringLiteral("limit/big.bin")), randomBytes(20480000 + 4096, 5));
    put(remote(QStringLiteral("limit/small.bin")), "small");
    QDir().mkpath(local(QStringLiteral("dst")));
    rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit limited = old;
    // Just the soft limit is lowered. The hard one stays, so the old value can be set again
    // without special rights.
    limited.rlim_cur = 4 * 1024 * 1024;
    // By default SIGXFSZ ends the process. Ignored, it lets the write fail with EFBIG instead, so
    // this must come before the limit is set.
    const sighandler_t oldHandler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    driver_->post(SuperTransfer::DownloadMessage, QStringList{remote(QStringLiteral("limit"))}, local(QStringLiteral("dst")));
    const QVariantMap done = driver_->waitForFinish();
    // The limit is lifted before the signal's old handling returns, and both before any ASSERT,
    // since they hold for the whole process and would reach the tests that follow.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    ASSERT_FALSE(done.isEmpty());
    EXPECT_EQ(done.value(QStringLiteral("transfer.failedCount")).toInt(), 1);
    EXPECT_EQ(TestSupport::readFile(local(QStringLiteral("dst/limit/small.bin"))), QByteArray("small"));
    QStringList texts;
    for (const auto& error : driver_->errors)
        texts << error.second;
    // Any of the collected errors may carry the system's text for EFBIG. If none does, all of them
    // are printed.
    EXPECT_TRUE(texts.join(QLatin1Char('\n')).contains(QString::fromLocal8Bit(strerror(EFBIG)))) << texts.join(QLatin1Char('\n')).toStdString();
}

TEST_F(PeerSftpTransfer, AFailedFolderStopsOnlyItsOwnItems)
{
    // The folders a0 to a5 begin with the name of the folder that fails. If items were skipped by
    // comparing the start of the path without a slash, "t/a0/y" would be taken for something
    // inside "t/a".
    put(remote(QStringLiteral("t/a/x")), "x");
    for (int i = 0; i < 6; ++i)
        put(remote(QStringLiteral("t/a%1/y").arg(i)), "y");
    // Here "t/a" is a file, so the folder a cannot be made.
    put(local(QStringLiteral("dst/t/a")), "in the way");
    driver_->post(SuperTransfer::DownloadMessage, QStringList{remote(QStringLiteral("t"))}, local(QStringLiteral("dst")));
    const QVariantMap done = driver_->waitForFinish();
    ASSERT_FALSE(done.isEmpty());
    // The folder a and the file x inside it. The six folders beside it are not affected.
    EXPECT_EQ(done.value(QStringLiteral("transfer.failedCount")).toInt(), 2);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(TestSupport::readFile(local(QStringLiteral("dst/t/a%1/y").arg(i))), QByteArray("y")) << i;
    // The file that stood in the way is neither replaced nor emptied.
    EXPECT_EQ(TestSupport::readFile(local(QStringLiteral("dst/t/a"))), QByteArray("in the way"));
}

TEST_F(PeerSftpTransfer, RemoteEditCopiesAreTheUsersAloneAndRememberTheirFolder)
{
    QTemporaryDir temp;
    // The setting is static and outlives this test, so it is set back below before the first
    // ASSERT, and before the temporary folder it names is gone.
    SuperTransfer::setTempRoot(temp.path() + QLatin1Char('/'));
    put(remote(QStringLiteral("www/index.html")), "<html/>");
    // Mode 0755, readable by everyone on the server. The local copy must not take that over.
    QFile::setPermissions(remote(QStringLiteral("www/index.html")), QFileDevice::Permissions(0x7755));
    // The open request gives a bare file name, which is looked up in the folder shown, so the
    // folder change has to be posted first.
    driver_->post(SuperTransfer::GotoMessage, remote(QStringLiteral("www")));
    driver_->post(SuperTransfer::OpenMessage, QStringLiteral("index.html"), true);
    const QVariantMap done = driver_->waitForFinish();
    SuperTransfer::setTempRoot(QString());
    ASSERT_FALSE(done.isEmpty());
    EXPECT_EQ(done.value(QStringLiteral("transfer.action")).toString(), QStringLiteral("transfer.open"));
    EXPECT_TRUE(done.value(QStringLiteral("transfer.useDefaultEditor")).toBool());
    const QString folder = done.value(QStringLiteral("transfer.targetDirectory")).toString();
    EXPECT_TRUE(folder.startsWith(temp.path() + QLatin1Char('/')));
    // The copy's folder repeats the host and the whole remote path below the temp root, so files
    // of the same name from different places do not meet.
    EXPECT_TRUE(folder.endsWith(QStringLiteral("/127.0.0.1") + QDir::cleanPath(remote(QStringLiteral("www"))) + QLatin1Char('/')))
        << folder.toStdString();
    const QString copy = folder + QStringLiteral("index.html");
    EXPECT_EQ(TestSupport::readFile(copy), QByteArray("<html/>"));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(copy).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
    // The folder is closed to others as well, which hides even the names of the files being
    // edited.
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    // The engine must lead a copy back to the folder it came from. The expected path is resolved,
    // since the server's folder may itself be reached through a link.
    EXPECT_EQ(transfer_->remoteFolderOfCopy(copy), QFileInfo(remote(QStringLiteral("www/index.html"))).canonicalPath() + QLatin1Char('/'));
}

TEST_F(PeerSftpTransfer, LinksAndHiddenEntriesInListings)
{
    put(remote(QStringLiteral("l/.profile")), "p");
    put(remote(QStringLiteral("l/file")), "f");
    QDir().mkpath(remote(QStringLiteral("l/dir")));
    QFile::link(remote(QStringLiteral("l/dir")), remote(QStringLiteral("l/to-dir")));
    QFile::link(remote(QStringLiteral("l/file")), remote(QStringLiteral("l/to-file")));
    // A link to itself exists but can never be followed to an end.
    QFile::link(remote(QStringLiteral("l/loop")), remote(QStringLiteral("l/loop")));
    QMap<QString, int> types;
    // Collected into a map by name, so the order in which the server lists the folder does not
    // matter. Hidden names are left out, which the exact comparison checks too.
    for (const FileSystemItem& item : transfer_->list(remote(QStringLiteral("l")), false))
        types.insert(item.name(), item.type());
    // The types set links apart by what they lead to: a file is 1 and a link to one 2, a folder is
    // 3 and a link to one 4. The loop counts as 2, so it is not treated as a folder that could be
    // entered.
    const QMap<QString, int> expected{{QStringLiteral("file"), 1}, {QStringLiteral("dir"), 3},
        {QStringLiteral("to-dir"), 4}, {QStringLiteral("to-file"), 2}, {QStringLiteral("loop"), 2}};
    EXPECT_EQ(types, expected);
    bool dotted = false;
    for (const FileSystemItem& item : transfer_->list(remote(QStringLiteral("l")), true))
        dotted = dotted || item.name() == QLatin1String(".profile") || item.name().startsWith(QLatin1String(".."));
    EXPECT_TRUE(dotted);
    // A missing path gives an invalid item, and callers have to ask isValid() before using it.
    EXPECT_FALSE(transfer_->stat(remote(QStringLiteral("missing"))).isValid());
    EXPECT_EQ(transfer_->homePath(), server_.user() == "root" ? QStringLiteral("/root") : QStringLiteral("/home/") + QString::fromUtf8(server_.user()));
}

// The server's SFTP process killed in the middle of a download: the row
// says how far the task got and that it failed, and what landed here keeps
// a name that says it is partial rather than the file's own.
class PeerKilledSftpServer : public PeerSftpTransfer {
protected:
    void SetUp() override
    {
        // scripts/setup installs openssh-server, which carries sftp-server.
        ASSERT_TRUE(server_.setSftpServerProcess(true)) << "sftp-server is not installed";
        // The base SetUp() starts the server, so the choice of a separate process has to be made
        // before this call. When that choice fails, the ASSERT above returns first and nothing is
        // started.
        PeerSftpTransfer::SetUp();
    }
};

TEST_F(PeerKilledSftpServer, ADownloadCutShortSaysHowFarItGotAndLeavesItsPartNamedSo)
{
    // 40960000 bytes, so that plenty is still to come when the server is killed shortly after five
    // percent.
    const QByteArray bytes = randomBytes(40 * 1024000, 6);
    put(remote(QStringLiteral("big.bin")), bytes);
    QDir().mkpath(local(QStringLiteral("dst")));
    driver_->post(SuperTransfer::DownloadMessage, QStringList{remote(QStringLiteral("big.bin"))}, local(QStringLiteral("dst")));
    ASSERT_FALSE(driver_->waitForPercentAbove(5).isEmpty());
    const QList<qint64> servers = server_.sftpServerPids();
    ASSERT_FALSE(servers.isEmpty());
    // SIGKILL cannot be caught, so the server has no chance to finish its answers or to close the
    // session properly.
    ASSERT_EQ(::kill(pid_t(servers.last()), SIGKILL), 0);
    const QVariantMap done = driver_->waitForFinish();
    ASSERT_FALSE(done.isEmpty());
    EXPECT_EQ(done.value(QStringLiteral("transfer.failedCount")).toInt(), 1);
    const int reached = done.value(QStringLiteral("transfer.reachedPercent")).toInt();
    // Strictly between the two ends: a failed task must neither fall back to 0 nor be shown as
    // complete.
    EXPECT_GT(reached, 0);
    EXPECT_LT(reached, 100);
    // Both sizes are taken from the finished map, because the exact point of the cut differs from
    // run to run.
    EXPECT_EQ(TransferDelegate::summaryText(done, 0),
        QStringLiteral("%1 of %2 downloaded, 1 item failed")
            .arg(done.value(QStringLiteral("transfer.processedSize")).toString(),
                done.value(QStringLiteral("transfer.size")).toString()));
    EXPECT_FALSE(QFileInfo::exists(local(QStringLiteral("dst/big.bin"))));
    const QByteArray landed = TestSupport::readFile(local(QStringLiteral("dst/big.bin.part")));
    EXPECT_GT(landed.size(), 0);
    EXPECT_LT(landed.size(), bytes.size());
    // Several requests may be under way when the server dies. What was written must still be an
    // unbroken beginning of the file, without gaps.
    EXPECT_TRUE(bytes.startsWith(landed));
}

// A download lands as its name plus ".part" until its last byte is in; a
// file whose own name is that, in the same folder or picked beside it, is
// downloaded whole as well, whichever of the two the server lists first.
TEST_F(PeerSftpTransfer, FilesNamedAsAnotherFilesPartialArriveWhole)
{
    QStringList picked;
    for (int i = 1; i <= 12; ++i) {
        const QString name = QStringLiteral("x%1").arg(i);
        // Made in both orders: a server lists a folder in an order of its own.
        const QStringList pair = {name, name + QStringLiteral(".part")};
        for (int j = 0; j < 2; ++j) {
            // For i = 1 the index runs 1, 0, so "x1.part" is made before "x1"; for i = 2 it runs
            // 0, 1 and "x2" comes first.
            const QString made = pair.at((i + j) % 2);
            // Each file holds its own name, so a pair whose contents were swapped or overwritten
            // is noticed.
            put(remote(QStringLiteral("pairs/") + made), made.toUtf8() + " in a folder");
        }
    }
    // The ".part" file is picked first, so the download of "solo" starts when its usual partial
    // name is already taken.
    for (const QString& name : {QStringLiteral("solo.part"), QStringLiteral("solo")}) {
        put(remote(name), name.toUtf8() + " picked");
        picked.append(remote(name));
    }
    picked.append(remote(QStringLiteral("pairs")));
    QDir().mkpath(local(QStringLiteral("dst")));

    driver_->post(SuperTransfer::DownloadMessage, picked, local(QStringLiteral("dst")));
    const QVariantMap done = driver_->waitForFinish();
    ASSERT_FALSE(done.isEmpty());
    EXPECT_EQ(done.value(QStringLiteral("transfer.failedCount")).toInt(), 0);
    for (const QString& name : {QStringLiteral("solo"), QStringLiteral("solo.part")})
        EXPECT_EQ(TestSupport::readFile(local(QStringLiteral("dst/") + name)), name.toUtf8() + " picked");
    int whole = 0;
    for (int i = 1; i <= 12; ++i) {
        // The empty suffix checks the plain file, the other the one that bears the partial's name.
        for (const QString& suffix : {QString(), QStringLiteral(".part")}) {
            const QString name = QStringLiteral("x%1").arg(i) + suffix;
            const bool same = TestSupport::readFile(local(QStringLiteral("dst/pairs/") + name)) == name.toUtf8() + " in a folder";
            EXPECT_TRUE(same) << name.toStdString();
            whole += same ? 1 : 0;
        }
    }
    // Twelve pairs make 24 files, and one lost to its neighbour would lower the sum.
    EXPECT_EQ(whole, 24);
}

// Links in a folder are made again as links both ways, holding what they
// held (a relative or dangling target stays as it was); one that cannot be
// made here fails alone and is listed with its reason.
TEST_F(PeerSftpTransfer, LinksInAFolderAreMadeAgainAsLinksAndFailuresAreListed)
{
    put(remote(QStringLiteral("tree/file")), "f");
    put(remote(QStringLiteral("tree/dir/inner")), "i");
    struct Link {
        QString name;
        QString target;
    };
    // The targets cover a file, a folder, a path that leads nowhere, an absolute path and a parent
    // folder. The last, dir/up, would send a walk that follows links round in circles.
    const Link links[] = {
        {QStringLiteral("to-file"), QStringLiteral("file")},
        {QStringLiteral("to-dir"), QStringLiteral("dir")},
        {QStringLiteral("dangling"), QStringLiteral("../../../lib/nowhere")},
        {QStringLiteral("absolute"), remote(QStringLiteral("tree/dir/inner"))},
        {QStringLiteral("dir/up"), QStringLiteral("..")},
    };
    // symlink() stores the target's text as given and does not check it, so relative and dangling
    // targets go in exactly as written.
    for (const Link& link : links)
        ASSERT_EQ(::symlink(QFile::encodeName(link.target).constData(),
                      QFile::encodeName(remote(QStringLiteral("tree/") + link.name)).constData()),
            0);
    ASSERT_EQ(::symlink("file", QFile::encodeName(remote(QStringLiteral("tree/blocked"))).constData()), 0);
    // A file of this side's own stands where that link would go.
    put(local(QStringLiteral("dst/tree/blocked")), "mine");

    driver_->post(SuperTransfer::DownloadMessage, QStringList{remote(QStringLiteral("tree"))}, local(QStringLiteral("dst")));
    const QVariantMap done = driver_->waitForFinish();
    ASSERT_FALSE(done.isEmpty());
    // Returns the stored text of the link and not the place it leads to. A copy that became a
    // plain file or folder gives "(no link)" and matches no target.
    const auto linkAt = [](const QString& path) {
        QString failure;
        return QFileInfo(path).isSymLink() ? LocalLinks::read(path, &failure) : QStringLiteral("(no link)");
    };
    for (const Link& link : links)
        EXPECT_EQ(linkAt(local(QStringLiteral("dst/tree/") + link.name)), link.target) << link.name.toStdString();
    EXPECT_EQ(TestSupport::readFile(local(QStringLiteral("dst/tree/file"))), QByteArray("f"));
    EXPECT_EQ(TestSupport::readFile(local(QStringLiteral("dst/tree/dir/inner"))), QByteArray("i"));
    // The local file was there first and must not be replaced by the link.
    EXPECT_EQ(TestSupport::readFile(local(QStringLiteral("dst/tree/blocked"))), QByteArray("mine"));
    // Just the blocked link fails. Its entry has to name the remote path and the system's reason,
    // that the file exists.
    EXPECT_EQ(done.value(QStringLiteral("transfer.failedCount")).toInt(), 1);
    const QStringList failures = done.value(QStringLiteral("transfer.failures")).toStringList();
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures.first().contains(remote(QStringLiteral("tree/blocked"))) && failures.first().contains(QString::fromLocal8Bit(strerror(EEXIST))))
        << failures.first().toStdString();
    // The tool tip is HTML, so the failure is looked for in its escaped form.
    EXPECT_TRUE(TransferCenter::transferToolTip(done).contains(failures.first().toHtmlEscaped()));

    // Without the blocking file the local tree holds nothing but what was downloaded, so the
    // upload is expected to pass without a failure.
    QFile::remove(local(QStringLiteral("dst/tree/blocked")));
    QDir().mkpath(remote(QStringLiteral("up")));
    driver_->post(SuperTransfer::UploadMessage, QStringList{local(QStringLiteral("dst/tree"))}, remote(QStringLiteral("up")));
    const QVariantMap uploaded = driver_->waitForFinish();
    ASSERT_FALSE(uploaded.isEmpty());
    EXPECT_EQ(uploaded.value(QStringLiteral("transfer.failedCount")).toInt(), 0);
    // The links have now gone both ways, and the targets are still compared with the texts they
    // started from.
    for (const Link& link : links)
        EXPECT_EQ(linkAt(remote(QStringLiteral("up/tree/") + link.name)), link.target) << link.name.toStdString();
    EXPECT_EQ(TestSupport::readFile(remote(QStringLiteral("up/tree/dir/inner"))), QByteArray("i"));
}

// A folder that cannot be made takes what lies in it along: each of those
// is listed too, so a person can see which files did not arrive.
TEST_F(PeerSftpTransfer, ItemsInAFolderThatCannotBeMadeAreListedWithIt)
{
    put(remote(QStringLiteral("src/d/one")), "1");
    put(remote(QStringLiteral("src/d/deeper/two")), "2");
    put(remote(QStringLiteral("src/beside")), "b");
    // A file of this side's own stands where the folder would go.
    put(local(QStringLiteral("dst/d")), "mine");
    // The folder d is picked itself, so it would land as dst/d, where the file stands. The second
    // pick shows that the task goes on after the failure.
    driver_->post(SuperTransfer::DownloadMessage,
        QStringList{remote(QStringLiteral("src/d")), remote(QStringLiteral("src/beside"))}, local(QStringLiteral("dst")));
    const QVariantMap done = driver_->waitForFinish();
    ASSERT_FALSE(done.isEmpty());
    EXPECT_EQ(TestSupport::readFile(local(QStringLiteral("dst/beside"))), QByteArray("b"));
    EXPECT_EQ(TestSupport::readFile(local(QStringLiteral("dst/d"))), QByteArray("mine"));
    const QStringList failures = done.value(QStringLiteral("transfer.failures")).toStringList();
    // The folder d itself, d/one, d/deeper and d/deeper/two. The third is a folder that was never
    // tried, yet it is listed as well.
    EXPECT_EQ(done.value(QStringLiteral("transfer.failedCount")).toInt(), 4);
    EXPECT_EQ(failures.size(), 4) << failures.join(QLatin1Char('\n')).toStdString();
    // The colon after the path keeps the entry of "d/deeper/two" from matching in the search for
    // "d/deeper", so each path is found once.
    for (const QString& lost : {QStringLiteral("d/one"), QStringLiteral("d/deeper"), QStringLiteral("d/deeper/two")})
        EXPECT_EQ(failures.filter(remote(QStringLiteral("src/") + lost) + QLatin1Char(':')).size(), 1)
            << lost.toStdString() << "\n" << failures.join(QLatin1Char('\n')).toStdString();
}

// Sizes around the request size and the one-chunk limit of the batches, in
// folders of more files than one batch takes.
TEST_F(PeerSftpTransfer, ATreeOfManySmallFilesRoundTripsByteForByte)
{
    // One below, at and one above both 65536 and the block size would each take a different path;
    // the zero adds a file without any content. The block size plus one is the smallest file that
    // needs a second chunk.
    const int64_t sizes[] = {1, 4096, 65535, 65536, 65537, 200000, SuperTransfer::kDefaultBlockSize,
        SuperTransfer::kDefaultBlockSize + 1, 0};
    const int sizeCount = int(sizeof(sizes) / sizeof(sizes[0]));
    for (int i = 0; i < 300; ++i) {
        // The first nine files take the sizes above and the rest spread over 1 to 9000 bytes. For
        // i = 9, 71271 % 9000 is 8271, so that file has 8272 bytes.
        const int64_t size = i < sizeCount ? sizes[i] : 1 + (i * 7919) % 9000;
        // i % 3 puts 100 files into each of three folders. The seed differs for each file, so
        // contents that ended up under another name do not match.
        put(local(QStringLiteral("many/d%1/f%2").arg(i % 3).arg(i)), randomBytes(size, quint32(100 + i)));
    }
    QDir().mkpath(remote(QStringLiteral("up")));
    driver_->post(SuperTransfer::UploadMessage, QStringList{local(QStringLiteral("many"))}, remote(QStringLiteral("up")));
    QVariantMap done = driver_->waitForFinish();
    ASSERT_FALSE(done.isEmpty());
    EXPECT_EQ(done.value(QStringLiteral("transfer.failedCount")).toInt(), 0);
    EXPECT_EQ(hashes(remote(QStringLiteral("up/many"))), hashes(local(QStringLiteral("many"))));

    QDir().mkpath(local(QStringLiteral("back")));
    driver_->post(SuperTransfer::DownloadMessage, QStringList{remote(QStringLiteral("up/many"))}, local(QStringLiteral("back")));
    done = driver_->waitForFinish();
    ASSERT_FALSE(done.isEmpty());
    EXPECT_EQ(done.value(QStringLiteral("transfer.failedCount")).toInt(), 0);
    EXPECT_EQ(hashes(local(QStringLiteral("back/many"))), hashes(local(QStringLiteral("many"))));
    // Covers both directions, since the list was not cleared in between.
    EXPECT_TRUE(driver_->errors.isEmpty());
}

// One file of a batch refused by the server: downloaded, it is gone once the
// task was queued; uploaded, a folder stands where it would go.
TEST_F(PeerSftpTransfer, AFileRefusedAmongOthersInFlightFailsAloneAndSaysWhich)
{
    for (int i = 0; i < 40; ++i) {
        // Two digits with a leading zero give f00 to f39. Sizes run from 3000 to 3039 bytes, small
        // enough for the files to travel together.
        put(remote(QStringLiteral("down/f%1").arg(i, 2, 10, QLatin1Char('0'))), randomBytes(3000 + i, quint32(i)));
        put(local(QStringLiteral("up/f%1").arg(i, 2, 10, QLatin1Char('0'))), randomBytes(3000 + i, quint32(i)));
    }
    const QString vanishing = remote(QStringLiteral("down/f17"));
    // Once the folder is listed: a walk whose server is slow to answer
    // shows its row before.
    QMetaObject::Connection once = QObject::connect(transfer_.get(), &SuperTransfer::taskProgress, driver_.get(),
        [&](const QVariantMap& map) {
            // A count of at most 1 is a report from before the folder's files were counted.
            // Removing the file then would leave it out of the task, and nothing would fail.
            if (map.value(QStringLiteral("transfer.count")).toInt() <= 1)
                return;
            QFile::remove(vanishing);
            // Once is enough. The lambda refers to the variable that holds its own connection, so
            // that variable has to live until the lambda has run.
            QObject::disconnect(once);
        });
    QDir().mkpath(local(QStringLiteral("dst")));
    driver_->post(SuperTransfer::DownloadMessage, QStringList{remote(QStringLiteral("down"))}, local(QStringLiteral("dst")));
    QVariantMap done = driver_->waitForFinish();
    ASSERT_FALSE(done.isEmpty());
    EXPECT_EQ(done.value(QStringLiteral("transfer.failedCount")).toInt(), 1);
    // One error for one refused file: the others in flight must not report it again.
    ASSERT_EQ(driver_->errors.size(), 1);
    EXPECT_TRUE(driver_->errors.first().second.contains(vanishing)) << driver_->errors.first().second.toStdString();
    EXPECT_FALSE(QFile::exists(local(QStringLiteral("dst/down/f17"))));
    // Taken after the file was removed, so 39 of the 40 files remain. The comparison below also
    // fails if a partial of f17 was left behind.
    QMap<QString, QByteArray> expected = hashes(remote(QStringLiteral("down")));
    EXPECT_EQ(expected.size(), 39);
    EXPECT_EQ(hashes(local(QStringLiteral("dst/down"))), expected);

    // The download's error is dropped, so the single one expected below is the upload's.
    driver_->errors.clear();
    // Makes in/up at the same time, so the upload goes into a folder that exists already.
    QDir().mkpath(remote(QStringLiteral("in/up/f05")));
    driver_->post(SuperTransfer::UploadMessage, QStringList{local(QStringLiteral("up"))}, remote(QStringLiteral("in")));
    done = driver_->waitForFinish();
    ASSERT_FALSE(done.isEmpty());
    EXPECT_EQ(done.value(QStringLiteral("transfer.failedCount")).toInt(), 1);
    ASSERT_EQ(driver_->errors.size(), 1);
    EXPECT_TRUE(driver_->errors.first().second.contains(remote(QStringLiteral("in/up/f05"))))
        << driver_->errors.first().second.toStdString();
    expected = hashes(local(QStringLiteral("up")));
    // The folder f05 standing there holds no file, so it does not appear in the hashes and its
    // name has to go from the expected map.
    expected.remove(QStringLiteral("f05"));
    EXPECT_EQ(hashes(remote(QStringLiteral("in/up"))), expected);
}

// Linux allows any byte but "/" and NUL in a name: such a name is listed
// and copied as it is, and shown with what would hide it named: control
// characters, bidirectional controls, blanks at either end.
TEST_F(PeerSftpTransfer, NamesThatWouldHideWhatTheyHoldAreListedAsTheyAreAndShownByName)
{
    // The name as it is on disk, and the text a person is shown for it.
    struct Case {
        QString name;
        QString shown;
    };
    // The literals are split because a \x escape takes in every hex digit that follows: "\x01b"
    // would be one character. Characters with a usual abbreviation are shown by it, others by
    // their hex code, as <A0> and <3000>. Blanks inside "name a b" stay as they are, since only
    // those at the ends are hard to see.
    const Case cases[] = {
        {QStringLiteral("a\x01" "b\n" "c\x1b[31m\x7f" "d\t"), QStringLiteral("a<SOH>b<LF>c<ESC>[31m<DEL>d<HT>")},
        {QStringLiteral("\u202e" "evil.txt.exe"), QStringLiteral("<RLO>evil.txt.exe")},
        {QStringLiteral("a\u2066" "b\u2069" "c\u200f"), QStringLiteral("a<LRI>b<PDI>c<RLM>")},
        {QStringLiteral(" .. "), QStringLiteral("<SP>..<SP>")},
        {QStringLiteral("\u00a0" "name a b\u3000"), QStringLiteral("<A0>name a b<3000>")},
    };
    // Each file holds its own name, which later tells whether the right content arrived under it.
    for (const Case& c : cases)
        put(remote(QStringLiteral("ctl/") + c.name), c.name.toUtf8());
    QList<FileSystemItem> items = transfer_->list(remote(QStringLiteral("ctl")), true);
    // The exact number also shows that "." and ".." are left out, while the name made of two dots
    // between blanks is kept.
    ASSERT_EQ(items.size(), int(std::size(cases)));
    for (const Case& c : cases) {
        // Looked up by the unchanged name: listing must not clean or shorten it, or a later
        // request for the file would miss it.
        const auto item = std::find_if(
            items.begin(), items.end(), [&c](const FileSystemItem& listed) { return listed.name() == c.name; });
        // An ASSERT, because the iterator is dereferenced right after.
        ASSERT_NE(item, items.end()) << c.shown.toStdString();
        EXPECT_EQ(item->displayName(), c.shown);
        const QString tip = RemoteFileSystemModel::toolTip(*item);
        // The angle brackets around the character names are escaped in the tool tip, as it is
        // HTML.
        EXPECT_TRUE(tip.contains(c.shown.toHtmlEscaped())) << tip.toStdString();
    }
    EXPECT_TRUE(driver_->errors.isEmpty());

    QDir().mkpath(local(QStringLiteral("dst")));
    driver_->post(SuperTransfer::DownloadMessage, QStringList{remote(QStringLiteral("ctl"))}, local(QStringLiteral("dst")));
    const QVariantMap done = driver_->waitForFinish();
    ASSERT_FALSE(done.isEmpty());
    EXPECT_EQ(done.value(QStringLiteral("transfer.failedCount")).toInt(), 0);
    // The local files are opened by the raw names, so the readable form must be used for display
    // and not for the file that is written.
    for (const Case& c : cases)
        EXPECT_EQ(TestSupport::readFile(local(QStringLiteral("dst/ctl/") + c.name)), c.name.toUtf8()) << c.shown.toStdString();
}

} // namespace test_SftpTransferPeerTest
