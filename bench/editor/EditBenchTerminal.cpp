// The terminal mode of editbench: the output of `seq 1 LINES` through the
// terminal's byte path (transport, commander, parser, core, snapshots), every
// snapshot applied to an editor's terminal content whose scrollback is capped
// at N lines (--cap -1: no cap, as shipped). --history MIB keeps at most MIB of
// the scrollback in memory and the rest in a temporary file, as a terminal tab
// does (64); without it the whole scrollback stays in memory. Prints
// lines_per_s and peak_rss_mib; the point is that the memory stays flat once
// the cap or the history's budget is reached, whatever LINES is.
#include "EditBenchEditor.h"
#include "EditBenchModes.h"

#include "terminal/emulator/CommanderWatcher.h"
#include "terminal/emulator/NullTransport.h"
#include "terminal/emulator/OptionsHost.h"
#include "terminal/emulator/SuperCommander.h"
#include "terminal/emulator/Term.h"
#include "terminal/emulator/TermDefinitionList.h"
#include "terminal/emulator/TerminalSnapshot.h"
#include "text/document/Document.h"

#include <QColor>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPoint>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>

namespace {

class HeadlessWatcher : public CommanderWatcher {
public:
    int mapToScreenColumn(QPoint) override { return -1; }
    QPoint mapToScreenPoint(QPoint) override { return QPoint(); }
    int mapToScreenRow(QPoint) override { return -1; }
    QColor requestWindowColor(const QString&, bool) override { return QColor(); }
};

double peakRssMib()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0; // KiB on Linux
}

int usage()
{
    std::fprintf(stderr, "usage: editbench terminal LINES --cap N [--history MIB]\n");
    return 2;
}

} // namespace

int runTerminalBench(const QStringList& arguments)
{
    int64_t lines = -1;
    int64_t cap = 10000;
    int64_t historyMib = 0;
    for (int i = 0; i < arguments.size(); ++i) {
        bool ok = true;
        if (arguments.at(i) == QLatin1String("--cap") && i + 1 < arguments.size())
            cap = arguments.at(++i).toLongLong(&ok);
        else if (arguments.at(i) == QLatin1String("--history") && i + 1 < arguments.size())
            historyMib = arguments.at(++i).toLongLong(&ok);
        else if (lines < 0)
            lines = static_cast<int64_t>(arguments.at(i).toDouble(&ok)); // 1e7 is accepted
        else
            return usage();
        if (!ok)
            return usage();
    }
    if (lines <= 0 || cap == 0 || historyMib < 0)
        return usage();

    TermDefinitionList definitions;
    const QString folder = QCoreApplication::applicationDirPath() + "/terminal/terms";
    definitions.loadFolder(folder);
    if (!definitions.find("xterm")) {
        std::fprintf(stderr, "editbench: no terminal type xterm in %s\n", qPrintable(folder));
        return 1;
    }
    OptionsHost host(&definitions);
    host.setOption("session.term", QByteArray("xterm"));
    host.setOption("session.charset", "UTF-8");
    host.setOption("window.rows", 24);
    host.setOption("window.columns", 80);
    host.setOption("window.scrollbackLimit", static_cast<qlonglong>(cap));
    NullTransport transport;
    SuperCommander commander(&host, &transport);

    EditBenchEditor editor;
    editor.applyContentKind(Editor::TerminalContent);
    editor.document()->setLineLimit(cap);
    QTemporaryDir historyFolder;
    if (historyMib > 0)
        editor.document()->keepHistoryInFile([&historyFolder] { return historyFolder.path(); }, historyMib << 20);
    int64_t snapshots = 0;
    QObject::connect(&commander, &SuperCommander::screenChanged, &commander,
                     [&editor, &snapshots](const QSharedPointer<TerminalSnapshot>& snapshot) {
                         editor.terminalSnapshotText(*snapshot);
                         ++snapshots;
                     });
    HeadlessWatcher watcher;
    commander.asyncSetWatcher(&watcher);
    QCoreApplication::processEvents();

    // The numbers are made chunk by chunk, so that the input never holds
    // more than one chunk whatever LINES is.
    constexpr int kChunk = 64 * 1024;
    QByteArray chunk;
    chunk.reserve(kChunk + 32);
    QElapsedTimer timer;
    timer.start();
    for (int64_t n = 1; n <= lines; ++n) {
        chunk += QByteArray::number(static_cast<qlonglong>(n));
        chunk += "\r\n";
        if (chunk.size() >= kChunk || n == lines) {
            transport.deliver(chunk);
            commander.bridgeRead();
            // One refresh per chunk stands in for the coalescing timer.
            commander.core().refreshScreen();
            chunk.clear();
        }
    }
    const double seconds = timer.nsecsElapsed() / 1e9;

    std::printf("lines %lld\n", static_cast<long long>(lines));
    std::printf("cap %lld\n", static_cast<long long>(cap));
    std::printf("snapshots %lld\n", static_cast<long long>(snapshots));
    std::printf("counted_lines %lld\n", static_cast<long long>(editor.document()->countedLines()));
    std::printf("lines_per_s %.0f\n", static_cast<double>(lines) / seconds);
    std::printf("peak_rss_mib %.1f\n", peakRssMib());
    std::fflush(stdout);
    return 0;
}
