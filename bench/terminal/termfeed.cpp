// termfeed FILE [--cols N --rows N --scrollback N] [--term NAME] [--dump]
//
// Feeds FILE through the terminal's real byte path (transport, commander,
// input-pattern parser, named commands, core, snapshots) with a transport that
// is never connected, in 64 KiB chunks. Prints the throughput in MB/s, or with
// --dump the final screen: one row per line with trailing blanks trimmed, then
// "cursor ROW COL" (1-based).
#include "terminal/emulator/CommanderWatcher.h"
#include "terminal/emulator/NullTransport.h"
#include "terminal/emulator/OptionsHost.h"
#include "terminal/emulator/SuperCommander.h"
#include "terminal/emulator/Term.h"
#include "terminal/emulator/TermDefinitionList.h"
#include "terminal/emulator/TermLine.h"
#include "terminal/emulator/TermScreen.h"
#include "terminal/emulator/TerminalSnapshot.h"
#include "terminal/emulator/Utf8.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <deque>

namespace {

// Stands in for the view: keeps the scrolled-out text of the last N lines,
// as the document behind the terminal view does.
class ScrollbackKeeper {
public:
    explicit ScrollbackKeeper(int limit)
        : limit_(limit)
    {
    }
    void take(const QSharedPointer<TerminalSnapshot>& snapshot)
    {
        if (snapshot->scrolledLineCount == 0)
            return;
        kept_.push_back(snapshot);
        lines_ += snapshot->scrolledLineCount;
        while (!kept_.empty() && lines_ - kept_.front()->scrolledLineCount >= limit_) {
            lines_ -= kept_.front()->scrolledLineCount;
            kept_.pop_front();
        }
    }

private:
    int limit_;
    int64_t lines_ = 0;
    std::deque<QSharedPointer<TerminalSnapshot>> kept_;
};

// There is no view to ask: every question gets the answer of an absent view.
class HeadlessWatcher : public CommanderWatcher {
public:
    int mapToScreenColumn(QPoint) override { return -1; }
    QPoint mapToScreenPoint(QPoint) override { return QPoint(); }
    int mapToScreenRow(QPoint) override { return -1; }
    QColor requestWindowColor(const QString&, bool) override { return QColor(); }
};

// An empty cell and the left half of a wide character print nothing of their
// own; blanks at the end of a row are dropped.
QByteArray rowText(const TermLine& line)
{
    QByteArray out;
    Utf8::appendCells(line, 0, line.contentLength(false), out);
    while (out.endsWith(' '))
        out.chop(1);
    return out;
}

int usage()
{
    std::fprintf(stderr, "usage: termfeed FILE [--cols N --rows N --scrollback N] [--term NAME] [--dump]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString file;
    int columns = 80, rows = 24, scrollback = 10000;
    QByteArray termName = "xterm";
    bool dump = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        bool ok = true;
        if (a == "--dump")
            dump = true;
        else if (a == "--cols" && i + 1 < args.size())
            columns = args[++i].toInt(&ok);
        else if (a == "--rows" && i + 1 < args.size())
            rows = args[++i].toInt(&ok);
        else if (a == "--scrollback" && i + 1 < args.size())
            scrollback = args[++i].toInt(&ok);
        else if (a == "--term" && i + 1 < args.size())
            termName = args[++i].toUtf8();
        else if (!a.startsWith("--") && file.isEmpty())
            file = a;
        else
            return usage();
        if (!ok)
            return usage();
    }
    if (file.isEmpty())
        return usage();
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "termfeed: cannot open %s: %s\n", qPrintable(file), qPrintable(in.errorString()));
        return 1;
    }
    const QByteArray bytes = in.readAll();

    TermDefinitionList definitions;
    definitions.loadFolder(QCoreApplication::applicationDirPath() + "/terminal/terms");
    OptionsHost host(&definitions);
    host.setOption("session.term", termName);
    host.setOption("session.charset", "UTF-8");
    host.setOption("window.rows", rows);
    host.setOption("window.columns", columns);
    host.setOption("window.scrollbackLimit", scrollback);
    NullTransport transport;
    SuperCommander commander(&host, &transport);
    ScrollbackKeeper keeper(scrollback);
    QObject::connect(&commander, &SuperCommander::screenChanged, &commander,
        [&keeper](const QSharedPointer<TerminalSnapshot>& snapshot) { keeper.take(snapshot); });
    HeadlessWatcher watcher;
    commander.asyncSetWatcher(&watcher);
    QCoreApplication::processEvents();

    constexpr int chunk = 64 * 1024;
    QElapsedTimer timer;
    timer.start();
    for (int at = 0; at < bytes.size(); at += chunk) {
        transport.deliver(bytes.mid(at, chunk));
        commander.bridgeRead();
    }
    commander.core().refreshScreen();
    const double seconds = timer.nsecsElapsed() / 1e9;

    if (dump) {
        TermScreen& screen = commander.core().screen();
        for (int r = 0; r < screen.rows(); ++r)
            std::printf("%s\n", rowText(screen.lineAt(r)).constData());
        std::printf("cursor %d %d\n", screen.cursorRow() + 1, screen.cursorColumn() + 1);
    } else {
        std::printf("%.1f\n", bytes.size() / 1e6 / seconds);
    }
    return 0;
}
