#include "PanesFixture.h"

#include "actions/ToolRunner.h"
#include "app/CGlobalConfig.h"
#include "app/JsonFile.h"
#include "app/Tool.h"
#include "kit/KitHooks.h"
#include "panes/OutputFeed.h"
#include "panes/OutputPane.h"
#include "panes/ToolMessages.h"
#include "text/widgets/TextView.h"
#include "widgets/TabGroup.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

namespace test_OutputPaneTest {

class OutputPaneTest : public PanesFixture {
protected:
    void SetUp() override
    {
        PanesFixture::SetUp();
        KitClasses::registerPane<OutputPane>(QStringLiteral("OutputPane"));
    }

    OutputPane* showPane()
    {
        terminal_->setPaneVisible(QStringLiteral("OutputPane"), true);
        auto* pane = qobject_cast<OutputPane*>(terminal_->findPane(QStringLiteral("OutputPane")));
        if (pane)
            pane->loadIfPending();
        return pane;
    }

    // Runs the definition the way the window does and waits for its end.
    TextView* run(OutputPane* pane, const QJsonObject& definition)
    {
        auto tool = std::make_shared<Tool>(jsonFromVariant(definition.toVariantMap()));
        auto* runner = new ToolRunner(tool, terminal_);
        bool ended = false;
        QObject::connect(runner, &ToolProcess::captured, [&] { ended = true; });
        QObject::connect(runner, &ToolProcess::errored, [&] { ended = true; });
        runner->start();
        if (runner->process())
            QObject::connect(runner->process(), QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished),
                             [&] { ended = true; });
        TestSupport::waitUntil([&] { return ended; }, 10000);
        QCoreApplication::processEvents();
        auto* view = qobject_cast<TextView*>(pane->toolText(tool->displayName()).value<QObject*>());
        waitForFeed(view);
        return view;
    }

    // The view takes the output in slices on a beat.
    static void waitForFeed(TextView* view)
    {
        auto* feed = view ? view->findChild<OutputFeed*>() : nullptr;
        if (feed)
            TestSupport::waitUntil([feed] { return feed->isEmpty(); }, 10000);
    }

    static QString text(TextView* view) { return QString::fromUtf8(view->subData(0, view->length())); }
};

TEST_F(OutputPaneTest, RunsShareTheirToolsTabAndEndWithTimeAndExitCode)
{
    OutputPane* pane = showPane();
    ASSERT_TRUE(pane);
    const QJsonObject tool{{"name", "Fail"}, {"command", "sh"}, {"arguments", QJsonArray{"-c", "printf partial; exit 2"}},
                           {"stdout", "showOutput"}};
    TextView* view = run(pane, tool);
    ASSERT_TRUE(view);
    EXPECT_TRUE(text(view).startsWith(QLatin1String("partial\n[Finished in "))) << text(view).toStdString();
    EXPECT_TRUE(text(view).endsWith(QLatin1String("s, Exit code 2]"))) << text(view).toStdString();
    run(pane, tool);
    EXPECT_EQ(pane->tools(), QStringList{"Fail"});
    EXPECT_EQ(text(view).count(QLatin1String("partial")), 1);
}

