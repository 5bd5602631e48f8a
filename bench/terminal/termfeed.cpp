// termfeed FILE [--cols N --rows N --scrollback N] [--term NAME] [--dump [--styled]]
//
// Feeds FILE through the terminal's real byte path (transport, commander,
// input-pattern parser, named commands, core, snapshots) with a transport that
// is never connected, in 64 KiB chunks, with the shipped session settings (the
// terminal type and character set new sessions get); the options only set the
// geometry, or another type. Prints the throughput in MB/s by the wall clock,
// then on a second line by the thread's own processor time, which a busy
// machine's other work does not take from it. With --dump it prints the final
// screen instead: one row per line with trailing blanks trimmed, then
// "cursor ROW COL" (1-based). --styled adds what the text alone does not show,
// so that two builds can be compared: "attributes ROW" and the row's runs
// (COLUMN+COUNT:HEX) for each row with a non-zero attribute, then "scrolled
// LINES BYTES DIGEST" over the text and attributes of the scrolled-out lines
// that the view keeps (the last --scrollback lines).
#include "HeadlessWatcher.h"
#include "ScreenDump.h"
#include "BenchContext.h"
#include "app/ProcessSetup.h"

#include "terminal/emulator/NullTransport.h"
#include "terminal/emulator/OptionsHost.h"
#include "terminal/emulator/SuperCommander.h"
#include "terminal/emulator/Term.h"
#include "terminal/emulator/TermDefinitionList.h"
#include "terminal/emulator/TermLine.h"
#include "terminal/emulator/TermScreen.h"
#include "terminal/emulator/TerminalSnapshot.h"

#include "app/JsonFile.h"

#include <json/json.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <ctime>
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

    // Hands the kept lines to f, oldest first: each snapshot with the number of
    // its leading lines that fall outside the limit.
    template <typename F>
    void forEachKept(F f) const
    {
        int64_t skip = std::max<int64_t>(0, lines_ - limit_);
        for (const QSharedPointer<TerminalSnapshot>& snapshot : kept_) {
            const int64_t here = std::min<int64_t>(skip, snapshot->scrolledLineCount);
            f(*snapshot, here);
            skip -= here;
        }
    }

private:
    int limit_;
    int64_t lines_ = 0;
    std::deque<QSharedPointer<TerminalSnapshot>> kept_;
};

// Folds the scrolled-out lines the view keeps into one figure. Snapshots are
// cut where the refresh timer happens to fire (and lines beyond the limit may
// be dropped before a refresh), so only the kept lines count, the text is taken
// as one stream and the attributes as the value of each of its bytes: the
// digest does not depend on where the cuts fell.
class ScrolledDigest {
public:
    // The snapshot's lines after its first skipLines.
    void take(const TerminalSnapshot& snapshot, int64_t skipLines)
    {
        if (snapshot.scrolledLineCount <= skipLines)
            return;
        lines_ += snapshot.scrolledLineCount - skipLines;
        const QByteArray& text = snapshot.scrolledText;
        const Uint64RunStyles* runs = snapshot.scrolledAttributes.get();
        int64_t first = 0;
        for (int64_t k = 0; k < skipLines; ++k)
            first = text.indexOf('\n', int(first)) + 1;
        for (int64_t i = first; i < text.size();) {
            // One lookup per run: the stream is megabytes long.
            uint64_t value = 0;
            int64_t end = text.size();
            if (runs && i < runs->length()) {
                const int32_t r = runs->runFromPosition(i);
                value = runs->valueOfRun(r);
                end = std::min(end, runs->runEnd(r));
            }
            for (; i < end; ++i) {
                mix(uint8_t(text[int(i)]));
                for (int b = 0; b < 64; b += 8)
                    mix(uint8_t(value >> b));
            }
        }
        bytes_ += text.size() - first;
    }
    void print() const { std::printf("scrolled %" PRId64 " %" PRId64 " %016" PRIx64 "\n", lines_, bytes_, hash_); }

private:
    void mix(uint8_t byte)
    {
        hash_ ^= byte;
        hash_ *= 0x100000001b3ull;
    }
    int64_t lines_ = 0;
    int64_t bytes_ = 0;
    uint64_t hash_ = 0xcbf29ce484222325ull;
};

