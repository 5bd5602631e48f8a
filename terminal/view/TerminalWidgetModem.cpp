// X-, Y- and Z-modem transfers of the terminal widget: whether the session
// allows them, choosing files, typing the host's receive command, the
// progress bar and its cancel button, errors, and the end.
#include "terminal/view/TerminalWidget.h"

#include "app/CGlobalConfig.h"
#include "app/MessagePrompt.h"
#include "app/SuperApplication.h"
#include "session/CTerminalConfig.h"
#include "session/SessionConnector.h"
#include "session/SuperSession.h"
#include "terminal/emulator/SuperCommander.h"
#include "terminal/view/ModemContext.h"
#include "terminal/view/ModemLauncher.h"
#include "terminal/view/ShellQuote.h"
#include "terminal/view/TerminalServices.h"
#include "text/widgets/TextViewBars.h"

#include <json/value.h>

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QStyle>
#include <QTimer>

namespace {

// Carries a modem transfer from its start through the choice of files to ModemLauncher, then shows
// its progress and end. startModemTransfer marks the context modem_ busy and goes on to uploadStep
// or downloadStep, which use what is already known or ask in a dialog that answers through a
// callback. modem_ holds the transfer's state, and dropping it, as onModemFinished and
// cancelModemTransmitting do, makes room for the next transfer. It can vanish while a dialog or
// timer is pending, so the dialog callbacks check the widget and modem_ before they go on.
bool isUsableFolder(const QString& folder)
{
    const QFileInfo info(folder);
    return !folder.isEmpty() && info.isDir() && info.isWritable();
}

// An upload only reads from its folder, so unlike in isUsableFolder it need not be writable.
bool isExistingFolder(const QString& folder) { return !folder.isEmpty() && QFileInfo(folder).isDir(); }

// Without a config the result is empty, which both folder tests refuse, so callers move on to
// their next candidate.
QString globalFolder(const char* key)
{
    CGlobalConfig* config = globalConfig();
    return config ? config->value(key).toString() : QString();
}

void setGlobalFolder(const char* key, const QString& folder)
{
    if (SuperApplication* application = superApp())
        application->setOption(key, folder);
}

QString systemDownloadFolder() { return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation); }

// ZModem and any type not named here share the last key.
QByteArray uploadCommandKey(Tovik::ModemType type)
{
    switch (type) {
    case Tovik::XModem:
        return "xmodem.uploadCommand";
    case Tovik::YModem:
        return "ymodem.uploadCommand";
    default:
        return "zmodem.uploadCommand";
    }
}

} // namespace

// Telnet lacks only the ZModem download, Shell allows no transfer at all, and every other protocol
// allows them all.
bool TerminalWidget::isModemSupported(Tovik::ModemType modemType, Tovik::TransmitType transmitType) const
{
    const QString protocol = protocolName();
    if (protocol.compare(QLatin1String("Telnet"), Qt::CaseInsensitive) == 0)
        return !(modemType == Tovik::ZModem && transmitType == Tovik::Download);
    return protocol.compare(QLatin1String("Shell"), Qt::CaseInsensitive) != 0;
}

void TerminalWidget::sendBinary(Tovik::ModemType modemType) { startModemTransfer(modemType, Tovik::Upload); }
void TerminalWidget::receiveBinary(Tovik::ModemType modemType) { startModemTransfer(modemType, Tovik::Download); }

