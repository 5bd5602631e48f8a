// The editor on a real X server, driven the way a person drives it with
// xdotool: a file opened in an editor tab is edited by typing, saved with
// Ctrl+S, and a find in files typed into the search pane lists the hits of
// the edited file and of another. On a machine without a display the runner
// test at the bottom starts this binary again under xvfb-run.

#include "app/SuperApplication.h"
#include "editor/EditorWindow.h"
#include "editor/grep/GrepView.h"
#include "kit/KitPrompts.h"
#include "kit/KitView.h"
#include "kit/MainWindow.h"
#include "panes/SearchPane.h"
#include "testing/TestProfile.h"
#include "testing/TestSupport.h"
#include "text/widgets/TextEdit.h"
#include "widgets/LineEdit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace test_EditorUnderXTest {

bool clickOn(QWidget* widget)
{
    const QPoint at = widget->mapToGlobal(widget->rect().center());
    return TestSupport::xdotool({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y())}) && TestSupport::xdotool({"click", "1"});
}

// Clicks into a combo box's line edit until the box has the focus (it holds
// the focus for its line edit). A search pane lays itself out for its mode
// after it is shown: a click that came before missed the field.
bool clickInto(QWidget* edit)
{
    return TestSupport::waitUntil(
        [edit] { return clickOn(edit) && TestSupport::waitUntil([edit] { return edit->parentWidget()->hasFocus(); }, 2000); },
        30000);
}

bool typeText(const QString& text) { return TestSupport::xdotool({"type", "--delay", "20", text}); }
bool pressKey(const QString& key) { return TestSupport::xdotool({"key", key}); }

class EditorUnderX : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!TestSupport::underX())
            GTEST_SKIP() << "needs an X display; EditorUnderXRun starts one";
        ASSERT_FALSE(QStandardPaths::findExecutable("xdotool").isEmpty()) << "xdotool is not installed (scripts/setup)";
        for (const char* file : {"global/orvo.actions", "global/orvo.keymaps", "editor/configs/menu.config",
                                 "editor/configs/toolbar.config", "editor/configs/statusbar.config"})
            profile_.writeShipped(QLatin1String(file), TestSupport::readFile(TestSupport::shippedPath(file)));
        profile_.reload();
        KitPrompts::Askers askers;
        askers.question = [](QWidget*, const QString&, const QString&, QMessageBox::StandardButtons) {
            return QMessageBox::Discard;
        };
        KitPrompts::install(askers);
    }

    void TearDown() override
    {
        if (SuperApplication* app = superApp()) {
            app->exit();
            TestSupport::waitUntil([app] { return app->windows().isEmpty(); });
            app->clearClosedWindows();
        }
        KitPrompts::install({});
    }

    QString path(const char* name) const { return files_.filePath(QLatin1String(name)); }

    TestProfile profile_;
    QTemporaryDir files_;
};

TEST_F(EditorUnderX, OpensEditsSavesAndFindsInFiles)
{
    ASSERT_TRUE(TestSupport::writeFile(path("a.txt"), "alpha\n"));
    ASSERT_TRUE(TestSupport::writeFile(path("b.txt"), "beta needle\n"));
    auto* main = qobject_cast<MainWindow*>(superApp()->openWindow());
    ASSERT_NE(main, nullptr);
    main->addKit(QStringLiteral("Editor"), true, QByteArray());
    auto* window = qobject_cast<EditorWindow*>(main->currentKit(true));
    ASSERT_NE(window, nullptr);
    main->setGeometry(40, 40, 900, 600);
    main->show();
    main->activateWindow();
    ASSERT_TRUE(TestSupport::waitUntil([main] { return main->isVisible(); }));
    ASSERT_TRUE(TestSupport::xdotool({"windowfocus", "--sync", QString::number(main->winId())}));

    KitView* view = window->openView(path("a.txt"), true, QStringLiteral("Last"), nullptr);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(TestSupport::waitUntil([view] { return view->isLoaded(); }, 20000));
    auto* edit = qobject_cast<TextEdit*>(view->widget());
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(TestSupport::waitUntil([edit] { return edit->isVisible(); }));
    // A click below the text puts the caret at its end.
    ASSERT_TRUE(clickOn(edit));
    ASSERT_TRUE(typeText(QStringLiteral("needlx")));
    ASSERT_TRUE(pressKey(QStringLiteral("BackSpace")));
    ASSERT_TRUE(typeText(QStringLiteral("e")));
    ASSERT_TRUE(pressKey(QStringLiteral("Return")));
    ASSERT_TRUE(TestSupport::waitUntil([edit] { return edit->subString(0, -1) == QLatin1String("alpha\nneedle\n"); }))
        << edit->subString(0, -1).toStdString();

    ASSERT_TRUE(pressKey(QStringLiteral("ctrl+s")));
    EXPECT_TRUE(TestSupport::waitUntil([this] { return TestSupport::readFile(path("a.txt")) == "alpha\nneedle\n"; }))
        << TestSupport::readFile(path("a.txt")).toStdString();

    window->showSearchPane(QStringLiteral("FindInFilesPane"), QString());
    auto* pane = qobject_cast<SearchPane*>(window->searchPane());
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(TestSupport::waitUntil([pane] { return pane->whereEdit()->isVisible(); }));
    ASSERT_TRUE(clickInto(pane->findEdit()));
    ASSERT_TRUE(pressKey(QStringLiteral("ctrl+a")));
    ASSERT_TRUE(typeText(QStringLiteral("needle")));
    ASSERT_TRUE(clickInto(pane->whereEdit()));
    ASSERT_TRUE(pressKey(QStringLiteral("ctrl+a")));
    // The folder of the open file.
    ASSERT_TRUE(typeText(QStringLiteral(".")));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return pane->whereEdit()->text() == QLatin1String("."); }))
        << pane->whereEdit()->text().toStdString();
    ASSERT_TRUE(pressKey(QStringLiteral("Return")));

    QString found;
    EXPECT_TRUE(TestSupport::waitUntil(
        [&] {
            for (KitView* result : window->viewsByPath(window->name(), QStringLiteral("::Find Result"))) {
                if (auto* grep = qobject_cast<GrepView*>(result->widget()))
                    found = grep->subString(0, -1);
            }
            return found.contains(QLatin1String("[Elapsed: "));
        },
        30000));
    EXPECT_TRUE(found.contains(path("a.txt") + "\n  2: needle\n")) << found.toStdString();
    EXPECT_TRUE(found.contains(path("b.txt") + "\n  1: beta needle\n")) << found.toStdString();
}

TEST(EditorUnderXRun, TheEditorTestPassesOnAnXServer)
{
    if (TestSupport::underX())
        GTEST_SKIP() << "already on X: the test above ran here";
    ASSERT_FALSE(QStandardPaths::findExecutable("xdotool").isEmpty()) << "xdotool is not installed (scripts/setup)";
    TestSupport::expectPassUnderX("EditorUnderX.*", 1);
}

} // namespace test_EditorUnderXTest
