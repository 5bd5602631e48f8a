// A download or upload as a person makes it in the program: the terminal
// window with an SSH tab logged in by its stored key, a command running in
// the tab's shell, the filer pane's file view over the tab's own SFTP
// channel (the same connection as the shell) and the transfer pane beside
// it, all with the shipped settings. The bench selects the entry in the file
// view and asks it to download it, or has the view upload a local path into
// the folder it shows, and prints the seconds from the request until the
// transfer reports 100 percent with nothing failed.
//   filertransferbench get PORT KEY REMOTE_PATH LOCAL_FOLDER [SHELL_COMMAND]
//   filertransferbench put PORT KEY LOCAL_PATH REMOTE_FOLDER [SHELL_COMMAND]
// SHELL_COMMAND runs in the tab while the copy goes on; by default a loop
// that prints the date 20 times a second, as a log being followed does.
#include "app/ApplicationTheme.h"
#include "app/MessagePrompt.h"
#include "BenchContext.h"
#include "app/ProcessSetup.h"
#include "app/SuperApplication.h"
#include "filer/FileTree.h"
#include "filer/FileView.h"
#include "filer/FileViewBrowser.h"
#include "kit/KitClasses.h"
#include "kit/KitPane.h"
#include "kit/MainWindow.h"
#include "lang/grammar/ColorSchemeFactory.h"
#include "panes/FilerPane.h"
#include "panes/TransferPane.h"
#include "session/CTerminalConfig.h"
#include "session/SecretCipher.h"
#include "terminal/view/TerminalView.h"
#include "terminal/view/TerminalWindow.h"
#include "text/layout/StandardLayoutFactory.h"
#include "transfer/SuperTransfer.h"
#include "transfer/TransferInstall.h"

#include <json/value.h>

#include <QAbstractItemModel>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <cstdio>
#include <functional>

namespace {

[[noreturn]] void fail(const QString& why)
{
    std::fprintf(stderr, "filertransferbench: %s\n", qPrintable(why));
    std::fflush(stderr);
    std::_Exit(1);
}

// Runs the event loop until done() holds, looking every few milliseconds;
// the loop sleeps in between, as the program's own does.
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

QString lastLine(TerminalView* view)
{
    for (qlonglong line = view->lineCount() - 1; line >= 0; --line) {
        const QString text = view->lineText(line).trimmed();
        if (!text.isEmpty())
            return text;
    }
    return QString();
}

QModelIndex rowNamed(FileView* view, const QString& name)
{
    QAbstractItemModel* model = view->tree()->model();
    if (!model)
        return QModelIndex();
    const QModelIndexList found =
        model->match(model->index(0, 0), Qt::DisplayRole, name, 1, Qt::MatchExactly);
    return found.value(0);
}

QString withSlash(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

} // namespace

int main(int argc, char** argv)
{
    setUpProcess();
    static StandardLayoutFactory layoutFactory;
    LayoutFactory::install(&layoutFactory);
    QTemporaryDir profiles;
    qputenv("ARDVANE_PROFILES", profiles.path().toLocal8Bit());
    SuperApplication app(argc, argv, SuperApplication::StartUp::Manual);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 5 || (args[0] != QLatin1String("get") && args[0] != QLatin1String("put")))
        fail(QStringLiteral("usage: filertransferbench get|put PORT KEY SOURCE TARGET_FOLDER [SHELL_COMMAND]"));
    const bool get = args[0] == QLatin1String("get");
    const QString source = args[3];
    const QString target = args[4];
    if (!get)
        BenchContext::requireReadable("filertransferbench", source, QFileInfo(source).isDir());
    BenchContext::print(source, QStringLiteral("sftp, scp (transfer/run_peers)"), stderr);
    const QString busy = args.value(5, QStringLiteral("while :; do date; sleep 0.05; done"));

    app.setWindowFactory([] { return new MainWindow; });
    app.setQuitOnLastWindowClosed(false);
    ApplicationTheme::instance()->setColorSchemeFactory(colorSchemeFactory());
    app.setup(nullptr);
    KitClasses::registerWindow<TerminalWindow>(QStringLiteral("Terminal"));
    KitClasses::registerView<TerminalView>(QStringLiteral("Terminal"));
    KitClasses::registerPane<FilerPane>(QStringLiteral("FilerPane"));
    KitClasses::registerPane<TransferPane>(QStringLiteral("TransferPane"), {QStringLiteral("TerminalWindow")});
    installTransfers();
    FileViewBrowser::install();
    app.initialize();
    // The only question is about the server's new host key.
    MessagePrompt::setHandler([](const MessagePromptRequest&) { return Tovik::YesButton; });

