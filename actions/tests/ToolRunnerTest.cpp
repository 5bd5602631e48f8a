#include "actions/ToolRunner.h"
#include "actions/tests/ActionsTestClasses.h"
#include "app/JsonFile.h"
#include "app/Tool.h"
#include "kit/KitView.h"
#include "kit/ToolProcess.h"
#include "testing/TestSupport.h"
#include "text/widgets/TextView.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QApplication>
#include <QFile>
#include <QVBoxLayout>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QTimer>

namespace test_ToolRunnerTest {

std::shared_ptr<Tool> toolOf(const char* json)
{
    return std::make_shared<Tool>(parseJson(json));
}

class RunnerFixture : public testing::Test {
protected:
    // A runner of the kit window that reports what it collects and its errors.
    struct Run {
        ToolRunner* runner = nullptr;
        QStringList captured;
        QStringList errors;
        int canceled = 0;
    };
    std::unique_ptr<Run> start(const char* json)
    {
        auto run = std::make_unique<Run>();
        run->runner = new ToolRunner(toolOf(json), fixture.kit());
        Run* r = run.get();
        QObject::connect(r->runner, &ToolProcess::captured, [r](const QString& action, const QString& text) {
            r->captured.append(action + '|' + text);
        });
        QObject::connect(r->runner, &ToolProcess::errored, [r](const QString& error) { r->errors.append(error); });
        QObject::connect(r->runner, &ToolProcess::canceled, [r] { ++r->canceled; });
        pid = r->runner->start();
        return run;
    }

    ActionsWindow fixture;
    qint64 pid = 0;
};

TEST(ToolOutput, ReadsDecodeAsTheWholeOutputDecodes)
{
    // Valid UTF-8 passes through undecoded: whatever the reads, the text must
    // be what the tool's decoder makes of all of it at once.
    const struct {
        std::vector<QByteArray> reads;
        const char* encoding;
    } cases[] = {
        {{"plain ", "text\n"}, "UTF-8"},
        {{"\xEF\xBB\xBFfirst", "\xEF\xBB\xBFlater"}, "UTF-8"},  // a mark at the start only is dropped
        {{"caf\xC3", "\xA9 \xE4\xB8", "\xAD!"}, "UTF-8"},       // characters cut by reads
        {{"a", "\xFFb\xC0\xAF", "c\xED\xA0\x80d"}, "UTF-8"},  // invalid, overlong, surrogate
        {{"a", "\xF4\x90\x80\x80\xEF\xBF\xBF\xF0\x9F\x98\x80", "z\x00y"}, "UTF-8"},
        {{"a", "b\xE4\xB8"}, "UTF-8"},                            // ends inside a character
        {{"x", "caf\xE9"}, "ISO-8859-1"},
    };
    for (const auto& c : cases) {
        auto tool = std::make_shared<Tool>(parseJson(QByteArray("{\"name\": \"t\", \"command\": \"true\", "
                                                                "\"stdoutEncoding\": \"")
            + c.encoding + "\"}"));
        ToolRunner runner(tool, nullptr);
        QByteArray all;
        QByteArray decoded;
        for (const QByteArray& read : c.reads) {
            all += read;
            decoded += runner.decodeOutput(read);
        }
        QTextDecoder whole(QTextCodec::codecForName(c.encoding));
        EXPECT_EQ(decoded, whole.toUnicode(all).toUtf8()) << all.toHex().constData();
    }
}

TEST_F(RunnerFixture, AnExitCodeACrashAndInputGiveTheirReports)
{
    auto exit2 = start(R"js({"command": "sh", "arguments": ["-c", "exit 2"], "stdout": "showHtml"})js");
    EXPECT_GT(pid, 0);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !exit2->captured.isEmpty(); }));
    EXPECT_EQ(exit2->captured, QStringList{"showHtml|"});
    EXPECT_TRUE(exit2->errors.isEmpty());

    auto crash = start(R"js({"command": "sh", "arguments": ["-c", "kill -SEGV $$"], "stdout": "showHtml"})js");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !crash->captured.isEmpty(); }));
    ASSERT_EQ(crash->errors.size(), 1);
    EXPECT_TRUE(crash->errors[0].startsWith("\"sh\" - ")) << qPrintable(crash->errors[0]);

    auto cat = start(R"js({"command": "cat", "stdin": "line one\nline two", "stdout": "showTooltip"})js");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !cat->captured.isEmpty(); }));
    EXPECT_EQ(cat->captured, QStringList{"showTooltip|line one\nline two"});

    auto missing = start(R"js({"command": "/nonexistent/program", "stdout": "showHtml"})js");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !missing->errors.isEmpty(); }));
    EXPECT_TRUE(missing->captured.isEmpty());
    EXPECT_EQ(missing->runner->processId(), 0);
}

