// termhost [--cols N --rows N] [--term NAME] -- COMMAND...
//
// Runs COMMAND in a pseudo terminal through the real local-shell transport,
// its commander and the emulator, with no window. The terminal answers the
// program's queries itself; this tool's standard input is passed to the
// program as typed; when the program exits, the final screen is printed as
// termfeed --dump prints it (rows with trailing blanks trimmed, then
// "cursor ROW COL"), the exit text goes to standard error, and the tool ends
// with the program's exit code.
#include "HeadlessWatcher.h"
#include "ScreenDump.h"
#include "BenchContext.h"
#include "app/ProcessSetup.h"

#include "terminal/emulator/OptionsHost.h"
#include "terminal/emulator/Term.h"
#include "terminal/emulator/TermDefinitionList.h"
#include "terminal/emulator/TermScreen.h"
#include "transport/ShellBridge.h"
#include "transport/ShellCommander.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace {

// The session the transport and the commander belong to: their parent, and
// the host that answers their options.
class HostSession : public QObject, public OptionsHost {
public:
    using OptionsHost::OptionsHost;
};

int usage()
{
    std::fprintf(stderr, "usage: termhost [--cols N --rows N] [--term NAME] -- COMMAND...\n");
    return 2;
}

// The program's code from the exit text ("Process exited with code 3" or
// "... 0xff").
int exitCode(const QString& text)
{
    const QString number = text.section(' ', -1);
    bool ok = false;
    const int code = number.startsWith("0x") ? number.mid(2).toInt(&ok, 16) : number.toInt(&ok);
    return ok ? code : 1;
}

} // namespace

int main(int argc, char** argv)
{
    setUpProcess();
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    // The standard output is a screen dump or the figures run_peers reads.
    const QString commandLine = args.mid(args.indexOf(QStringLiteral("--")) + 1).join(QLatin1Char(' '));
    BenchContext::print(QStringLiteral("the output of: ") + commandLine,
                        QStringLiteral("script(1) (termhost/run_peers)"), stderr);
    int columns = 80, rows = 24;
    QByteArray termName = "xterm";
    QStringList command;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        bool ok = true;
        if (a == "--") {
            command = args.mid(i + 1);
            break;
        }
        if (a == "--cols" && i + 1 < args.size())
            columns = args[++i].toInt(&ok);
        else if (a == "--rows" && i + 1 < args.size())
            rows = args[++i].toInt(&ok);
        else if (a == "--term" && i + 1 < args.size())
            termName = args[++i].toUtf8();
        else
            return usage();
        if (!ok || columns < 1 || rows < 2)
            return usage();
    }
    if (command.isEmpty())
        return usage();

    TermDefinitionList definitions;
    const QString folder = QCoreApplication::applicationDirPath() + "/terminal/terms";
    definitions.loadFolder(folder);
    if (!definitions.find(termName)) {
        std::fprintf(stderr, "termhost: no terminal type %s in %s\n", termName.constData(), qPrintable(folder));
        return 1;
    }
    HostSession session(&definitions);
    session.setOption("session.protocol", "Shell");
    session.setOption("session.term", termName);
    session.setOption("session.charset", "UTF-8");
    session.setOption("window.rows", rows);
    session.setOption("window.columns", columns);

    // Children of the session, as the session layer creates them; destroyed
    // before it in this order.
    auto* bridge = new ShellBridge(&session);
    ShellCommander commander(&session, bridge);
    HeadlessWatcher watcher;
    commander.asyncSetWatcher(&watcher);
    QCoreApplication::processEvents();
    QObject::connect(bridge, &TermTransport::readyRead, &commander, &SuperCommander::bridgeRead);

    int result = 0;
    QObject::connect(bridge, QOverload<int, QString>::of(&SuperBridge::error), &app,
        [&](int, const QString& text) {
            std::fprintf(stderr, "termhost: %s\n", qPrintable(text));
            if (bridge->state() != Tovik::Unconnected && !text.contains("exited"))
                return;
            // The exit reaches the transport after everything the program
            // printed; the commander has read it all by now.
            commander.bridgeRead();
            commander.core().refreshScreen();
            if (text.contains("exited")) {
                std::fputs(dumpScreen(commander.core().screen()).constData(), stdout);
                result = exitCode(text);
            } else {
                result = 127;
            }
            QCoreApplication::exit(result);
        });

    // What arrives on our standard input is typed into the program.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &commander, [&] {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n > 0)
            commander.write(QByteArray(buffer, int(n)));
        else if (n == 0 || errno != EINTR)
            input.setEnabled(false);
    });

    bridge->applyOption("process.arguments", QVariant(command.mid(1)));
    bridge->start(command.first(), 0);
    const int code = app.exec();
    bridge->stop();
    std::fflush(stdout);
    return code;
}