void TerminalWidget::startModemTransfer(Tovik::ModemType modemType, Tovik::TransmitType transmitType,
    bool hostRequest)
{
    // Cancelling comes before the warning, so a refused transfer does not leave a context or a
    // progress bar behind while the user reads it.
    if (!isModemSupported(modemType, transmitType)) {
        cancelModemTransmitting();
        MessagePrompt::warning(this, ModemLauncher::protocolName(modemType),
            tr("%1 %2 is not supported by %3.")
                .arg(ModemLauncher::protocolName(modemType),
                    transmitType == Tovik::Upload ? tr("upload") : tr("download"), protocolName()));
        return;
    }
    // One transfer at a time: a host that repeats its request while the
    // first one is being set up or runs gets no second dialog.
    if (modem_ && modem_->busy)
        return;
    // After dropFiles the context exists already and carries the dropped files, so it must not be
    // replaced.
    if (!modem_)
        modem_ = std::make_unique<ModemContext>(modemType);
    modem_->busy = true;
    modem_->hostRequest = hostRequest;
    removeProgressBar(QStringLiteral("ModemProgressBar"));
    if (!commander_ || modem_->hasFileDialog())
        return;
    // The files are copied out before the list is cleared, so a later start does not send them
    // again. If there are any, uploadStep skips its dialog.
    const QStringList pending = modem_->pendingFiles;
    modem_->pendingFiles.clear();
    modem_->reset(pending.isEmpty());
    if (transmitType == Tovik::Upload)
        uploadStep(pending);
    else
        downloadStep();
}

void TerminalWidget::uploadStep(const QStringList& files)
{
    if (!files.isEmpty()) {
        // Dropped files replace nothing on the host unless the user chose so
        // in the file dialog: no overwrite option here.
        QStringList options;
        const QString protocol = ModemLauncher::protocolOption(modem_->type);
        if (!protocol.isEmpty())
            options.append(protocol);
        startUpload(files, options);
        return;
    }
    // The dialog opens in the first of these that exists: the session's upload folder, the last
    // one used, and the system's download folder as the final fallback.
    QString start = session_ ? session_->option("modem.uploadFolder").toString() : QString();
    if (!isExistingFolder(start))
        start = globalFolder("modem.lastUploadFolder");
    if (!isExistingFolder(start))
        start = systemDownloadFolder();
    TerminalServices::ModemFileRequest request;
    request.type = modem_->type;
    request.direction = Tovik::Upload;
    request.startFolder = start;
    request.title = tr("Select files to send");
    const QPointer<TerminalWidget> self(this);
    QWidget* dialog = TerminalServices::askModemFiles(this, request, [self](TerminalServices::ModemFileChoice choice) {
        if (!self || !self->modem_)
            return;
        // The answered dialog is forgotten first, since startModemTransfer goes no further while
        // hasFileDialog is true.
        self->modem_->setFileDialog(nullptr);
        if (!choice.accepted) {
            self->cancelModemTransmitting();
            return;
        }
        QStringList files = choice.files;
        // Filtering can empty the list, and startUpload takes the first file without a test, so an
        // empty list has to end here. The cancel can drop modem_, so nothing may use it
        // afterwards.
        self->filterModemFiles(files);
        if (files.isEmpty()) {
            self->cancelModemTransmitting();
            return;
        }
        self->startUpload(files, choice.arguments);
        setGlobalFolder("modem.lastUploadFolder", QDir(choice.folder).absolutePath());
    });
    // modem_ is tested again because a callback that ran before the call returned may have dropped
    // it.
    if (modem_ && dialog)
        modem_->setFileDialog(dialog);
}

void TerminalWidget::startUpload(const QStringList& files, const QStringList& options)
{
    // XMODEM does not transmit a file name, so runUploadCommand types it into the host's shell. A
    // name that cannot be typed there ends the transfer before anything is sent.
    if (modem_->type == Tovik::XModem && !ShellQuote::isTypable(QFileInfo(files.constFirst()).fileName())) {
        showSessionError(tr("The file name \"%1\" cannot be typed into the host's shell.")
                             .arg(QFileInfo(files.constFirst()).fileName()));
        // Nothing was typed, so the host has nothing to abort.
        modem_.reset();
        removeProgressBar(QStringLiteral("ModemProgressBar"));
        return;
    }
    const bool typed = runUploadCommand(files.constFirst());
    auto* timer = new QTimer();
    timer->setSingleShot(true);
    const QPointer<TerminalWidget> self(this);
    connect(timer, &QTimer::timeout, this, [self, files, options] {
        // The commander is looked up when the timer fires, not when it is set, as the session may
        // have changed during the wait.
        if (self && self->commander_)
            ModemLauncher::send(self->boundCommander(), files, options);
    });
    modem_->setStartTimer(timer);
    // The host's receiver needs a moment to start after its command.
    timer->start(typed ? 3000 : 0);
    ensureModemProgressBar();
}