TEST_F(RunnerFixture, DocumentTextNeverBecomesAnArgumentOrAnOption)
{
    qputenv("ARDVANE_TOOL_WORD", "-n two words; echo injected");
    // Split first, then expanded: the value stays one argument.
    auto split = start(R"js({"command": "printf \"[%s]\" $(ARDVANE_TOOL_WORD)", "stdout": "showHtml", "stdin": "x"})js");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !split->captured.isEmpty(); }));
    EXPECT_EQ(split->captured, QStringList{"showHtml|[-n two words; echo injected]"});

    auto listed = start(R"js({"command": "printf", "arguments": ["[%s][%s]", "$(ARDVANE_TOOL_WORD)"], "stdout": "showHtml"})js");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !listed->captured.isEmpty(); }));
    EXPECT_EQ(listed->captured, QStringList{"showHtml|[-n two words; echo injected][]"});

    auto single = start(R"js({"command": "printf", "arguments": ["\"[%s]\" $(ARDVANE_TOOL_WORD) b"], "stdout": "showHtml"})js");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !single->captured.isEmpty(); }));
    EXPECT_EQ(single->captured, QStringList{"showHtml|[-n two words; echo injected][b]"});

    // Text for the program's input goes there and nowhere else.
    auto input = start(R"js({"command": "cat", "stdin": "$(ARDVANE_TOOL_WORD)", "stdout": "showHtml"})js");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !input->captured.isEmpty(); }));
    EXPECT_EQ(input->captured, QStringList{"showHtml|-n two words; echo injected"});
    qunsetenv("ARDVANE_TOOL_WORD");
}

// The Run Tool dialog's line is split as a shell splits it; a quote left
// open says so and starts nothing.
TEST_F(RunnerFixture, ACommandLineIsSplitAsAShellSplitsItAndAnOpenQuoteIsAnError)
{
    auto quoted = start(R"js({"command": "sh -c 'echo hi; exit 2'", "stdout": "showHtml"})js");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !quoted->captured.isEmpty(); }));
    EXPECT_EQ(quoted->captured, QStringList{"showHtml|hi\n"});
    EXPECT_TRUE(quoted->errors.isEmpty()) << qPrintable(quoted->errors.join(", "));

    auto single = start(R"js({"command": "printf", "arguments": ["'[%s]' 'a b'\\ c"], "stdout": "showHtml"})js");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !single->captured.isEmpty(); }));
    EXPECT_EQ(single->captured, QStringList{"showHtml|[a b c]"});

    for (const char* json : {R"js({"command": "sh -c 'echo hi", "stdout": "showHtml"})js",
                             R"js({"command": "sh", "arguments": ["-c \"echo hi"], "stdout": "showHtml"})js"}) {
        auto open = start(json);
        EXPECT_EQ(pid, 0) << json;
        ASSERT_TRUE(TestSupport::waitUntil([&] { return !open->errors.isEmpty(); })) << json;
        EXPECT_TRUE(open->errors[0].endsWith("quote is not closed")) << qPrintable(open->errors[0]);
        EXPECT_TRUE(open->captured.isEmpty()) << json;
    }
}

TEST_F(RunnerFixture, AnUnknownVariableStaysAsWrittenAndAnEmptyOneIsEmpty)
{
    qunsetenv("ARDVANE_TOOL_UNKNOWN");
    qputenv("ARDVANE_TOOL_EMPTY", "");
    auto run = start(R"js({"command": "printf", "arguments": ["[%s][%s]", "$(ARDVANE_TOOL_UNKNOWN)", "a$(ARDVANE_TOOL_EMPTY)b"],
                        "stdout": "showHtml"})js");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !run->captured.isEmpty(); }));
    EXPECT_EQ(run->captured, QStringList{"showHtml|[$(ARDVANE_TOOL_UNKNOWN)][ab]"});
    qunsetenv("ARDVANE_TOOL_EMPTY");
}

