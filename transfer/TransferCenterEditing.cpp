/*
 * Carries the editing round trip of a remote file: a finished "open" copy is shown in a program,
 * its local saves are followed, and the user is offered to send them back. openAndWatchFile starts
 * the trip and stores an entry in watched_, keyed by the local path with forward slashes. Saves
 * reported by the file watcher or by an editor view meet in onWatchedFileChanged, which asks and
 * then hands the upload to the transfer through requestUpload. noteUploaded settles an entry once
 * its upload has ended without failures, and hasUnuploadedEdits reads the same entries to tell
 * whether edits are still unsent.
 */
#include "transfer/TransferCenter.h"

#include "app/AbstractMainWindow.h"
#include "app/CGlobalConfig.h"
#include "app/FileWatcher.h"
#include "app/MessagePrompt.h"
#include "app/SuperApplication.h"
#include "kit/EditorViewAccess.h"
#include "transfer/SuperTransfer.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QMutex>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>

namespace {

// Keeps the opener beside the mutex that guards it; both the setter and openLocalPath take the
// lock before touching it.
struct EditorOpenerSlot {
    QMutex mutex;
    TransferCenter::EditorOpener opener;
};

EditorOpenerSlot& editorOpenerSlot()
{
    // Built on the first call, so the slot exists however early an opener is installed.
    static EditorOpenerSlot slot;
    return slot;
}

QString editingText(const char* text) { return QCoreApplication::translate("TransferCenter", text); }

SuperApplication* editingApplication() { return qobject_cast<SuperApplication*>(QCoreApplication::instance()); }

FileWatcher* editingWatcher()
{
    SuperApplication* app = editingApplication();
    return app ? app->fileWatcher() : nullptr;
}

QWidget* editingParent()
{
    SuperApplication* app = editingApplication();
    return app ? app->activeWindow() : nullptr;
}

} // namespace

void TransferCenter::setEditorOpener(EditorOpener opener)
{
    QMutexLocker locker(&editorOpenerSlot().mutex);
    editorOpenerSlot().opener = std::move(opener);
}

void TransferCenter::openAndWatchFile(SuperTransfer* transfer, const QVariantMap& progress)
{
    // Progress arrives many times for one task; just the last report of an "open" passes.
    if (progress.value(QStringLiteral("transfer.action")).toString() != QLatin1String("transfer.open")
        || progress.value(QStringLiteral("transfer.percent")).toInt() != 100)
        return;
    // A copy that did not arrive whole is never opened, so never sent back.
    const int count = progress.value(QStringLiteral("transfer.count")).toInt();
    // Both counts are needed: with a count of 3, two successes and no failures, the copy is still
    // incomplete and goes no further.
    if (progress.value(QStringLiteral("transfer.failedCount")).toInt() != 0
        || progress.value(QStringLiteral("transfer.successCount")).toInt() != count)
        return;
    const bool useDefaultEditor = progress.value(QStringLiteral("transfer.useDefaultEditor")).toBool();
    // The two parts are joined without a separator, so the directory has to end in one. Forward
    // slashes give the form in which watched_ is keyed.
    const QString localPath = QDir::fromNativeSeparators(progress.value(QStringLiteral("transfer.targetDirectory")).toString()
        + progress.value(QStringLiteral("transfer.currentItem")).toString());
    // Opening comes first, so a file that no program took gets no entry and is not watched.
    if (!openLocalPath(localPath, useDefaultEditor))
        return;
    FileWatcher* watcher = editingWatcher();
    // One connection serves all the watched files; connecting again for a second file would
    // deliver each change twice.
    if (watcher && !watcherConnected_) {
        connect(watcher, &FileWatcher::fileChanged, this, &TransferCenter::onWatchedFileChanged, Qt::QueuedConnection);
        watcherConnected_ = true;
    }
    auto entry = std::make_unique<WatchedFile>();
    // A plain pointer that may outlive its transfer, so it is tested with isTransferAlive before
    // it is used.
    entry->transfer = transfer;
    // The folder the engine took the file from, never one read back out of
    // the local path.
    entry->remoteFolder = isTransferAlive(transfer) ? transfer->remoteFolderOfCopy(localPath) : QString();
    takeStamp(*entry, localPath);
    // Opening the same path again replaces its entry, and the earlier "yes to all" answer and
    // changed mark go with it.
    watched_[localPath] = std::move(entry);
    if (watcher)
        watcher->addPath(localPath);
}

bool TransferCenter::startDefaultEditor(const QString& path)
{
    CGlobalConfig* config = globalConfig();
    const QString program = config ? config->value("filer.defaultEditor").toString() : QString();
    // The setting is taken whole as the program's name, and the path is one argument, so spaces in
    // it do not split it. True means that the process started, not that it could read the file.
    return !program.isEmpty() && QProcess::startDetached(program, {path});
}