// True means that a command was written, and startUpload then waits 3000 ms. False lets the
// sending start on the next pass of the event loop.
bool TerminalWidget::runUploadCommand(const QString& firstFile)
{
    if (!session_)
        return false;
    QString command = session_->option(uploadCommandKey(modem_->type)).toString();
    if (command.isEmpty())
        return false;
    if (modem_->type == Tovik::XModem) {
        // The name has to go before the line end, or the shell would run the command without it.
        // With "rx" and a CR, end drops from 3 to 2, and the space and quoted name are inserted
        // there, leaving the CR last.
        int end = command.size();
        while (end > 0 && (command.at(end - 1) == QLatin1Char('\r') || command.at(end - 1) == QLatin1Char('\n')))
            --end;
        command.insert(end, QLatin1Char(' ') + ShellQuote::quote(QFileInfo(firstFile).fileName()));
    }
    // A transfer marked hostRequest types nothing, and the false result also spares it the wait.
    if (modem_->hostRequest)
        return false;
    write(command, Tovik::UserWriteReason);
    return true;
}

void TerminalWidget::downloadStep()
{
    const bool alwaysUse = session_ && session_->option("modem.alwaysUseDownloadFolder").toBool();
    const QString folder = session_ ? session_->option("modem.downloadFolder").toString() : QString();
    const Tovik::ModemType type = modem_->type;
    // XMODEM is left out because it needs a file name from the dialog. No bar is made on this
    // path; onModemProgress adds it with the first lines it gets.
    if (type != Tovik::XModem && alwaysUse && isUsableFolder(folder)) {
        ModemLauncher::receive(boundCommander(), folder,
            {type == Tovik::YModem ? QStringLiteral("--ymodem") : QStringLiteral("-Z")});
        modem_->folderToOpen = folder;
        return;
    }
    QString start = folder;
    if (!isUsableFolder(start))
        start = globalFolder("modem.lastDownloadFolder");
    if (!isUsableFolder(start))
        start = systemDownloadFolder();
    TerminalServices::ModemFileRequest request;
    request.type = type;
    request.direction = Tovik::Download;
    request.startFolder = start;
    request.title = tr("Select directory to receive");
    const QPointer<TerminalWidget> self(this);
    QWidget* dialog = TerminalServices::askModemFiles(this, request,
        [self, alwaysUse, folder](TerminalServices::ModemFileChoice choice) {
            if (!self || !self->modem_)
                return;
            self->modem_->setFileDialog(nullptr);
            const bool xmodem = self->modem_->type == Tovik::XModem;
            // An accepted dialog is not enough for XMODEM: the target file is read below without a
            // further test, so it must be there.
            if (!choice.accepted || !self->commander_ || (xmodem && choice.files.isEmpty())) {
                self->cancelModemTransmitting();
                return;
            }
            const QString chosen = QDir(choice.folder).absolutePath();
            QStringList options = choice.arguments;
            if (!choice.folder.isEmpty()) {
                if (xmodem) {
                    options.append(choice.files.constFirst());
                    // What is left is the path below the folder: "/tmp/dl/a.bin" with "/tmp/dl"
                    // removed gives "/a.bin". onModemFinished hands it on when it opens the
                    // folder.
                    self->modem_->transferFile = QString(choice.files.constFirst()).remove(chosen, Qt::CaseInsensitive);
                }
                // A folder made the default is opened at the end too, as on the path without a
                // dialog, which sets folderToOpen each time.
                if (choice.useAsDefault || choice.openFolder)
                    self->modem_->folderToOpen = chosen;
                SuperSession* session = self->session_;
                CTerminalConfig* store = SessionConnector::sessionStore();
                const QString uuid = session ? session->option("session.uuid").toString() : QString();
                // folder and alwaysUse hold the values from when the dialog was opened, and only
                // differences are saved. Each goes to the running session and to the store, so
                // that the two agree.
                if (choice.useAsDefault && folder != chosen && session) {
                    session->setOption("modem.downloadFolder", chosen);
                    if (store)
                        store->setSessionValue(uuid, "modem.downloadFolder", Json::Value(chosen.toStdString()));
                }
                // Taking the choice back is saved as well: with alwaysUse true and useAsDefault
                // false, false is written and the next download asks again.
                if (choice.useAsDefault != alwaysUse && session) {
                    session->setOption("modem.alwaysUseDownloadFolder", choice.useAsDefault);
                    if (store)
                        store->setSessionValue(uuid, "modem.alwaysUseDownloadFolder", Json::Value(choice.useAsDefault));
                }
            }
            ModemLauncher::receive(self->boundCommander(), chosen, options);
            setGlobalFolder("modem.lastDownloadFolder", chosen);
            self->ensureModemProgressBar();
        });
    if (modem_ && dialog)
        modem_->setFileDialog(dialog);
}

