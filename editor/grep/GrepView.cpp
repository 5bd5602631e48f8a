/*
 * Shows the result text of find-in-files runs and leads from a result line to the file it belongs
 * to. prepareNewRun moves the insertion position to the top, and each appendSnapshot inserts there
 * and advances it, so the pieces of one run follow each other above the older runs. openHit opens
 * a file through the window and jumps at once if it is loaded; otherwise the jump is kept until
 * the file view's ready signal calls showPendingHit.
 */
#include "editor/grep/GrepView.h"

#include "app/Tovik.h"
#include "editor/CEditorConfig.h"
#include "editor/EditorLanguage.h"
#include "editor/EditorView.h"
#include "kit/KitWindow.h"
#include "text/storage/GrepSnapshot.h"
#include "text/widgets/TextViewBars.h"

#include <QContextMenuEvent>
#include <QFileInfo>
#include <QPair>
#include <QPointer>

namespace {

// The content kind of text views that hold text (not binary data).
constexpr int kTextContent = 1;
// The vertical scroll mode of terminal and result views.
constexpr int kResultScrollMode = 2;

} // namespace

GrepView::GrepView(QWidget* parent)
    : TextView(kTextContent, parent)
{
    setObjectName(QStringLiteral("GrepView"));
    setSharedConfig(new SharedConfig(this));
}

GrepView::~GrepView()
{
    // shareFrom can give two views one configuration, so this view takes itself off it when it
    // goes.
    if (SharedConfig* own = config())
        own->removeHandler(this);
}

int GrepView::caretVirtualSpace() const { return send(30147).toInt(); }
int GrepView::scrollbackLimit() const { return send(30158).toInt(); }
int GrepView::scrollbackLines() const { return send(30159).toInt(); }

void GrepView::appendSnapshot(const QSharedPointer<GrepSnapshot>& snapshot)
{
    if (!snapshot)
        return;
    // Read-only mode is lifted just for the insertion; the returned position is where the next
    // piece goes.
    setReadOnly(false);
    insertionPosition_ = insertDecoratedText(insertionPosition_, snapshot);
    setReadOnly(true);
}

void GrepView::prepareNewRun()
{
    if (length() == 0)
        return;
    forceAppendText(0, QByteArrayLiteral("\n\n"));
    setSelection(0, 0);
    // Folded after the newlines are in, so the length covers them too.
    fold(qlonglong(0), qlonglong(length()));
    insertionPosition_ = 0;
}

void GrepView::openHit(int64_t line)
{
    KitWindow* window = KitView::kitWindow();
    if (!window)
        return;
    // The answer pairs the result line that holds the file's path with the line number in that
    // file.
    const auto lines = send(30063, qlonglong(line)).value<QPair<qlonglong, qlonglong>>();
    const qlonglong target = lines.second;
    const QString path = lineText(lines.first).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    // A line that starts with a bracket, such as a run's [Find ... header, is not taken for a
    // path.
    if (path.isEmpty() || path.startsWith(QLatin1Char('[')) || target < 0)
        return;
    window->open(path, true, QStringLiteral("Last"));
    KitView* current = window->currentView();
    auto* text = current ? qobject_cast<TextView*>(current->widget()) : nullptr;
    if (!text || text == this || current->isResultView())
        return;
    if (current->isLoaded()) {
        text->gotoLine(target, Tovik::CenterLocation);
        return;
    }
    // Shown once the file has loaded; only the last hit asked for waits.
    disconnect(pendingHit_);
    // A guarded pointer: if the file view is destroyed before it has loaded, this turns null and
    // the jump is dropped.
    pendingHitView_ = text;
    pendingHitLine_ = target;
    if (auto* editor = qobject_cast<EditorView*>(text))
        pendingHit_ = connect(editor, &EditorView::ready, this, &GrepView::showPendingHit);
}

void GrepView::showPendingHit()
{
    if (!pendingHitView_)
        return;
    // One jump per request: a later ready signal must not move the view again.
    disconnect(pendingHit_);
    pendingHitView_->gotoLine(pendingHitLine_, Tovik::CenterLocation);
    pendingHitView_ = nullptr;
}

void GrepView::applyGrepScheme(const QString& name)
{
    CEditorConfig* config = CEditorConfig::instance();
    EditorLanguage* language = config ? config->findLanguage(name) : nullptr;
    if (!language)
        return;
    config->loadLanguageFiles(language);
    applyScheme(language);
}

// ---- KitView

void GrepView::sharedConfigChanged(const char* name, const QVariant& oldValue, const QVariant& newValue)
{
    handlePropertyChange(name, oldValue, newValue);
}

QString GrepView::kind() const
{
    return QString::fromUtf8(configScope());
}

bool GrepView::load(const QString&)
{
    return false;
}

bool GrepView::prepareUrl(const QString& url)
{
    setUrl(url);
    return true;
}

void GrepView::shareFrom(KitView* source)
{
    auto* other = dynamic_cast<GrepView*>(source);
    if (!other)
        return;
    // The document is shared only when both views are past the pending state; the configuration is
    // shared in either case.
    if (!isPending() && !other->isPending())
        setDocumentPointer(other->documentPointer());
    shareConfig(other->sharedConfig());
    if (isPending())
        return;
    // Ready is passed on now or when the source becomes ready; the unique connection keeps
    // repeated calls from doubling the signal.
    if (other->KitView::isLoaded())
        Q_EMIT ready();
    else
        connect(other, &GrepView::ready, this, &GrepView::ready, Qt::UniqueConnection);
}

CKitConfig* GrepView::kitConfig() const
{
    KitWindow* window = KitView::kitWindow();
    return window ? window->kitConfig() : nullptr;
}

QString GrepView::title() const
{
    // Only the last suffix is dropped: a.b.txt gives a.b.
    return QFileInfo(windowFilePath()).completeBaseName();
}

void GrepView::updateWindowFilePath()
{
    setWindowFilePath(KitView::url());
    setWindowIcon(QIcon());
}

QWidget* GrepView::createPropertyWidget()
{
    return new QWidget();
}

void GrepView::initialize()
{
    applyGrepScheme(QStringLiteral("::grep"));
    setScrollMode(kResultScrollMode);
    connect(this, &TextView::mouseDoubleClicked, this,
            [this](const QPoint&, qlonglong position, Qt::KeyboardModifiers) { openHit(lineFromPosition(position)); });
}

bool GrepView::restoreState(const QByteArray& state, bool)
{
    // An empty state counts as restored and leaves the view as it is.
    if (!state.isEmpty())
        setViewState(state);
    return true;
}

MessageBar* GrepView::createMessageBar(const QVariantMap& message)
{
    return TextViewBars::createMessageBar(this, message);
}

void GrepView::contextMenuEvent(QContextMenuEvent* event)
{
    execContextMenu(KitView::contextMenuName(event), event->globalPos());
}

void GrepView::onSaveStateChanged(bool dirty)
{
    setWindowModified(dirty);
    KitView::setState(dirty ? QStringLiteral("Changed") : QStringLiteral("Normal"));
    TextView::onSaveStateChanged(dirty);
}
