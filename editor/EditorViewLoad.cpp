// Loading a file into the view, reloading it in another encoding or from
// disk, and following its changes on disk.
#include "editor/EditorView.h"

#include "app/FileWatcher.h"
#include "app/ScriptPause.h"
#include "app/SuperApplication.h"
#include "editor/CEditorConfig.h"
#include "editor/EditorViewConfig.h"
#include "editor/FileReader.h"
#include "editor/InterruptedSaves.h"
#include "editor/TextEncodings.h"
#include "kit/KitPrompts.h"
#include "text/regex/CodecDescriptor.h"
#include "text/widgets/TextViewBars.h"
#include "widgets/MessageBar.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QProgressBar>
#include <QTextCodec>

namespace {

FileWatcher* loadFileWatcher()
{
    auto* application = qobject_cast<SuperApplication*>(QCoreApplication::instance());
    return application ? application->fileWatcher() : nullptr;
}

const QString kErrorBar = QStringLiteral("FileErrorMessage");
const QString kReloadBar = QStringLiteral("FileReloadMessage");
const QString kProgressBar = QStringLiteral("FileLoadProgressBar");

} // namespace

// Returns true before the text is there: the reader works on its own thread, and a failure arrives
// later in onLoadError. An empty url is an untitled document, loaded at once without a reader.
bool EditorView::load(const QString& url)
{
    resetToEmpty();
    setUrl(QDir::toNativeSeparators(url));
    KitView::setState(QStringLiteral("Normal"));
    if (url.isEmpty()) {
        setLoaded(true);
    } else {
        // A save of this file cut short is settled before its text is read.
        InterruptedSaves::offerFor(this, url);
        loadFile(false);
    }
    return true;
}

void EditorView::resetToEmpty()
{
    KitView::closeMessageBar(kErrorBar);
    // Comes first: it moves the load generation on, so late signals of the old reader cannot write
    // into the emptied document.
    setReader(nullptr);
    // Also clears the wanted language, so a language job begun for the previous file applies
    // nothing when it ends.
    setLanguage(nullptr);
    resetDocument();
    setCodec(Encoding::utf8Codec());
    setCodecDescriptor(&CodecUtf8);
    setConvertedToUtf8(false);
    setBom(false);
}

// Runs the load in one of two ways. A plain load resets the document and starts the reader's
// thread; a reload calls the reader directly on this thread, so that clearing and refilling the
// text form one undo step.
void EditorView::loadFile(bool reload)
{
    EditorViewConfig* shared = viewConfig();
    // Reaches the views through sharedConfigChanged, which holds typed keys until the load ends.
    KitView::setConfigValue("Loaded", false);
    KitView::closeMessageBar(kErrorBar);
    const QString path = KitView::url();
    // Not watched while it is being read; onReaderFinished adds the path again.
    if (FileWatcher* watcher = loadFileWatcher())
        watcher->removePath(path);
    // reload and reloadFromDisk have already set a reader with their own codec and mode. Only a
    // first load gets one that detects everything.
    if (!shared->reader()) {
        setReader(new FileReader(path, nullptr, FileReader::AutoMode,
                                 FileReader::DetectEol | FileReader::DetectIndentation | FileReader::DetectScheme));
    }
    // What an earlier load left behind no longer stands.
    shared->loadFailed = false;
    // Taken before the reading starts: if another program writes during the load, the file later
    // differs from this and the change is noticed.
    shared->diskIdentity = TextFile::identityOf(path);
    setReadOnly(false);
    FileReader* fileReader = shared->reader();
    // Must follow setReader, whose new generation the connections remember, and precede the start,
    // or early signals would be lost.
    connectReader(fileReader);
    if (reload) {
        // Tells onMapped to leave undo on, so that the incoming chunks join the step opened below.
        reloading_ = true;
        beginUndoAction("Reload File");
        clearAll();
        fileReader->load();
        endUndoAction();
        reloading_ = false;
        // Called by hand, because QThread::finished comes only from a thread that was started.
        onReaderFinished();
        send(30079);
        // The text now matches the disk, so it counts as unmodified although it can be undone.
        setSavePoint();
    } else {
        resetDocument();
        fileReader->start(QThread::InheritPriority);
    }
}