TEST_F(RunnerFixture, ToolVariablesAddToTheEnvironmentWithoutReplacingIt)
{
    qputenv("ARDVANE_TOOL_KEPT", "program");
    auto run = start(R"js({"command": "sh", "arguments": ["-c", "printf '%s/%s' \"$ARDVANE_TOOL_KEPT\" \"$ARDVANE_TOOL_NEW\""],
                        "environment": ["ARDVANE_TOOL_KEPT=tool", "ARDVANE_TOOL_NEW=added"], "stdout": "showHtml"})js");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !run->captured.isEmpty(); }));
    EXPECT_EQ(run->captured, QStringList{"showHtml|program/added"});
    qunsetenv("ARDVANE_TOOL_KEPT");
}

TEST_F(RunnerFixture, AnEncodingOfTheInputWritesNoByteOrderMark)
{
    QTemporaryDir dir;
    const QString out = dir.filePath("out");
    const QByteArray json = QStringLiteral(R"js({"command": "sh", "arguments": ["-c", "cat > '%1'"], "stdin": "A",
                                               "stdinEncoding": "UTF-16LE", "stdout": "showHtml"})js")
                                .arg(out)
                                .toUtf8();
    auto run = start(json.constData());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !run->captured.isEmpty(); }));
    EXPECT_EQ(TestSupport::readFile(out), QByteArray("A\0", 2));
}

TEST_F(RunnerFixture, APlainCommandStartsDetachedAndReportsNothing)
{
    QTemporaryDir dir;
    const QString script = dir.filePath("touch-it");
    TestSupport::writeFile(script, QStringLiteral("#!/bin/sh\ntouch '%1/done'\n").arg(dir.path()).toUtf8());
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray json = QStringLiteral(R"js({"command": "%1"})js").arg(script).toUtf8();
    auto run = start(json.constData());
    EXPECT_GT(pid, 0);
    EXPECT_TRUE(run->runner->isDetached());
    EXPECT_EQ(run->runner->processId(), 0);
    EXPECT_TRUE(TestSupport::waitUntil([&] { return QFile::exists(dir.filePath("done")); }));
    TestSupport::spin(100);
    EXPECT_TRUE(run->captured.isEmpty());
    EXPECT_TRUE(run->errors.isEmpty());
    EXPECT_EQ(start(R"js({"command": ""})js")->runner->processId(), 0);
    EXPECT_EQ(pid, 0);

    // The Run Tool dialog's defaults with a line of program and arguments:
    // split as the attached modes split it, not run as one program's name.
    const QByteArray withArguments =
        QStringLiteral(R"js({"command": "touch '%1/a b' %1/c", "stdout": "ignore"})js").arg(dir.path()).toUtf8();
    auto touch = start(withArguments.constData());
    EXPECT_GT(pid, 0);
    EXPECT_TRUE(touch->runner->isDetached());
    EXPECT_TRUE(TestSupport::waitUntil([&] { return QFile::exists(dir.filePath("c")); }));
    EXPECT_TRUE(QFile::exists(dir.filePath("a b")));
    EXPECT_TRUE(touch->errors.isEmpty()) << qPrintable(touch->errors.join(", "));
}

TEST_F(RunnerFixture, HugeOutputWithCarriageReturnsIsCollectedWhileTheLoopRuns)
{
    // Enough output to read for many turns of the loop now that what no
    // window uses is dropped unread.
    auto run = start(R"js({"command": "sh", "arguments": ["-c", "head -c 200000000 /dev/zero | tr '\\0' '\\r'"], "stdout": "showHtml"})js");
    // Both sides go on: the loop turns between the reads of the output. A
    // runner that blocks the loop until the end reads it all between two
    // turns, however fast the machine (counts, not times).
    int reads = 0;
    int readsAtLastTurn = 0;
    int turnsBetweenReads = 0;
    QObject::connect(run->runner->process(), &QProcess::readyReadStandardOutput, [&] { ++reads; });
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (readsAtLastTurn > 0 && reads > readsAtLastTurn)
            ++turnsBetweenReads;
        readsAtLastTurn = reads;
    });
    ticker.start(10);
    // Minutes under a sanitizer on a loaded machine; the deadline is only for a run that never ends.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !run->captured.isEmpty(); }, 600000));
    // No window shows this destination: the runner keeps no more than a tool tip would show.
    EXPECT_EQ(run->captured[0], "showHtml|" + QString(fixture.kit()->toolOutputLimit("showHtml"), '\r'));
    EXPECT_GE(turnsBetweenReads, 3) << reads << " reads";
}

