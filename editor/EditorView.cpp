/*
 * Joins a text view to the state that all views of one document share. Encoding, byte-order mark
 * and reader live in a single configuration object, so a value set through one view holds for its
 * clones as well. Changes of shared properties come back through sharedConfigChanged, which holds
 * or releases typed keys before it tells listeners. Languages pass through setLanguage, which
 * applies them at once or when a background job has read them. The constructor must install the
 * configuration before any of the accessors is used.
 */
#include "editor/EditorView.h"

#include "app/CGlobalConfig.h"
#include "app/FileWatcher.h"
#include "app/SuperApplication.h"
#include "editor/CEditorConfig.h"
#include "editor/EditorLanguage.h"
#include "editor/EditorViewConfig.h"
#include "editor/FileReader.h"
#include "editor/HeldKeys.h"
#include "editor/LanguageLoadJob.h"
#include "editor/TextEncodings.h"
#include "kit/KitGroup.h"
#include "text/document/Document.h"
#include "text/editor/Editor.h"
#include "text/regex/CodecDescriptor.h"
#include "text/widgets/TextViewBars.h"

#include <QDataStream>
#include <QFile>
#include <QTextCodec>

namespace {

// Null when there is no application object or it is of another class, so callers test the result
// before they use it.
FileWatcher* editorFileWatcher()
{
    auto* application = qobject_cast<SuperApplication*>(QCoreApplication::instance());
    return application ? application->fileWatcher() : nullptr;
}

} // namespace

EditorView::EditorView(QWidget* parent)
    : TextEdit(parent)
    , heldKeys_(new HeldKeys(edit(), this))
{
    setObjectName(QStringLiteral("EditorView"));
    setSharedConfig(new EditorViewConfig(this));
    // A huge file's text stays on disk: the document reads it from a copy of
    // its own, so that another program writing to the file takes nothing of it.
    if (std::shared_ptr<Document> document = Editor::documentOf(documentPointer())) {
        document->keepOwnCopyOfFile([] {
            CGlobalConfig* global = globalConfig();
            return global ? global->userFilePath(QStringLiteral("temp/")) : QString();
        });
    }
    // Queued, so a reload or message bar starts from the event loop and not inside the watcher's
    // own signal.
    if (FileWatcher* watcher = editorFileWatcher())
        connect(watcher, &FileWatcher::fileChanged, this, &EditorView::onFileChanged, Qt::QueuedConnection);
}

EditorView::~EditorView()
{
    // While other views hold the configuration, the path has to stay watched for them; only the
    // last view takes it out. This is asked before the view leaves the configuration below.
    if (!isConfigShared()) {
        if (FileWatcher* watcher = editorFileWatcher(); watcher && hasUrl() && !KitView::url().isEmpty())
            watcher->removePath(KitView::url());
    }
    if (SharedConfig* own = config())
        own->removeHandler(this);
}

// ---- The shared configuration

EditorViewConfig* EditorView::viewConfig() const
{
    // The cast holds because the constructor installs an EditorViewConfig and shareFrom takes a
    // configuration only from another EditorView.
    return static_cast<EditorViewConfig*>(config());
}

FileReader* EditorView::reader() const { return viewConfig()->reader(); }
void EditorView::setReader(FileReader* reader) { viewConfig()->setReader(reader); }
bool EditorView::hasBom() const { return viewConfig()->hasBom; }
void EditorView::setBom(bool bom) { viewConfig()->hasBom = bom; }
bool EditorView::isConvertedToUtf8() const { return viewConfig()->convertedToUtf8; }
void EditorView::setConvertedToUtf8(bool converted) { viewConfig()->convertedToUtf8 = converted; }
QTextCodec* EditorView::codec() const { return viewConfig()->codec; }

void EditorView::setCodec(QTextCodec* codec)
{
    // Setting the same codec again sends no signal. The value is shared, but encodingChanged comes
    // only from the view on which this was called.
    if (viewConfig()->codec == codec)
        return;
    viewConfig()->codec = codec;
    Q_EMIT encodingChanged(codec ? QString::fromLatin1(codec->name()) : QString());
}

// ---- KitView

void EditorView::sharedConfigChanged(const char* name, const QVariant& oldValue, const QVariant& newValue)
{
    handlePropertyChange(name, oldValue, newValue);
    // Every view of the document waits with its keys while the file loads.
    if (qstrcmp(name, "Loaded") == 0) {
        if (newValue.toBool())
            heldKeys_->release();
        else
            heldKeys_->hold();
    }
    // Sent last, so a listener finds the keys already held or released.
    Q_EMIT propertyChanged(name, oldValue, newValue);
}

QMetaObject::Connection EditorView::connectReady(QObject* context, std::function<void()> handler)
{
    return connect(this, &EditorView::ready, context, std::move(handler));
}

QMetaObject::Connection EditorView::connectPropertyChanged(QObject* context, PropertyHandler handler)
{
    return connect(this, &EditorView::propertyChanged, context, std::move(handler));
}

QMetaObject::Connection EditorView::connectSaved(QObject* context, std::function<void(const QString& path)> handler,
                                                 Qt::ConnectionType type)
{
    return connect(this, &EditorView::saved, context, std::move(handler), type);
}

