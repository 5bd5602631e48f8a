// A tool's message in the output pane of an editor window opens its file with
// the caret at the tool's line and column.
#include "actions/ToolRunner.h"
#include "app/JsonFile.h"
#include "app/SuperApplication.h"
#include "app/Tool.h"
#include "editor/EditorWindow.h"
#include "kit/KitClasses.h"
#include "kit/KitPrompts.h"
#include "kit/KitView.h"
#include "kit/MainWindow.h"
#include "panes/OutputPane.h"
#include "testing/TestProfile.h"
#include "testing/TestSupport.h"
#include "text/widgets/TextView.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

namespace test_OutputPaneLocateTest {

// Runs a real command through ToolRunner in a temporary folder, so that its output lands in the
// window's output pane, from which the test then opens messages.
class OutputPaneLocate : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The pane is registered under the name that run() later searches for.
        KitClasses::registerPane<OutputPane>(QStringLiteral("OutputPane"));
        ASSERT_TRUE(QDir(dir_.path()).mkpath(QStringLiteral("src")));
        ASSERT_TRUE(TestSupport::writeFile(dir_.filePath(QStringLiteral("src/a.c")),
                                           "int a;\nint b;\nint c = 1;\nint d;\n"));
        main_ = static_cast<MainWindow*>(app()->openWindow());
        ASSERT_NE(main_, nullptr);
        // The kit has to be added before currentKit() can give the editor window.
        main_->addKit(QStringLiteral("Editor"), true, QByteArray());
        window_ = qobject_cast<EditorWindow*>(main_->currentKit(true));
        ASSERT_NE(window_, nullptr);
    }

    void TearDown() override
    {
        // Windows close while events run, so the closed ones are cleared once none is left open.
        // The prompts are reset last, after the closing that might use them.
        app()->exit();
        TestSupport::waitUntil([] { return app()->windows().isEmpty(); });
        app()->clearClosedWindows();
        KitPrompts::install({});
    }

    static SuperApplication* app() { return static_cast<SuperApplication*>(QCoreApplication::instance()); }

    // Runs the tool in the window's folder of the test and waits for its end.
    OutputPane* run(const QString& output)
    {
        // The output serves as printf's format, so its "\n" becomes a line end; it must hold no
        // single quote, which would end the quoting, and no stray percent sign.
        const QJsonObject definition{
            {"name", "Cc"}, {"command", "printf"},
            // One argument entry is split as a shell splits words: quoted, the
            // backslashes reach printf.
            {"arguments", QJsonArray{QLatin1Char('\'') + output + QLatin1Char('\'')}}, {"stdout", "showOutput"},
            {"workingDirectory", dir_.path()},
            {"matchs", QJsonArray{"^(?<path>[^:\\s]+):(?<line>\\d+):(?<column>\\d+)", "^(?<path>[^:\\s]+):(?<line>\\d+):"}}};
        auto tool = std::make_shared<Tool>(jsonFromVariant(definition.toVariantMap()));
        auto* runner = new ToolRunner(tool, window_);
        bool ended = false;
        // Connected before start(), so that a failure during the start isn't missed and the wait
        // below can end.
        QObject::connect(runner, &ToolProcess::captured, [&] { ended = true; });
        QObject::connect(runner, &ToolProcess::errored, [&] { ended = true; });
        runner->start();
        // There may be no process after a failed start, hence the check.
        if (runner->process())
            QObject::connect(runner->process(), QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished),
                             [&] { ended = true; });
        // EXPECT rather than ASSERT, since ASSERT returns without a value and this function has to
        // return a pointer.
        EXPECT_TRUE(TestSupport::waitUntil([&] { return ended; }, 10000));
        // Lets events still queued at the tool's end run before the pane is looked up.
        QCoreApplication::processEvents();
        return window_->findChild<OutputPane*>(QStringLiteral("OutputPane"));
    }

    // Gives null while the file isn't open, so it can be polled. The path must already be cleaned,
    // as it is compared with a cleaned url.
    TextView* editorOf(const QString& path) const
    {
        for (KitView* view : window_->findViews(QStringLiteral("Editor"), false)) {
            if (QDir::cleanPath(view->url()) == path)
                return dynamic_cast<TextView*>(view->widget());
        }
        return nullptr;
    }

    QTemporaryDir dir_;
    TestProfile profile_;
    // Both pointers are borrowed: the fixture never deletes them, and they must not be used after
    // TearDown().
    MainWindow* main_ = nullptr;
    EditorWindow* window_ = nullptr;
};

// The first message opens the file (the caret moves once it has loaded), the
// second finds it open; tools count lines and columns from 1.
TEST_F(OutputPaneLocate, AMessageOpensItsFileWithTheCaretAtTheToolsLineAndColumn)
{
    OutputPane* pane = run(QStringLiteral("src/a.c:3:5:error\\nsrc/a.c:4:note\\nsrc/a.c:2:1:z\\n"));
    ASSERT_NE(pane, nullptr);
    const QString file = QDir::cleanPath(dir_.filePath(QStringLiteral("src/a.c")));
    struct Case {
        int outputLine;
        qlonglong line; // from 0
        qlonglong offset; // bytes into the line
    };
    const Case cases[] = {{0, 2, 4}, {1, 3, 0}, {2, 1, 0}};
    for (const Case& c : cases) {
        pane->locateMessage(c.outputLine);
        TextView* editor = nullptr;
        // ASSERT, because the caret check below dereferences the editor.
        ASSERT_TRUE(TestSupport::waitUntil([&] { return (editor = editorOf(file)) != nullptr; })) << c.outputLine;
        EXPECT_TRUE(TestSupport::waitUntil(
            [&] { return editor->caretPosition() == editor->lineStart(c.line) + c.offset; }, 10000))
            << "output line " << c.outputLine << ": caret at line " << editor->caretLine() << ", byte "
            << editor->caretPosition() - editor->lineStart(editor->caretLine());
    }
    // Three messages for one file must leave a single editor view.
    EXPECT_EQ(window_->findViews(QStringLiteral("Editor"), false).size(), 1);
}

} // namespace test_OutputPaneLocateTest