// Answers true without a question for a file that does not look runnable; otherwise the user
// decides.
bool TransferCenter::mayHandToSystem(const QString& path)
{
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(path);
    static const char* const runnable[] = {"application/x-executable", "application/x-sharedlib",
        "application/x-shellscript", "application/x-desktop", "application/x-ms-dos-executable",
        "application/x-msi", "application/x-perl", "application/x-python", "application/x-ruby",
        "application/java-archive", "application/x-java-jnlp-file"};
    // The permission bit or the type is enough to ask. inherits also matches types derived from
    // the listed ones.
    bool risky = QFileInfo(path).isExecutable();
    for (const char* name : runnable)
        risky = risky || mime.inherits(QLatin1String(name));
    if (!risky)
        return true;
    MessagePromptRequest request;
    request.parent = editingParent();
    request.level = Tovik::WarningMessage;
    request.title = editingText("Open file");
    request.text = editingText("The downloaded file\n%1\nmay run as a program. Open it with the system's program anyway?")
                       .arg(QDir::toNativeSeparators(path));
    // Plain text shows a file name that contains markup as it is.
    request.textFormat = Qt::PlainText;
    request.buttons = Tovik::YesButton | Tovik::NoButton;
    request.defaultButton = Tovik::NoButton;
    // Closing the box in some way other than Yes counts as a refusal.
    return MessagePrompt::show(request) == Tovik::YesButton;
}

// Tries the openers in turn until one takes the file: the default editor for text or on request,
// the installed editor opener, the system's program, and last the default editor if it was not
// tried before. An image opened without useDefaultEditor thus reaches the default editor only
// after the others.
bool TransferCenter::openLocalPath(const QString& localPath, bool useDefaultEditor)
{
    if (!QFileInfo::exists(localPath))
        return false;
    const QMimeType mime = QMimeDatabase().mimeTypeForUrl(QUrl::fromLocalFile(localPath));
    const QString native = QDir::toNativeSeparators(localPath);
    bool triedExternal = false;
    // Types derived from plain text, such as source code, count as text here.
    if (mime.inherits(QStringLiteral("text/plain")) || useDefaultEditor) {
        if (startDefaultEditor(native))
            return true;
        triedExternal = true;
    }
    // Copied under the lock and called after its release: the mutex is not recursive, so an opener
    // that installed another one would otherwise block itself.
    EditorOpener opener;
    {
        QMutexLocker locker(&editorOpenerSlot().mutex);
        opener = editorOpenerSlot().opener;
    }
    if (opener) {
        if (QObject* opened = opener(native)) {
            // A kit whose views cannot say when they save still shows the
            // file: it is open, only its saves go unfollowed.
            if (auto* view = dynamic_cast<EditorViewAccess*>(opened))
                view->connectSaved(this, [this](const QString& path) { onWatchedFileChanged(path); }, Qt::QueuedConnection);
            return true;
        }
    }
    // A refusal here does not end the search; the default editor may still follow.
    if (mayHandToSystem(localPath) && QDesktopServices::openUrl(QUrl::fromLocalFile(localPath)))
        return true;
    if (!triedExternal && startDefaultEditor(native))
        return true;
    MessagePrompt::warning(editingParent(), editingText("Open file"),
        editingText("Can not find suitable program to open file:\n%1\nTry use default editor to open it.").arg(native));
    return false;
}

void TransferCenter::requestUpload(SuperTransfer* transfer, const QString& localPath, const QString& remoteFolder)
{
    // The emit goes through the pointer, so callers check that the transfer is alive first.
    Q_EMIT transfer->asyncMessage(SuperTransfer::UploadMessage, QStringList{localPath}, remoteFolder);
}