    // The session as the login pane leaves it with "save the login" checked.
    CTerminalConfig* store = CTerminalConfig::instance();
    QByteArray masterKey(48, '\0');
    for (char& byte : masterKey)
        byte = char(QRandomGenerator::system()->bounded(256));
    store->setMasterKey(masterKey);
    const QByteArray user = qgetenv("USER").isEmpty() ? QByteArray("root") : qgetenv("USER");
    Json::Value credentials(Json::objectValue);
    credentials["session.user"] = user.toStdString();
    credentials["Public Key"]["path"] = args[2].toStdString();
    credentials["Public Key"]["pass"] = "";
    Json::Value session(Json::objectValue);
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    session["session.uuid"] = uuid.toStdString();
    session["session.label"] = "bench";
    session["session.protocol"] = "SSH";
    session["session.target"] = "127.0.0.1";
    session["session.port"] = args[1].toInt();
    session["session.autoLogin"] = SecretCipher::encryptJsonObject(credentials, masterKey).toStdString();
    store->appendSession(session);

    auto* main = qobject_cast<MainWindow*>(app.windows().value(0));
    auto* kit = main ? qobject_cast<TerminalWindow*>(main->findKit(QStringLiteral("Terminal"))) : nullptr;
    if (!kit)
        fail(QStringLiteral("no terminal window"));
    main->setGeometry(0, 0, 1400, 900);
    auto* view = dynamic_cast<TerminalView*>(kit->newView(uuid, true, QStringLiteral("Last"), nullptr));
    const auto prompted = [view] {
        const QString line = lastLine(view);
        return view->canWrite() && (line.endsWith(QLatin1Char('#')) || line.endsWith(QLatin1Char('$')));
    };
    if (!view || !waitUntil(prompted, 30000))
        fail(QStringLiteral("the SSH tab did not come up: ") + (view ? lastLine(view) : QStringLiteral("no tab")));
    if (!busy.isEmpty())
        view->write(busy + QLatin1Char('\r'));

    kit->showPane(QStringLiteral("TransferPane"));
    kit->showPane(QStringLiteral("FilerPane"));
    KitPane* filer = kit->findPane(QStringLiteral("FilerPane"));
    FileView* files = nullptr;
    if (!waitUntil([&] {
            auto* browser = filer ? filer->findChild<FileViewBrowser*>() : nullptr;
            files = browser ? browser->view() : nullptr;
            return files && files->transfer() && !files->currentPath().isEmpty();
        }, 30000))
        fail(QStringLiteral("the file view did not show the tab's files"));
    SuperTransfer* transfer = files->transfer();

    // The remote folder the view is to show, and what is selected in it.
    const QString folder = get ? QFileInfo(source).path() : target;
    files->cd(folder, true);
    const QString name = QFileInfo(source).fileName();
    if (!waitUntil([&] { return files->currentPath() == withSlash(folder) && (!get || rowNamed(files, name).isValid()); },
            30000))
        fail(QStringLiteral("the file view did not list ") + folder);

    bool done = false;
    QObject::connect(transfer, &SuperTransfer::taskProgress, &app, [&done](const QVariantMap& map) {
        if (map.value(QStringLiteral("transfer.percent")).toInt() < 100)
            return;
        if (const int failed = map.value(QStringLiteral("transfer.failedCount")).toInt())
            fail(QStringLiteral("%1 items failed: %2").arg(failed).arg(
                map.value(QStringLiteral("transfer.lastFailure")).toString()));
        done = true;
    }, Qt::QueuedConnection);
    QObject::connect(transfer, &SuperTransfer::error, &app,
        [](int, const QString& text) { fail(text); }, Qt::QueuedConnection);

    QElapsedTimer clock;
    clock.start();
    if (get) {
        const QModelIndex row = rowNamed(files, name);
        files->tree()->selectionModel()->select(
            row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        files->transferSelectionTo(target);
    } else {
        files->upload({source});
    }
    if (!waitUntil([&] { return done; }, 3600000))
        fail(QStringLiteral("the copy did not end"));
    std::printf("%.6f\n", clock.elapsed() / 1000.0);
    std::fflush(stdout);
    kit->setOption("kit.askBeforeCloseWindow", false);
    return 0;
}
