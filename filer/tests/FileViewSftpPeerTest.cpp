// The file view over SFTP: against the test's own sshd it lists, renames and
// deletes on the server; against a server whose listing lies, the names it
// sends never reach an operation outside the shown folder.
#include "filer/FileTree.h"
#include "filer/FileView.h"
#include "kit/KitPrompts.h"
#include "testing/TestSshd.h"
#include "testing/TestSupport.h"
#include "transfer/SftpTransfer.h"
#include "transport/SftpHandle.h"
#include "transport/SshHandle.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QItemSelectionModel>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

namespace test_FileViewSftpPeerTest {

// An SFTP back end on an open connection and a file view over it, both in
// the test's thread.
class SftpFileView : public testing::Test {
protected:
    // Taken down from the top: the view works on the transfer, and the transfer on the connection,
    // so each goes before what it uses. The asker is replaced first, because it may refer to local
    // variables of a test body that has already ended.
    void TearDown() override
    {
        KitPrompts::install({});
        view.reset();
        transfer.reset();
        ssh.reset();
    }

    // ssh is connected and logged in.
    void open()
    {
        // The SFTP handle moves into the transfer, which owns it from then on. The connection
        // stays with the fixture and is only lent, as is the transfer to the view, so both must
        // outlive their users.
        auto sftp = std::make_unique<SftpHandle>(*ssh);
        sftp->initSftpHandle();
        ASSERT_NE(sftp->sftp(), nullptr);
        transfer = std::make_unique<SftpTransfer>(std::move(sftp), *ssh, nullptr);
        view = std::make_unique<FileView>(transfer.get());
        view->resize(700, 400);
        TestSupport::spin(20);
    }

    // The options must be set before connect(), which acts on them. The SSH directory lies in the
    // test's temporary folder and the reading of configuration files is turned off, so neither the
    // known hosts nor the settings of the user running the test have a say in the result.
    std::unique_ptr<SshHandle> connectTo(int port)
    {
        auto handle = SshHandle::create();
        handle->setSshOption(SSH_OPTIONS_HOST, "127.0.0.1");
        handle->setSshIntOption(SSH_OPTIONS_PORT, port);
        const QByteArray sshDir = QFile::encodeName(local.path() + QStringLiteral("/ssh/"));
        handle->setSshOption(SSH_OPTIONS_SSH_DIR, sshDir.constData());
        bool no = false;
        handle->setSshOption(SSH_OPTIONS_PROCESS_CONFIG, &no);
        handle->connect();
        return handle;
    }

    // Listing is asynchronous, so this waits until the view reports the folder, with one slash at
    // its end: both "/evil" and "/evil/" are waited for as "/evil/". The extra spin gives the tree
    // time to take in the rows.
    void go(const QString& folder)
    {
        const QString want = QDir::cleanPath(folder) + QLatin1Char('/');
        view->cd(folder, true);
        ASSERT_TRUE(TestSupport::waitUntil([&] { return view->currentPath() == want; }, 20000)) << folder.toStdString();
        TestSupport::spin(50);
    }

    // Reads what the tree shows rather than what the server holds. Sorting makes the result
    // independent of the view's own order; expected lists must therefore be sorted by character
    // code, which puts "<b>x" before "gone.txt".
    QStringList names() const
    {
        QStringList shown;
        QAbstractItemModel* model = view->tree()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            shown.append(model->index(row, 0).data().toString());
        shown.sort();
        return shown;
    }

