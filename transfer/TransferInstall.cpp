#include "transfer/TransferInstall.h"

#include "app/SuperApplication.h"
#include "kit/KitView.h"
#include "kit/KitWindow.h"
#include "kit/MainWindow.h"
#include "panes/PaneServices.h"
#include "session/CTerminalConfig.h"
#include "session/SuperSession.h"
#include "terminal/view/Modem.h"
#include "terminal/view/TerminalServices.h"
#include "transfer/LocalTransfer.h"
#include "transfer/SftpTransfer.h"
#include "transfer/TransferBar.h"
#include "transfer/TransferCenter.h"
#include "transfer/TransferDelegate.h"
#include "transfer/XYModem.h"
#include "transfer/ZModem.h"
#include "transport/SftpHandle.h"
#include "transport/SshBridge.h"

#include <QCoreApplication>
#include <QTimer>

namespace {

bool isProtocol(const QString& protocol, const char* name)
{
    return protocol.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

} // namespace

QObject* createSessionTransfer(SuperSession& session, const QString&)
{
    const QString protocol = session.protocolName();
    SuperTransfer* transfer = nullptr;
    if (isProtocol(protocol, "Sftp") || isProtocol(protocol, "SSH")) {
        auto* ssh = dynamic_cast<SshBridge*>(session.bridge());
        if (!ssh || !ssh->handle())
            return nullptr;
        std::unique_ptr<SftpHandle> sftp = ssh->openSftp();
        if (!sftp)
            return nullptr;
        transfer = new SftpTransfer(std::move(sftp), *ssh->handle(), &session);
    } else {
        transfer = new LocalTransfer(&session);
    }
    QTimer::singleShot(0, transfer, [transfer] { transfer->cd(QString()); });
    TransferCenter::instance()->registerTransfer(transfer);
    return transfer;
}

namespace {

Modem* makeModem(SuperCommander& commander, Tovik::ModemType type)
{
    switch (type) {
    case Tovik::XModem:
        return new XYModem(commander, false);
    case Tovik::YModem:
        return new XYModem(commander, true);
    case Tovik::ZModem:
        return new ZModem(commander);
    }
    return nullptr;
}

// Files opened from a file list are edited in an editor tab of the active
// window, which shows its editor kit: opened behind the terminal kit, the
// file would seem not to open at all.
QObject* openInEditor(const QString& path)
{
    auto* window = qobject_cast<MainWindow*>(superApp()->activeWindow());
    if (!window) {
        const QList<AbstractMainWindow*> windows = superApp()->windows();
        window = windows.isEmpty() ? nullptr : qobject_cast<MainWindow*>(windows.first());
    }
    KitWindow* editor = window ? window->editor() : nullptr;
    KitView* view = editor ? editor->openView(path, true, QStringLiteral("Last"), nullptr) : nullptr;
    if (!view)
        return nullptr;
    window->setActiveKitWindow(editor);
    return view->widget();
}

// Runs as the application object goes, before the centre does: the store's
// temporary folder outlives both and would take unsent edits with it.
void keepEditedCopiesAtExit()
{
    TransferCenter* center = TransferCenter::instance();
    if (center && center->hasUnuploadedEdits())
        CTerminalConfig::instance()->keepTempFolder();
}

} // namespace

void installTransfers()
{
    SuperTransfer::setTempRootSource([] { return CTerminalConfig::instance()->tempFolder(); });
    SuperSession::setTransferFactory(createSessionTransfer);
    Modem::setFactory(makeModem);
    TransferCenter* center = TransferCenter::instance();
    // Added after the centre's own teardown, so run before it.
    qAddPostRoutine(keepEditedCopiesAtExit);
    TerminalServices::setTransferCenter(center);
    TransferCenter::setEditorOpener(openInEditor);
    PaneServices::Services panes = PaneServices::services();
    panes.transferDelegate = [](QWidget* view) { return new TransferDelegate(view); };
    PaneServices::install(panes);
    TerminalServices::setBarMaker([others = TerminalServices::barMaker()](QWidget* window, const QString& name) -> QWidget* {
        if (name == QLatin1String("TransferBar"))
            return new TransferBar(window);
        return others ? others(window, name) : nullptr;
    });
    // A local back end asks to open a file from its session's thread; the
    // centre answers on the GUI thread.
    LocalTransfer::setOpenLocalFile([center](const QString& path, bool useDefaultEditor) {
        Q_EMIT center->openLocalFile(path, useDefaultEditor);
    });
}
