/*
 * Starts the whole application offscreen with a terminal window, opens sessions in it and measures
 * how long the event loop stalls. Construction registers the kit's classes before the application
 * initializes; openSession then waits in spinUntil, which keeps events running. A Heartbeat
 * started by the caller records the longest gap between its timer ticks.
 */
#include "PaneBenchWindow.h"

#include "app/SuperApplication.h"
#include "kit/KitClasses.h"
#include "kit/MainWindow.h"
#include "panes/OutputPane.h"
#include "panes/SenderPane.h"
#include "session/CTerminalConfig.h"
#include "terminal/view/TerminalView.h"
#include "terminal/view/TerminalWindow.h"
#include "text/layout/StandardLayoutFactory.h"

#include <QUuid>

#include <algorithm>

PaneBenchWindow::PaneBenchWindow(int& argc, char** argv)
{
    // Static, so the factory outlives the window and everything laid out with it.
    static StandardLayoutFactory layoutFactory;
    LayoutFactory::install(&layoutFactory);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("ARDVANE_PROFILES", profiles_.path().toLocal8Bit());
    app_ = std::make_unique<SuperApplication>(argc, argv, SuperApplication::StartUp::Manual);
    app_->setWindowFactory([] { return new MainWindow; });
    // Closing the window must not end the event loop, which the destructor still needs while
    // sessions finish.
    app_->setQuitOnLastWindowClosed(false);
    app_->setup(nullptr);
    KitClasses::registerWindow<TerminalWindow>(kitNameOf(KitKind::Terminal));
    KitClasses::registerView<TerminalView>(kitNameOf(KitKind::Terminal));
    KitClasses::registerPane<OutputPane>(QStringLiteral("OutputPane"));
    KitClasses::registerPane<SenderPane>(QStringLiteral("SenderPane"), {QStringLiteral("TerminalWindow")});
    app_->initialize();
    auto* main = qobject_cast<MainWindow*>(app_->windows().value(0));
    // Stays null when no main window or terminal kit came up; openSession and the destructor check
    // for that.
    kit_ = main ? qobject_cast<TerminalWindow*>(main->findKit(kitNameOf(KitKind::Terminal))) : nullptr;
    if (main)
        main->setGeometry(0, 0, 1200, 800);
}

PaneBenchWindow::~PaneBenchWindow()
{
    if (kit_) {
        // Sessions end on their own threads while the loop still runs.
        kit_->setOption("kit.askBeforeCloseWindow", false);
        kit_->closeAllViews();
        spinUntil([this] { return kit_->findViews(kitNameOf(KitKind::Terminal), false).isEmpty(); }, 5000);
    }
    app_->exit();
}

TerminalView* PaneBenchWindow::openSession(Json::Value session)
{
    if (!kit_)
        return nullptr;
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    session["session.uuid"] = uuid.toStdString();
    session["session.label"] = "bench";
    session["session.term"] = "xterm";
    // The configuration must hold the session before newView looks it up by its uuid.
    CTerminalConfig::instance()->appendSession(session);
    auto* view = dynamic_cast<TerminalView*>(kit_->newView(uuid, true, QStringLiteral("Last"), nullptr));
    if (!view || !spinUntil([view] { return view->canWrite(); }, 20000))
        return nullptr;
    return view;
}

// The condition is tested before the clock, so it is checked at least once even with a timeout of
// 0.
bool spinUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

Heartbeat::Heartbeat()
{
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        const qint64 now = clock_.elapsed();
        // Ticks at 5, 10 and 60 ms give a worst gap of 50; the normal 5 ms interval is included.
        worst_ = std::max(worst_, now - last_);
        last_ = now;
    });
}

void Heartbeat::restart()
{
    worst_ = 0;
    last_ = 0;
    clock_.start();
    timer_.start(5);
}