// One save may be reported by both the watcher and the editor view, so this has to bear repeated
// calls for the same path.
void TransferCenter::onWatchedFileChanged(const QString& changedPath)
{
    // The editor was given a native path and may report that form back, while the keys use forward
    // slashes.
    const QString path = QDir::fromNativeSeparators(changedPath);
    auto it = watched_.find(path);
    if (it == watched_.end())
        return;
    if (FileWatcher* watcher = editingWatcher())
        watcher->updatePathEntry(path);
    // A copy that was deleted has nothing left to send, so its entry goes without a question.
    if (!QFileInfo::exists(path)) {
        watched_.erase(it);
        return;
    }
    WatchedFile& entry = *it->second;
    // Set before the question, so after a No or a failed upload the edit still counts as unsent.
    entry.changed = true;
    // Reads the server and folder out of the layout of the temporary folder, for display alone. A
    // path that goes on after the dated folder with srv/var/log/a.txt gives host srv and dir
    // /var/log/. Without a match the captures are empty and the rows show blanks.
    static const QRegularExpression layout(
        QStringLiteral("/temp/.*/\\d{4}-\\d{2}-\\d{2} [^/]++/(?<host>[^/]++)(?<dir>/.*/)?(?<file>[^/]++)$"));
    const QRegularExpressionMatch match = layout.match(path);
    const QString host = match.captured(QStringLiteral("host"));
    const QString file = QFileInfo(path).fileName();
    const bool alive = isTransferAlive(entry.transfer) && !entry.remoteFolder.isEmpty();
    const QString shownFolder = alive ? entry.remoteFolder : match.captured(QStringLiteral("dir"));
    // Names come from the server: escaped into the box's markup.
    const QString rows = QStringLiteral("<tr><td>%1:</td><td><b>%2</b></td></tr>").arg(editingText("File name"), file.toHtmlEscaped())
        + QStringLiteral("<tr><td>%1:</td><td><b>%2</b></td></tr>").arg(editingText("Server"), host.toHtmlEscaped())
        + QStringLiteral("<tr><td>%1:</td><td><b>%2</b></td></tr>").arg(editingText("Remote path"), shownFolder.toHtmlEscaped());
    MessagePromptRequest request;
    request.title = editingText("Upload file");
    request.textFormat = Qt::RichText;
    // Nothing can be sent, so the box only informs. OK keeps the entry, and the next save warns
    // again; Ignore drops it, after a new lookup because the entry may have gone while the box was
    // open.
    if (!alive) {
        request.level = Tovik::CriticalMessage;
        const QString message = editingText("This remote file cannot be uploaded.\nThe session may has been disconnected or "
                                            "reconnected.\nReopen it from the server and save again.\nChoose Ignore to stop "
                                            "watching this file.");
        request.text = QStringLiteral("<pre>%1<br><table>").arg(message.toHtmlEscaped()) + rows + QStringLiteral("</table>");
        request.buttons = Tovik::OkButton | Tovik::IgnoreButton;
        if (MessagePrompt::show(request) == Tovik::IgnoreButton) {
            auto again = watched_.find(path);
            if (again != watched_.end())
                watched_.erase(again);
        }
        return;
    }
    if (!entry.ask) {
        requestUpload(entry.transfer, path, entry.remoteFolder);
        return;
    }
    // A second report while the box is open would otherwise stack another box on it.
    if (entry.asking)
        return;
    entry.asking = true;
    const QString message = editingText("A remote file has been modified.\nDo you want to upload this file back to the server?");
    request.level = Tovik::InfoMessage;
    request.text = QStringLiteral("<pre>%1<br><table>").arg(message.toHtmlEscaped()) + rows + QStringLiteral("</table>");
    request.buttons = Tovik::YesButton | Tovik::YesToAllButton | Tovik::NoButton;
    const Tovik::StandardButton answer = MessagePrompt::show(request);
    // The box ran an event loop: the entry may have gone meanwhile.
    auto again = watched_.find(path);
    if (again == watched_.end())
        return;
    WatchedFile& still = *again->second;
    still.asking = false;
    if (answer == Tovik::YesButton || answer == Tovik::YesToAllButton) {
        // Holds for this file's entry alone; later saves then upload without asking.
        if (answer == Tovik::YesToAllButton)
            still.ask = false;
        // Tested again because the session may have ended while the box was open; changed then
        // stays set.
        if (isTransferAlive(still.transfer))
            requestUpload(still.transfer, path, still.remoteFolder);
    }
}

void TransferCenter::noteUploaded(const QVariantMap& progress)
{
    if (progress.value(QStringLiteral("transfer.action")).toString() != QLatin1String("transfer.upload")
        || progress.value(QStringLiteral("transfer.percent")).toInt() != 100
        || progress.value(QStringLiteral("transfer.failedCount")).toInt() != 0)
        return;
    const QString folder = progress.value(QStringLiteral("transfer.targetDirectory")).toString();
    const QString name = progress.value(QStringLiteral("transfer.currentItem")).toString();
    for (auto& pair : watched_) {
        // Both strings are compared exactly, so the reported folder must be spelled as
        // remoteFolderOfCopy gave it.
        if (pair.second->remoteFolder == folder && QFileInfo(pair.first).fileName() == name) {
            pair.second->changed = false;
            // Takes the sent file as the new baseline; with the old stamp it would still look
            // edited.
            takeStamp(*pair.second, pair.first);
        }
    }
}

bool TransferCenter::hasUnuploadedEdits() const
{
    for (const auto& pair : watched_) {
        const QFileInfo copy(pair.first);
        if (!copy.exists())
            continue;
        // The stamp and size also catch a save whose notice has not been handled yet. A copy that
        // grew from 10 to 12 bytes counts even if its time did not move.
        if (pair.second->changed || copy.lastModified() != pair.second->stamp || copy.size() != pair.second->size)
            return true;
    }
    return false;
}

void TransferCenter::takeStamp(WatchedFile& entry, const QString& path)
{
    const QFileInfo copy(path);
    entry.stamp = copy.lastModified();
    entry.size = copy.size();
}
