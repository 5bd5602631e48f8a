/*
 * Connects terminal views with dialogs, bars and openers that other layers install at run time.
 * The setters store functions in one process-wide record, and the ask, open and make calls look
 * there each time, so a later installation takes effect at the next call. Where the record is
 * empty, pasting, modem files, log settings and local files use a simple replacement from this
 * code, while the new-session dialog, synchronized input and bars do nothing or give an empty
 * result. Answers come back through the done callback, except for the new-session dialog, which
 * returns its answer directly.
 */
#include "terminal/view/TerminalServices.h"

#include "app/MessagePrompt.h"
#include "session/SessionConnector.h"
#include "session/CTerminalConfig.h"
#include "session/SuperSession.h"
#include "terminal/view/ModemLauncher.h"
#include "terminal/view/TransferCenterAccess.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QPointer>
#include <QUrl>

namespace {

// An empty function here means that nothing is installed, which the callers test before each use.
// The transfer centre is held twice: the plain pointer is the interface to call, and the QPointer
// tells whether the object behind it still exists.
struct Installed {
    TerminalServices::PasteAsker paste;
    TerminalServices::ModemFileAsker modemFiles;
    TerminalServices::LogAsker log;
    TerminalServices::SessionAsker session;
    TerminalServices::SyncInputOpener syncInput;
    TerminalServices::LocalFileOpener localFile;
    TerminalServices::BarMaker bar;
    QPointer<QObject> transferCenterObject;
    TransferCenterAccess* transferCenter = nullptr;
};

Installed& installed()
{
    // Made at the first call, so setters can be used without regard to the order in which other
    // static objects are built.
    static Installed dialogs;
    return dialogs;
}

QString tr(const char* text) { return QCoreApplication::translate("TerminalServices", text); }

// Asks a plain yes or no question and calls done before it returns. It cannot offer sending line
// by line, so the result is 1 or 0, never 2.
void standInPaste(QWidget* parent, const QString& text, std::function<void(TerminalServices::PasteChoice)> done)
{
    MessagePromptRequest request;
    request.parent = parent;
    request.level = Tovik::QuestionMessage;
    request.title = tr("Paste");
    request.text = tr("Send this text of %1 characters to the session?").arg(text.size());
    request.buttons = Tovik::StandardButtons(Tovik::YesButton | Tovik::NoButton);
    // No is the default, so a stray Return key does not send the text.
    request.defaultButton = Tovik::NoButton;
    TerminalServices::PasteChoice choice;
    if (MessagePrompt::show(request) == Tovik::YesButton) {
        choice.result = 1;
        choice.text = text;
    }
    // done is called after a refusal too; the choice then keeps result 0 and an empty text.
    done(choice);
}

// Opens a file dialog fitted to the transfer and returns it while it is still open, so the owner
// can close it early; the answer arrives through the finished signal.
QWidget* standInModemFiles(QWidget* parent, const TerminalServices::ModemFileRequest& request,
    std::function<void(TerminalServices::ModemFileChoice)> done)
{
    auto* dialog = new QFileDialog(parent, request.title, request.startFolder);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    // An upload picks one or more existing files. The X-modem protocol does not carry a file name,
    // so its download must name the file to write, which need not exist yet. The other downloads
    // need only a folder, as the sender supplies the names.
    if (request.direction == Tovik::Upload) {
        dialog->setFileMode(QFileDialog::ExistingFiles);
    } else if (request.type == Tovik::XModem) {
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
    } else {
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
    }
    const Tovik::ModemType type = request.type;
    // finished comes for both accepting and cancelling, so done gets an answer either way. The
    // type is copied because the request is only a reference that may not outlive this function.
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, type, done](int result) {
        TerminalServices::ModemFileChoice choice;
        choice.accepted = result == QDialog::Accepted;
        choice.files = dialog->selectedFiles();
        choice.folder = dialog->directory().absolutePath();
        const QString protocol = ModemLauncher::protocolOption(type);
        // Z-modem has no flag, so nothing is added, and ModemLauncher::typeOfOptions reads a list
        // without a flag as Z-modem again.
        if (!protocol.isEmpty())
            choice.arguments.append(protocol);
        done(choice);
    });
    dialog->open();
    return dialog;
}

