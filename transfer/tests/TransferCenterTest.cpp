// The transfer centre: its rows and states as the engines report, tool tips
// that keep peer names as text, and remote editing end to end against the
// test sshd (open, change, answer, upload back where the file came from).
#include "transfer/SftpTransfer.h"
#include "transfer/TransferCenter.h"
#include "transfer/TransferModel.h"
#include "transfer/tests/TransferDriver.h"

#include "app/MessagePrompt.h"
#include "kit/EditorViewAccess.h"
#include "testing/TestSshd.h"
#include "testing/TestSupport.h"
#include "transport/SftpHandle.h"
#include "transport/SshHandle.h"

#include <QDir>
#include <QSignalSpy>
#include <QStandardItem>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace test_TransferCenterTest {

// Stands in for the editor view: it announces saves.
class SavingView : public QObject, public EditorViewAccess {
    Q_OBJECT

public:
    QString save() override { return QString(); }
    QMetaObject::Connection connectReady(QObject*, std::function<void()>) override { return {}; }
    QMetaObject::Connection connectPropertyChanged(QObject*, PropertyHandler) override { return {}; }
    // Of the three connect calls this is the one that does real work; the other two hand back an
    // empty connection. The caller's connection type goes through unchanged, so the centre decides
    // whether a save reaches it at once or queued.
    QMetaObject::Connection connectSaved(QObject* context, std::function<void(const QString& path)> handler,
                                         Qt::ConnectionType type) override
    {
        return connect(this, &SavingView::saved, context, std::move(handler), type);
    }

Q_SIGNALS:
    // The tests emit this by hand after writing the file themselves, so a changed file and the
    // notice of its change can be checked apart.
    void saved(const QString& path);
};

// The smallest report the tests need. The count is 2 unless a test inserts its own, and the
// default action is a plain download, not an open.
QVariantMap report(const QString& uuid, int percent, const QString& action = QStringLiteral("transfer.download"))
{
    return {{QStringLiteral("transfer.uuid"), uuid}, {QStringLiteral("transfer.percent"), percent},
        {QStringLiteral("transfer.action"), action}, {QStringLiteral("transfer.count"), 2}};
}

TEST(TransferCenter, RowsAndStatesFollowTheReports)
{
    // The centre is one object for the whole process, so rows and states outlive a test. Each
    // identifier used here is therefore cancelled again before the test ends.
    TransferCenter* center = TransferCenter::instance();
    ASSERT_NE(center, nullptr);
    QSignalSpy states(center, &TransferCenter::transferStateChanged);
    QSignalSpy changes(center, &TransferCenter::transferChanged);
    const QString done = QStringLiteral("centre-done");
    // The same report goes in twice on purpose. After the first the row exists and still counts as
    // running, although it says 100 percent; only the second ends the state.
    center->onTaskProgress(report(done, 100));
    EXPECT_EQ(center->transferState(done), TransferCenter::StateRunning);
    EXPECT_EQ(center->model()->index(0, 0).data().toString(), done);
    center->onTaskProgress(report(done, 100));
    EXPECT_EQ(center->transferState(done), TransferCenter::StateNone);

    const QString running = QStringLiteral("centre-running");
    center->onTaskProgress(report(running, 10));
    // A new row goes in at the top: index 0 held centre-done a moment ago and now holds
    // centre-running.
    EXPECT_EQ(center->model()->index(0, 0).data().toString(), running);
    center->onTaskPaused(running);
    EXPECT_TRUE(center->isPaused(running));
    center->onTaskResumed(running);
    EXPECT_EQ(center->transferState(running), TransferCenter::StateRunning);
    // Without a live engine a removal request changes nothing.
    center->removeTransfer(running);
    EXPECT_EQ(center->transferState(running), TransferCenter::StateRunning);
    center->onTaskCanceled(running);
    EXPECT_EQ(center->findItem(running), nullptr);
    EXPECT_EQ(center->transferState(running), TransferCenter::StateNone);

    // States and rows are kept apart. Resuming an identifier that no report ever named records a
    // running state for it, yet makes no row.
    center->onTaskResumed(QStringLiteral("never-listed"));
    EXPECT_EQ(center->transferState(QStringLiteral("never-listed")), TransferCenter::StateRunning);
    EXPECT_EQ(center->findItem(QStringLiteral("never-listed")), nullptr);
    // Both counts are lower bounds, so extra signals for one step do not break the test, while a
    // step that stops announcing itself can.
    EXPECT_GE(changes.count(), 6);
    EXPECT_GE(states.count(), 2);
    // Cancelling also clears the state of an identifier without a row, so nothing stays behind for
    // the tests that follow in this process.
    center->onTaskCanceled(done);
    center->onTaskCanceled(QStringLiteral("never-listed"));
}