// A stopped run and a run replaced by its next start end quietly: the kill
// is no crash, and the next run's tab hears only the next run.
TEST_F(OutputPaneTest, AStoppedOrRestartedRunIsNoCrash)
{
    const KitHooks::Hooks previous = KitHooks::hooks();
    KitHooks::Hooks hooks = previous;
    hooks.toolRunner = [](const std::shared_ptr<Tool>& tool, QObject* parent) -> ToolProcess* {
        return new ToolRunner(tool, parent);
    };
    KitHooks::install(hooks);
    const std::shared_ptr<void> restore(nullptr, [previous](void*) { KitHooks::install(previous); });
    OutputPane* pane = showPane();
    ASSERT_TRUE(pane);
    // A defined tool: one run at a time, its next start replaces the running one.
    profile_.writeUser("user.tools",
                       R"js([{"name": "Sleeper", "command": "sleep", "arguments": ["30"], "stdout": "showOutput"}])js");
    globalConfig()->loadTools();
    const QString sleeper = QStringLiteral("Sleeper");

    const qlonglong first = terminal_->startTool(sleeper);
    ASSERT_GT(first, 0);
    auto* view = qobject_cast<TextView*>(pane->toolText(QStringLiteral("Sleeper")).value<QObject*>());
    ASSERT_TRUE(view);
    const qlonglong second = terminal_->startTool(sleeper);
    ASSERT_GT(second, 0);
    EXPECT_TRUE(TestSupport::waitUntil([this] { return terminal_->findChildren<ToolRunner*>().size() == 1; }));
    EXPECT_TRUE(TestSupport::waitUntil([first] { return !QFile::exists(QStringLiteral("/proc/%1").arg(first)); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(text(view), QString());
    EXPECT_EQ(terminal_->processId(QStringLiteral("Sleeper")), second);

    terminal_->stopTool(second);
    EXPECT_TRUE(TestSupport::waitUntil([this] { return terminal_->findChildren<ToolRunner*>().isEmpty(); }));
    QCoreApplication::processEvents();
    waitForFeed(view);
    EXPECT_EQ(text(view), QStringLiteral("[User Canceled]"));
}

TEST_F(OutputPaneTest, AMessageOpensItsFileAtTheToolsLineAndColumnInItsFolder)
{
    QTemporaryDir folder;
    OutputPane* pane = showPane();
    ASSERT_TRUE(pane);
    const QString script = QStringLiteral("printf 'src/a.c:12:5: error\\nb.c\\n  7: note\\nnothing here\\n'");
    TextView* view = run(pane, {{"name", "Cc"}, {"command", "sh"}, {"arguments", QJsonArray{"-c", script}},
                                {"stdout", "showOutput"}, {"workingDirectory", folder.path()},
                                {"matchs", QJsonArray{"^(?<path>[^:\\s]+):(?<line>\\d+):(?<column>\\d+)",
                                                      "^(?<path>\\S+\\.c)$", "^\\s+(?<line>\\d+):"}}});
    ASSERT_TRUE(view);
    ToolMessage first = pane->parseMessage(view, 0);
    EXPECT_EQ(first.path, QDir::cleanPath(folder.path() + QStringLiteral("/src/a.c")));
    EXPECT_EQ(first.line, 12);
    EXPECT_EQ(first.column, 5);
    ToolMessage grouped = pane->parseMessage(view, 2);
    EXPECT_EQ(grouped.path, QDir::cleanPath(folder.path() + QStringLiteral("/b.c")));
    EXPECT_EQ(grouped.line, 7);
    EXPECT_TRUE(pane->parseMessage(view, 3).path.isEmpty());
    EXPECT_EQ(pane->nextMessage(true), 0);
    pane->locateMessage(0);
    EXPECT_EQ(pane->nextMessage(true), 1);
    EXPECT_EQ(pane->nextMessage(false), -1);
}

// Output far larger than one slice, in two-byte characters and without a
// line break, arrives whole and in order, and the closing line starts a line
// of its own.
TEST_F(OutputPaneTest, LargeOutputArrivesWholeAndInOrder)
{
    OutputPane* pane = showPane();
    ASSERT_TRUE(pane);
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("wide.txt"));
    QByteArray wide;
    for (int i = 0; i < 300000; ++i)
        wide += "\xC3\xA9" + QByteArray::number(i % 10);
    wide += "\nend";
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(wide);
    }
    const QJsonObject tool{{"name", "Wide"}, {"command", "cat"}, {"arguments", QJsonArray{file}},
                           {"stdout", "showOutput"}};
    TextView* view = run(pane, tool);
    ASSERT_TRUE(view);
    const QByteArray shown = view->subData(0, view->length());
    EXPECT_TRUE(shown.startsWith(wide + "\n[Finished in ")) << shown.right(80).toStdString();
    EXPECT_EQ(view->lineCount(), 3);
}

TEST_F(OutputPaneTest, LookingUpEveryLineOfAHugeListingStaysLinear)
{
    OutputPane* pane = showPane();
    ASSERT_TRUE(pane);
    auto* view = new TextView(1, pane);
    auto* messages = new ToolMessages(view);
    messages->setPatterns({"^(?<path>\\S+\\.c)$", "^\\s+(?<line>\\d+):"});
    QByteArray listing = "head.c\n";
    for (int i = 0; i < 20000; ++i)
        listing += "  " + QByteArray::number(i + 1) + ": x\n";
    view->forceAppendText(-1, listing);
    QElapsedTimer clock;
    clock.start();
    for (int line = 1; line < 20000; ++line)
        ASSERT_EQ(messages->parse(line).path, QStringLiteral("head.c"));
    // Walking back to the heading for every line would scan 200 million lines.
    EXPECT_LT(clock.elapsed(), 20000);
}

// The output view keeps the terminal's text settings in an editor window:
// the editor's fold margin would stand as a grey strip beside the output.
TEST_F(OutputPaneTest, AnOutputViewInAnEditorWindowTakesNoEditorMarginAndNoFrame)
{
    const QString config = QStringLiteral("global/orvo.config");
    profile_.writeShipped(config, TestSupport::readFile(TestSupport::shippedPath(config)));
    profile_.reload();
    // The window's views read the editor's text settings from here on.
    terminal_->setObjectName(QStringLiteral("EditorWindow"));
    OutputPane* pane = showPane();
    ASSERT_TRUE(pane);
    TextView textOfTheWindow(1, pane);
    ASSERT_TRUE(textOfTheWindow.margins().contains(QStringLiteral("fold")));
    TextView* view = run(pane, {{"name", "Echo"}, {"command", "echo"}, {"stdout", "showOutput"}});
    ASSERT_TRUE(view);
    view->show();
    EXPECT_EQ(view->configScope(), QByteArray("Terminal"));
    EXPECT_EQ(view->margins(), QStringList());
    EXPECT_EQ(view->edit()->frameStyle(), int(QFrame::NoFrame));
}

// What still waits belongs to the run that wrote it: a clear or the next run
// drops it, and no later beat brings it back.
TEST_F(OutputPaneTest, AClearOrANewRunDropsTheOutputThatStillWaits)
{
    OutputPane* pane = showPane();
    ASSERT_TRUE(pane);
    const QJsonObject quiet{{"name", "Quiet"}, {"command", "true"}, {"stdout", "showOutput"}};
    for (const bool byNewRun : {false, true}) {
        SCOPED_TRACE(byNewRun ? "new run" : "clear");
        TextView* view = run(pane, quiet);
        ASSERT_TRUE(view);
        auto* feed = view->findChild<OutputFeed*>();
        ASSERT_TRUE(feed);
        feed->append("shown at once\n");
        feed->append(QByteArray(1 << 20, 'w'));
        ASSERT_FALSE(feed->isEmpty());
        if (byNewRun)
            run(pane, quiet);
        else
            pane->clearText(QVariant::fromValue(view));
        EXPECT_TRUE(feed->isEmpty());
        QTest::qWait(100);
        EXPECT_FALSE(text(view).contains(QLatin1Char('w'))) << text(view).left(80).toStdString();
    }
}

// A flood is drawn a frame now and then: the view's drawing is held between
// beats, and never stays held once the flood has ended or was cleared.
TEST_F(OutputPaneTest, AFloodHoldsTheViewsDrawingOnlyWhileItLasts)
{
    OutputPane* pane = showPane();
    ASSERT_TRUE(pane);
    QByteArray flood;
    for (int i = 0; i < 100000; ++i)
        flood += "flood line " + QByteArray::number(i) + " of the tool's output\n";
    for (const bool byClear : {false, true}) {
        SCOPED_TRACE(byClear ? "cleared" : "ended");
        TextView* view = run(pane, {{"name", "Quiet"}, {"command", "true"}, {"stdout", "showOutput"}});
        ASSERT_TRUE(view);
        auto* feed = view->findChild<OutputFeed*>();
        ASSERT_TRUE(feed);
        feed->append(flood);
        ASSERT_TRUE(TestSupport::waitUntil([view] { return !view->updatesEnabled(); }, 10000));
        if (byClear) {
            pane->clearText(QVariant::fromValue(view));
            EXPECT_TRUE(view->updatesEnabled());
        } else {
            waitForFeed(view);
            EXPECT_TRUE(TestSupport::waitUntil([view] { return view->updatesEnabled(); }, 10000));
            EXPECT_TRUE(text(view).endsWith(QStringLiteral("flood line 99999 of the tool's output\n")));
        }
    }
}

// A frame let through a flood draws once: a beat that appended while the
// view could draw left it marked, and it drew again with its drawing held.
TEST_F(OutputPaneTest, AFloodsFramesDrawOnlyWhenLetThrough)
{
    OutputPane* pane = showPane();
    ASSERT_TRUE(pane);
    TextView* view = run(pane, {{"name", "Quiet"}, {"command", "true"}, {"stdout", "showOutput"}});
    ASSERT_TRUE(view);
    auto* feed = view->findChild<OutputFeed*>();
    ASSERT_TRUE(feed);
    struct PaintWatch : QObject {
        TextView* view = nullptr;
        int frames = 0;
        int held = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint) {
                ++frames;
                held += !view->updatesEnabled();
            }
            return false;
        }
    } watch;
    watch.view = view;
    view->edit()->viewport()->installEventFilter(&watch);
    QByteArray flood;
    for (int i = 0; i < 20000; ++i)
        flood += "flood line " + QByteArray::number(i) + " of the tool's output\n";
    // The flood goes on until several frames were let through, a fifth of a
    // second apart.
    EXPECT_TRUE(TestSupport::waitUntil(
        [&] {
            if (feed->isEmpty())
                feed->append(flood);
            return watch.frames >= 6;
        },
        20000));
    // A frame let through can still be drawn held: the drawing that
    // letting it through posts may come after the next beat's timer, which
    // holds the view again. That frame is late, not drawn twice; a frame
    // drawn twice makes every other drawing a held one.
    EXPECT_LE(watch.held * 3, watch.frames) << watch.held << " of " << watch.frames;
    waitForFeed(view);
}

