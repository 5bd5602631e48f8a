// See CMakeLists.txt for what this measures and prints.
#include "PaneBenchWindow.h"
#include "BenchContext.h"
#include "app/ProcessSetup.h"

#include "actions/ToolRunner.h"
#include "app/Tool.h"
#include "panes/OutputPane.h"
#include "panes/ToolMessages.h"
#include "terminal/view/TerminalWindow.h"
#include "text/widgets/TextView.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

[[noreturn]] void outputBenchFail(const char* why)
{
    std::fprintf(stderr, "outputbench: %s\n", why);
    std::exit(1);
}

// Compiler-like output: every tenth line a message with file, line and
// column, the rest the kind of text around them. An extra row: no one's
// output is this regular.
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

// What grep -rn prints over the system's headers, its first lines: paths,
// line numbers and every kind of C text.
QByteArray headerGrepOutput(int lines)
{
    QProcess grep;
    grep.start(QStringLiteral("grep"), {QStringLiteral("-rn"), QStringLiteral("."), QStringLiteral("/usr/include")});
    QByteArray out;
    int count = 0;
    while (count < lines && grep.waitForReadyRead(30000)) {
        const QByteArray more = grep.readAllStandardOutput();
        count += int(std::count(more.begin(), more.end(), '\n'));
        out += more;
    }
    grep.kill();
    grep.waitForFinished(5000);
    int cut = 0;
    for (int k = 0; k < lines && cut >= 0; ++k)
        cut = out.indexOf('\n', cut) + 1;
    if (cut > 0)
        out.truncate(cut);
    return out;
}

// The peer: cat writes the file into a pipe that grep -cE reads, counting
// the lines that the pane's pattern would call messages. Seconds.
double peerSeconds(const QString& file)
{
    QProcess cat;
    QProcess grep;
    cat.setStandardOutputProcess(&grep);
    grep.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    grep.start(QStringLiteral("grep"), {QStringLiteral("-cE"), QStringLiteral("^[^:]+:[0-9]+:[0-9]+:")});
    cat.start(QStringLiteral("cat"), {file});
    cat.waitForFinished(600000);
    grep.waitForFinished(600000);
    return double(clock.nsecsElapsed()) / 1e9;
}

struct Run {
    double seconds = 0;
    qint64 worstStallMs = 0;
    TextView* view = nullptr;
};

// A tool whose output goes to the output pane cats the file, as a person's
// tool would print it; the run ends with its closing line.
Run paneRun(TerminalWindow* kit, OutputPane* pane, const QString& file, int lines)
{
    Json::Value definition(Json::objectValue);
    definition["name"] = "Build";
    definition["command"] = "cat";
    definition["arguments"].append(file.toStdString());
    definition["stdout"] = "showOutput";
    // The pattern of the shipped C tools.
    definition["matchs"].append("^(?<path>[^:\\n]+):(?<line>\\d+):(?<column>\\d+):");
    auto tool = std::make_shared<Tool>(definition);
    auto* runner = new ToolRunner(tool, kit);
    Heartbeat heartbeat;
    heartbeat.restart();
    QElapsedTimer clock;
    clock.start();
    runner->start();
    // Nothing is asked of the view until the process has ended: the wait
    // must cost the window nothing while the output streams in.
    bool ended = false;
    if (runner->process())
        QObject::connect(runner->process(), QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished),
            [&ended] { ended = true; });
    Run run;
    // The loop sleeps between events as the program's does: a loop that
    // spins would take a processor from the tool on a busy machine.
    bool finished = false;
    while (!finished && clock.elapsed() < 600000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (!ended)
            continue;
        run.view = qobject_cast<TextView*>(pane->toolText(tool->displayName()).value<QObject*>());
        finished = run.view && run.view->lineCount() > lines
            && run.view->lineText(run.view->lineCount() - 1).startsWith("[Finished");
    }
    run.seconds = double(clock.nsecsElapsed()) / 1e9;
    run.worstStallMs = heartbeat.worstMs();
    if (!finished)
        outputBenchFail("the tool's output did not end");
    runner->deleteLater();
    return run;
}

int usage()
{
    std::fprintf(stderr, "usage: outputbench [FILE | --generated LINES] [--rounds N]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    setUpProcess();
    PaneBenchWindow bench(argc, argv);
    QString source;
    int generated = 0;
    int rounds = 3;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--generated") && i + 1 < argc)
            generated = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (argv[i][0] != '-' && source.isEmpty())
            source = QString::fromLocal8Bit(argv[i]);
        else
            return usage();
    }
    if (!source.isEmpty())
        BenchContext::requireReadable("outputbench", source);
    QTemporaryDir folder;
    QString file = source;
    QByteArray corpus;
    if (file.isEmpty()) {
        file = folder.filePath(QStringLiteral("tool.out"));
        const QByteArray bytes = generated > 0 ? compilerOutput(generated) : headerGrepOutput(2500000);
        QFile out(file);
        if (bytes.isEmpty() || !out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
            outputBenchFail("the output file could not be written");
        corpus = generated > 0 ? QByteArray("generated compiler-like lines") : QByteArray("grep -rn . /usr/include");
    } else {
        corpus = "the file " + source.toLocal8Bit();
    }
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        outputBenchFail("the output file could not be read");
    const QByteArray bytes = in.readAll();
    const int lines = int(std::count(bytes.begin(), bytes.end(), '\n'));
    const QString described =
        QStringLiteral("%1: %2 lines, %3 bytes").arg(QString::fromLocal8Bit(corpus)).arg(lines).arg(bytes.size());
    BenchContext::print(described, QStringLiteral("cat | grep -cE"));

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

    // Ours and the peer in turn; each keeps its best round, the stall its
    // worst.
    double peerBest = 1e30;
    double oursBest = 1e30;
    qint64 worstStall = 0;
    TextView* view = nullptr;
    for (int round = 0; round < rounds; ++round) {
        const double peer = peerSeconds(file);
        peerBest = std::min(peerBest, peer);
        const Run run = paneRun(kit, pane, file, lines);
        std::printf("round %d: peer %.3f s, ours %.3f s, worst stall %lld ms\n", round + 1, peer, run.seconds,
            static_cast<long long>(run.worstStallMs));
        oursBest = std::min(oursBest, run.seconds);
        worstStall = std::max(worstStall, run.worstStallMs);
        view = run.view;
    }
    std::printf("peer_grep_pipe_s %.3f\n", peerBest);
    std::printf("output_append_s %.3f\n", oursBest);
    std::printf("output_over_peer %.2f\n", oursBest / peerBest);
    std::printf("output_append_lines_per_s %.0f\n", lines / oursBest);
    std::printf("output_gui_worst_stall_ms %lld\n", static_cast<long long>(worstStall));

    QElapsedTimer clock;
    clock.start();
    int messages = 0;
    for (int line = 0; line < lines; ++line)
        messages += pane->parseMessage(view, line).line > 0;
    const double parseSeconds = double(clock.nsecsElapsed()) / 1e9;
    std::printf("output_parse_lines_per_s %.0f\n", lines / parseSeconds);
    std::printf("output_messages %d\n", messages);
    return 0;
}