// The transfer pane lives below the centre's layer and reaches it through
// its interface: every call lands on the centre.
TEST(TransferCenter, TheTransferPaneReachesItsRowsAndCommandsThroughItsInterface)
{
    TransferCenter* center = TransferCenter::instance();
    TransferCenterAccess* access = center;
    const QString uuid = QStringLiteral("centre-by-interface");
    QTemporaryDir target;
    QVariantMap row = report(uuid, 10);
    // The folder has to exist on disk, because targetDirectoryExists is expected to say yes for
    // this row further down.
    row.insert(QStringLiteral("transfer.targetDirectory"), target.path());
    center->onTaskProgress(row);
    center->onTaskPaused(uuid);

    EXPECT_EQ(access->centerObject(), center);
    EXPECT_EQ(access->model(), center->model());
    EXPECT_EQ(access->transferState(uuid), TransferCenter::StatePaused);
    EXPECT_TRUE(access->targetDirectoryExists(uuid));
    QStringList news;
    // The context is declared after the list, so it is destroyed first and ends the connection
    // while the list the handler writes to still exists.
    QObject context;
    // With a direct connection the handler runs inside the emit, so the list can be read on the
    // next line without spinning the event loop.
    access->onTransferStateChanged(&context, [&news](const QString& changed, int state) {
        news.append(QStringLiteral("%1 %2").arg(changed).arg(state));
    }, Qt::DirectConnection);
    // Without a live engine these change nothing but must not fail.
    access->pauseTransfer(uuid);
    access->resumeTransfer(uuid);
    access->removeTransfer(uuid);
    center->onTaskCanceled(uuid);
    access->openTargetDirectory(QStringLiteral("never-listed"));
    // Emitted by hand so that the last entry is known whatever the calls above announced: the
    // identifier, a space and the number of StateFinished.
    Q_EMIT center->transferStateChanged(uuid, TransferCenter::StateFinished);
    EXPECT_EQ(news.last(), QStringLiteral("%1 %2").arg(uuid).arg(int(TransferCenter::StateFinished)));
}

TEST(TransferCenter, ToolTipsKeepPeerNamesAsText)
{
    QVariantMap map = report(QStringLiteral("tip"), 50);
    // The session name and the current item come from the other side. As markup the name would
    // load an image, so it must show up as &lt;img src=/x&gt;, and a&b as a&amp;b.
    map.insert(QStringLiteral("transfer.session"), QStringLiteral("<img src=/x>"));
    map.insert(QStringLiteral("transfer.currentItem"), QStringLiteral("a&b"));
    map.insert(QStringLiteral("transfer.failedCount"), 2);
    // A failed item's reason is seen with the count, as text.
    map.insert(QStringLiteral("transfer.lastFailure"),
        QStringLiteral("/r/<b>.bin is shorter than the part already uploaded."));
    const QString tip = TransferCenter::transferToolTip(map);
    EXPECT_FALSE(tip.contains(QStringLiteral("<img")));
    EXPECT_TRUE(tip.contains(QStringLiteral("&lt;img src=/x&gt;")));
    EXPECT_TRUE(tip.contains(QStringLiteral("a&amp;b")));
    // Both kinds of text meet in one line: the font tag around the 2 is the tip's own and stays
    // markup, while the <b> in the failed path is escaped.
    EXPECT_TRUE(tip.contains(QStringLiteral(
        "<font color=\"red\">2</font> (/r/&lt;b&gt;.bin is shorter than the part already uploaded.)")));
    // The map has no transfer.leftTime, and the tip then leaves the whole line out instead of
    // showing an empty value.
    EXPECT_FALSE(tip.contains(QStringLiteral("Time left")));
}

