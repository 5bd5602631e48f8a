// Saving the document in its file's encoding, and the question before a
// modified document is closed.
#include "editor/EditorView.h"

#include "app/CGlobalConfig.h"
#include "app/FileWatcher.h"
#include "app/ScriptPause.h"
#include "app/SuperApplication.h"
#include "editor/EditorViewConfig.h"
#include "editor/FileReader.h"
#include "kit/KitGroup.h"
#include "kit/KitPrompts.h"
#include "kit/MainWindow.h"
#include "text/widgets/TextViewBars.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QTextCodec>

namespace {

// Null when the application object is no SuperApplication, so the caller checks before using it.
FileWatcher* saveFileWatcher()
{
    auto* application = qobject_cast<SuperApplication*>(QCoreApplication::instance());
    return application ? application->fileWatcher() : nullptr;
}

// Both paths are made absolute against the current folder first, so a relative and an absolute
// spelling of one path compare equal.
bool sameFile(const QString& a, const QString& b)
{
    return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
}

} // namespace

// A step runs when the caller's flag and the user's setting both allow it. Either step can change
// the text, so its length has to be read afterwards.
void EditorView::prepareSave(bool unify, bool trim)
{
    if (unify && CGlobalConfig::setting("text.unifyEolOnSave").toBool())
        unifyEol(eol());
    if (trim && TextView::configValue("text.trimTrailingWhitespaceOnSave").toBool())
        trimTrailing(0, -1);
}

// True lets the write go on. False stands for Cancel and for Reload alike: a reload asks for the
// file's text in place of the one being saved, so the save must end there too.
bool EditorView::mayWriteOverDiskChange(const QString& path)
{
    const TextFile::Identity known = viewConfig()->diskIdentity;
    const TextFile::Identity now = TextFile::identityOf(path);
    // A file that is gone is only written anew: its bar already said so.
    if (known.size < 0 || now.size < 0 || now == known)
        return true;
    const QMessageBox::StandardButton answer = KitPrompts::question(
        this, tr("Save"),
        QStringLiteral("\"%1\"\n%2").arg(path, tr("The file has been changed by another program since it was opened or "
                                                   "saved here.\n\nOverwrite: your text replaces the file's.\nReload: "
                                                   "the file's text replaces yours.")),
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel,
        {{QMessageBox::Save, tr("Overwrite")}, {QMessageBox::Discard, tr("Reload")}});
    if (answer == QMessageBox::Save)
        return true;
    if (answer == QMessageBox::Discard) {
        KitView::closeMessageBar(QStringLiteral("FileReloadMessage"));
        reloadFromDisk();
    }
    return false;
}

// An empty result means cancelled, refused or failed. A document that needs no write still returns
// its path, and confirmClose() and saveAll() rely on that difference.
QString EditorView::save()
{
    QString path = KitView::url();
    if (KitView::isLoaded())
        prepareSave(true, true);
    // Asked after prepareSave(), since trimming or unifying can turn an unmodified text into a
    // modified one. An untitled document has an empty path, which does not exist, so it goes on to
    // saveToFile() and its dialog.
    const bool write = (KitView::isLoaded() && isModified()) || !QFileInfo::exists(path);
    if (!write)
        return path;
    // The text was prepared above; these flags keep saveToFile() from doing it a second time.
    skipTrimOnSave_ = true;
    skipUnifyOnSave_ = true;
    path = saveToFile(path, false, true);
    skipTrimOnSave_ = false;
    skipUnifyOnSave_ = false;
    return path;
}

// With adopt the written file becomes the document's own: url, save point and watching follow it.
// Without adopt a copy, or the selected part of the text, is written and the document keeps its
// url and save point.
QString EditorView::saveToFile(const QString& url, bool selectionOnly, bool adopt)
{
    // A script waits for the write (or the dialog) as for any native work.
    const ScriptPause waitedFor;
    if (!KitView::isLoaded())
        return QString();
    cancelAutoComplete();
    KitView::closeMessageBar(QStringLiteral("FileErrorMessage"));
    // The path as given: "notes.txt " is a file of its own, and trimmed it
    // would write another one.
    QString path = url;
    if (path.isEmpty()) {
        auto* main = qobject_cast<MainWindow*>(mainWindowOf(this));
        if (!main)
            return QString();
        const QStringList chosen =
            main->askSaveFileNames(QFileDialog::AcceptSave, QFileDialog::AnyFile, windowFilePath(), QString(), QString());
        if (chosen.isEmpty() || chosen.first().isEmpty())
            return QString();
        path = chosen.first();
    }
    const QString oldUrl = KitView::url();
    const bool ownFile = !oldUrl.isEmpty() && sameFile(path, oldUrl);
    if (ownFile && !mayWriteOverDiskChange(path))
        return QString();
    // Read before the write, because a successful write makes the file exist in both cases.
    const bool existed = QFileInfo::exists(path);
    if (adopt)
        prepareSave(!skipUnifyOnSave_, !skipTrimOnSave_);
    // Watching stops during the write so that the view's own change is not taken for a foreign
    // one. It is resumed at the end, after a failed write too, for the url the view then has.
    FileWatcher* watcher = saveFileWatcher();
    if (adopt && watcher)
        watcher->removePath(oldUrl);

    QString error;
    // A partly loaded text may go to another file, but not over the one it came from.
    if (viewConfig()->loadFailed && ownFile) {
        error = tr("The file was not loaded whole: saving this text over it would cut it short. Nothing was "
                   "written.");
    } else {
        const int64_t start = selectionOnly ? selectionStartP(-1) : 0;
        const int64_t end = selectionOnly ? selectionEndP(-1) : length();
        QTextCodec* fileCodec = codec();
        send(30007);
        error = send(30029, QVariantList{path, hasBom(), fileCodec ? QVariant(fileCodec->name()) : QVariant(),
                                         qlonglong(start), qlonglong(end)})
                    .toString();
        send(30005);
    }

    QString written = path;
    // The file now holds this text: a later change to it is someone else's.
    if (error.isEmpty() && (ownFile || adopt))
        viewConfig()->diskIdentity = TextFile::identityOf(path);
    if (!error.isEmpty()) {
        TextViewBars::showMessageBar(this, QStringLiteral("FileErrorMessage"), tr("Save file failed!"),
                                     QStringLiteral("%1\n%2").arg(path, error), Tovik::ErrorMessage, 0);
        written.clear();
    } else if (adopt) {
        setSavePoint();
        // The language is matched when the path changes, so saving again under the same path keeps
        // the language in use.
        if (path != oldUrl) {
            setLanguage(FileReader::matchLanguageByFileName(path));
            setUrl(path);
        } else if (!existed) {
            sharedConfigChanged("Url", path, path);
        }
        KitView::closeMessageBar(QStringLiteral("FileReloadMessage"));
    }
    if (adopt) {
        if (watcher)
            watcher->addPath(KitView::url());
        Q_EMIT saved(KitView::url());
    }
    return written;
}

bool EditorView::confirmClose()
{
    if (!isModified())
        return true;
    if (KitGroup* group = kitGroup())
        group->setCurrentView(this);
    const QString name = KitView::url().isEmpty() ? title() : KitView::url();
    const QMessageBox::StandardButton answer = KitPrompts::question(
        this, tr("Save"),
        QStringLiteral("\"%1\"\n%2").arg(name, tr("The document has been modified.\nDo you want to save your changes?")),
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    // A cancelled file dialog or a failed write gives an empty path and keeps the document open.
    if (answer == QMessageBox::Save)
        return !save().isEmpty();
    return answer == QMessageBox::Discard;
}