// Asks only for the log file's path; the pattern and the two switches are passed on from the
// session's options.
void standInLog(QWidget* parent, SuperSession* session, std::function<void(TerminalServices::LogChoice)> done)
{
    CTerminalConfig* store = SessionConnector::sessionStore();
    // Without a session store the dialog gets an empty start folder.
    const QString folder = store ? store->sessionLogFolder() : QString();
    auto* dialog = new QFileDialog(parent, tr("Log Dialog"), folder);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    // The options are read before the dialog opens, so the handler below works on its own copy and
    // does not need the session to be still there when the user answers.
    TerminalServices::LogChoice defaults;
    defaults.pattern = session->option("session.userLogPattern").toString();
    // Any value but append means overwrite, and below, any value but "everything" means printable
    // text only.
    defaults.overwrite = session->option("session.userLogOption").toInt() != Tovik::eLogAppend;
    defaults.printable = session->option("session.userLogType").toInt() != Tovik::eLogEverything;
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, defaults, done](int result) {
        TerminalServices::LogChoice choice = defaults;
        // Acceptance also requires a selected file, so constFirst is not called on an empty list.
        // Otherwise the path stays empty, while the session's defaults are still handed over.
        choice.accepted = result == QDialog::Accepted && !dialog->selectedFiles().isEmpty();
        if (choice.accepted)
            choice.path = dialog->selectedFiles().constFirst();
        done(choice);
    });
    dialog->open();
}

} // namespace

void TerminalServices::setPasteAsker(PasteAsker asker) { installed().paste = std::move(asker); }
void TerminalServices::setModemFileAsker(ModemFileAsker asker) { installed().modemFiles = std::move(asker); }
void TerminalServices::setLogAsker(LogAsker asker) { installed().log = std::move(asker); }
void TerminalServices::setSessionAsker(SessionAsker asker) { installed().session = std::move(asker); }
void TerminalServices::setSyncInputOpener(SyncInputOpener opener) { installed().syncInput = std::move(opener); }
void TerminalServices::setLocalFileOpener(LocalFileOpener opener) { installed().localFile = std::move(opener); }
void TerminalServices::setBarMaker(BarMaker maker) { installed().bar = std::move(maker); }
// Returns a copy, so a layer can keep the earlier maker inside a new one and install that without
// the new one calling itself.
TerminalServices::BarMaker TerminalServices::barMaker() { return installed().bar; }
void TerminalServices::setTransferCenter(TransferCenterAccess* center)
{
    // Both members are set together, so that the check in transferCenter speaks for the same
    // centre as the pointer it returns. Passing null removes the centre.
    installed().transferCenterObject = center ? center->centerObject() : nullptr;
    installed().transferCenter = center;
}

TransferCenterAccess* TerminalServices::transferCenter()
{
    // The QPointer turns null by itself when the centre's object is destroyed, while the plain
    // pointer would keep its old value; testing the first keeps the second from being used after
    // that.
    return installed().transferCenterObject ? installed().transferCenter : nullptr;
}

QWidget* TerminalServices::makeBar(QWidget* window, const QString& name)
{
    // Callers must be ready for null, both without a maker and when the maker has no bar of that
    // name.
    return installed().bar ? installed().bar(window, name) : nullptr;
}

void TerminalServices::askPaste(QWidget* parent, const QString& text, bool lineByLine,
    std::function<void(PasteChoice)> done)
{
    // Only an installed asker learns of lineByLine; the built-in question has no use for it.
    if (installed().paste)
        installed().paste(parent, text, lineByLine, std::move(done));
    else
        standInPaste(parent, text, std::move(done));
}

QWidget* TerminalServices::askModemFiles(QWidget* parent, const ModemFileRequest& request,
    std::function<void(ModemFileChoice)> done)
{
    if (installed().modemFiles)
        return installed().modemFiles(parent, request, std::move(done));
    return standInModemFiles(parent, request, std::move(done));
}

void TerminalServices::askLogSettings(QWidget* parent, SuperSession* session, std::function<void(LogChoice)> done)
{
    // The built-in dialog reads the session's options at once, so a null session must not get that
    // far.
    if (!session)
        return;
    if (installed().log)
        installed().log(parent, session, std::move(done));
    else
        standInLog(parent, session, std::move(done));
}

QString TerminalServices::askNewSession(QWidget* parent, const QString& title)
{
    // Without a dialog the caller sees the same empty text as after a cancelled one.
    return installed().session ? installed().session(parent, title) : QString();
}

void TerminalServices::openSyncInput(QWidget* window)
{
    if (installed().syncInput)
        installed().syncInput(window);
}

void TerminalServices::openLocalFile(const QString& path)
{
    if (installed().localFile)
        installed().localFile(path);
    else
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}
