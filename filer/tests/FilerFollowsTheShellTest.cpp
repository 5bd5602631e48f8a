// At first start a shell is docked before any tab is opened: the filer shows
// that shell's files rather than "No filer available", and a tab's files
// once there is a tab.
#include "InstalledTransfers.h"
#include "panes/tests/PanesFixture.h"

#include "filer/FileViewBrowser.h"
#include "kit/tests/KitTestClasses.h"
#include "panes/FilerPane.h"
#include "panes/ShellPane.h"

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
    }

    void TearDown() override
    {
        qputenv("SHELL", shellBefore_);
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

    std::unique_ptr<InstalledTransfers> transfers_;
    QByteArray shellBefore_;
};

TEST_F(FilerFollowsTheShell, PeerWithoutATabTheFilerShowsTheDockedShellsFiles)
{
    addShellSession();
    ASSERT_TRUE(show(QStringLiteral("ShellPane")));
    auto* filer = qobject_cast<FilerPane*>(show(QStringLiteral("FilerPane")));
    ASSERT_TRUE(filer);
    ASSERT_EQ(terminal_->currentView(), nullptr);
    EXPECT_TRUE(TestSupport::waitUntil([filer] { return filer->fileView() && filer->fileView()->transfer(); }, 20000));
    EXPECT_TRUE(filer->localSystemMode());
    EXPECT_FALSE(filer->rootPath().isEmpty());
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
