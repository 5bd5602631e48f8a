// The engine and its tasks over the local back end: folder changes, the
// copy names, the progress map, and copies that must end however their
// source behaves.
#include "panes/TransferRequests.h"
#include "transfer/LocalTransfer.h"
#include "transfer/RemoteFileSystemModel.h"
#include "transfer/tests/TransferDriver.h"

#include "testing/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace test_LocalTransferTest {

// Each test gets a fresh folder, engine and driver. Members are destroyed in reverse order, so the
// driver goes before the engine it was built on, and the folder the engine works in goes last.
// Keep the declarations in this order.
class LocalTransferEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp() makes gtest skip the test body, so no test runs with a null
        // engine or without a folder.
        ASSERT_TRUE(dir_.isValid());
        transfer_ = std::make_unique<LocalTransfer>(nullptr);
        driver_ = std::make_unique<TransferDriver>(*transfer_);
        TestSupport::spin(10); // the first change of folder, to home
    }
    QString path(const QString& relative) const { return dir_.path() + QLatin1Char('/') + relative; }
    void write(const QString& relative, const QByteArray& bytes)
    {
        // mkpath() makes all missing parents and succeeds when they are there already, so callers
        // can name a nested file such as "tree/x/y.txt" straight away.
        QDir().mkpath(QFileInfo(path(relative)).absolutePath());
        // ASSERT_TRUE leaves this helper and not the test that called it: the test is marked as
        // failed but runs on.
        ASSERT_TRUE(TestSupport::writeFile(path(relative), bytes));
    }

    QTemporaryDir dir_;
    std::unique_ptr<LocalTransfer> transfer_;
    std::unique_ptr<TransferDriver> driver_;
};

// The steps run in order on one engine, so each row starts in the folder the row before left.
// Reordering or dropping a row changes what the later ones must expect.
TEST_F(LocalTransferEngine, FolderChanges)
{
    QDir().mkpath(path(QStringLiteral("a/b")));
    QSignalSpy changes(transfer_.get(), &SuperTransfer::rootPathChanged);
    // Blanks at the ends and doubled slashes are taken out: "  <dir>//a//b  " ends as
    // "<dir>/a/b/". Naming that folder again exactly as the engine holds it signals nothing (count
    // stays 1), but without its last slash it signals once more (count 2) for the same folder. A
    // missing folder, going up from "/" and the unknown message 99 leave both folder and count
    // alone.
    struct Step {
        int message;
        QString argument;
        QString rootAfter;
        // A running total since the spy was made, not the changes of this one step.
        int changesAfter;
    } steps[] = {
        {SuperTransfer::GotoMessage, QStringLiteral("  ") + dir_.path() + QStringLiteral("//a//b  "),
            dir_.path() + QStringLiteral("/a/b/"), 1},
        {SuperTransfer::GotoMessage, dir_.path() + QStringLiteral("/a/b/"), dir_.path() + QStringLiteral("/a/b/"), 1},
        {SuperTransfer::GotoMessage, dir_.path() + QStringLiteral("/a/b"), dir_.path() + QStringLiteral("/a/b/"), 2},
        {SuperTransfer::UpMessage, QString(), dir_.path() + QStringLiteral("/a/"), 3},
        {SuperTransfer::GotoMessage, path(QStringLiteral("missing")), dir_.path() + QStringLiteral("/a/"), 3},
        {SuperTransfer::EnterMessage, QStringLiteral("b"), dir_.path() + QStringLiteral("/a/b/"), 4},
        {SuperTransfer::GotoMessage, QStringLiteral("/"), QStringLiteral("/"), 5},
        {SuperTransfer::UpMessage, QString(), QStringLiteral("/"), 5},
        {99, QString(), QStringLiteral("/"), 5},
    };
    for (const Step& step : steps) {
        // The request takes effect while the event loop runs, so the folder and the count are read
        // after the spin.
        driver_->post(step.message, step.argument);
        TestSupport::spin(5);
        EXPECT_EQ(transfer_->rootPath(), step.rootAfter) << step.argument.toStdString();
        EXPECT_EQ(changes.count(), step.changesAfter) << step.argument.toStdString();
    }
    // Of all the steps, just the missing folder reports an error. Going up from "/" and the
    // unknown message stay silent. This has to be an ASSERT because at(0) below needs an entry.
    ASSERT_EQ(driver_->errors.size(), 1);
    EXPECT_EQ(driver_->errors.at(0).first, SuperTransfer::kMessageBoxError);
    EXPECT_EQ(driver_->errors.at(0).second, QStringLiteral("Failed to open directory: ") + path(QStringLiteral("missing")));
}

