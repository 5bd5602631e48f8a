// See CMakeLists.txt for what this measures and prints.
#include "PaneBenchWindow.h"

#include "actions/ToolRunner.h"
#include "app/Tool.h"
#include "panes/OutputPane.h"
#include "panes/ToolMessages.h"
#include "terminal/view/TerminalWindow.h"
#include "text/widgets/TextView.h"

#include <QFile>
#include <QProcess>

#include <cstdio>

namespace {

[[noreturn]] void outputBenchFail(const char* why)
{
    std::fprintf(stderr, "outputbench: %s\n", why);
    std::exit(1);
}

// Compiler-like output: every tenth line a message with file, line and
// column, the rest the kind of text around them.
QByteArray compilerOutput(int lines)
{
    QByteArray out;
    out.reserve(qsizetype(lines) * 48);
    for (int i = 0; i < lines; ++i) {
        if (i % 10 == 3)
            out += "src/module" + QByteArray::number(i % 97) + ".c:" + QByteArray::number(i % 5000 + 1) + ":"
                + QByteArray::number(i % 80 + 1) + ": error: something went wrong here\n";
        else
            out += "  compiling unit " + QByteArray::number(i) + " with the usual flags\n";
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    PaneBenchWindow bench(argc, argv);
    const int lines = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000000;
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("build.log"));
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(compilerOutput(lines)) < 0)
            outputBenchFail("the output file could not be written");
    }
    const QString pattern = QStringLiteral("^(?<path>[^:\\s]+):(?<line>\\d+):(?<column>\\d+)");

    // The peer: grep counting the message lines of the same file.
    QElapsedTimer clock;
    clock.start();
    QProcess grep;
    grep.start(QStringLiteral("grep"), {QStringLiteral("-cE"), QStringLiteral("^[^:[:space:]]+:[0-9]+:[0-9]+"), file});
    grep.waitForFinished(120000);
    const double grepSeconds = double(clock.nsecsElapsed()) / 1e9;
    std::printf("peer_grep_lines_per_s %.0f\n", lines / grepSeconds);
    std::printf("peer_grep_messages %s\n", grep.readAllStandardOutput().trimmed().constData());

    TerminalWindow* kit = bench.kit();
    if (!kit)
        outputBenchFail("no terminal window");
    kit->setPaneVisible(QStringLiteral("OutputPane"), true);
    auto* pane = qobject_cast<OutputPane*>(kit->findPane(QStringLiteral("OutputPane")));
    if (!pane)
        outputBenchFail("no output pane");
    pane->loadIfPending();
    // The window's first frame (every tool bar icon drawn for the first
    // time) is not part of the run: a person's window has long been drawn.
    spinUntil([] { return false; }, 500);

    Json::Value definition(Json::objectValue);
    definition["name"] = "Build";
    definition["command"] = "cat";
    definition["arguments"].append(file.toStdString());
    definition["stdout"] = "showOutput";
    definition["matchs"].append(pattern.toStdString());
    auto tool = std::make_shared<Tool>(definition);
    auto* runner = new ToolRunner(tool, kit);
    bool ended = false;
    QObject::connect(runner, &ToolProcess::captured, [&] { ended = true; });
    QObject::connect(runner, &ToolProcess::errored, [&] { ended = true; });
    Heartbeat heartbeat;
    heartbeat.restart();
    clock.restart();
    runner->start();
    TextView* view = nullptr;
    // The run ends with its line of time and exit code.
    const bool finished = spinUntil(
        [&] {
            view = qobject_cast<TextView*>(pane->toolText(tool->displayName()).value<QObject*>());
            return view && view->lineCount() > lines && view->lineText(view->lineCount() - 1).startsWith("[Finished");
        },
        600000);
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    if (!finished)
        outputBenchFail("the tool's output did not end");
    std::printf("output_append_s %.3f\n", seconds);
    std::printf("output_append_lines_per_s %.0f\n", lines / seconds);
    std::printf("output_gui_worst_stall_ms %lld\n", static_cast<long long>(heartbeat.worstMs()));

    clock.restart();
    int messages = 0;
    for (int line = 0; line < lines; ++line)
        messages += pane->parseMessage(view, line).line > 0;
    const double parseSeconds = double(clock.nsecsElapsed()) / 1e9;
    std::printf("output_parse_lines_per_s %.0f\n", lines / parseSeconds);
    std::printf("output_messages %d\n", messages);
    return 0;
}