// The attribute runs of a row; empty when every cell has attribute 0.
QByteArray rowAttributes(const TermLine& line)
{
    QByteArray out;
    for (int a = 0; a < line.length();) {
        const int b = line.runEnd(a, line.length());
        const TermAttributes value = line.cells[size_t(a)].attributes;
        if (value != 0)
            out += ' ' + QByteArray::number(a) + '+' + QByteArray::number(b - a) + ':' + QByteArray::number(qulonglong(value), 16);
        a = b;
    }
    return out;
}

// The shipped default session settings, as new sessions get them.
bool applyShippedSettings(OptionsHost& host, const QString& path)
{
    Json::Value settings;
    if (!readJsonFile(path, settings) || !settings.isObject())
        return false;
    for (const std::string& key : settings.getMemberNames()) {
        const Json::Value& value = settings[key];
        QVariant option;
        if (value.isBool())
            option = value.asBool();
        else if (value.isInt())
            option = value.asInt();
        else if (value.isString())
            option = QString::fromStdString(value.asString());
        else
            continue;
        host.setOption(QByteArray::fromStdString(key), option);
    }
    return true;
}

double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + now.tv_nsec / 1e9;
}

int usage()
{
    std::fprintf(stderr,
        "usage: termfeed FILE [--cols N --rows N --scrollback N] [--term NAME] [--dump [--styled]]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    setUpProcess();
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString file;
    int columns = 80, rows = 24, scrollback = 10000;
    QByteArray termName;
    bool dump = false;
    bool styled = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        bool ok = true;
        if (a == "--dump")
            dump = true;
        else if (a == "--styled")
            styled = true;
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
    if (file.isEmpty() || (styled && !dump))
        return usage();
    BenchContext::requireReadable("termfeed", file);
    // The standard output (figures by position, or a screen dump) is read by scripts.
    BenchContext::print(BenchContext::describe(file), QStringLiteral("vtermfeed, xterm.js (terminal/run_peers)"),
                        stderr);
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "termfeed: cannot open %s: %s\n", qPrintable(file), qPrintable(in.errorString()));
        return 1;
    }
    const QByteArray bytes = in.readAll();

    TermDefinitionList definitions;
    const QString folder = QCoreApplication::applicationDirPath() + "/terminal/terms";
    definitions.loadFolder(folder);
    OptionsHost host(&definitions);
    const QString shipped = QCoreApplication::applicationDirPath() + "/terminal/configs/session.config";
    if (!applyShippedSettings(host, shipped)) {
        std::fprintf(stderr, "termfeed: cannot read the shipped session settings %s\n", qPrintable(shipped));
        return 1;
    }
    if (termName.isEmpty())
        termName = host.option("session.term").toByteArray();
    // Without its type the terminal would take every byte for text: a figure
    // of nothing.
    if (!definitions.find(termName)) {
        std::fprintf(stderr, "termfeed: no terminal type %s in %s\n", termName.constData(), qPrintable(folder));
        return 1;
    }
    host.setOption("session.term", termName);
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
    const double cpuStart = threadSeconds();
    timer.start();
    for (int at = 0; at < bytes.size(); at += chunk) {
        // The chunks are views of the loaded file, as the peers are fed: the
        // figure is the terminal's, not that of copying the input around.
        transport.deliver(QByteArray::fromRawData(bytes.constData() + at, std::min(chunk, bytes.size() - at)));
        commander.bridgeRead();
    }
    commander.core().refreshScreen();
    const double seconds = timer.nsecsElapsed() / 1e9;
    const double cpuSeconds = threadSeconds() - cpuStart;

    if (dump) {
        TermScreen& screen = commander.core().screen();
        std::fputs(dumpScreen(screen).constData(), stdout);
        if (styled) {
            for (int r = 0; r < screen.rows(); ++r) {
                const QByteArray runs = rowAttributes(screen.lineAt(r));
                if (!runs.isEmpty())
                    std::printf("attributes %d%s\n", r + 1, runs.constData());
            }
            ScrolledDigest digest;
            keeper.forEachKept([&digest](const TerminalSnapshot& snapshot, int64_t skip) { digest.take(snapshot, skip); });
            digest.print();
        }
    } else {
        std::printf("%.1f\n%.1f\n", bytes.size() / 1e6 / seconds, bytes.size() / 1e6 / cpuSeconds);
    }
    return 0;
}