void EditorView::connectReader(FileReader* fileReader)
{
    // Signals of a reader that was dropped in the meantime are ignored.
    const uint64_t generation = viewConfig()->loadGeneration;
    // Dropping a reader disconnects it, but a call already queued can still be delivered.
    // Connected at generation 4, such a call finds 5 after the next setReader and is ignored.
    auto current = [this, generation] { return viewConfig()->loadGeneration == generation; };
    // An error here means that no text was read, so the load is not treated as partial; readFailed
    // below is.
    connect(fileReader, &FileReader::error, this, [this, current](const QString& errorString) {
        if (current())
            onLoadError(tr("Open file failed!"), errorString, false);
    });
    connect(fileReader, &FileReader::readFailed, this, [this, current](qlonglong, const QString& errorString) {
        if (current())
            onLoadError(tr("Load file failed!"), errorString, true);
    });
    connect(fileReader, &FileReader::fileInfoDetected, this,
            [this, current](bool binary, bool huge, const QString& path, const QIcon& icon) {
                if (current())
                    onFileInfo(binary, huge, path, icon);
            });
    connect(fileReader, &FileReader::fileCodecDetected, this,
            [this, current](QTextCodec* fileCodec, bool convert, bool bom) {
                if (current())
                    onFileCodec(fileCodec, convert, bom);
            });
    connect(fileReader, &FileReader::fileEolDetected, this, [this, current](int eol) {
        // A file without a line end takes the one the user chose, by default
        // this system's own.
        if (current())
            setEol(eol != Tovik::SYSTEM ? eol : TextView::configValue("text.eol").toInt());
    });
    connect(fileReader, &FileReader::fileIndentDetected, this,
            [this, current](int tabSize, int indentSize, int useTabPosition) {
                if (!current())
                    return;
                setTabSize(tabSize);
                setIndentSize(indentSize);
                setUseTabPosition(useTabPosition);
            });
    connect(fileReader, &FileReader::fileSchemeDetected, this, [this, current](EditorLanguage* language) {
        if (current())
            setLanguage(language);
    });
    connect(fileReader, &FileReader::mapped, this,
            [this, current](qlonglong position, char first, char last, const QByteArray& bytes,
                            const QByteArray& lines) {
                if (current())
                    onMapped(position, first, last, bytes, lines);
            });
    connect(fileReader, &FileReader::progressed, this, [this, current](qlonglong offset, qlonglong total) {
        if (current())
            onProgressed(offset, total);
    });
    connect(fileReader, &QThread::finished, this, [this, current] {
        if (current())
            onReaderFinished();
    });
}

void EditorView::onFileInfo(bool isBinaryFile, bool isVirtualFile, const QString& filePath, const QIcon& fileIcon)
{
    setHugeStorage(isVirtualFile);
    attachFile(filePath);
    setWindowIcon(fileIcon);
    // The content kind belongs to each view and not to the shared configuration, so every editor
    // on this document has to be told.
    for (KitView* view : configViews()) {
        if (auto* editor = dynamic_cast<EditorView*>(view))
            editor->setContentKind(isBinaryFile ? 0 : 1);
    }
}

// Has to run after onFileInfo, which attaches the file, because converted text must undo that. The
// codec stays the file's own even then, as a save writes it. fileCodec must not be null.
void EditorView::onFileCodec(QTextCodec* fileCodec, bool convertToUtf8, bool hasBom)
{
    setCodec(fileCodec);
    setConvertedToUtf8(convertToUtf8);
    setBom(hasBom);
    if (convertToUtf8) {
        setCodecDescriptor(&CodecUtf8);
        // Re-encoded text is no copy of the file's bytes: the document must
        // never take a chunk's text from the file.
        attachFile(QString());
    } else {
        // An encoding without a descriptor of its own is read as UTF-8.
        const CodecDescriptor* descriptor = Encoding::codecDescriptorForName(fileCodec->name().constData());
        setCodecDescriptor(descriptor ? descriptor : &CodecUtf8);
    }
}