TEST_F(LocalTransferEngine, ListingFillsTheModelAndHidesDotFiles)
{
    write(QStringLiteral("l/.profile"), "x");
    write(QStringLiteral("l/file"), "abc");
    QDir().mkpath(path(QStringLiteral("l/sub")));
    // Posted ahead of the folder change, so the listing that fills the model already leaves
    // .profile out.
    driver_->post(SuperTransfer::HiddenItemsMessage, false);
    driver_->post(SuperTransfer::GotoMessage, path(QStringLiteral("l")));
    TestSupport::spin(20);
    auto model = transfer_->model();
    QStringList names;
    for (int row = 0; row < model->rowCount(); ++row)
        names << model->fileSystemItem(model->index(row, 0)).name();
    // Sorted because the order of the rows is not what is tested here.
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("file"), QStringLiteral("sub")}));
    EXPECT_EQ(transfer_->stat(path(QStringLiteral("l/file"))).owner().isEmpty(), false);
}

// Every kind of entry a folder holds is listed as a look at that one path
// describes it, hidden names only when asked for.
TEST_F(LocalTransferEngine, ListedEntriesAreWhatTheirOwnStatusSays)
{
    write(QStringLiteral("k/file"), "12345");
    write(QStringLiteral("k/.hidden"), "h");
    // These flags make mode 0754. The three digits differ, so owner, group and others cannot be
    // mixed up unnoticed.
    ASSERT_TRUE(QFile::setPermissions(path(QStringLiteral("k/file")),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
            | QFileDevice::ExeGroup | QFileDevice::ReadOther));
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("k/folder"))));
    // A pipe is neither a file nor a folder. It must be described without being opened, since
    // opening one for reading can block until a writer comes.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path(QStringLiteral("k/pipe"))).constData(), 0640), 0);
    ASSERT_TRUE(QFile::link(path(QStringLiteral("k/file")), path(QStringLiteral("k/to-file"))));
    ASSERT_TRUE(QFile::link(path(QStringLiteral("k/folder")), path(QStringLiteral("k/to-folder"))));
    // QFile::link() takes the target first and the link's own name second. Nothing called
    // "nowhere" is made, so this link dangles and must still be listed.
    ASSERT_TRUE(QFile::link(path(QStringLiteral("k/nowhere")), path(QStringLiteral("k/dangling"))));
    // All fields go into one string, so a mismatch prints both entries in full. arg() fills the
    // lowest marker left, so the values must follow the order of the markers. The times are among
    // them: do not touch the entries between list() and stat().
    const auto describe = [](const FileSystemItem& item) {
        return QStringLiteral("%1 type %2 size %3 mode %4 owner %5:%6 %7:%8 times %9 %10 %11 link %12 in %13")
            .arg(item.name())
            .arg(item.type())
            .arg(item.size())
            .arg(item.permissions(), 0, 8)
            .arg(item.owner(), item.group())
            .arg(item.ownerId())
            .arg(item.groupId())
            .arg(item.createdTime())
            .arg(item.modifiedTime())
            .arg(item.accessedTime())
            .arg(item.linkTarget(), item.location())
            .toStdString();
    };
    for (const bool hidden : {false, true}) {
        QStringList names;
        for (const FileSystemItem& item : transfer_->list(path(QStringLiteral("k")), hidden)) {
            names << item.name();
            EXPECT_EQ(describe(item), describe(transfer_->stat(path(QStringLiteral("k/")) + item.name())));
        }
        names.sort();
        QStringList want{QStringLiteral("dangling"), QStringLiteral("file"), QStringLiteral("folder"),
            QStringLiteral("pipe"), QStringLiteral("to-file"), QStringLiteral("to-folder")};
        // A dot sorts before the letters, so prepending keeps the wanted list in sorted order. The
        // exact comparison also shows that "." and ".." are not listed, even when hidden names are
        // asked for.
        if (hidden)
            want.prepend(QStringLiteral(".hidden"));
        EXPECT_EQ(names.join(QLatin1Char(' ')).toStdString(), want.join(QLatin1Char(' ')).toStdString());
    }
    // A folder that is not there gives an empty list, the same answer as an empty folder.
    EXPECT_TRUE(transfer_->list(path(QStringLiteral("missing")), true).isEmpty());
}

