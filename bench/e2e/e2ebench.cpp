// See CMakeLists.txt for what this measures and prints.
#include "StallLog.h"

#include "app/ApplicationTheme.h"
#include "app/SuperApplication.h"
#include "kit/KitClasses.h"
#include "kit/KitFactory.h"
#include "kit/MainWindow.h"
#include "lang/grammar/ColorSchemeFactory.h"
#include "session/CTerminalConfig.h"
#include "terminal/view/TerminalView.h"
#include "terminal/view/TerminalWindow.h"
#include "text/layout/StandardLayoutFactory.h"

#include <json/value.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

const char* const readyPrompt = "E2E_READY$";

long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// Runs the event loop until done() holds, asking every few milliseconds. The
// loop sleeps in between, as the program's own does: asking without pause
// would keep the GUI thread busy all along and have the scheduler put it
// behind the threads it competes with, so that the heartbeat measured the
// bench's own polling.
bool waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    if (done())
        return true;
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    bool held = false;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        held = done();
        if (held || clock.elapsed() > timeoutMs)
            loop.quit();
    });
    look.start(5);
    loop.exec();
    return held;
}

// The tab's last lines that hold text, as the screen shows them.
QString lastLines(TerminalView* view, int count)
{
    QStringList shown;
    for (qlonglong line = view->lineCount() - 1; line >= 0 && shown.size() < count; --line) {
        const QString text = view->lineText(line).trimmed();
        if (!text.isEmpty() || !shown.isEmpty())
            shown.prepend(text);
    }
    return shown.join(QLatin1Char('\n'));
}

bool promptBack(TerminalView* view, const QString& marker)
{
    const QString tail = lastLines(view, 3);
    return tail.contains(marker + QLatin1Char('\n') + QLatin1String(readyPrompt));
}

} // namespace

int main(int argc, char** argv)
{
    static StandardLayoutFactory layoutFactory;
    LayoutFactory::install(&layoutFactory);
    QTemporaryDir profiles;
    qputenv("ARDVANE_PROFILES", profiles.path().toLocal8Bit());
    SuperApplication app(argc, argv, SuperApplication::StartUp::Manual);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty() || (args[0] == QLatin1String("run") && args.size() < 2)) {
        std::fprintf(stderr, "usage: e2ebench run COMMAND | serve\n");
        return 2;
    }
    app.setWindowFactory([] { return new MainWindow; });
    app.setQuitOnLastWindowClosed(false);
    ApplicationTheme::instance()->setColorSchemeFactory(colorSchemeFactory());
    app.setup(nullptr);
    KitClasses::registerWindow<TerminalWindow>(QStringLiteral("Terminal"));
    KitClasses::registerView<TerminalView>(QStringLiteral("Terminal"));
    app.initialize();

    CTerminalConfig* store = CTerminalConfig::instance();
    Json::Value session(Json::objectValue);
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    session["session.uuid"] = uuid.toStdString();
    session["session.label"] = "bench";
    session["session.protocol"] = "Shell";
    session["session.target"] = "/bin/sh";
    session["session.term"] = "xterm";
    session["window.rows"] = 40;
    session["window.columns"] = 120;
    // A bounded scrollback, so that memory has a ceiling to stay at.
    session["window.scrollbackLimit"] = 100000;
    session["process.environment"] = (QStringLiteral("PS1=") + readyPrompt + QLatin1Char(' ')).toStdString();
    store->appendSession(session);

    auto* main = qobject_cast<MainWindow*>(app.windows().value(0));
    auto* kit = main ? qobject_cast<TerminalWindow*>(main->findKit(QStringLiteral("Terminal"))) : nullptr;
    if (!kit)
        return 1;
    main->setGeometry(0, 0, 1400, 900);
    auto* view = dynamic_cast<TerminalView*>(kit->newView(uuid, true, QStringLiteral("Last"), nullptr));
    if (!view || !waitUntil([view] { return view->canWrite() && lastLines(view, 1) == QLatin1String(readyPrompt); }, 20000)) {
        std::fprintf(stderr, "the shell tab did not come up: %s\n", view ? qPrintable(lastLines(view, 3)) : "no tab");
        return 1;
    }

    if (args[0] == QLatin1String("serve")) {
        // A blinking caret would change the window with no key at all; the
        // peer's cursor does not blink either.
        view->setCaretBlink(false);
        view->write(QStringLiteral("cat\r"));
        std::printf("%llu\n", static_cast<unsigned long long>(main->winId()));
        std::fflush(stdout);
        QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
        QObject::connect(&input, &QSocketNotifier::activated, &app, [&app, &input, kit] {
            char byte;
            if (::read(STDIN_FILENO, &byte, 1) > 0)
                return;
            // An ended input stays readable: left on, it would spin while the window closes.
            input.setEnabled(false);
            kit->setOption("kit.askBeforeCloseWindow", false);
            app.exit();
        });
        return app.exec();
    }

    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    long peak = 0;
    // E2E_STALL_MS=N prints what ran in each heartbeat gap over N ms, and
    // E2E_SLOW_MS=M each event that took more than M ms of CPU time.
    std::unique_ptr<StallLog> stalls;
    if (const int threshold = qEnvironmentVariableIntValue("E2E_STALL_MS"))
        stalls = std::make_unique<StallLog>(threshold, qEnvironmentVariableIntValue("E2E_SLOW_MS"));
    QTimer heartbeat;
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        if (stalls)
            stalls->beat();
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
        peak = std::max(peak, residentKiB());
    });
    const long startRss = residentKiB();
    clock.start();
    heartbeat.start(5);
    view->write(args[1] + QStringLiteral("; echo E2E_''DONE\r"));
    const bool done = waitUntil(
        [view, &stalls] {
            if (stalls)
                stalls->note("promptBack check");
            return promptBack(view, QStringLiteral("E2E_DONE"));
        },
        600000);
    const double seconds = clock.elapsed() / 1000.0;
    heartbeat.stop();
    stalls.reset();
    if (!done)
        return 1;
    std::printf("%.3f %lld %ld %ld %ld\n", seconds, static_cast<long long>(longest), startRss, peak, residentKiB());
    std::fflush(stdout);
    // Nobody is there to answer the question before closing the tab.
    kit->setOption("kit.askBeforeCloseWindow", false);
    app.exit();
    return 0;
}