    // Replaces the selection by the rows with the wanted names, whole rows at a time. A name that
    // is not shown is passed over without a failure.
    void select(const QStringList& wanted)
    {
        QAbstractItemModel* model = view->tree()->model();
        QItemSelectionModel* selection = view->tree()->selectionModel();
        selection->clearSelection();
        for (int row = 0; row < model->rowCount(); ++row) {
            if (wanted.contains(model->index(row, 0).data().toString()))
                selection->select(model->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }

    void answerYes()
    {
        KitPrompts::Askers askers;
        askers.question = [](QWidget*, const QString&, const QString&, QMessageBox::StandardButtons) {
            return QMessageBox::Yes;
        };
        KitPrompts::install(askers);
    }

    // The lying server of the transfer tests, logged in to and opened.
    void openOnHostileServer(QProcess& server)
    {
        server.start(QStringLiteral("/usr/bin/python3"),
                     {TestSupport::sourcePath(QStringLiteral("transfer/tests/hostile_sftp_server.py"))});
        // The server writes its port as the first line of output once it is ready. A line that is
        // no number turns into 0 and fails the check below. An assertion in here ends only this
        // helper, so callers have to ask HasFatalFailure() before they go on without a connection.
        ASSERT_TRUE(server.waitForReadyRead(20000)) << server.readAllStandardError().toStdString();
        const int port = server.readLine().trimmed().toInt();
        ASSERT_GT(port, 0) << server.readAllStandardError().toStdString();
        ssh = connectTo(port);
        ASSERT_EQ(ssh->authPassword("any", "tester"), Tovik::AuthSuccess);
        open();
    }

    // Holds what the tests write on the near side: the SSH directory under "ssh/" and the
    // downloads under "chosen/". Being declared first, it is removed last.
    QTemporaryDir local;
    std::unique_ptr<SshHandle> ssh;
    std::unique_ptr<SftpTransfer> transfer;
    std::unique_ptr<FileView> view;
};

TEST_F(SftpFileView, PeerListsRenamesAndDeletesOnTheServer)
{
    TestSshd server;
    ASSERT_TRUE(server.start()) << server.errorString().toStdString();
    ssh = connectTo(server.port());
    ASSERT_EQ(ssh->authPublicKey(server.keyPath(), QByteArray(), server.user()), Tovik::AuthSuccess);
    ssh->setSshUser(server.user());
    open();
    const QString folder = server.folder() + QStringLiteral("ops");
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/sub")));
    for (const char* name : {"old.txt", "gone.txt", "<b>x"})
        ASSERT_TRUE(TestSupport::writeFile(folder + QLatin1Char('/') + QLatin1String(name), "x"));

    go(folder);
    EXPECT_EQ(names(), QStringList({"<b>x", "gone.txt", "old.txt", "sub"}));

    // The signal is sent as the tree would send it after an edit. The first rename aims one folder
    // up, at the server's own folder, and has to be refused; the second can succeed only if
    // old.txt is still in its place. Waiting for new.txt also gives the first one time to do its
    // harm before the check for escaped.txt.
    emit view->tree()->aboutToRename(QStringLiteral("old.txt"), QStringLiteral("../escaped.txt"));
    emit view->tree()->aboutToRename(QStringLiteral("old.txt"), QStringLiteral("new.txt"));
    EXPECT_TRUE(TestSupport::waitUntil([&] { return QFile::exists(folder + QStringLiteral("/new.txt")); }, 10000));
    EXPECT_FALSE(QFile::exists(server.folder() + QStringLiteral("escaped.txt")));

    answerYes();
    select({"gone.txt", "<b>x"});
    view->remove();
    EXPECT_TRUE(TestSupport::waitUntil(
        [&] { return !QFile::exists(folder + QStringLiteral("/gone.txt")) && !QFile::exists(folder + "/<b>x"); },
        10000));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/new.txt")));
    // No refresh is asked for: the view has to bring its list up to date by itself after the
    // rename and the delete.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return names() == QStringList({"new.txt", "sub"}); }, 10000))
        << names().join(' ').toStdString();
}

// A download that would write over one left partial asks first: no leaves
// the part alone, yes downloads the file again.
TEST_F(SftpFileView, PeerADownloadOverAPartialOneAsksFirst)
{
    TestSshd server;
    ASSERT_TRUE(server.start()) << server.errorString().toStdString();
    ssh = connectTo(server.port());
    ASSERT_EQ(ssh->authPublicKey(server.keyPath(), QByteArray(), server.user()), Tovik::AuthSuccess);
    ssh->setSshUser(server.user());
    open();
    const QString folder = server.folder() + QStringLiteral("parts");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(TestSupport::writeFile(folder + QStringLiteral("/a.bin"), "whole"));
    const QString chosen = local.path() + QStringLiteral("/chosen");
    ASSERT_TRUE(QDir().mkpath(chosen));
    ASSERT_TRUE(TestSupport::writeFile(chosen + QStringLiteral("/a.bin.part"), "wh"));
    QStringList asked;
    // The asker reads this variable each time it is called, so changing it later changes the next
    // answer without installing a new asker.
    QMessageBox::StandardButton answer = QMessageBox::No;
    KitPrompts::Askers askers;
    askers.question = [&](QWidget*, const QString&, const QString& text, QMessageBox::StandardButtons) {
        asked.append(text);
        return answer;
    };
    KitPrompts::install(askers);
    go(folder);
    select({QStringLiteral("a.bin")});

    view->transferSelectionTo(chosen);
    // The question comes during the call itself, so the count can be read without waiting.
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked.first().contains(chosen + QStringLiteral("/a.bin.part"))) << asked.first().toStdString();
    // Time for a download that was started in spite of the no to show itself. After it the part
    // must still hold "wh" and no finished file may exist.
    TestSupport::spin(300);
    EXPECT_EQ(TestSupport::readFile(chosen + QStringLiteral("/a.bin.part")), QByteArray("wh"));
    EXPECT_FALSE(QFile::exists(chosen + QStringLiteral("/a.bin")));

    answer = QMessageBox::Yes;
    view->transferSelectionTo(chosen);
    EXPECT_EQ(asked.size(), 2);
    EXPECT_TRUE(TestSupport::waitUntil(
        [&] { return TestSupport::readFile(chosen + QStringLiteral("/a.bin")) == QByteArray("whole"); }, 20000));
    EXPECT_FALSE(QFile::exists(chosen + QStringLiteral("/a.bin.part")));
}

TEST_F(SftpFileView, PeerHostileNamesNeverActOutsideTheShownFolder)
{
    QProcess server;
    openOnHostileServer(server);
    if (HasFatalFailure())
        return;

    go(QStringLiteral("/evil"));
    const QStringList shown = names();
    // An empty name, "." and ".." would stand for a folder rather than an entry, a slash would
    // lead to another folder, and a null character would cut the name short for C functions.
    for (const QString& name : shown) {
        EXPECT_FALSE(name.isEmpty() || name == "." || name == ".." || name.contains('/') || name.contains(QChar(0)))
            << name.toStdString() << " of " << shown.join(QLatin1Char('|')).toStdString();
    }
    // Shows that the listing did arrive; with an empty list the loop above would pass without
    // checking a thing.
    EXPECT_TRUE(shown.contains(QStringLiteral("good"))) << shown.join(' ').toStdString();

    // Everything shown, taken home: nothing lands outside the chosen folder.
    const QString chosen = local.path() + QStringLiteral("/chosen");
    QDir().mkpath(chosen);
    view->tree()->selectAll();
    // Every item done, taken or failed: the task's report at 100 percent.
    bool ended = false;
    // Once set, the flag stays set, so a later report with a lower percentage cannot undo it. It
    // has to be connected before the transfer starts, or the last report could be missed.
    QObject::connect(transfer.get(), &SuperTransfer::taskProgress, view.get(), [&](const QVariantMap& report) {
        ended = ended || report.value(QStringLiteral("transfer.percent")).toInt() == 100;
    });
    view->transferSelectionTo(chosen);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return ended; }, 60000));
    EXPECT_TRUE(QFile::exists(chosen + QStringLiteral("/good")));
    // Walks the whole temporary folder and not just the chosen one: a name like "../x" would put
    // its file next to "chosen", where this finds it. Hidden and system files are included, as
    // such names may begin with a dot. Only "ssh/" is left out, since the connection may write
    // there.
    QDirIterator it(local.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = QDir(local.path()).relativeFilePath(it.next());
        if (!file.startsWith(QStringLiteral("ssh/")))
            EXPECT_TRUE(file.startsWith(QStringLiteral("chosen/"))) << file.toStdString();
    }
    // The client side is closed while the server still runs, so closing does not have to deal with
    // a peer that is gone. TearDown then finds the pointers empty, and resetting them again does
    // nothing.
    view.reset();
    transfer.reset();
    ssh.reset();
    server.kill();
    server.waitForFinished(5000);
}

