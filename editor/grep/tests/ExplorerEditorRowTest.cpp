// The row of an editor tab in the explorer pane: the pane lives below the
// editor and reaches its view only through the view's interface.
#include "app/SuperApplication.h"
#include "editor/EditorWindow.h"
#include "kit/KitClasses.h"
#include "kit/KitPrompts.h"
#include "kit/KitView.h"
#include "kit/MainWindow.h"
#include "panes/ExplorerList.h"
#include "panes/ExplorerPane.h"
#include "panes/SessionController.h"
#include "testing/TestProfile.h"
#include "testing/TestSupport.h"
#include "text/widgets/TextEdit.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTemporaryDir>
#include <QToolButton>

namespace test_ExplorerEditorRowTest {

// Opens a real window of the running application with an Editor kit in it, then drives one file
// through both the editor view and its row in the explorer pane. An edit made in the view must
// show up in the row's state label, and a click on the row must reach the disk. The two sides meet
// only through the view pointer, by which the list finds the row. Since these effects may arrive
// through the event loop, the test polls for them instead of reading them once.
class ExplorerEditorRow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Registered before the window is opened, so the name is known by the time the test asks
        // the window for this pane.
        KitClasses::registerPane<ExplorerPane>(QStringLiteral("ExplorerPane"));
        main_ = static_cast<SuperApplication*>(QCoreApplication::instance())->openWindow();
        main_->addKit(QStringLiteral("Editor"), true, QByteArray());
        window_ = qobject_cast<EditorWindow*>(static_cast<MainWindow*>(main_)->currentKit(true));
        ASSERT_NE(window_, nullptr);
    }

    void TearDown() override
    {
        auto* app = static_cast<SuperApplication*>(QCoreApplication::instance());
        app->exit();
        // Waits for the windows to go while the folder and profile still exist: members are
        // destroyed only after TearDown.
        TestSupport::waitUntil([app] { return app->windows().isEmpty(); });
        app->clearClosedWindows();
        KitPrompts::install({});
    }

    QTemporaryDir dir_;
    TestProfile profile_;
    AbstractMainWindow* main_ = nullptr;
    EditorWindow* window_ = nullptr;
};

// The row's mark follows the view's state as it changes, and the row's Save
// button writes the edited file.
TEST_F(ExplorerEditorRow, TheMarkFollowsTheStateAndSaveWritesTheFile)
{
    const QString path = dir_.filePath(QStringLiteral("a.txt"));
    ASSERT_TRUE(TestSupport::writeFile(path, "one\n"));
    KitView* view = window_->openView(path, true, QStringLiteral("Last"), nullptr);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view->isLoaded(); }, 20000));
    auto* edit = qobject_cast<TextEdit*>(view->widget());
    ASSERT_NE(edit, nullptr);

    window_->setPaneVisible(QStringLiteral("ExplorerPane"), true);
    auto* pane = qobject_cast<ExplorerPane*>(window_->findPane(QStringLiteral("ExplorerPane")));
    ASSERT_NE(pane, nullptr);
    pane->loadIfPending();
    QListWidgetItem* row = nullptr;
    // The lambda stores each lookup in row, so the pointer that ended the wait is the one used
    // below.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return (row = pane->list()->itemForView(view)) != nullptr; }));
    auto* controller = qobject_cast<SessionController*>(pane->list()->itemWidget(row));
    ASSERT_TRUE(controller && controller->actionButton());
    EXPECT_EQ(controller->actionButton()->objectName(), QStringLiteral("SaveButton"));

    // Goes before the loaded "one\n", so a save must leave exactly "zero\none\n" on disk.
    edit->insert(0, QStringLiteral("zero\n"));
    EXPECT_TRUE(TestSupport::waitUntil(
        [&] { return controller->stateLabel()->property("state").toString() == QLatin1String("Changed"); }))
        << controller->stateLabel()->property("state").toString().toStdString();

    controller->actionButton()->click();
    EXPECT_TRUE(TestSupport::waitUntil([&] { return TestSupport::readFile(path) == "zero\none\n"; }))
        << TestSupport::readFile(path).toStdString();
    // Waited for separately, as the file's new bytes alone don't prove that the label has changed
    // back.
    EXPECT_TRUE(TestSupport::waitUntil(
        [&] { return controller->stateLabel()->property("state").toString() == QLatin1String("Saved"); }))
        << controller->stateLabel()->property("state").toString().toStdString();
}

} // namespace test_ExplorerEditorRowTest
