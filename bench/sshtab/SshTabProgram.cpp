/*
 * Starts the whole application inside a benchmark process, with its profiles in a temporary
 * directory, and opens a logged-in SSH tab to a server on the loopback address. The constructor
 * has to come first, because openTab uses the window it finds. openTab stores a session, opens it
 * by its id and runs the event loop through waitUntil until the screen shows a prompt. A missing
 * window or tab ends in fail, which does not return, so the code after those checks can use the
 * pointers.
 */
#include "SshTabProgram.h"

#include "app/ApplicationTheme.h"
#include "app/MessagePrompt.h"
#include "app/SuperApplication.h"
#include "filer/FileViewBrowser.h"
#include "kit/KitClasses.h"
#include "kit/MainWindow.h"
#include "lang/grammar/ColorSchemeFactory.h"
#include "panes/FilerPane.h"
#include "panes/TransferPane.h"
#include "session/CTerminalConfig.h"
#include "session/SecretCipher.h"
#include "terminal/view/TerminalView.h"
#include "terminal/view/TerminalWindow.h"
#include "text/layout/StandardLayoutFactory.h"
#include "transfer/TransferInstall.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QTimer>
#include <QUuid>

#include <cstdio>
#include <cstdlib>

namespace {

QString lastLine(TerminalView* view)
{
    // Searches upward, since rows below the prompt may be blank. Trimming also drops the space
    // after a "$ " prompt, which the endsWith test in openTab depends on.
    for (qlonglong line = view->lineCount() - 1; line >= 0; --line) {
        const QString text = view->lineText(line).trimmed();
        if (!text.isEmpty())
            return text;
    }
    return QString();
}

} // namespace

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
        // The condition is tested before the clock, so one that comes true on the last, late look
        // still counts as success.
        held = done();
        if (held || clock.elapsed() > timeoutMs)
            loop.quit();
    });
    look.start(5);
    loop.exec();
    return held;
}

SshTabProgram::SshTabProgram(const char* name, int& argc, char** argv)
    : name_(name)
{
    // Static because install gets its address: the factory has to outlive this constructor.
    static StandardLayoutFactory layoutFactory;
    LayoutFactory::install(&layoutFactory);
    qputenv("ARDVANE_PROFILES", profiles_.path().toLocal8Bit());
    app_ = std::make_unique<SuperApplication>(argc, argv, SuperApplication::StartUp::Manual);
    app_->setWindowFactory([] { return new MainWindow; });
    app_->setQuitOnLastWindowClosed(false);
    ApplicationTheme::instance()->setColorSchemeFactory(colorSchemeFactory());
    app_->setup(nullptr);
    KitClasses::registerWindow<TerminalWindow>(kitNameOf(KitKind::Terminal));
    KitClasses::registerView<TerminalView>(kitNameOf(KitKind::Terminal));
    KitClasses::registerPane<FilerPane>(QStringLiteral("FilerPane"));
    KitClasses::registerPane<TransferPane>(QStringLiteral("TransferPane"), {QStringLiteral("TerminalWindow")});
    installTransfers();
    FileViewBrowser::install();
    app_->initialize();
    // The only question is about the server's new host key.
    MessagePrompt::setHandler([](const MessagePromptRequest&) { return Tovik::YesButton; });
    auto* main = qobject_cast<MainWindow*>(app_->windows().value(0));
    window_ = main ? qobject_cast<TerminalWindow*>(main->findKit(kitNameOf(KitKind::Terminal))) : nullptr;
    if (!window_)
        fail(QStringLiteral("no terminal window"));
    main->setGeometry(0, 0, 1400, 900);
}

TerminalView* SshTabProgram::openTab(int port, const QString& keyPath, const Json::Value& extra)
{
    CTerminalConfig* store = CTerminalConfig::instance();
    QByteArray masterKey(48, '\0');
    // Each byte is drawn from 0 to 255. The store and the encryption of the login below must get
    // the same key.
    for (char& byte : masterKey)
        byte = char(QRandomGenerator::system()->bounded(256));
    store->setMasterKey(masterKey);
    const QByteArray user = qgetenv("USER").isEmpty() ? QByteArray("root") : qgetenv("USER");
    Json::Value credentials(Json::objectValue);
    credentials["session.user"] = user.toStdString();
    credentials["Public Key"]["path"] = keyPath.toStdString();
    credentials["Public Key"]["pass"] = "";
    // The caller's keys go in first, so the fixed ones below win over duplicates. The default null
    // value becomes an empty object.
    Json::Value session = extra.isObject() ? extra : Json::Value(Json::objectValue);
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    session["session.uuid"] = uuid.toStdString();
    session["session.label"] = "bench";
    session["session.protocol"] = "SSH";
    session["session.target"] = "127.0.0.1";
    session["session.port"] = port;
    session["session.autoLogin"] = SecretCipher::encryptJsonObject(credentials, masterKey).toStdString();
    store->appendSession(session);

    auto* view = dynamic_cast<TerminalView*>(window_->newView(uuid, true, QStringLiteral("Last"), nullptr));
    // Dereferences view, so it may run only after the null test that precedes waitUntil in the
    // condition below.
    const auto prompted = [view] {
        const QString line = lastLine(view);
        return view->canWrite() && (line.endsWith(QLatin1Char('#')) || line.endsWith(QLatin1Char('$')));
    };
    if (!view || !waitUntil(prompted, 30000))
        fail(QStringLiteral("the SSH tab did not come up: ") + (view ? lastLine(view) : QStringLiteral("no tab")));
    return view;
}

void SshTabProgram::finish() const
{
    // _Exit flushes no stdio buffers and runs no destructors, so figures still buffered would be
    // lost without this.
    std::fflush(stdout);
    std::_Exit(0);
}

void SshTabProgram::fail(const QString& why) const
{
    std::fprintf(stderr, "%s: %s\n", name_, qPrintable(why));
    std::fflush(stderr);
    std::_Exit(1);
}
