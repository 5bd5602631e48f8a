// A download or upload as a person makes it in the program: the terminal
// window with an SSH tab logged in by its stored key, a command running in
// the tab's shell, the filer pane's file view over the tab's own SFTP
// channel (the same connection as the shell) and the transfer pane beside
// it, all with the shipped settings. The bench selects the entry in the file
// view and asks it to download it, or has the view upload a local path into
// the folder it shows, and prints the seconds from the request until the
// transfer reports 100 percent with nothing failed, and the CPU time the
// process spent meanwhile (every thread: the copy, the window, the shell).
//   filertransferbench get PORT KEY REMOTE_PATH LOCAL_FOLDER [SHELL_COMMAND]
//   filertransferbench put PORT KEY LOCAL_PATH REMOTE_FOLDER [SHELL_COMMAND]
// SHELL_COMMAND runs in the tab while the copy goes on; by default a loop
// that prints the date 20 times a second, as a log being followed does.
#include "BenchContext.h"
#include "SshTabProgram.h"

#include "app/ProcessSetup.h"
#include "app/SuperApplication.h"
#include "filer/FileTree.h"
#include "filer/FileView.h"
#include "filer/FileViewBrowser.h"
#include "kit/KitPane.h"
#include "terminal/view/TerminalView.h"
#include "terminal/view/TerminalWindow.h"
#include "transfer/SuperTransfer.h"

#include <QAbstractItemModel>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QItemSelectionModel>

#include <cstdio>
#include <ctime>

namespace {

double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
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
    SshTabProgram program("filertransferbench", argc, argv);
    const QStringList args = program.app().arguments().mid(1);
    if (args.size() < 5 || (args[0] != QLatin1String("get") && args[0] != QLatin1String("put")))
        program.fail(QStringLiteral("usage: filertransferbench get|put PORT KEY SOURCE TARGET_FOLDER [SHELL_COMMAND]"));
    const bool get = args[0] == QLatin1String("get");
    const QString source = args[3];
    const QString target = args[4];
    if (!get)
        BenchContext::requireReadable("filertransferbench", source, QFileInfo(source).isDir());
    BenchContext::print(source, QStringLiteral("sftp, scp (transfer/run_peers)"), stderr);
    const QString busy = args.value(5, QStringLiteral("while :; do date; sleep 0.05; done"));

    TerminalView* view = program.openTab(args[1].toInt(), args[2]);
    if (!busy.isEmpty())
        view->write(busy + QLatin1Char('\r'));

    TerminalWindow* kit = program.window();
    kit->showPane(QStringLiteral("TransferPane"));
    kit->showPane(QStringLiteral("FilerPane"));
    KitPane* filer = kit->findPane(QStringLiteral("FilerPane"));
    FileView* files = nullptr;
    if (!waitUntil([&] {
            auto* browser = filer ? filer->findChild<FileViewBrowser*>() : nullptr;
            files = browser ? browser->view() : nullptr;
            return files && files->transfer() && !files->currentPath().isEmpty();
        }, 30000))
        program.fail(QStringLiteral("the file view did not show the tab's files"));
    SuperTransfer* transfer = files->transfer();

    // The remote folder the view is to show, and what is selected in it.
    const QString folder = get ? QFileInfo(source).path() : target;
    files->cd(folder, true);
    const QString name = QFileInfo(source).fileName();
    if (!waitUntil([&] { return files->currentPath() == withSlash(folder) && (!get || rowNamed(files, name).isValid()); },
            30000))
        program.fail(QStringLiteral("the file view did not list ") + folder);

    bool done = false;
    QObject::connect(transfer, &SuperTransfer::taskProgress, &program.app(), [&](const QVariantMap& map) {
        if (map.value(QStringLiteral("transfer.percent")).toInt() < 100)
            return;
        if (const int failed = map.value(QStringLiteral("transfer.failedCount")).toInt())
            program.fail(QStringLiteral("%1 items failed: %2").arg(failed).arg(
                map.value(QStringLiteral("transfer.lastFailure")).toString()));
        done = true;
    }, Qt::QueuedConnection);
    QObject::connect(transfer, &SuperTransfer::error, &program.app(),
        [&](int, const QString& text) { program.fail(text); }, Qt::QueuedConnection);

    QElapsedTimer clock;
    clock.start();
    const double cpuBefore = processCpuSeconds();
    if (get) {
        const QModelIndex row = rowNamed(files, name);
        files->tree()->selectionModel()->select(
            row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        files->transferSelectionTo(target);
    } else {
        files->upload({source});
    }
    if (!waitUntil([&] { return done; }, 3600000))
        program.fail(QStringLiteral("the copy did not end"));
    std::printf("%.6f %.6f\n", clock.elapsed() / 1000.0, processCpuSeconds() - cpuBefore);
    program.finish();
}