void TerminalWidget::dropFiles(const QStringList& paths)
{
    SuperCommander* commander = boundCommander();
    if (!commander)
        return;
    QStringList files = paths;
    filterModemFiles(files);
    if (files.isEmpty())
        return;
    const QString protocol = commander->option("modem.defaultUploadProtocol").toString();
    Tovik::ModemType type = Tovik::ZModem;
    // Case is ignored, and an empty or unknown value leaves ZModem.
    if (protocol.compare(QLatin1String("XMODEM"), Qt::CaseInsensitive) == 0)
        type = Tovik::XModem;
    else if (protocol.compare(QLatin1String("YMODEM"), Qt::CaseInsensitive) == 0)
        type = Tovik::YModem;
    if (!modem_)
        modem_ = std::make_unique<ModemContext>(type);
    auto* detection = new QTimer();
    detection->setSingleShot(true);
    connect(detection, &QTimer::timeout, this,
        [this] { showSessionError(tr("The lrzsz is not detected. Please install lrzsz first.")); });
    modem_->setDetectionTimer(detection);
    // This runs for 12 seconds unless onModemProgress drops the timer first. The 3 seconds after a
    // typed upload command count towards it, which leaves about 9 for the first report.
    detection->start(12000);
    // The files must be queued before the start, since startModemTransfer takes them from this
    // list and would otherwise open the file dialog.
    modem_->pendingFiles.append(files);
    startModemTransfer(type, Tovik::Upload);
}

void TerminalWidget::filterModemFiles(QStringList& paths)
{
    QStringList refused;
    // Walking backwards keeps the indexes still to be visited right while entries are removed; the
    // refused names therefore come out in reverse order.
    for (int i = paths.size() - 1; i >= 0; --i) {
        const QFileInfo info(paths.at(i));
        if (info.isDir()) {
            refused.append(QDir::toNativeSeparators(info.absoluteFilePath()));
            paths.removeAt(i);
        } else if ((quint64(info.size()) >> 32) != 0) {
            // A size of 4294967295 bytes shifted right by 32 gives 0 and passes; one byte more
            // gives 1 and is refused.
            refused.append(info.fileName());
            paths.removeAt(i);
        }
    }
    if (!refused.isEmpty())
        showSessionError(
            tr("X/Y/Z modem can not transmit folders or files larger than 4GB: %1.").arg(refused.join(QStringLiteral(", "))));
}

void TerminalWidget::ensureModemProgressBar()
{
    if (!modem_ || modem_->progressBar)
        return;
    if (!modem_->cancelButton) {
        // The button is a child of the widget and is handed to each later ensureProgressBar call,
        // so a click reaches cancelModemTransmitting whatever the bar shows.
        auto* button = new QPushButton(tr("&Cancel"), this);
        connect(button, &QPushButton::clicked, this, &TerminalWidget::cancelModemTransmitting);
        modem_->cancelButton = button;
    }
    modem_->progressBar = TextViewBars::ensureProgressBar(this, QStringLiteral("ModemProgressBar"), 0, 0,
        tr("Modem waiting..."), modem_->cancelButton.data());
}