// Sets up a real SFTP engine against the test sshd and joins it to the centre, with the editor and
// the question box replaced by handlers that only record. The engine lives in the test's thread,
// so its work moves on only while a test spins the event loop.
class PeerRemoteEditing : public ::testing::Test {
protected:
    void SetUp() override
    {
        // When an assertion fails here, googletest skips the test body but still calls TearDown,
        // which therefore has to cope with pointers that were not set yet.
        ASSERT_TRUE(server_.start()) << server_.errorString().toStdString();
        ssh_ = SshHandle::create();
        ssh_->setSshOption(SSH_OPTIONS_HOST, "127.0.0.1");
        ssh_->setSshIntOption(SSH_OPTIONS_PORT, server_.port());
        // The SSH folder lies in the temporary directory and reading of the OpenSSH configuration
        // files is switched off, both before connecting. Otherwise the result would depend on the
        // account that runs the tests.
        const QByteArray folder = QFile::encodeName(temp_.path() + QStringLiteral("/ssh/"));
        ssh_->setSshOption(SSH_OPTIONS_SSH_DIR, folder.constData());
        bool no = false;
        ssh_->setSshOption(SSH_OPTIONS_PROCESS_CONFIG, &no);
        ssh_->connect();
        ASSERT_EQ(ssh_->authPublicKey(server_.keyPath(), QByteArray(), server_.user()), Tovik::AuthSuccess);
        auto sftp = std::make_unique<SftpHandle>(*ssh_);
        sftp->initSftpHandle();
        // The engine takes over the SFTP handle but only refers to the SSH handle, so ssh_ has to
        // outlive transfer_.
        transfer_ = std::make_unique<SftpTransfer>(std::move(sftp), *ssh_, nullptr);
        driver_ = std::make_unique<TransferDriver>(*transfer_);
        TestSupport::spin(20);
        // The temp root is shared by all engines of the process. It ends with a slash, and the
        // tests compare the paths of opened copies with it.
        SuperTransfer::setTempRoot(temp_.path() + QStringLiteral("/temp/instance-1/"));
        QDir().mkpath(SuperTransfer::tempRoot());
        TransferCenter* center = TransferCenter::instance();
        // The centre gets a plain pointer; the fixture stays the owner and destroys the engine in
        // TearDown.
        center->registerTransfer(transfer_.get());
        TransferCenter::setEditorOpener([this](const QString& path) {
            opened_ << path;
            return &view_;
        });
        // No dialog appears. The handler reads answer_ at the moment of the question, so a test
        // can change its mind between two saves.
        MessagePrompt::setHandler([this](const MessagePromptRequest& request) {
            questions_ << request.text;
            return answer_;
        });
    }
    // The order matters. The two handlers capture the fixture and are stored outside it, so they
    // go first. Then the driver goes before the engine it refers to, and the engine before the SSH
    // handle it works on.
    void TearDown() override
    {
        MessagePrompt::setHandler(nullptr);
        TransferCenter::setEditorOpener(nullptr);
        SuperTransfer::setTempRoot(QString());
        driver_.reset();
        transfer_.reset();
        ssh_.reset();
    }

    // Declared first and so destroyed last: the server and the temporary folder still exist while
    // the other members go.
    TestSshd server_;
    QTemporaryDir temp_;
    std::unique_ptr<SshHandle> ssh_;
    std::unique_ptr<SftpTransfer> transfer_;
    std::unique_ptr<TransferDriver> driver_;
    SavingView view_;
    QStringList opened_;
    QStringList questions_;
    Tovik::StandardButton answer_ = Tovik::YesButton;
};

