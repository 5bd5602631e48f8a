#include "PanesFixture.h"

#include "panes/FileBrowser.h"
#include "panes/FileTransferAccess.h"
#include "panes/FilerPane.h"
#include "widgets/FileDialog.h"

#include <QDir>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

namespace test_FilerPaneTest {

// A transfer as the filer sees one: numbered requests and two facts.
class StandInTransfer : public QObject, public FileTransferAccess {
    Q_OBJECT

public:
    // Only emits; the entry in posted is made by the connection in StandInBrowser::setTransfer().
    // A transfer that no browser was given therefore records nothing.
    void postRequest(int code, const QVariant& first, const QVariant& second) override
    {
        Q_EMIT asyncMessage(code, first, second);
    }
    QString rootPath() const override { return QStringLiteral("/remote/home"); }
    bool isLocal() const override { return false; }
    QList<QVariantList> posted;

Q_SIGNALS:
    void asyncMessage(int code, const QVariant& first, const QVariant& second);
};

// A browser that lists what the test gives it and records what it is asked.
class StandInBrowser : public FileBrowser {
public:
    using FileBrowser::FileBrowser;
    QObject* transfer() const override { return transfer_; }
    // The connection's context is the transfer itself, so it ends with the transfer and does not
    // need the browser. Each call adds another connection: setting the same transfer twice would
    // record each request twice, which the exact counts in the tests would show.
    void setTransfer(QObject* transfer) override
    {
        transfer_ = transfer;
        if (auto* standIn = qobject_cast<StandInTransfer*>(transfer)) {
            connect(standIn, &StandInTransfer::asyncMessage, standIn,
                    [standIn](int code, const QVariant& a, const QVariant& b) { standIn->posted.append({code, a, b}); });
        }
    }
    void setFilterEdit(FilterEdit*) override {}
    void cd(const QString& path, bool) override { current = path; }
    QString currentPath() const override { return current; }
    QStringList selectedNames() const override { return names; }
    QStringList selectedPaths() const override { return paths; }
    QStringList recentPaths() const override { return recent; }
    bool canGoBackward() const override { return canBack; }
    bool canGoForward() const override { return canForward; }
    void goBackward() override { moves.append(QStringLiteral("back")); }
    void goForward() override { moves.append(QStringLiteral("forward")); }
    bool hasSelection() const override { return !paths.isEmpty(); }
    bool highSpeed() const override { return highSpeed_; }
    void setHighSpeed(bool on) override
    {
        // Posts only on a change, so asking for the same mode again leaves no second entry. The
        // cast needs a StandInTransfer to have been set.
        if (on != highSpeed_)
            Q_EMIT static_cast<StandInTransfer*>(transfer_)->asyncMessage(6, on, QVariant());
        highSpeed_ = on;
    }
    void openSelected(bool) override {}
    void openWithDefaultEditor() override {}
    void setDefaultEditor() override {}
    void requestHiddenItemsVisible(bool) override {}
    void removeSelection() override {}
    void moveSelection() override {}
    void showProperties() override {}
    void createEntry(int) override {}
    void renameCurrent() override {}
    void transferSelectionTo(const QString&) override {}
    void removeNestedSources(QStringList&, const QString&) override {}
    void setSortIndicator(int, Qt::SortOrder) override {}

    QString current;
    QStringList names;
    QStringList paths;
    QStringList recent;
    QStringList moves;
    bool canBack = false;
    bool canForward = false;

private:
    QObject* transfer_ = nullptr;
    bool highSpeed_ = false;
};

class FilerPaneTest : public PanesFixture {
protected:
    void SetUp() override
    {
        PanesFixture::SetUp();
        KitClasses::registerPane<FilerPane>(QStringLiteral("FilerPane"));
        PaneServices::Services services;
        services.fileBrowser = [](QWidget* parent) -> FileBrowser* { return new StandInBrowser(parent); };
        PaneServices::install(services);
    }