// A tool that prints hundreds of megabytes: all of stdout was kept though a
// tool tip shows 10,000 characters, and stderr was never read, so it piled up
// in the process's buffer until the tool ended. What the window does not use
// is read and dropped as it comes, on either channel, and the tool runs to its end.
TEST_F(RunnerFixture, OutputPastWhatTheWindowUsesIsDrainedNotKept)
{
    const int limit = fixture.kit()->toolOutputLimit("showTooltip");
    ASSERT_GT(limit, 10000);
    // Characters kept plus bytes waiting in the process's buffers; a runner
    // that keeps more is stopped at once rather than filling the memory.
    constexpr qint64 kMostKept = 4 << 20;
    struct Case {
        const char* json;
        int capturedSize;
    };
    const Case cases[] = {
        {R"js({"command": "sh", "arguments": ["-c", "head -c 300000000 /dev/zero"], "stdout": "showTooltip"})js",
         limit},
        {R"js({"command": "sh", "arguments": ["-c", "head -c 300000000 /dev/zero >&2"], "stdout": "showTooltip"})js",
         0},
    };
    for (const Case& c : cases) {
        auto run = start(c.json);
        ASSERT_GT(pid, 0) << c.json;
        QProcess* process = run->runner->process();
        auto buffered = [process](QProcess::ProcessChannel channel) {
            const QProcess::ProcessChannel was = process->readChannel();
            process->setReadChannel(channel);
            const qint64 bytes = process->bytesAvailable();
            process->setReadChannel(was);
            return bytes;
        };
        qint64 mostKept = 0;
        int reads = 0;
        // Connected after the runner's own readers, so this sees what they left.
        auto measure = [&] {
            ++reads;
            const qint64 kept = qint64(run->runner->capturedText().size()) * 2 +
                                buffered(QProcess::StandardOutput) + buffered(QProcess::StandardError);
            mostKept = std::max(mostKept, kept);
            if (kept > kMostKept)
                process->kill();
        };
        QObject::connect(process, &QProcess::readyReadStandardOutput, measure);
        QObject::connect(process, &QProcess::readyReadStandardError, measure);
        ASSERT_TRUE(TestSupport::waitUntil([&] { return !run->captured.isEmpty(); }, 120000)) << c.json;
        EXPECT_LE(mostKept, kMostKept) << c.json;
        EXPECT_GT(reads, 100) << c.json;
        EXPECT_TRUE(run->errors.isEmpty()) << c.json << " " << qPrintable(run->errors.join(", "));
        ASSERT_EQ(run->captured.size(), 1);
        EXPECT_EQ(run->captured[0], "showTooltip|" + QString(c.capturedSize, QChar(0))) << c.json;
    }
}

