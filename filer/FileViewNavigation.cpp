// FileView's folder navigation: changes of folder, the history of visited
// folders kept with the back end, and the path box.
#include "filer/FileView.h"

#include "filer/FileTree.h"
#include "filer/PathCompletionModel.h"
#include "transfer/SuperTransfer.h"
#include "widgets/FilterEdit.h"

#include <QCompleter>
#include <QDir>
#include <QRegularExpression>

namespace {

// The history lives with the back end, so that it lasts as long as the
// session, whichever view shows it; only file views touch it, on the GUI
// thread.
const char* const kRecentPaths = "recentPaths";
// The folders of back and forward moves not yet reported, oldest first. A
// move the back end refuses is never reported: matching the reported folder
// (rather than counting) keeps such a move from swallowing the next change.
const char* const kPendingSkips = "recentPendingSkips";

QStringList visitedFolders(const SuperTransfer* transfer)
{
    return transfer->property(kRecentPaths).toStringList();
}

// The folder as the back end will report it: trimmed, runs of "/"
// collapsed, one "/" at the end. Empty stands for the home folder, which
// only the back end knows.
QString reportedForm(const QString& path)
{
    QString folder = path.trimmed();
    if (folder.isEmpty())
        return folder;
    static const QRegularExpression runs(QStringLiteral("/{2,}"));
    folder.replace(runs, QStringLiteral("/"));
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

} // namespace

void FileView::cd(const QString& path, bool record)
{
    if (!transfer_)
        return;
    send(SuperTransfer::CdMessage, path);
    // The change arrives later as rootPathChanged; that one is not recorded.
    if (transfer_ && !record)
        transfer_->setProperty(kPendingSkips, transfer_->property(kPendingSkips).toStringList() << reportedForm(path));
}

void FileView::cdUp()
{
    send(SuperTransfer::UpMessage);
}

QStringList FileView::recentPaths() const
{
    if (!transfer_)
        return QStringList();
    return transfer_->rootPaths() + visitedFolders(transfer_);
}

// Back and forward move through the folders visited alone, never into the
// fixed places ahead of them in the recent list: those are places to pick,
// and listing them reads the mounts, which may hang. A current folder that
// is not in the history (a refused or redirected move) goes back to the
// newest visited one.
bool FileView::canGoBackward() const
{
    if (!transfer_)
        return false;
    const QStringList visited = visitedFolders(transfer_);
    return visited.indexOf(currentPath()) < visited.size() - 1;
}

// Forward stops at the newest visited folder.
bool FileView::canGoForward() const
{
    return transfer_ && visitedFolders(transfer_).indexOf(currentPath()) > 0;
}

void FileView::goBackward()
{
    if (!transfer_)
        return;
    const QStringList visited = visitedFolders(transfer_);
    const int at = visited.indexOf(currentPath());
    if (at < visited.size() - 1)
        cd(visited.at(at + 1), false);
}

void FileView::goForward()
{
    if (!transfer_)
        return;
    const QStringList visited = visitedFolders(transfer_);
    const int at = visited.indexOf(currentPath());
    if (at > 0)
        cd(visited.at(at - 1), false);
}

void FileView::recordRootPath(const QString& path)
{
    if (!transfer_)
        return;
    const QStringList skips = transfer_->property(kPendingSkips).toStringList();
    for (int i = 0; i < skips.size(); ++i) {
        if (skips.at(i) == path || skips.at(i).isEmpty()) {
            // Moves before this one were refused: they will never report.
            transfer_->setProperty(kPendingSkips, QStringList(skips.mid(i + 1)));
            return;
        }
    }
    QStringList visited = visitedFolders(transfer_);
    visited.removeAll(path);
    visited.prepend(path);
    transfer_->setProperty(kRecentPaths, visited);
}

void FileView::setFilterEdit(FilterEdit* edit)
{
    if (pathEdit_) {
        if (!edit)
            pathEdit_->clear();
        // Nobody feeds a left view's completer the typed path.
        if (completer_ && pathEdit_->completer() == completer_)
            pathEdit_->setCompleter(nullptr);
        disconnect(pathEdit_, nullptr, this, nullptr);
    }
    pathEdit_ = edit;
    if (edit) {
        connect(edit, &FilterEdit::focusChanged, this, [this](bool got, Qt::FocusReason) { onPathEditFocusChanged(got); },
                Qt::QueuedConnection);
        connect(edit, &QLineEdit::returnPressed, this, &FileView::onPathEntered, Qt::QueuedConnection);
        connect(edit, &QLineEdit::textEdited, this, [this](const QString& text) {
            if (completionModel_ && pathEdit_ && pathEdit_->completer() == completer_)
                completionModel_->setTypedPath(text);
        });
    }
    updatePathEdit();
    tree_->setFilterEdit(edit);
}

void FileView::updatePathEdit()
{
    if (!pathEdit_)
        return;
    const QString text = currentPath();
    pathEdit_->setText(text);
    // Folder names come from the server: the tip shows them as plain text.
    pathEdit_->setToolTip(QStringLiteral("<qt>%1</qt>").arg(text.toHtmlEscaped()));
    if (transfer_ && transfer_->isLocal()) {
        if (!completer_ && !completionModel_) {
            completer_ = new QCompleter(pathEdit_);
            completionModel_ = new PathCompletionModel(completer_);
            completer_->setModel(completionModel_);
            // Entries arrive after the key that asked for them: the list
            // comes up when they do, as long as the path is still typed.
            connect(completionModel_, &QAbstractItemModel::modelReset, this, [this] {
                if (pathEdit_ && pathEdit_->hasFocus() && pathEdit_->completer() == completer_ &&
                    QDir::fromNativeSeparators(pathEdit_->text()).startsWith(completionModel_->folder())) {
                    completer_->setCompletionPrefix(pathEdit_->text());
                    completer_->complete();
                }
            });
        }
        // The box is shared by the pane's views: it completes with the
        // completer of the view that is current, which is fed the typed path.
        if (pathEdit_->completer() != completer_)
            pathEdit_->setCompleter(completer_);
    } else {
        pathEdit_->setCompleter(nullptr);
    }
}

void FileView::onPathEntered()
{
    if (!pathEdit_)
        return;
    const QString text = QDir::fromNativeSeparators(pathEdit_->text());
    if (text.contains(QLatin1Char('/')))
        cd(text, true);
}

void FileView::onPathEditFocusChanged(bool got)
{
    if (got || !transfer_ || !pathEdit_)
        return;
    if (pathEdit_->text().trimmed().isEmpty())
        pathEdit_->setText(currentPath());
}
