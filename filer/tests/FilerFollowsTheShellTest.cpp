// At first start a shell is docked before any tab is opened: the filer shows
// that shell's files rather than "No filer available", in the order its
// header shows, and a tab's files once there is a tab.
#include "InstalledTransfers.h"
#include "panes/tests/PanesFixture.h"

#include "filer/FileViewBrowser.h"
#include "kit/tests/KitTestClasses.h"
#include "panes/FilerPane.h"
#include "panes/ShellPane.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTreeView>

namespace test_FilerFollowsTheShellTest {

class FilerFollowsTheShell : public PanesFixture {
protected:
    void SetUp() override
    {
        PanesFixture::SetUp();
        transfers_ = std::make_unique<InstalledTransfers>();
        KitClasses::registerPane<FilerPane>(QStringLiteral("FilerPane"));
        KitClasses::registerPane<ShellPane>(QStringLiteral("ShellPane"));
        FileViewBrowser::install();
        shellBefore_ = qgetenv("SHELL");
        qputenv("SHELL", "/bin/sh");
        // The shell's files are those of its home folder.
        homeBefore_ = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(home_.path()));
    }

    void TearDown() override
    {
        qputenv("SHELL", shellBefore_);
        qputenv("HOME", homeBefore_);
        PanesFixture::TearDown();
        transfers_.reset();
        // The other filer tests run under the framework's test kits.
        installTestKitClasses();
    }

    KitPane* show(const QString& name)
    {
        terminal_->setPaneVisible(name, true);
        KitPane* pane = terminal_->findPane(name);
        if (pane)
            pane->loadIfPending();
        return pane;
    }

    // The names the filer shows, top to bottom.
    static QStringList rows(FilerPane* filer)
    {
        auto* tree = filer->fileView() ? filer->fileView()->findChild<QTreeView*>() : nullptr;
        QStringList names;
        for (int row = 0; tree && tree->model() && row < tree->model()->rowCount(); ++row)
            names.append(tree->model()->index(row, 0).data().toString());
        return names;
    }

    QTemporaryDir home_;
    std::unique_ptr<InstalledTransfers> transfers_;
    QByteArray shellBefore_;
    QByteArray homeBefore_;
};

TEST_F(FilerFollowsTheShell, PeerWithoutATabTheFilerShowsTheDockedShellsFiles)
{
    for (const char* folder : {"Alpha", "beta"})
        ASSERT_TRUE(QDir(home_.path()).mkdir(QLatin1String(folder)));
    for (const char* file : {"delta.txt", "zeta.txt", "Echo.txt"})
        ASSERT_TRUE(TestSupport::writeFile(home_.filePath(QLatin1String(file)), "x"));
    addShellSession();
    ASSERT_TRUE(show(QStringLiteral("ShellPane")));
    auto* filer = qobject_cast<FilerPane*>(show(QStringLiteral("FilerPane")));
    ASSERT_TRUE(filer);
    ASSERT_EQ(terminal_->currentView(), nullptr);
    EXPECT_TRUE(TestSupport::waitUntil([filer] { return filer->fileView() && filer->fileView()->transfer(); }, 20000));
    EXPECT_TRUE(filer->localSystemMode());
    // Folders first, then files, each in name order whatever order the file
    // system lists them in.
    const QStringList sorted{"Alpha", "beta", "delta.txt", "Echo.txt", "zeta.txt"};
    EXPECT_TRUE(TestSupport::waitUntil([&] { return rows(filer).size() == sorted.size(); }, 20000));
    EXPECT_EQ(rows(filer), sorted) << filer->rootPath().toStdString();
    QObject* shells = filer->fileView() ? filer->fileView()->transfer() : nullptr;

    // A tab, once there is one, is what the filer follows.
    ASSERT_TRUE(openTab(addShellSession()));
    terminal_->activateView(1);
    EXPECT_TRUE(TestSupport::waitUntil([&] {
        filer->followCurrentView();
        return filer->fileView() && filer->fileView()->transfer() && filer->fileView()->transfer() != shells;
    }, 20000));
}

} // namespace test_FilerFollowsTheShellTest