TEST_F(PeerRemoteEditing, AChangedCopyGoesBackWhereItCameFrom)
{
    const QString remoteFolder = server_.folder() + QStringLiteral("site/");
    QDir().mkpath(remoteFolder);
    ASSERT_TRUE(TestSupport::writeFile(remoteFolder + QStringLiteral("page.html"), "old"));
    // The file is then opened by its bare name, so the folder has to be set first; page.html is
    // looked up there.
    driver_->post(SuperTransfer::GotoMessage, remoteFolder);
    driver_->post(SuperTransfer::OpenMessage, QStringLiteral("page.html"), false);
    // Only reports that arrive after this call count, so it has to follow the post directly,
    // without spinning the event loop in between.
    const QVariantMap finished = driver_->waitForFinish();
    ASSERT_FALSE(finished.isEmpty());
    // Registration alone brings the reports to the centre: a row, and the copy opened.
    TestSupport::waitUntil([&] { return opened_.size() == 1; });
    EXPECT_NE(TransferCenter::instance()->findItem(finished.value(QStringLiteral("transfer.uuid")).toString()), nullptr);
    ASSERT_EQ(opened_.size(), 1);
    // The editor may be handed a path with the platform's own separators, while the temp root is
    // written with slashes, so the path is converted before the prefix is compared.
    const QString copy = QDir::fromNativeSeparators(opened_.first());
    EXPECT_TRUE(copy.startsWith(SuperTransfer::tempRoot()));
    EXPECT_EQ(TestSupport::readFile(copy), QByteArray("old"));

    EXPECT_FALSE(TransferCenter::instance()->hasUnuploadedEdits());
    ASSERT_TRUE(TestSupport::writeFile(copy, "new <b>text</b>"));
    // A save whose notice has not come yet (the program ending) still counts.
    EXPECT_TRUE(TransferCenter::instance()->hasUnuploadedEdits());
    // The Yes in answer_ turns this save into an upload, and the wait below is for that second
    // task, not for the download.
    Q_EMIT view_.saved(copy);
    ASSERT_FALSE(driver_->waitForFinish().isEmpty());
    ASSERT_EQ(questions_.size(), 1);
    EXPECT_TRUE(questions_.first().contains(QStringLiteral("page.html")));
    EXPECT_EQ(TestSupport::readFile(remoteFolder + QStringLiteral("page.html")), QByteArray("new <b>text</b>"));
    // The upload's last report reaches the centre queued, after the driver saw it.
    EXPECT_TRUE(TestSupport::waitUntil([] { return !TransferCenter::instance()->hasUnuploadedEdits(); }));

    // After No the copy counts as not uploaded, and the next change asks again.
    answer_ = Tovik::NoButton;
    ASSERT_TRUE(TestSupport::writeFile(copy, "newer"));
    Q_EMIT view_.saved(copy);
    // After No there is no upload whose end could be awaited, so the second question itself is the
    // sign that the save was handled.
    TestSupport::waitUntil([&] { return questions_.size() == 2; });
    EXPECT_TRUE(TransferCenter::instance()->hasUnuploadedEdits());
    EXPECT_EQ(TestSupport::readFile(remoteFolder + QStringLiteral("page.html")), QByteArray("new <b>text</b>"));
    // Once the copy is gone there is nothing left to upload: the next save notice takes it off the
    // list. That also leaves the shared centre without pending edits for later tests.
    QFile::remove(copy);
    Q_EMIT view_.saved(copy);
    TestSupport::spin(20);
    EXPECT_FALSE(TransferCenter::instance()->hasUnuploadedEdits());
}

TEST_F(PeerRemoteEditing, AFailedDownloadIsNeverOpened)
{
    QVariantMap map = report(QStringLiteral("partial"), 100, QStringLiteral("transfer.open"));
    // Replaces the count of 2 from report(): one item, one failure, no success, although the
    // percentage says 100.
    map.insert(QStringLiteral("transfer.count"), 1);
    map.insert(QStringLiteral("transfer.failedCount"), 1);
    map.insert(QStringLiteral("transfer.successCount"), 0);
    map.insert(QStringLiteral("transfer.targetDirectory"), temp_.path() + QLatin1Char('/'));
    map.insert(QStringLiteral("transfer.currentItem"), QStringLiteral("partial.txt"));
    // The half file really lies where the target folder and the current item point, so a missing
    // file cannot be the reason that nothing is opened.
    ASSERT_TRUE(TestSupport::writeFile(temp_.path() + QStringLiteral("/partial.txt"), "half"));
    TransferCenter::instance()->openAndWatchFile(transfer_.get(), map);
    EXPECT_TRUE(opened_.isEmpty());
}

} // namespace test_TransferCenterTest

#include "TransferCenterTest.moc"
