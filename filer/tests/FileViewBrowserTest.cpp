// The filer pane's browser is a file view over the pane's back end.
#include "filer/FileView.h"
#include "filer/FileViewBrowser.h"
#include "panes/PaneServices.h"
#include "testing/TestSupport.h"
#include "transfer/LocalTransfer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <QWidget>

#include <memory>

namespace test_FileViewBrowserTest {

TEST(FileViewBrowser, ThePaneGetsAFileViewThatBrowsesItsBackEnd)
{
    // The services are shared by the whole program, so they are put back as soon as the factory
    // has made the browser. This happens before the first assertion, since a failed one leaves the
    // test at once and would let the changed services reach other tests.
    const PaneServices::Services saved = PaneServices::services();
    FileViewBrowser::install();
    QWidget parent;
    // Declared after its parent, so the browser is deleted first and takes itself off the parent's
    // list of children; the other way round it would be deleted twice.
    std::unique_ptr<FileBrowser> browser(PaneServices::services().fileBrowser(&parent));
    PaneServices::install(saved);
    ASSERT_NE(qobject_cast<FileViewBrowser*>(browser.get()), nullptr);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    LocalTransfer transfer(nullptr);
    browser->setTransfer(&transfer);
    EXPECT_EQ(browser->transfer(), &transfer);
    browser->cd(dir.path(), true);
    // The current path ends in a slash, while the recent paths may hold it with or without one.
    const QString want = QDir::cleanPath(dir.path()) + QLatin1Char('/');
    ASSERT_TRUE(TestSupport::waitUntil([&] { return browser->currentPath() == want; }));
    EXPECT_TRUE(browser->recentPaths().contains(want) || browser->recentPaths().contains(QDir::cleanPath(dir.path())))
        << browser->recentPaths().join(' ').toStdString();

    // Anything but a back end leaves the browser without one.
    QObject other;
    browser->setTransfer(&other);
    EXPECT_EQ(browser->transfer(), nullptr);
}

} // namespace test_FileViewBrowserTest