// Names made to read as markup and a name longer than any local file
// system allows show as the text they are, and a rename or a delete acts on
// the server's own name; a name holding "/" is not listed at all.
TEST_F(SftpFileView, PeerMarkupAndLongNamesShowAsTextAndActOnTheRealName)
{
    QProcess server;
    openOnHostileServer(server);
    if (HasFatalFailure())
        return;
    const QString markup = QStringLiteral("<i>it<b>bold");
    // 296 letters and the four characters of ".txt" make 300, more than the 255 that common file
    // systems allow for a name.
    const QString longName = QString(296, QLatin1Char('L')) + QStringLiteral(".txt");
    go(QStringLiteral("/marked"));
    QStringList expected{markup, longName, QStringLiteral("good")};
    expected.sort();
    // Compares the complete list, so an entry with a slash in its name would fail here as one too
    // many.
    EXPECT_EQ(names(), expected);
    QAbstractItemModel* model = view->tree()->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex name = model->index(row, 0);
        const QString tip = name.data(Qt::ToolTipRole).toString();
        if (name.data().toString() == markup)
            EXPECT_FALSE(tip.contains(markup)) << "the tip is rich text and must escape the name: " << tip.toStdString();
    }

    QString asked;
    KitPrompts::Askers askers;
    askers.question = [&asked](QWidget*, const QString&, const QString& text, QMessageBox::StandardButtons) {
        asked = text;
        return QMessageBox::Yes;
    };
    KitPrompts::install(askers);
    select({longName});
    view->remove();
    // The question must quote the full path with all 300 characters of the name, so that the user
    // agrees to what will really be deleted.
    EXPECT_TRUE(asked.contains(QStringLiteral("\"/marked/") + longName + QLatin1Char('"'))) << asked.toStdString();
    emit view->tree()->aboutToRename(markup, QStringLiteral("plain"));
    expected = QStringList{QStringLiteral("good"), QStringLiteral("plain")};
    EXPECT_TRUE(TestSupport::waitUntil(
        [&] {
            // Lists the folder anew in each round, so the names compared come from the server. The
            // expected pair appears only when both the delete and the rename have reached the
            // entries under their real names.
            view->refresh();
            TestSupport::spin(50);
            return names() == expected;
        },
        20000))
        << names().join(' ').toStdString();

    view.reset();
    transfer.reset();
    ssh.reset();
    server.kill();
    server.waitForFinished(5000);
}

} // namespace test_FileViewSftpPeerTest