void TerminalWidget::onModemProgress(const QStringList& progresses)
{
    if (!modem_)
        return;
    // An empty report makes no bar, yet it still stops the detection timer below.
    if (!progresses.isEmpty())
        ensureModemProgressBar();
    modem_->dropDetectionTimer();
    // Earlier figures are cleared so that hasProgress below answers for this report alone.
    modem_->clearProgress();
    QProgressBar* bar = modem_->progressBar.data();
    // The lines come from the transfer program and name the host's files:
    // kept as they are and shown as plain text.
    QString lines = bar ? bar->property("progressLines").toString() : QString();
    for (const QString& line : progresses) {
        if (modem_->readLine(line))
            continue;
        // Lines that readLine does not take are collected for the tooltip, except blank ones and
        // those the log already ends with, so a repeated line is not added again.
        if (!bar || line.trimmed().isEmpty() || lines.endsWith(line))
            continue;
        if (!lines.isEmpty() && !lines.endsWith(QLatin1Char('\n')))
            lines += QLatin1Char('\n');
        lines += line;
    }
    if (bar && lines != bar->property("progressLines").toString()) {
        bar->setProperty("progressLines", lines);
        bar->setToolTip(QStringLiteral("<p style=\"white-space:pre\">%1</p>").arg(lines.toHtmlEscaped()));
    }
    // Without figures in this report the bar keeps its last count and text.
    if (!modem_->hasProgress())
        return;
    const ModemContext::Progress progress = modem_->progress();
    modem_->progressBar = TextViewBars::ensureProgressBar(this, QStringLiteral("ModemProgressBar"), progress.count,
        progress.total, progress.text, modem_->cancelButton.data());
}

void TerminalWidget::onModemFinished(bool success)
{
    if (!modem_)
        return;
    if (success) {
        // Uploads and downloads that set no folderToOpen just lose their bar.
        if (!modem_->folderToOpen.isEmpty()) {
            if (SuperApplication* application = superApp())
                application->openShellDirectory(modem_->folderToOpen, modem_->transferFile);
        }
        removeProgressBar(QStringLiteral("ModemProgressBar"));
    } else {
        // After a failure the bar stays visible. The button, now Close, still calls
        // cancelModemTransmitting, which removes the bar even though modem_ is gone by then.
        if (QPushButton* button = modem_->cancelButton.data())
            button->setText(tr("Close"));
        QProgressBar* bar = modem_->progressBar.data();
        if (bar && bar->property("state").toString() != QLatin1String("Error")) {
            bar->setProperty("state", QStringLiteral("Error"));
            // Qt does not reapply style sheet rules when a property changes; unpolish and polish
            // make those that depend on state take effect.
            bar->style()->unpolish(bar);
            bar->style()->polish(bar);
            bar->update();
        }
    }
    // This comes last because the folder, button and bar above are read from the context. Dropping
    // it also ends the busy state.
    modem_.reset();
}

void TerminalWidget::onModemError(int, const QString& info)
{
    // One line end is cut: two characters for CR LF, one for a lone LF. The context is left alone
    // here, so showing an error does not by itself end the transfer.
    QString text = info;
    if (text.endsWith(QLatin1String("\r\n")))
        text.chop(2);
    else if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    showSessionError(text);
    setState(QStringLiteral("Error"));
}

void TerminalWidget::cancelModemTransmitting()
{
    if (SuperCommander* commander = boundCommander()) {
        commander->asyncCancelModem(true);
        modem_.reset();
        setFocus(Qt::ActiveWindowFocusReason);
    }
    // This stands outside the test so that the bar goes even when no commander is bound.
    removeProgressBar(QStringLiteral("ModemProgressBar"));
}

// This is more than a query: with a commander but no context it also sends
// asyncCancelModem(false). A context counts as transmitting as soon as it exists, even while its
// file dialog is still open.
bool TerminalWidget::isModemTransmitting()
{
    SuperCommander* commander = boundCommander();
    if (!commander)
        return false;
    if (modem_)
        return true;
    commander->asyncCancelModem(false);
    return false;
}