    FilerPane* showPane()
    {
        terminal_->setPaneVisible(QStringLiteral("FilerPane"), true);
        auto* pane = qobject_cast<FilerPane*>(terminal_->findPane(QStringLiteral("FilerPane")));
        if (pane)
            pane->loadIfPending();
        QCoreApplication::processEvents();
        return pane;
    }
};

// Each name is put in single quotes, and a quote inside closes them, adds an escaped quote and
// opens them again: it's becomes 'it'\''s'. One name with a line break or another control
// character, such as ESC, voids the whole list, even with a plain ok beside it.
TEST(FilerShellWords, QuoteEveryNameAndRefuseLineBreaks)
{
    EXPECT_EQ(FilerPane::shellWords({QStringLiteral("a b"), QStringLiteral("it's")}),
              QStringLiteral("'a b' 'it'\\''s'"));
    EXPECT_TRUE(FilerPane::shellWords({QStringLiteral("ok"), QStringLiteral("x\nrm -rf ~")}).isEmpty());
    EXPECT_TRUE(FilerPane::shellWords({QStringLiteral("\x1b[31m")}).isEmpty());
}

TEST_F(FilerPaneTest, EachTransferKeepsItsBrowserAndRequestsGoToIt)
{
    FilerPane* pane = showPane();
    ASSERT_TRUE(pane);
    StandInTransfer first;
    StandInTransfer second;
    pane->setTransfer(&first);
    FileBrowser* firstView = pane->fileView();
    ASSERT_TRUE(firstView);
    // Marks the first browser, so that /a from rootPath() further down shows both that this
    // browser is back and that its path wins over the transfer's /remote/home.
    static_cast<StandInBrowser*>(firstView)->current = QStringLiteral("/a");
    pane->setTransfer(&second);
    EXPECT_NE(pane->fileView(), firstView);
    pane->setTransfer(&first);
    EXPECT_EQ(pane->fileView(), firstView);
    EXPECT_EQ(pane->rootPath(), QStringLiteral("/a"));

    // The repeated call must not post: the three entries are 6, 3 and 14, that is HighSpeed,
    // ParentFolder and Refresh in TransferRequests::Code.
    pane->enableHighSpeedMode(true);
    pane->enableHighSpeedMode(true);
    pane->cdUp();
    pane->refresh();
    ASSERT_EQ(first.posted.size(), 3);
    EXPECT_EQ(first.posted.at(0).at(0).toInt(), 6);
    EXPECT_EQ(first.posted.at(1).at(0).toInt(), 3);
    EXPECT_EQ(first.posted.at(2).at(0).toInt(), 14);
    pane->setTransfer(nullptr);
    EXPECT_FALSE(pane->fileView());
}

// Back and forward, and whether they can move, are the browser's own.
TEST_F(FilerPaneTest, BackAndForwardFollowTheBrowser)
{
    FilerPane* pane = showPane();
    ASSERT_TRUE(pane);
    EXPECT_FALSE(pane->canGoBackward());
    // No transfer is set yet, so there is no browser to ask; the call must simply do nothing.
    pane->goBackward();
    StandInTransfer transfer;
    pane->setTransfer(&transfer);
    auto* browser = static_cast<StandInBrowser*>(pane->fileView());
    browser->canBack = true;
    EXPECT_TRUE(pane->canGoBackward());
    EXPECT_FALSE(pane->canGoForward());
    pane->goBackward();
    pane->goForward();
    EXPECT_EQ(browser->moves, QStringList({QStringLiteral("back"), QStringLiteral("forward")}));
}

// Upload... takes files and folders together and sends them to the folder
// the transfer shows.
TEST_F(FilerPaneTest, UploadSendsTheFilesAndFoldersPickedToTheShownFolder)
{
    QTemporaryDir folder;
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("sub")));
    ASSERT_TRUE(TestSupport::writeFile(folder.path() + QStringLiteral("/file.txt"), "x"));
    FilerPane* pane = showPane();
    ASSERT_TRUE(pane);
    StandInTransfer transfer;
    pane->setTransfer(&transfer);
    pane->upload();
    auto* dialog = pane->findChild<FileDialog*>();
    ASSERT_TRUE(dialog);
    dialog->setDirectory(folder.path());
    auto* tree = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_TRUE(tree && tree->isVisible());
    // The listing may arrive after setDirectory() has returned, so both entries have to be there
    // before rows can be clicked.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return tree->model()->rowCount(tree->rootIndex()) == 2; }));
    for (int row = 0; row < 2; ++row) {
        const QModelIndex index = tree->model()->index(row, 0, tree->rootIndex());
        // The plain click starts the selection with row 0, and the Ctrl click adds row 1 to it.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, row == 0 ? Qt::NoModifier : Qt::ControlModifier,
                          tree->visualRect(index).center());
    }
    QPushButton* accept = nullptr;
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        if (button->text().contains(QLatin1String("Choose")) || button->text().contains(QLatin1String("Open")))
            accept = button;
    }
    ASSERT_TRUE(accept);
    QTest::mouseClick(accept, Qt::LeftButton);
    // One request, code 20 (Upload), carries both entries: the sources first, then the target
    // folder. The sources are sorted because their order is not part of the test.
    ASSERT_EQ(transfer.posted.size(), 1);
    EXPECT_EQ(transfer.posted.at(0).at(0).toInt(), 20);
    QStringList sources = transfer.posted.at(0).at(1).toStringList();
    sources.sort();
    EXPECT_EQ(sources,
              QStringList({folder.path() + QStringLiteral("/file.txt"), folder.path() + QStringLiteral("/sub")}));
    EXPECT_EQ(transfer.posted.at(0).at(2).toString(), QStringLiteral("/remote/home"));
}