TEST_F(RunnerFixture, TheWindowStopsARunByItsIdWithoutALaterReport)
{
    KitWindow* kit = fixture.kit();
    const qint64 id = kit->startExternalTool(R"js({"command": "sleep", "arguments": ["30"], "stdout": "showHtml"})js");
    ASSERT_GT(id, 0);
    ASSERT_EQ(kit->runningTools().size(), 1);
    EXPECT_EQ(kit->runningTools()[0].toMap()["name"].toString(), "sleep");
    // Listens the way the output pane does: to the run and to its process.
    auto* runner = kit->findChild<ToolRunner*>();
    ASSERT_TRUE(runner && runner->process());
    QStringList reports;
    QObject::connect(runner, &ToolProcess::canceled, [&] { reports.append("canceled"); });
    QObject::connect(runner, &ToolProcess::errored, [&](const QString& error) { reports.append(error); });
    QObject::connect(runner, &ToolProcess::captured, [&] { reports.append("captured"); });
    QObject::connect(runner->process(), &QProcess::errorOccurred, [&] { reports.append("process error"); });
    QObject::connect(runner->process(), qOverload<int, QProcess::ExitStatus>(&QProcess::finished),
                     [&] { reports.append("process finished"); });
    QPointer<ToolRunner> gone(runner);
    kit->stopTool(qlonglong(id));
    EXPECT_TRUE(kit->runningTools().isEmpty());
    EXPECT_TRUE(TestSupport::waitUntil([id] { return !QFile::exists(QStringLiteral("/proc/%1").arg(id)); }));
    EXPECT_TRUE(TestSupport::waitUntil([&] { return !gone; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(reports.join(" | ").toStdString(), "canceled");
}

// The shipped variables that the Run Tool dialog's input choices name give
// a program the character, word and line at the caret of the focused view,
// its selection and its whole text.
TEST(ToolVariables, TheInputChoicesFeedTheTextOfTheFocusedView)
{
    StandardLayoutScope layouts;
    ActionsWindow fixture({{"global/orvo.variables",
                            TestSupport::readFile(TestSupport::shippedPath("global/orvo.variables"))}});
    fixture.window()->show();
    auto* view = new TextView(1, fixture.kit());
    view->forceAppendText(0, "alpha beta gamma\nsecond line");
    view->show();
    view->setSelection(13);
    fixture.window()->activateWindow();
    view->setFocus();
    ASSERT_TRUE(TestSupport::waitUntil([view] { return view->isAncestorOf(QApplication::focusWidget()) || view->hasFocus(); }));
    auto runCat = [&] {
        auto tool = toolOf(R"js({"command": "cat", "stdout": "showHtml",
            "stdin": "$(CurrentChar)|$(CurrentWordText)|$(CurrentLineText)|$(Selection)|$(BufferText)"})js");
        auto* runner = new ToolRunner(tool, fixture.kit());
        QString captured;
        QObject::connect(runner, &ToolProcess::captured, [&](const QString&, const QString& text) { captured = text; });
        runner->start();
        TestSupport::waitUntil([&] { return !captured.isNull(); });
        return captured;
    };
    const QString plain = runCat();
    EXPECT_EQ(plain, "m|gamma|alpha beta gamma||alpha beta gamma\nsecond line") << qPrintable(plain);
    view->setSelection(6, 10);
    const QString selected = runCat();
    EXPECT_EQ(selected, " |beta|alpha beta gamma|beta|alpha beta gamma\nsecond line") << qPrintable(selected);
    delete view;
}

// The first run that opens the output pane reads the view the user was in,
// not the pane it opens, and leaves the keys going to that view.
TEST(ToolVariables, TheFirstRunIntoTheOutputPaneReadsAndRefocusesTheViewItLeft)
{
    registerActionsOutputPane();
    StandardLayoutScope layouts;
    {
        ActionsWindow fixture({{"global/orvo.variables",
                                TestSupport::readFile(TestSupport::shippedPath("global/orvo.variables"))}});
        fixture.window()->show();
        KitView* kitView = fixture.kit()->openView(QStringLiteral("shell://a"), true, QString(), nullptr);
        ASSERT_TRUE(kitView && kitView->widget());
        auto* text = new TextView(1, kitView->widget());
        auto* box = new QVBoxLayout(kitView->widget());
        box->addWidget(text);
        kitView->widget()->setFocusProxy(text);
        text->forceAppendText(0, "alpha beta gamma");
        text->setSelection(13);
        fixture.window()->activateWindow();
        ASSERT_TRUE(TestSupport::waitUntil([text] { return text->isVisible(); }));
        fixture.kit()->focusActiveView();
        auto keysGoToText = [text] {
            QWidget* focused = QApplication::focusWidget();
            return focused && (focused == text || text->isAncestorOf(focused));
        };
        ASSERT_TRUE(TestSupport::waitUntil(keysGoToText));

        const auto tool = toolOf(R"js({"command": "sh", "arguments": ["-c", "printf 'A[%s]' \"$1\"; cat", "x",
            "$(CurrentWordText)"], "stdin": "S[$(CurrentWordText)]", "stdout": "showOutput"})js");
        QString output;
        ASSERT_GT(fixture.kit()->runTool(tool), 0);
        auto* runner = fixture.kit()->findChild<ToolRunner*>();
        ASSERT_TRUE(runner);
        QObject::connect(runner->process(), &QProcess::readyReadStandardOutput,
                         [&] { output += QString::fromUtf8(runner->process()->readAllStandardOutput()); });
        ASSERT_TRUE(TestSupport::waitUntil([&] { return output.count(']') == 2; }))
            << qPrintable(output);
        EXPECT_EQ(output.toStdString(), "A[gamma]S[gamma]");
        auto* pane = fixture.kit()->findChild<ActionsOutputPane*>();
        ASSERT_TRUE(pane && pane->isVisible());
        QCoreApplication::processEvents();
        EXPECT_TRUE(keysGoToText());
    }
}

} // namespace test_ToolRunnerTest