void EditorView::onMapped(qlonglong filePosition, char firstChar, char lastChar, const QByteArray& bytes,
                          const QByteArray& lines)
{
    FileReader* fileReader = reader();
    if (!fileReader)
        return;
    const bool collecting = send(2019).toBool();
    // Called before the insertion, so the reader hears of a refused chunk as well.
    fileReader->chunkConsumed();
    bool taken = false;
    // A first load must not become something the user can undo, so undo recording is off around
    // each chunk. It is switched back on only where it was on before. A reload keeps it on.
    if (collecting && !reloading_) {
        setUndoEnabled(false);
        taken = insertLoadedChunk(filePosition, firstChar, lastChar, bytes, lines);
        setUndoEnabled(true);
    } else {
        taken = insertLoadedChunk(filePosition, firstChar, lastChar, bytes, lines);
    }
    if (!taken) {
        // The text refused the chunk and said why in its error bar.
        viewConfig()->loadFailed = true;
        // From here the reader's remaining chunks and its finished signal are ignored, which is
        // why onReaderFinished is called directly below.
        setReader(nullptr);
        setReadOnly(true);
        KitView::setState(QStringLiteral("Error"));
        onReaderFinished();
    }
}

void EditorView::onProgressed(qlonglong offset, qlonglong total)
{
    // An unknown or zero total would divide by zero below.
    if (total <= 0)
        return;
    const QLocale locale;
    // Whole-number division rounds down: 3,000,000 of 8,000,000 bytes shows 37%.
    const QString text = QStringLiteral("%1% (%2 / %3)")
                             .arg(offset * 100 / total)
                             .arg(locale.formattedDataSize(offset), locale.formattedDataSize(total));
    TextViewBars::ensureProgressBar(this, kProgressBar, offset, total, text);
}

void EditorView::onLoadError(const QString& title, const QString& errorString, bool partial)
{
    const QString path = KitView::url();
    // Silences the reader's finished signal too, so both branches below have to end the load
    // themselves.
    setReader(nullptr);
    KitView::setState(QStringLiteral("Error"));
    TextViewBars::showMessageBar(this, kErrorBar, title, QStringLiteral("%1\n%2").arg(path, errorString),
                                 Tovik::ErrorMessage, 0);
    if (partial) {
        // What was read is not the file: a save over it would cut it short.
        viewConfig()->loadFailed = true;
        // Set before onReaderFinished, which marks the document loaded and with that lets go of
        // the held keys.
        setReadOnly(true);
        onReaderFinished();
    } else {
        // Nothing was opened, so only the loaded mark is set; the path is not put back under
        // watch.
        setLoaded(true);
    }
}

// The common end of a load: by the thread's finished signal, by the direct call of a reload, or
// after a refused or broken-off read. The path loadFile took from the watcher goes back here.
void EditorView::onReaderFinished()
{
    setLoaded(true);
    setReader(nullptr);
    if (CKitConfig* kit = kitConfig())
        kit->removeRecentUrl(KitView::url());
    removeProgressBar(kProgressBar);
    if (FileWatcher* watcher = loadFileWatcher())
        watcher->addPath(KitView::url());
}

