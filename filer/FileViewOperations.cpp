// FileView's file operations: open, rename, create, properties, move, copy,
// delete, upload and drops, each ending in requests to the back end.
#include "filer/FileView.h"

#include "app/CGlobalConfig.h"
#include "app/MessagePrompt.h"
#include "app/SuperApplication.h"
#include "app/WidgetUtils.h"
#include "filer/FileTree.h"
#include "filer/FileViewForms.h"
#include "kit/KitPrompts.h"
#include "transfer/FileSystemItem.h"
#include "transfer/SuperTransfer.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDirIterator>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QMimeData>

namespace {

// A name that stays inside the folder it is joined to.
bool isPlainEntryName(const QString& name)
{
    // Names are joined to a folder by plain concatenation, so a "/" could lead elsewhere and a
    // null character could cut the path short. "a.txt" and "..." pass; "..", "../a" and the empty
    // name do not.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
        !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

// A new entry's name as typed in the form: one that would leave the folder
// or name the folder itself is refused with a word to the user.
bool acceptNewEntryName(QWidget* parent, const QString& name)
{
    if (isPlainEntryName(name))
        return true;
    MessagePrompt::warning(parent, QCoreApplication::translate("FileView", "New item"),
                           QCoreApplication::translate("FileView", "\"%1\" cannot name an item in this folder.").arg(name));
    return false;
}

void openRemoteFileForm(FileView* view, SuperTransfer* transfer, const FileSystemItem& item,
                        FileViewForms::Mode mode, uint32_t* initial,
                        std::function<void(const FileViewForms::Answer&)> accepted)
{
    // Without an installed form or a back end the operation ends here, and `accepted` never runs.
    const auto& open = FileViewForms::forms().remoteFile;
    if (!open || !transfer)
        return;
    // The form answers later, and the callbacks passed in hold the view as a raw `this`. The
    // guarded pointer turns null when the view is destroyed, and the answer is then dropped.
    const QPointer<FileView> guard(view);
    open(view, transfer, item, mode, initial, [guard, accepted](const FileViewForms::Answer& answer) {
        if (guard)
            accepted(answer);
    });
}

} // namespace

void FileView::openIndex(const QModelIndex& index, bool useDefaultEditor)
{
    const FileSystemItem item = itemAt(index);
    switch (item.type()) {
    case FileSystemItem::NoType:
        return;
    case FileSystemItem::Directory:
        // The listing may come from a server: a name such as "../x" would enter a folder other
        // than the one shown in the row.
        if (isPlainEntryName(item.name()))
            send(SuperTransfer::EnterMessage, item.name());
        return;
    case FileSystemItem::DirectoryLink:
        // A folder link is followed by its target, which may be a whole path, so the plain-name
        // test does not apply.
        send(SuperTransfer::GotoMessage, item.linkTarget());
        return;
    default:
        if (isPlainEntryName(item.name()))
            send(SuperTransfer::OpenMessage, item.name(), useDefaultEditor);
        return;
    }
}

void FileView::open()
{
    if (!selection_)
        return;
    // With several items selected, just the last one in the selection's list is opened.
    const QModelIndexList rows = selection_->selectedIndexes();
    if (!rows.isEmpty())
        openIndex(rows.last(), false);
}

bool FileView::hasDefaultEditor()
{
    const QFileInfo editor(CGlobalConfig::instance()->value("filer.defaultEditor").toString());
    // Tested anew on each call, since the program may have been removed after it was chosen.
    // QFileInfo follows links, so a link to an executable file counts.
    return editor.exists() && editor.isFile() && editor.isExecutable();
}

bool FileView::setDefaultEditor()
{
    const auto& choose = FileViewForms::forms().defaultEditor;
    // No chooser installed gives the same empty path as a cancelled one, and the stored editor
    // stays as it was.
    const QString editor = choose ? choose() : QString();
    if (editor.isEmpty())
        return false;
    if (auto* application = qobject_cast<SuperApplication*>(qApp))
        application->setOption("filer.defaultEditor", editor);
    return true;
}

void FileView::openWithDefaultEditor()
{
    if (!selection_)
        return;
    const QModelIndexList rows = selection_->selectedIndexes();
    if (rows.isEmpty())
        return;
    // A usable editor skips the question. Otherwise the chooser comes up, and cancelling it
    // cancels the opening.
    if (!hasDefaultEditor() && !setDefaultEditor())
        return;
    openIndex(rows.last(), true);
}

void FileView::rename()
{
    if (!selection_)
        return;
    QModelIndex index = selection_->currentIndex();
    if (!index.isValid())
        return;
    // The name is edited in column 0, while the current cell may be in another one: row 5, column
    // 2 becomes row 5, column 0.
    if (index.column() != 0)
        index = index.sibling(index.row(), 0);
    tree_->edit(index);
}

void FileView::onAboutToRename(const QString& oldName, const QString& newName)
{
    // An unchanged name needs no request. Both names must be plain, because each is joined to the
    // folder below.
    if (!transfer_ || oldName == newName || !isPlainEntryName(oldName) || !isPlainEntryName(newName))
        return;
    // The joins here and in the create operations add no separator: they rely on currentPath()
    // ending in "/", as "/srv/www/" + "a" gives "/srv/www/a".
    const QString folder = currentPath();
    send(SuperTransfer::RenameMessage, folder + oldName, folder + newName);
}

void FileView::mkDir()
{
    openRemoteFileForm(this, transfer_, FileSystemItem(), FileViewForms::CreateDirectoryMode, nullptr,
                       [this](const FileViewForms::Answer& answer) {
                           // The form has already closed by its acceptance, so a refused name ends
                           // the operation; the user starts again from the command.
                           if (!acceptNewEntryName(this, answer.name))
                               return;
                           // The folder is read when the form is accepted, not when it opens. The
                           // list's order (path, permissions, open flag) is part of the message,
                           // and mkFile() uses the same one.
                           send(SuperTransfer::MkdirMessage,
                                QVariantList{currentPath() + answer.name, answer.permissions, answer.openAfterCreated});
                       });
}

void FileView::mkFile()
{
    openRemoteFileForm(this, transfer_, FileSystemItem(), FileViewForms::CreateFileMode, nullptr,
                       [this](const FileViewForms::Answer& answer) {
                           if (!acceptNewEntryName(this, answer.name))
                               return;
                           send(SuperTransfer::MakeFileMessage,
                                QVariantList{currentPath() + answer.name, answer.permissions, answer.openAfterCreated});
                       });
}

void FileView::mkLink()
{
    openRemoteFileForm(this, transfer_, FileSystemItem(), FileViewForms::CreateLinkMode, nullptr,
                       [this](const FileViewForms::Answer& answer) {
                           // Just the link's own name is tested. Its target goes out as typed,
                           // since a link may point outside this folder.
                           if (!acceptNewEntryName(this, answer.linkName))
                               return;
                           send(SuperTransfer::MakeLinkMessage, currentPath() + answer.linkName, answer.linkTarget);
                       });
}

void FileView::property()
{
    if (!selection_ || !source_ || !transfer_) {
        openPropertyForm(FileSystemItem(), QString());
        return;
    }
    const QModelIndexList rows = selection_->selectedIndexes();
    if (!rows.isEmpty()) {
        // With several items selected the form covers the first alone.
        const FileSystemItem item = itemAt(rows.first());
        openPropertyForm(item, item.location() + item.name());
        return;
    }
    // The shown folder itself: the engine may be in the middle of a transfer
    // or waiting on its server, so the form opens once it answers.
    const QString path = currentPath();
    // The path is captured because the view may have moved to another folder by the time the
    // answer comes; the form must still describe the folder that was asked about.
    transfer_->requestStat(path, this, [this, path](const FileSystemItem& answer) {
        FileSystemItem item = answer;
        QString named = path;
        // Splits the path into name and parent: "/srv/www/" loses its last "/", the cut falls at
        // 4, and the item becomes "www" in "/srv/". The root "/" has length 1 and is left as
        // answered, because chopping it would leave nothing.
        if (named.size() >= 2) {
            if (named.endsWith(QLatin1Char('/')))
                named.chop(1);
            const int cut = named.lastIndexOf(QLatin1Char('/'));
            item.setName(named.mid(cut + 1));
            item.setLocation(named.left(cut + 1));
            item.setIconResolved(false);
        }
        openPropertyForm(item, named);
    });
}

void FileView::openPropertyForm(const FileSystemItem& item, const QString& path)
{
    // The form writes the starting bits through a raw pointer, and they are read again on
    // acceptance, long after this method has returned. The callback's share of the pointer keeps
    // them alive until then.
    auto initial = std::make_shared<uint32_t>(0);
    openRemoteFileForm(this, transfer_, item, FileViewForms::PropertyMode, initial.get(),
                       [this, path, initial](const FileViewForms::Answer& answer) {
                           // Compares the low twelve bits, so higher bits in the starting value do
                           // not pass for a change: octal 0100644 masked is 0644, and an answer of
                           // 0644 sends nothing.
                           if (answer.permissions != (*initial & 0xFFF))
                               send(SuperTransfer::ChmodMessage, path, answer.permissions);
                       });
}

void FileView::moveTo()
{
    if (!selection_)
        return;
    // The names are fixed before the form opens, so a later change of selection does not alter
    // what is moved.
    const QStringList names = selectedNames();
    if (names.isEmpty())
        return;
    openRemoteFileForm(this, transfer_, FileSystemItem(), FileViewForms::MoveToMode, nullptr,
                       [this, names](const FileViewForms::Answer& answer) {
                           // A move is one rename request per item: "a.txt" with the target folder
                           // "/tmp" goes to "/tmp/a.txt". An item whose target equals its source
                           // is passed over.
                           for (const QString& name : names) {
                               const QString source = currentPath() + name;
                               const QString target = answer.targetFolder + QLatin1Char('/') + name;
                               if (source != target && isPlainEntryName(name))
                                   send(SuperTransfer::RenameMessage, source, target);
                           }
                       });
}

void FileView::transferSelectionTo(const QString& destination)
{
    if (!transfer_ || !hasSelection())
        return;
    QStringList paths = selectedPaths();
    // Runs before the question, since it takes entries out of `paths`: the user is asked just
    // about what will really be sent.
    checkSubfolders(paths, destination);
    if (confirmOverPartials(paths, destination))
        send(SuperTransfer::DownloadMessage, paths, destination);
}

bool FileView::confirmOverPartials(const QStringList& paths, const QString& destination)
{
    // A local copy never writes over anything: it picks new names.
    if (!transfer_ || transfer_->isLocal())
        return true;
    // Exactly one "/" must join folder and name, whether or not the caller's folder ends in one.
    const QString folder = destination.endsWith(QLatin1Char('/')) ? destination : destination + QLatin1Char('/');
    const QString suffix = QLatin1String(SuperTransfer::kPartialSuffix);
    // Enough to say what is at stake; the question is the same for more.
    constexpr int kNamedPartials = 10;
    QStringList partials;
    for (const QString& path : paths) {
        // Tested once per path, and a path can add two entries (its own partial and one inside its
        // folder), so the list can reach eleven.
        if (partials.size() >= kNamedPartials)
            break;
        const QString target = folder + SuperTransfer::fileNameOf(path);
        const QFileInfo partial(SuperTransfer::partialName(target));
        // exists() follows links and is false for a dangling one; isSymLink() makes that count as
        // well.
        if (partial.exists() || partial.isSymLink())
            partials.append(partial.filePath());
        const QFileInfo there(target);
        // Just a real folder already at the destination is searched; a link to a folder would lead
        // the walk outside it.
        if (!there.isDir() || there.isSymLink())
            continue;
        // Hidden is needed to see names that start with a dot. The iterator does not follow links
        // to folders, so the walk cannot loop, and it ends at the first partial found.
        QDirIterator inside(target, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (inside.hasNext()) {
            if (inside.next().endsWith(suffix)) {
                partials.append(inside.filePath());
                break;
            }
        }
    }
    if (partials.isEmpty())
        return true;
    // Rewritten for display once the search is over; the real paths are no longer needed.
    for (QString& partial : partials)
        partial = FileSystemItem::visibleText(partial);
    const QString text = tr("A download left partial here would be written over:\n%1\n\nDownload again?")
                             .arg(partials.join(QLatin1Char('\n')));
    // Closing the box counts as a refusal, as just Yes lets the download start.
    return KitPrompts::question(this, tr("Download"), text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void FileView::checkSubfolders(QStringList& paths, const QString& destination)
{
    // The test below reads the local disk, so it has meaning just when the sources are local too.
    if (!transfer_ || !transfer_->isLocal())
        return;
    QString folder = destination;
    if (folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    QStringList conflicts;
    // Runs from the end, so that removing an entry does not shift those still to be looked at.
    for (int i = paths.size() - 1; i >= 0; --i) {
        const QString& entry = paths.at(i);
        // The added "/" keeps the match to whole names: "/a/b" holds "/a/b/c" but not "/a/bc". An
        // entry equal to the destination is not counted as a conflict.
        if (QFileInfo(entry).isDir() && entry != folder && folder.startsWith(entry + QLatin1Char('/'))) {
            // Copied before the removal, which ends the life of the reference `entry`.
            conflicts.append(entry);
            paths.removeAt(i);
        }
    }
    if (conflicts.isEmpty())
        return;
    // open() does not block: the caller goes on at once with the shortened list, and the box
    // deletes itself when closed.
    auto* box = new QMessageBox(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(tr("Copy"));
    box->setTextFormat(Qt::PlainText);
    box->setText(tr("The destination folder is a subfolder of the source folder:\n%1").arg(folder));
    box->setIcon(QMessageBox::Warning);
    box->setDetailedText(conflicts.join(QLatin1Char('\n')));
    box->open();
}

void FileView::remove()
{
    // Taken before the question, so the request covers the items the user was asked about.
    const QStringList paths = selectedPaths();
    if (paths.isEmpty())
        return;
    // The question box shows plain text: a name from the server reads as it
    // stands, markup included, and the quotes mark where it begins and ends;
    // control characters are named as the list names them.
    const QString text = paths.size() == 1
        ? tr("Are you sure you want to delete item \"%1\"?").arg(FileSystemItem::visibleText(paths.first()))
        : tr("Are you sure you want to delete %1 selected items?").arg(paths.size());
    if (KitPrompts::question(this, tr("Remove items"), text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes)
        send(SuperTransfer::RemoveMessage, paths);
}

void FileView::upload(const QStringList& localPaths)
{
    const QString destination = currentPath();
    // A copy, because checkSubfolders() removes entries from the list it is given.
    QStringList paths = localPaths;
    checkSubfolders(paths, destination);
    send(SuperTransfer::UploadMessage, paths, destination);
}

void FileView::dragEnterEvent(QDragEnterEvent* event)
{
    // Accepts on URLs alone: Qt sends move events just after an accepted enter, and the finer test
    // is made there.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void FileView::dragMoveEvent(QDragMoveEvent* event)
{
    // URLs that yield no local file, such as a web link, are refused while still being dragged.
    if (transfer_ && event->mimeData()->hasUrls() && !localFilesFromUrls(event->mimeData()->urls(), true).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void FileView::dropEvent(QDropEvent* event)
{
    if (!transfer_ || !event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    // Dropped files go to the folder shown, whichever row lies under the pointer.
    send(SuperTransfer::UploadMessage, localFilesFromUrls(event->mimeData()->urls(), true), currentPath());
    event->acceptProposedAction();
}