// A closing line behind more than a drain's worth of waiting output waits its
// turn: it comes after all of it, on a line of its own. Every piece that the
// view takes ends on a character boundary, the first one included.
TEST_F(OutputPaneTest, AClosingLineBehindALongBacklogComesLastOnItsOwnLine)
{
    OutputPane* pane = showPane();
    ASSERT_TRUE(pane);
    // Three-byte characters, as invalid input decodes to, in five-byte steps:
    // a cut at every 64 KiB would fall inside one.
    QByteArray backlog;
    for (int i = 0; i < 160000; ++i)
        backlog += "\xEF\xBF\xBD" + QByteArray::number(10 + i % 90);
    const struct {
        QByteArray end;
        QByteArray joint;
    } cases[] = {{"no line end", "\n"}, {"line end\n", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.end.toStdString());
        TextView* view = run(pane, {{"name", "Quiet"}, {"command", "true"}, {"stdout", "showOutput"}});
        ASSERT_TRUE(view);
        pane->clearText(QVariant::fromValue(view));
        auto* feed = view->findChild<OutputFeed*>();
        ASSERT_TRUE(feed);
        feed->append(backlog);
        const QByteArray first = view->subData(0, view->length());
        EXPECT_GT(first.size(), 0);
        EXPECT_LE(first.size(), 64 << 10);
        EXPECT_TRUE(backlog.startsWith(first));
        EXPECT_EQ(QString::fromUtf8(first).toUtf8(), first);
        feed->append(c.end);
        feed->appendLine("[User Canceled]");
        EXPECT_FALSE(view->subData(0, view->length()).contains("[User"));
        waitForFeed(view);
        EXPECT_EQ(view->subData(0, view->length()), backlog + c.end + c.joint + "[User Canceled]");
    }
}

} // namespace test_OutputPaneTest