// Both "a.txt" and "a - Copy.txt" are taken, so the copy becomes "a - Copy(1).txt". The folder
// becomes "d - Copy", and what lies in it keeps its own name.
TEST_F(LocalTransferEngine, CopiesIntoTheSameFolderGetCopyNames)
{
    write(QStringLiteral("a.txt"), "one");
    write(QStringLiteral("a - Copy.txt"), "two");
    write(QStringLiteral("d/inner.txt"), "three");
    driver_->post(SuperTransfer::DownloadMessage, QStringList{path(QStringLiteral("a.txt")), path(QStringLiteral("d"))},
        dir_.path());
    const QVariantMap done = driver_->waitForFinish();
    // An empty map means that no task finished in time. The tests check this first, because every
    // value read from an empty map would be a default such as 0 and could pass for a real one.
    ASSERT_FALSE(done.isEmpty());
    // The keys the views read, the reason of the last failed item, the
    // failed items with theirs, and how far the task got.
    EXPECT_EQ(done.size(), 26);
    EXPECT_TRUE(done.contains(QStringLiteral("transfer.lastFailure")));
    EXPECT_TRUE(done.contains(QStringLiteral("transfer.failures")));
    EXPECT_EQ(done.value(QStringLiteral("transfer.reachedPercent")).toInt(), 100);
    // The folder counts as an item too: a.txt, d and d/inner.txt.
    EXPECT_EQ(done.value(QStringLiteral("transfer.count")).toInt(), 3);
    EXPECT_EQ(done.value(QStringLiteral("transfer.failedCount")).toInt(), 0);
    EXPECT_EQ(done.value(QStringLiteral("transfer.action")).toString(), QStringLiteral("transfer.download"));
    EXPECT_EQ(TestSupport::readFile(path(QStringLiteral("a - Copy(1).txt"))), QByteArray("one"));
    EXPECT_EQ(TestSupport::readFile(path(QStringLiteral("d - Copy/inner.txt"))), QByteArray("three"));
    // The first report came while the walk was still going on.
    EXPECT_EQ(driver_->reports.first().value(QStringLiteral("transfer.currentItem")).toString(),
        QStringLiteral("Calculating..."));
}

TEST_F(LocalTransferEngine, ASourceThatShrinksEndsItsItemAsFailed)
{
    write(QStringLiteral("src/grows-not"), QByteArray(4096, 'x'));
    QDir().mkpath(path(QStringLiteral("dst")));
    // The walk records 4096 bytes; by the first step there are 100.
    QObject::connect(transfer_.get(), &SuperTransfer::taskProgress, driver_.get(), [this] {
        // This runs on every progress report. Cutting the file to 100 bytes again changes nothing,
        // so the repeats do no harm.
        QFile::resize(path(QStringLiteral("src/grows-not")), 100);
    });
    driver_->post(SuperTransfer::DownloadMessage, QStringList{path(QStringLiteral("src/grows-not"))},
        path(QStringLiteral("dst")));
    // The 3996 bytes the walk counted on never come. A copy that kept waiting for them would hit
    // this limit and fail the test instead of hanging it.
    const QVariantMap done = driver_->waitForFinish(10000);
    ASSERT_FALSE(done.isEmpty()) << "the copy never ended";
    EXPECT_EQ(done.value(QStringLiteral("transfer.failedCount")).toInt(), 1);
    // A failed task is dropped from the engine just as a finished one is.
    EXPECT_EQ(transfer_->taskCount(), 0);
}