void EditorView::reload(const QString& encoding, bool warning)
{
    const ScriptPause waitedFor;
    if (KitView::url().isEmpty()) {
        showMessageBars({{QStringLiteral("id"), kReloadBar},
                         {QStringLiteral("level"), 3},
                         {QStringLiteral("text"), tr("Only disk file can be reloaded!")},
                         {QStringLiteral("timeout"), 10}});
        return;
    }
    // Declining leaves everything as it was, since no reader has been replaced yet.
    if (warning && isModified() &&
        KitPrompts::question(this, tr("Reload File"),
                             tr("Are you sure you want to reload the current file and lose the changes made in "
                                "Ardquill?"),
                             QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    QString name = encoding;
    // Takes the part from the last bracket on: "Western (Windows-1252)" becomes "Windows-1252". A
    // name without brackets, such as "UTF-8", is used whole.
    const int open = name.lastIndexOf(QLatin1Char('('));
    if (open >= 0)
        name = name.mid(open);
    // "(Windows-1252)" names the codec as the toolkit matches names: letters and digits only.
    name.remove(QLatin1Char('(')).remove(QLatin1Char(')'));
    QTextCodec* chosen = nullptr;
    FileReader::Mode mode = FileReader::TextMode;
    if (name.compare(QLatin1String("hexadecimal"), Qt::CaseInsensitive) == 0) {
        mode = FileReader::BinaryMode;
        // Already shown this way and unchanged, so there is nothing to do. A modified document
        // goes on, because reloading also discards its changes.
        if (isBinary() && !isModified())
            return;
    } else {
        chosen = Encoding::codecForName(name.toUtf8());
        if (chosen == codec() && !isBinary() && !isModified())
            return;
    }
    // Read now, because loadFile resets the document.
    setProperty("History", history());
    // Set before loadFile, which would otherwise make a reader that detects the encoding itself.
    // The 0 asks for no detection of line ends, indentation or language.
    setReader(new FileReader(KitView::url(), chosen, mode, 0));
    loadFile(false);
}

// Keeps the codec and the binary or text mode, and does not detect the language again. A huge file
// is loaded afresh; any other is replaced within one undo step.
void EditorView::reloadFromDisk()
{
    setReader(new FileReader(KitView::url(), codec(), isBinary() ? FileReader::BinaryMode : FileReader::TextMode,
                             FileReader::DetectEol | FileReader::DetectIndentation));
    if (isHugeFile()) {
        setProperty("History", history());
        loadFile(false);
        return;
    }
    // Taken before the text is cleared. Restoring is forced, because the reload leaves an undo
    // step and restoreState would otherwise do nothing.
    const QByteArray state = history();
    loadFile(true);
    restoreState(state, true);
}

QList<MessageBar*> EditorView::diskChangeMessage(const QString& text, unsigned buttons)
{
    // The text must contain %1 for the path. The bars are returned so that the caller can connect
    // their buttons.
    return showMessageBars({{QStringLiteral("id"), kReloadBar},
                            {QStringLiteral("level"), int(Tovik::WarningMessage)},
                            {QStringLiteral("text"), text.arg(KitView::url())},
                            {QStringLiteral("buttons"), buttons}});
}

void EditorView::onFileChanged(const QString& path)
{
    // The watcher's signal reaches every view, whatever file changed. Both sides are compared with
    // native separators, the form in which load stores the url.
    if (QDir::toNativeSeparators(path) != KitView::url() || KitView::url().isEmpty())
        return;
    FileWatcher* watcher = loadFileWatcher();
    if (!watcher || !watcher->isReported(path))
        return;
    const bool exists = QFileInfo::exists(path);
    watcher->updatePathEntry(KitView::url());
    if (!exists) {
        // The text stays: it is all that is left of the file.
        watcher->removePath(KitView::url());
        watcher->addPath(KitView::url());
        diskChangeMessage(tr("%1\nHas been moved or deleted."), 0);
        KitView::setState(QStringLiteral("Error"));
        return;
    }
    // A new mode, owner or link leaves the bytes as the text knows them:
    // only a change of size, modification time or the file itself counts.
    const TextFile::Identity known = viewConfig()->diskIdentity;
    // With size -1 the earlier state is unknown, and the file is treated as changed.
    if (known.size >= 0 && TextFile::identityOf(path) == known)
        return;
    if (isModified()) {
        // Whatever the size of the document, changes are never thrown away unasked.
        const unsigned yesNo = Tovik::YesButton | Tovik::NoButton;
        for (MessageBar* bar : diskChangeMessage(tr("%1\nHas changed, Do you want to reload it?"), yesNo)) {
            // A bar that is shown again may still carry an earlier connection; without this, one
            // click could reload more than once.
            disconnect(bar, &MessageBar::clicked, nullptr, nullptr);
            connect(bar, &MessageBar::clicked, this, [this](Tovik::StandardButton button) {
                KitView::closeMessageBar(kReloadBar);
                if (button == Tovik::YesButton)
                    reloadFromDisk();
            });
        }
        return;
    }
    if (isPending())
        return;
    // Chosen by the same test that reloadFromDisk makes next, so the message matches the kind of
    // reload that follows.
    if (isHugeFile())
        diskChangeMessage(tr("%1\nHas changed and reloaded, undo is NOT allowed for large file."), 0);
    else
        diskChangeMessage(tr("%1\nHas changed and reloaded, undo is allowed."), 0);
    reloadFromDisk();
}