TEST_F(FilerPaneTest, PeerHostileNamesTypedIntoAShellExecuteNothing)
{
    QTemporaryDir folder;
    const QString uuid = addShellSession();
    TerminalView* view = openTab(uuid);
    ASSERT_TRUE(view);
    ASSERT_TRUE(TestSupport::waitUntil([view] { return view->canWrite(); }, 10000));
    terminal_->activateView(0);
    FilerPane* pane = showPane();
    ASSERT_TRUE(pane);
    pane->followCurrentView();
    StandInTransfer transfer;
    pane->setTransfer(&transfer);
    auto* browser = static_cast<StandInBrowser*>(pane->fileView());
    ASSERT_TRUE(browser);
    browser->paths = QStringList{QStringLiteral("$(touch PWNED)"), QStringLiteral("a;b"), QStringLiteral("it's `touch X`")};

    // Typed without Enter, so the names land on the same command line. printf repeats '<%s>' for
    // each argument, which makes the word borders visible: three names must print as three
    // bracketed groups, with nothing expanded or split.
    view->write(QStringLiteral("cd '%1' && printf '<%s>' ").arg(folder.path()), Tovik::UserWriteReason);
    pane->copyPathsToTerminal();
    view->write(QStringLiteral("; echo; echo done\r"), Tovik::UserWriteReason);
    // The line feed before done tells the output from the echoed command line, where a space
    // precedes it.
    EXPECT_TRUE(TestSupport::waitUntil([view] { return text(view).contains(QLatin1String("\ndone")); }, 10000))
        << text(view).toStdString();
    EXPECT_TRUE(text(view).contains(QLatin1String("<$(touch PWNED)><a;b><it's `touch X`>"))) << text(view).toStdString();
    // The shell has moved into this folder, so a touch that ran would have left a file here.
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files).isEmpty());

    // One name with a line break must keep ok from being typed too; the short wait gives stray
    // text time to appear before the comparison.
    browser->paths = QStringList{QStringLiteral("ok"), QStringLiteral("x\ntouch PWNED")};
    const QString before = text(view);
    pane->copyPathsToTerminal();
    TestSupport::spin(200);
    EXPECT_EQ(text(view), before);
}

} // namespace test_FilerPaneTest

#include "FilerPaneTest.moc"