// A resumed copy calls the back end at the offset it had reached. Only files
// above one chunk (hundreds of megabytes) get there through a task, so the
// calls are made directly: a part that lost bytes while the task was paused
// fails the call rather than leaving a hole.
TEST_F(LocalTransferEngine, AResumedCopyOntoAPartCutShortOrDeletedFails)
{
    // The copy is to go on at 4096 of 8192 bytes while the part holds 1000 or is gone. Writing
    // there would leave bytes 1000 to 4095 as a hole.
    const QByteArray bytes(8192, 'd');
    write(QStringLiteral("whole"), bytes);
    const QString whole = path(QStringLiteral("whole"));
    const QString part = path(QStringLiteral("part"));
    for (const bool fetching : {true, false}) {
        for (const bool deleted : {false, true}) {
            SCOPED_TRACE(std::string(fetching ? "download" : "upload") + (deleted ? ", deleted" : ", cut short"));
            // Clears what the round before left. In the first round there is nothing to remove,
            // and the false it returns is ignored.
            QFile::remove(part);
            if (!deleted)
                write(QStringLiteral("part"), bytes.left(1000));
            // Emptied for each round, so the single error expected below is this round's own.
            driver_->errors.clear();
            const int64_t n = fetching ? transfer_->download(whole, part, 4096, bytes.size())
                                       : transfer_->upload(whole, part, 4096, bytes.size());
            EXPECT_EQ(n, -1);
            ASSERT_EQ(driver_->errors.size(), 1);
            EXPECT_EQ(driver_->errors.at(0).second,
                part + (fetching ? QStringLiteral(" is shorter than the part already downloaded.")
                                 : QStringLiteral(" is shorter than the part already uploaded.")));
            // The refused call leaves the part as it found it: still 1000 bytes, or no content
            // where it was deleted.
            EXPECT_EQ(TestSupport::readFile(part), deleted ? QByteArray() : bytes.left(1000));
            // Done before the next round replaces the part and calls the back end afresh.
            transfer_->close();
        }
    }
}

// The filer pane sits below this layer and reaches the engine by name.
TEST_F(LocalTransferEngine, TheFilerPaneReadsTheShownFolderAndTheKindByName)
{
    driver_->post(SuperTransfer::GotoMessage, dir_.path());
    // The folder is posted without a last slash and held with one, so the wait compares against
    // the path with the slash.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return transfer_->rootPath() == dir_.path() + QLatin1Char('/'); }));
    EXPECT_EQ(TransferRequests::rootPath(transfer_.get()), dir_.path() + QLatin1Char('/'));
    EXPECT_TRUE(TransferRequests::isLocal(transfer_.get()));
}

TEST_F(LocalTransferEngine, RemoveTakesContentsBeforeTheirFolder)
{
    write(QStringLiteral("tree/x/y.txt"), "y");
    write(QStringLiteral("tree/z.txt"), "z");
    driver_->post(SuperTransfer::RemoveMessage, QStringList{path(QStringLiteral("tree"))});
    const QVariantMap done = driver_->waitForFinish();
    ASSERT_FALSE(done.isEmpty());
    // The four are y.txt, x, z.txt and tree. A folder can be removed only when it is empty, so
    // four successes mean that the contents went first.
    EXPECT_EQ(done.value(QStringLiteral("transfer.successCount")).toInt(), 4);
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("tree"))));
}

TEST_F(LocalTransferEngine, MissingSourcesMakeNoTask)
{
    driver_->post(SuperTransfer::UploadMessage, QStringList{path(QStringLiteral("nothing"))}, dir_.path());
    driver_->post(SuperTransfer::DownloadMessage, QStringList{path(QStringLiteral("nothing"))}, dir_.path());
    // With no task there is no finish to wait for, so the test gives both requests time and then
    // looks at what came.
    TestSupport::spin(20);
    EXPECT_TRUE(driver_->reports.isEmpty());
    // The single error comes from the upload, as its text shows. The download of a missing path
    // ends without a message.
    ASSERT_EQ(driver_->errors.size(), 1);
    EXPECT_TRUE(driver_->errors.at(0).second.startsWith(QStringLiteral("Failed to upload file: ")));
}

// Each request is answered with its signal even when no task has the given id, so whoever waits
// for the answer is not left waiting.
TEST_F(LocalTransferEngine, RequestsNamingNoTaskStillAnswer)
{
    QSignalSpy canceled(transfer_.get(), &SuperTransfer::taskCanceled);
    QSignalSpy resumed(transfer_.get(), &SuperTransfer::taskResumed);
    driver_->post(SuperTransfer::CancelMessage, QStringLiteral("none"));
    driver_->post(SuperTransfer::PauseMessage, QStringLiteral("none"));
    driver_->post(SuperTransfer::ResumeMessage, QStringLiteral("none"));
    TestSupport::spin(5);
    EXPECT_EQ(canceled.count(), 1);
    EXPECT_EQ(driver_->paused, QStringList{QStringLiteral("none")});
    EXPECT_EQ(resumed.count(), 1);
}

} // namespace test_LocalTransferTest
