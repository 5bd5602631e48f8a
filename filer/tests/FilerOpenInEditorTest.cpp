// A file opened from the file list of a terminal window shows in its editor kit.
#include "InstalledTransfers.h"

#include "app/SuperApplication.h"
#include "filer/FileTree.h"
#include "filer/FileView.h"
#include "kit/KitView.h"
#include "kit/KitWindow.h"
#include "kit/MainWindow.h"
#include "testing/TestProfile.h"
#include "testing/TestSupport.h"
#include "transfer/LocalTransfer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <memory>

namespace test_FilerOpenInEditorTest {

TEST(FilerOpenInEditor, ADoubleClickedFileShowsInTheEditorKitOfTheWindow)
{
    // Locals are destroyed in reverse order of declaration. The view and its back end, declared
    // last, go first, then the window is closed, and after that the transfer hooks, the profile
    // and the folder are dropped.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("m.c"));
    ASSERT_TRUE(TestSupport::writeFile(file, "int main(void) { return 0; }\n"));
    TestProfile profile;
    InstalledTransfers transfers;

    auto* app = static_cast<SuperApplication*>(QCoreApplication::instance());
    auto* window = qobject_cast<MainWindow*>(app->openWindow());
    ASSERT_NE(window, nullptr);
    // A shared pointer runs its deleter even when it holds null, so this closes the windows on
    // every way out of the test, a failed ASSERT included. The wait lets the window list empty
    // before the closed windows are cleared.
    const std::shared_ptr<void> closeWindow(nullptr, [app](void*) {
        app->exit();
        TestSupport::waitUntil([app] { return app->windows().isEmpty(); });
        app->clearClosedWindows();
    });
    // A kit is added where the window has none of that kind, so one that opened with the window is
    // not doubled.
    for (const QString kind : {QStringLiteral("Terminal"), QStringLiteral("Editor")}) {
        if (!window->findKit(kind))
            window->addKit(kind, false, QByteArray());
    }
    KitWindow* terminal = window->terminal();
    ASSERT_NE(terminal, nullptr);
    // With the terminal kit active at the start, the last check proves that opening the file moved
    // the activation to the editor kit.
    window->setActiveKitWindow(terminal);
    ASSERT_EQ(window->activeKit(), terminal);

    LocalTransfer transfer(nullptr);
    FileView view(&transfer, terminal);
    view.cd(dir.path(), true);
    // The view reports its folder with a closing slash, so a folder /tmp/x is awaited as /tmp/x/.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view.currentPath() == QDir::cleanPath(dir.path()) + '/'; }));
    QAbstractItemModel* model = view.tree()->model();
    QModelIndex row;
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        // Each poll scans the rows present so far, and the search stops at the first match, whose
        // index is kept for the signal below.
        for (int i = 0; i < model->rowCount() && !row.isValid(); ++i) {
            if (model->index(i, 0).data().toString() == QLatin1String("m.c"))
                row = model->index(i, 0);
        }
        return row.isValid();
    }));
    // What a double click on the row (or Enter) sends.
    Q_EMIT view.tree()->activated(row);

    KitWindow* editor = window->editor();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !editor->findViews(QStringLiteral("Editor"), false).isEmpty(); }));
    EXPECT_EQ(QDir::cleanPath(editor->findViews(QStringLiteral("Editor"), false).first()->url()), file);
    EXPECT_EQ(window->activeKit(), editor);
}

} // namespace test_FilerOpenInEditorTest