bool EditorView::isBlank() const
{
    // Text that was typed and then undone still counts: redo could bring it back, so such a view
    // is not blank.
    return KitView::url().isEmpty() && !canUndo() && !canRedo();
}

// Tests only whether the file can be opened; nothing is read, and the file closes on return. The
// url stays set even when the answer is false.
bool EditorView::prepareUrl(const QString& url)
{
    setUrl(url);
    if (url.isEmpty())
        return true;
    QFile file(url);
    return file.open(QIODevice::ReadOnly);
}

void EditorView::shareFrom(KitView* source)
{
    auto* other = dynamic_cast<EditorView*>(source);
    if (!other)
        return;
    // With either view pending, no document is taken over, but the configuration is shared all the
    // same.
    if (!isPending() && !other->isPending()) {
        setContentKind(other->isBinary() ? 0 : 1);
        setHexMode(other->isHexMode());
        setDocumentPointer(other->documentPointer());
    }
    shareConfig(other->sharedConfig());
    if (isPending())
        return;
    // A source that has finished loading makes this view ready at once; otherwise its ready signal
    // is passed on when it comes.
    if (other->isLoaded())
        Q_EMIT ready();
    else
        connect(other, &EditorView::ready, this, &EditorView::ready);
}

CKitConfig* EditorView::kitConfig() const
{
    return CEditorConfig::instance();
}

// The codec says what a save writes, the descriptor how the text view reads the document's bytes.
// They are set together so that the two agree.
void EditorView::initialize()
{
    setCodec(Encoding::utf8Codec());
    setCodecDescriptor(&CodecUtf8);
    setConvertedToUtf8(false);
    setBom(false);
    Q_EMIT outlineModelCleared();
}

QByteArray EditorView::saveState() const
{
    QByteArray state;
    QDataStream stream(&state, QIODevice::WriteOnly);
    // Order and integer widths are the format restoreState reads; a change here needs the same
    // change there.
    stream << viewState() << quint8(wrapMode()) << qint64(scrollLeft()) << qint64(scrollTop());
    return state;
}

bool EditorView::restoreState(const QByteArray& state, bool force)
{
    if (state.isEmpty())
        return true;
    // A view with undo steps keeps its own position unless forced. reloadFromDisk forces it,
    // because its reload is itself an undo step.
    if (!force && canUndo())
        return true;
    QDataStream stream(state);
    QByteArray selections;
    quint8 wrap = 0;
    qint64 left = 0;
    qint64 top = 0;
    stream >> selections >> wrap >> left >> top;
    // Checked before anything is applied, so a truncated state changes nothing.
    if (stream.status() != QDataStream::Ok)
        return true;
    setViewState(selections);
    // Scroll offsets fit only the wrapping they were taken under; with another wrap mode just the
    // selections come back.
    if (wrap == quint8(wrapMode())) {
        setScrollLeft(left);
        setScrollTop(top);
    }
    return true;
}

MessageBar* EditorView::createMessageBar(const QVariantMap& message)
{
    return TextViewBars::createMessageBar(this, message);
}

// ---- Text view

QString EditorView::encoding() const
{
    if (isBinary())
        return Encoding::displayEncodingName(QStringLiteral("hexadecimal"));
    QTextCodec* fileCodec = codec();
    return Encoding::displayEncodingName(fileCodec ? QString::fromLatin1(fileCodec->name()) : QStringLiteral("UTF-8"));
}

void EditorView::onSaveStateChanged(bool dirty)
{
    setWindowModified(dirty);
    // "Saved" needs an undo history: a file just loaded has none and shows "Normal", as does one
    // whose edits were all undone.
    KitView::setState(dirty ? QStringLiteral("Changed") : canUndo() ? QStringLiteral("Saved") : QStringLiteral("Normal"));
    TextEdit::onSaveStateChanged(dirty);
}

void EditorView::setScheme(const QString& name)
{
    CEditorConfig* config = CEditorConfig::inUse();
    EditorLanguage* language = config ? config->findLanguage(name) : nullptr;
    setLanguage(language);
}

void EditorView::setLanguage(EditorLanguage* language)
{
    // Recorded before any branch, so a job still running can tell that it is out of date. Ask for
    // A, then for B: when A's job ends it compares A with B and applies nothing.
    wantedLanguage_ = language;
    if (!language || !CEditorConfig::inUse()) {
        applyScheme(language);
        return;
    }
    if (!language->ready.load(std::memory_order_acquire)) {
        // Reading and linking a grammar may take seconds (one of 100,000
        // rules): the text shows plain until the language is ready.
        applyScheme(nullptr);
        LanguageLoadJob::start(language, this, [this, language] {
            if (language == wantedLanguage_)
                applyLoadedLanguage(language);
        });
        return;
    }
    applyLoadedLanguage(language);
}

void EditorView::applyLoadedLanguage(EditorLanguage* language)
{
    // Asked anew, since a call from the job comes some time after setLanguage made the same test.
    if (CEditorConfig* config = CEditorConfig::inUse())
        config->loadLanguageTools(language);
    applyScheme(language);
}
