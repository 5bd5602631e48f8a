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

#include <cstdlib>

namespace {

class SilentWatcher : public CommanderWatcher {
public:
    int mapToScreenColumn(QPoint) override { return -1; }
    QPoint mapToScreenPoint(QPoint) override { return QPoint(); }
    int mapToScreenRow(QPoint) override { return -1; }
    QColor requestWindowColor(const QString&, bool) override { return QColor(); }
};

const TermDefinitionList& terminalTypes()
{
    static TermDefinitionList list = [] {
        TermDefinitionList l;
        QByteArray root = qgetenv("ARDVANE_SOURCE_DIR");
        l.loadFolder(QString::fromUtf8(root.isEmpty() ? QByteArray(ARDVANE_SOURCE_ROOT) : root)
            + "/resources/terminal/terms");
        return l;
    }();
    return list;
}

} // namespace

void feedTerminalBytes(const uint8_t* data, size_t size)
{
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "fuzz";
        static char* argv[] = {name, nullptr};
        static QCoreApplication app(argc, argv);
    }
    if (size < 3)
        return;
    // Every shipped type, and one that names no type (all bytes are text).
    static const char* const types[] = {"xterm", "vt220", "vt100", "vt52", "none"};
    static const char* const charsets[] = {"UTF-8", "ISO-8859-1", "GBK", "Shift_JIS"};
    OptionsHost host(&terminalTypes());
    host.setOption("session.term", QByteArray(types[data[0] % 5]));
    host.setOption("session.charset", QByteArray(charsets[(data[0] / 5) % 4]));
    host.setOption("window.autoAdjustRowsAndColumns", (data[0] & 0x80) != 0);
    host.setOption("window.rows", 2 + data[1] % 30);
    host.setOption("window.columns", 8 + data[1] % 50);
    host.setOption("window.scrollbackLimit", 100);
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
    QSharedPointer<TerminalSnapshot> snapshot = commander.core().buildSnapshot();
    TermScreen& screen = commander.core().screen();
    if (screen.cursorRow() < 0 || screen.cursorRow() >= screen.rows() || screen.cursorColumn() < 0
        || screen.cursorColumn() >= screen.columns())
        std::abort();
}
