#include "fuzz/TerminalByteHarness.h"

#include "terminal/emulator/CommanderWatcher.h"
#include "terminal/emulator/MemoryTransport.h"
#include "terminal/emulator/OptionsHost.h"
#include "terminal/emulator/SuperCommander.h"
#include "terminal/emulator/Term.h"
#include "terminal/emulator/TermDefinitionList.h"
#include "terminal/emulator/TermScreen.h"
#include "terminal/emulator/TerminalSnapshot.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>
#include <cstdlib>

namespace {

class SilentWatcher : public CommanderWatcher {
public:
    int mapToScreenColumn(QPoint) override { return -1; }
    QPoint mapToScreenPoint(QPoint) override { return QPoint(); }
    int mapToScreenRow(QPoint) override { return -1; }
    QColor requestWindowColor(const QString&, bool) override { return QColor(); }
};

// The shipped types where the build copies them beside the program (the
// fuzzer runs from bin/, the unit tests from tests/), else in the source tree.
const TermDefinitionList& terminalTypes()
{
    static TermDefinitionList list = [] {
        const QString here = QCoreApplication::applicationDirPath();
        QByteArray root = qgetenv("ARDVANE_SOURCE_DIR");
        if (root.isEmpty())
            root = ARDVANE_SOURCE_ROOT;
        const QString folders[] = {here + "/terminal/terms", here + "/../bin/terminal/terms",
            QString::fromLocal8Bit(root) + "/resources/terminal/terms"};
        TermDefinitionList l;
        for (const QString& folder : folders) {
            if (QDir(folder).exists()) {
                l.loadFolder(folder);
                break;
            }
        }
        // Without the types every byte would be text: a run that tests nothing.
        if (!l.find("xterm")) {
            std::fprintf(stderr, "No shipped terminal types beside %s or under %s; build ardvane_resources.\n",
                qPrintable(here), root.constData());
            std::abort();
        }
        return l;
    }();
    return list;
}

} // namespace

TerminalByteOutcome feedTerminalBytes(const uint8_t* data, size_t size)
{
    TerminalByteOutcome outcome;
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "fuzz";
        static char* argv[] = {name, nullptr};
        static QCoreApplication app(argc, argv);
    }
    if (size < 3)
        return outcome;
    // Every shipped type, and one that names no type (all bytes are text).
    static const char* const types[] = {"xterm", "vt220", "vt100", "vt52", "none"};
    static const char* const charsets[] = {"UTF-8", "ISO-8859-1", "GBK", "Shift_JIS"};
    OptionsHost host(&terminalTypes());
    host.setOption("session.term", QByteArray(types[data[0] % 5]));
    host.setOption("session.charset", QByteArray(charsets[(data[0] / 5) % 4]));
    host.setOption("window.autoAdjustRowsAndColumns", (data[0] & 0x80) != 0);
    host.setOption("window.rows", 2 + data[1] % 30);
    host.setOption("window.columns", 8 + data[1] % 50);
    constexpr int scrollbackLimit = 100;
    host.setOption("window.scrollbackLimit", scrollbackLimit);
    const size_t chunk = 1 + data[2] % 64;
    data += 3;
    size -= 3;

    MemoryTransport transport;
    SuperCommander commander(&host, &transport);
    SilentWatcher watcher;
    commander.asyncSetWatcher(&watcher);
    QCoreApplication::processEvents();
    for (size_t at = 0; at < size; at += chunk) {
        size_t n = size - at < chunk ? size - at : chunk;
        transport.push(QByteArray(reinterpret_cast<const char*>(data + at), int(n)));
        commander.bridgeRead();
        // Replies pile up in the transport; the host never reads them.
        transport.takeWritten();
    }
    const TerminalSnapshot& held = commander.core().snapshotInProgress();
    outcome.heldScrolledLines = held.scrolledLineCount;
    outcome.heldScrolledBytes = held.scrolledText.size();
    // Twice the limit in lines before the trim and the line still open, each
    // at most a piece and a row; a cell exports at most 34 code units (base,
    // low surrogate, 32 of marks) of at most three bytes each.
    constexpr int64_t rowBytes = int64_t(Term::maxColumns) * 34 * 3;
    outcome.heldScrolledBytesBound = (2 * scrollbackLimit + 1) * (Term::historyLineBytes + rowBytes);
    QSharedPointer<TerminalSnapshot> snapshot = commander.core().buildSnapshot();
    TermScreen& screen = commander.core().screen();
    outcome.fed = true;
    outcome.rows = screen.rows();
    outcome.columns = screen.columns();
    outcome.cursorRow = screen.cursorRow();
    outcome.cursorColumn = screen.cursorColumn();
    outcome.scrollbackLimit = scrollbackLimit;
    outcome.scrolledLineCount = snapshot->scrolledLineCount;
    if (outcome.cursorRow < 0 || outcome.cursorRow >= outcome.rows || outcome.cursorColumn < 0
        || outcome.cursorColumn >= outcome.columns || outcome.scrolledLineCount > scrollbackLimit
        || outcome.heldScrolledLines > 2 * scrollbackLimit || outcome.heldScrolledBytes > outcome.heldScrolledBytesBound)
        std::abort();
    return outcome;
}
