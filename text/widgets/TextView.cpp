/*
 * Wraps an editor widget in a view with settings, key modes, registers and timers, and talks to it
 * mainly through numbered messages sent by send(). The constructor creates the editor, places it
 * in a stacked layout, connects its signals, sets the content kind and then applies the text
 * settings. Settings are read under the name of the surrounding kit window; a view built before it
 * has one starts with the global keys and takes the scoped ones when it is placed or shown. Later
 * option changes arrive in onOptionChanged(). The timers are created on first use and delay
 * completion, highlighting, search status and outline updates.
 */
#include "text/widgets/TextView.h"

#include "app/AbstractKitWindow.h"
#include "app/CGlobalConfig.h"
#include "app/KitOptionKey.h"
#include "app/MessagePrompt.h"
#include "app/SuperApplication.h"
#include "text/document/Document.h"
#include "text/editor/CompletionItemList.h"
#include "text/editor/Editor.h"
#include "text/widgets/EditorPlatform.h"
#include "text/widgets/EditorWidget.h"
#include "text/widgets/TextSettings.h"
#include "text/widgets/TextViewWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QMouseEvent>
#include <QStackedLayout>
#include <QTextCodec>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Counted in bytes and inclusive: a copy of exactly 1048576 bytes goes ahead without a question.
constexpr int64_t kLargeCopyBytes = 1048576;
// Counted in QString units, not bytes, and exclusive: a text of 1048576 units is no longer kept.
constexpr int kRegisterLimit = 1048576;
// Bits of flags_, which setKeyMode() tests; each is set and cleared without touching the other.
constexpr uint8_t kCommandModeAllowed = 1;
constexpr uint8_t kLocalModeAllowed = 2;

// The default stands in only for an invalid value. A stored false, 0 or empty string is valid and
// is returned as it is.
QVariant globalSetting(const QByteArray& key, const QVariant& defaultValue = QVariant())
{
    const QVariant value = CGlobalConfig::setting(key);
    return value.isValid() ? value : defaultValue;
}

// Makes a codec name fit for display: "windows_1252" becomes "Windows-1252", and "UTF-8" stays the
// same.
QString displayCodecName(QString name)
{
    if (name == QLatin1String("WINSAMI2"))
        return QStringLiteral("Winsami2");
    name.replace('_', '-');
    if (!name.isEmpty())
        name[0] = name[0].toUpper();
    return name;
}

// Searches the column for the stacked layout instead of relying on an index, so other items may
// stand before it. Returns null when the view has no such column.
QStackedLayout* stackOf(QWidget* view)
{
    auto* column = qobject_cast<QVBoxLayout*>(view->layout());
    if (!column)
        return nullptr;
    for (int i = 0; i < column->count(); ++i) {
        if (auto* stack = qobject_cast<QStackedLayout*>(column->itemAt(i)->layout()))
            return stack;
    }
    return nullptr;
}

} // namespace

TextView::TextView(int contentKind, QWidget* parent, const EditFactory& editFactory)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("TextView"));
    edit_ = editFactory ? editFactory(this) : new EditorWidget(this);
    // Set early, so that the editor's notifications already reach this view while the rest is
    // being built.
    edit_->setWatcher(this);

    auto* stack = new QStackedLayout();
    // Must be connected before showWidget() below: adding the first page emits currentChanged, and
    // that gives the view its first focus proxy.
    connect(stack, &QStackedLayout::currentChanged, this, [this, stack](int) { setFocusProxy(stack->currentWidget()); });
    auto* column = new QVBoxLayout();
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(stack);
    setLayout(column);
    // Works only after setLayout(), because stackOf() finds the stack through the view's layout.
    showWidget(edit_);

    connectEditSignals();
    edit_->editor()->setAutomaticCopyCheck([this](int64_t bytes) { return confirmAutomaticCopy(bytes); });
    // The kind has to be known before the settings are applied, since setEol() does nothing while
    // the kind is 0.
    setContentKind(contentKind);
    setViewOnly(true);
    applyTextSettings();
}

TextView::~TextView()
{
    // Its answer would come to a view that is gone.
    if (searching_) {
        if (std::shared_ptr<Document> document = Editor::documentOf(send(2357)))
            document->stopBackgroundSearch();
    }
    // Notifications delivered while the children go must not reach a half-destroyed view.
    if (edit_)
        edit_->setWatcher(nullptr);
}

// Without an editor the answer is an invalid variant, which callers convert to 0, false or an
// empty string.
QVariant TextView::send(int message, const QVariant& wParam, const QVariant& lParam) const
{
    return edit_ ? edit_->send(message, wParam, lParam) : QVariant();
}

// A widget joins the stack the first time it is shown and is only brought to the front after that.
// Changing the page also moves the focus proxy to it.
void TextView::showWidget(QWidget* widget)
{
    QStackedLayout* stack = stackOf(this);
    if (!stack || !widget)
        return;
    if (stack->indexOf(widget) < 0)
        stack->addWidget(widget);
    stack->setCurrentWidget(widget);
}

// Both objects are needed: in a Qt scroll area mouse events go to the viewport, while key events
// go to the widget itself.
void TextView::installEditEventFilter(QObject* filter)
{
    edit_->viewport()->installEventFilter(filter);
    edit_->installEventFilter(filter);
}

void TextView::connectEditSignals()
{
    connect(edit_, &EditorWidget::aboutToCopy, this, &TextView::onAboutToCopy);
    connect(edit_, &EditorWidget::aboutToDrop, this, &TextView::aboutToDrop);
    connect(edit_, &EditorWidget::aboutToImeCommit, this, &TextView::aboutToImeCommit);
    connect(edit_, &EditorWidget::aboutToPaste, this, &TextView::aboutToPaste);
    connect(edit_, &EditorWidget::buttonReleased, this, &TextView::copySelectionOnRelease);
    // Queued, so the highlight is updated after the code that asked for it has returned to the
    // event loop.
    connect(this, &TextView::highlightPairRequested, this, &TextView::updatePairHighlight,
            static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::UniqueConnection));
    connect(this, &TextView::highlightFoldRequested, this, &TextView::updateFoldHighlight,
            static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::UniqueConnection));
    if (SuperApplication* app = superApp())
        connect(app, &SuperApplication::optionChanged, this, &TextView::onOptionChanged);
}

// Kind 0 shows bytes, so no codec is named for it. Without a document or codec the result is
// empty.
QString TextView::encoding() const
{
    if (contentKind() == 0)
        return QStringLiteral("Hexadecimal");
    std::shared_ptr<Document> document = Editor::documentOf(send(2357));
    QTextCodec* codec = document ? document->textCodec() : nullptr;
    return codec ? displayCodecName(QString::fromLatin1(codec->name())) : QString();
}

// ---- Content and key modes ------------------------------------------------------------

void TextView::setContentKind(int kind)
{
    send(30002, kind);
}

int TextView::contentKind() const
{
    return send(30001).toInt();
}

// Undo follows the read-only state: a view that cannot be edited records none, and making it
// editable turns undo on again.
void TextView::setViewOnly(bool viewOnly)
{
    send(2171, viewOnly);
    setUndoEnabled(!viewOnly);
    send(30087, !viewOnly);
}

Tovik::KeyMode TextView::keyMode() const
{
    return static_cast<Tovik::KeyMode>(send(30008).toUInt());
}

// A mode that is not allowed is refused silently. Command and local mode each need their bit in
// flags_ and a global setting, which is read at each call. The signal is sent only for a real
// change.
void TextView::setKeyMode(Tovik::KeyMode mode)
{
    if (mode == Tovik::CommandMode &&
        (!(flags_ & kCommandModeAllowed) || !globalSetting("editor.commandModeEnabled").toBool()))
        return;
    if (mode == Tovik::LocalMode &&
        (!(flags_ & kLocalModeAllowed) || !globalSetting("terminal.localModeEnabled").toBool()))
        return;
    if (mode == keyMode())
        return;
    send(30009, static_cast<int>(mode));
    emit keyModeChanged(mode);
}

void TextView::leaveCommandMode()
{
    // Cleared first, so that command mode cannot be entered again through setKeyMode().
    flags_ &= ~kCommandModeAllowed;
    if (keyMode() == Tovik::CommandMode)
        setKeyMode(Tovik::NormalMode);
}

// Allowing local mode only opens the gate and does not switch to it. Withdrawing it while it is
// active falls back to remote mode.
void TextView::setLocalModeAllowed(bool allowed)
{
    flags_ = allowed ? (flags_ | kLocalModeAllowed) : (flags_ & ~kLocalModeAllowed);
    if (!allowed && keyMode() == Tovik::LocalMode)
        setKeyMode(Tovik::RemoteMode);
}

// ---- Settings -------------------------------------------------------------------------

AbstractKitWindow* TextView::kitWindow() const
{
    return kitWindowOf(this);
}

// The name is looked up until one is found and then kept, so a view outside a kit window asks
// again at each call, and a later move to another kit window does not change the scope.
QByteArray TextView::configScope() const
{
    if (scopeName_.isEmpty())
        scopeName_ = kitWindowName(kitWindow()).toUtf8();
    return scopeName_;
}

namespace {

// A view outside any kit window reads and writes the user's global text keys:
// a scoped key with an empty kit name would only ever find the built-in defaults.
QByteArray scopedTextKey(const QByteArray& scope, const QByteArray& key)
{
    return scope.isEmpty() ? key : scopeKitOptionKey(QString::fromUtf8(scope), QString::fromUtf8(key));
}

} // namespace

// Only "text." keys are served; for others even the given default is ignored.
QVariant TextView::configValue(const QByteArray& key, const QVariant& defaultValue) const
{
    if (!key.startsWith("text."))
        return QVariant();
    return globalSetting(scopedTextKey(configScope(), key), defaultValue);
}

void TextView::setConfigValue(const QByteArray& key, const QVariant& value)
{
    if (!key.startsWith("text."))
        return;
    if (SuperApplication* app = superApp())
        app->setOption(scopedTextKey(configScope(), key), value, false);
}

void TextView::setConfigScope(const QByteArray& scope)
{
    scopeName_ = scope;
    // An invalid variant marks the switch as not yet read, so the next getter fetches it under the
    // new scope.
    highlightFold_ = QVariant();
    highlightPair_ = QVariant();
    TextSettings::apply(this, length() == 0);
    // Tested after apply(), not before: reading the settings may have filled an empty scope name
    // from the kit window.
    settingsUnscoped_ = scopeName_.isEmpty();
}

void TextView::applyTextSettings()
{
    settingsUnscoped_ = configScope().isEmpty();
    TextSettings::apply(this);
}

// Does its work once. The flag is tested first, so later show events return without looking for a
// window.
void TextView::adoptKitScope()
{
    if (!settingsUnscoped_ || configScope().isEmpty())
        return;
    highlightFold_ = QVariant();
    highlightPair_ = QVariant();
    settingsUnscoped_ = false;
    // A file loaded before the view was placed keeps the line ends it came with.
    TextSettings::apply(this, length() == 0);
}

bool TextView::event(QEvent* event)
{
    // A parent change of the view itself, or the first show inside a window
    // that was put together around it, is when a kit window may have come.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        adoptKitScope();
    return QWidget::event(event);
}

void TextView::onOptionChanged(QByteArray key, const QVariant& value)
{
    if (!value.isValid())
        return;
    // Takes the kit's name off the key. With scope "Shell", "shell.text.tabSize" loses 6
    // characters and becomes "text.tabSize", while "shell.font" becomes "kit.font". Other keys,
    // such as "application.themeText", pass unchanged.
    const QByteArray scope = configScope().toLower();
    const QByteArray kitText = scope + ".text.";
    const QByteArray kit = scope + '.';
    // The longer prefix is tested first, because a key that starts with it also starts with the
    // shorter one.
    if (key.startsWith(kitText))
        key.remove(0, scope.size() + 1);
    else if (key.startsWith(kit))
        key.replace(0, scope.size(), "kit");
    TextSettings::handle(this, key, value);
}

// ---- Highlight switches ---------------------------------------------------------------

bool TextView::isHighlightFoldEnabled() const
{
    // Read from the settings once and then kept; setHighlightFold() replaces the kept value when
    // the option changes.
    if (!highlightFold_.isValid())
        highlightFold_ = configValue("text.highlightFold").toBool();
    return highlightFold_.toBool();
}

bool TextView::isHighlightPairEnabled() const
{
    if (!highlightPair_.isValid())
        highlightPair_ = configValue("text.highlightPair").toBool();
    return highlightPair_.toBool();
}

bool TextView::isHighlightCaretWordEnabled() const
{
    // The language's own caret-word flag joins in once languages reach the views.
    return configValue("text.highlightCaretWord").toBool();
}

void TextView::setHighlightCaretWord(bool on)
{
    send(30067, on);
}

void TextView::setHighlightFold(bool on)
{
    highlightFold_ = on;
    send(30068, on);
}

void TextView::setHighlightPair(bool on)
{
    highlightPair_ = on;
    send(30069, on);
}

void TextView::updateFoldHighlight()
{
    // The call comes from the event queue, so the switch is asked again here: it may have been
    // turned off since the request.
    if (isHighlightFoldEnabled())
        send(30068, true);
}

void TextView::updatePairHighlight()
{
    if (isHighlightPairEnabled())
        send(30069, true);
}

bool TextView::hasHighlights() const
{
    return send(20215).toBool();
}

// Asks the editor first. If it has no focus, the view still counts when the focus is on one of its
// child widgets or its window names it the active view.
bool TextView::isFocusedView() const
{
    if (send(2381).toBool())
        return true;
    TextViewWindow* window = textViewWindowOf(this);
    if (!window)
        return false;
    QWidget* focus = QApplication::focusWidget();
    return (focus && isAncestorOf(focus)) || window->isActiveView(this);
}

// ---- Copy on release and registers ----------------------------------------------------

void TextView::copySelectionOnRelease(QEvent* event)
{
    // Gives null for a null event or one of another type, so both end here.
    auto* mouse = dynamic_cast<QMouseEvent*>(event);
    if (!mouse || mouse->button() != Qt::LeftButton)
        return;
    // Where there is a selection clipboard, the edit fills it itself when the
    // mouse made a selection, asking confirmAutomaticCopy first.
    if (QApplication::clipboard()->supportsSelection() || !configValue("text.autoCopySelection").toBool())
        return;
    EditorPlatform* editor = edit_->editor();
    if (editor->mayCopyAutomatically())
        editor->copySelectionToMode(QClipboard::Clipboard, QByteArrayLiteral("\n"));
}

// Asks the user only above the limit. The default button is No, so a hasty Enter does not start a
// large copy.
bool TextView::confirmAutomaticCopy(int64_t bytes)
{
    if (bytes <= kLargeCopyBytes)
        return true;
    MessagePromptRequest request;
    request.parent = this;
    request.level = Tovik::WarningMessage;
    request.title = tr("Warning");
    request.text = tr("You are copy a high amount of selection text. (%1 bytes)\nDo you want to continue?").arg(bytes);
    request.buttons = Tovik::YesButton | Tovik::NoButton;
    request.defaultButton = Tovik::NoButton;
    return MessagePrompt::show(request) == Tovik::YesButton;
}

void TextView::onAboutToCopy(QMimeData* data)
{
    const QString text = data ? data->text() : QString();
    // An empty or too large text leaves both registers with what they held before; the signal
    // below is sent in either case.
    if (!text.isEmpty() && text.size() < kRegisterLimit) {
        registers_.insert(QStringLiteral("\""), text);
        registers_.insert(QStringLiteral("0"), text);
    }
    emit aboutToCopy(data);
}

void TextView::setRegister(const QString& key, const QVariant& value)
{
    if (!key.isEmpty())
        registers_.insert(key, value);
}

// ---- Caret and selection --------------------------------------------------------------

int64_t TextView::caretPosition() const
{
    // Not the main selection's caret: a terminal in normal mode answers where
    // the remote side types.
    return send(30034).toLongLong();
}

int64_t TextView::selectionCaretP(int selection) const
{
    return send(2577, selection).toLongLong();
}

int64_t TextView::selectionStartP(int selection) const
{
    return send(2585, selection).toLongLong();
}

int64_t TextView::selectionEndP(int selection) const
{
    return send(2587, selection).toLongLong();
}

int64_t TextView::length() const
{
    return send(2006).toLongLong();
}

QString TextView::selectionText(const QString& separator, bool all) const
{
    return send(30116, separator, all).toString();
}

// Answers LF when there is no document.
Tovik::Eol TextView::eol() const
{
    std::shared_ptr<Document> document = Editor::documentOf(send(2357));
    return static_cast<Tovik::Eol>(document ? document->eolMode() : int(Tovik::LF));
}

void TextView::setEol(int eol)
{
    if (contentKind() == 0 || eol < 0 || eol > 3)
        return;
    // SYSTEM, the settings' default, is this platform's own line end, as the
    // editor core takes it.
#ifdef Q_OS_WIN
    constexpr int kSystemEol = Tovik::CRLF;
#else
    constexpr int kSystemEol = Tovik::LF;
#endif
    // Resolved before the comparison, so the system default does nothing and sends no signal when
    // the document already has that line end.
    const int mode = eol == Tovik::SYSTEM ? kSystemEol : eol;
    if (mode == int(this->eol()))
        return;
    send(30059, mode);
    emit eolChanged(static_cast<Tovik::Eol>(mode));
}

// Unlike setEol(), this does not stop when the mode is already the same: the message and the
// signal go out at each call.
void TextView::unifyEol(int eol)
{
    send(30060, eol);
    emit eolChanged(static_cast<Tovik::Eol>(eol));
}

void TextView::setSavePoint()
{
    send(2014);
}

void TextView::cancelAutoComplete()
{
    send(2101);
}

void TextView::setUndoEnabled(bool enabled)
{
    send(2012, enabled);
}

// ---- Timers ---------------------------------------------------------------------------

namespace {

// Fills the caller's pointer on first use; the owner deletes the timer. Callers test the pointer
// themselves too, so that they connect the timeout only once.
QTimer* singleShot(QTimer*& timer, QObject* owner)
{
    if (!timer) {
        timer = new QTimer(owner);
        timer->setSingleShot(true);
    }
    return timer;
}

} // namespace

void TextView::scheduleCompletionRefresh()
{
    // Compared with an explicit false, so that a missing answer also ends here; a plain toBool()
    // would take it for false.
    if (send(20166) != QVariant(false))
        return;
    completionPosition_ = selectionCaretP(0);
    restartCompletionRefreshTimer();
}

void TextView::restartCompletionRefreshTimer()
{
    if (!completionTimer_) {
        singleShot(completionTimer_, this);
        connect(completionTimer_, &QTimer::timeout, this, &TextView::onCompletionRefresh);
    }
    // Starting a running timer begins its 100 ms again, so during quick typing the list is
    // refreshed only after a pause.
    completionTimer_->start(100);
}

void TextView::onCompletionRefresh()
{
    // If the caret has moved since the refresh was scheduled, the list would belong to another
    // place, so it is closed by the message at the end.
    if (selectionCaretP(0) == completionPosition_) {
        // The editor answers with a list handle (never a count or an
        // address): the engine's list, else the language's.
        const auto isList = [](const QVariant& answer) {
            return answer.userType() == qMetaTypeId<std::shared_ptr<CompletionItemList>>() &&
                   answer.value<std::shared_ptr<CompletionItemList>>() != nullptr;
        };
        QVariant list = send(20163, qlonglong(completionPosition_));
        if (!isList(list))
            list = send(30122, qlonglong(completionPosition_));
        if (isList(list)) {
            send(2100, list);
            return;
        }
    }
    send(2101);
}

// Works in two steps: the first message goes out after ms, the second 50 ms later through the
// finish timer. A new call before the first step puts it off.
void TextView::startHighlightTimer(int ms)
{
    if (!highlightTimer_) {
        singleShot(highlightTimer_, this);
        connect(highlightTimer_, &QTimer::timeout, this, [this] {
            send(20213);
            startHighlightFinishTimer(50);
        });
    }
    highlightTimer_->start(ms);
}

void TextView::startHighlightFinishTimer(int ms)
{
    if (!highlightFinishTimer_) {
        singleShot(highlightFinishTimer_, this);
        connect(highlightFinishTimer_, &QTimer::timeout, this, [this] { send(20214); });
    }
    highlightFinishTimer_->start(ms);
}

void TextView::startSearchStatusTimer()
{
    if (!searchStatusTimer_) {
        singleShot(searchStatusTimer_, this);
        connect(searchStatusTimer_, &QTimer::timeout, this, [this] { showSearchStatus(true); });
    }
    // A running timer is not restarted, unlike the others here. During a steady stream of calls
    // the status still appears after 200 ms instead of being put off again and again.
    if (!searchStatusTimer_->isActive())
        searchStatusTimer_->start(200);
}

void TextView::startOutlineTimer(int milliseconds)
{
    if (!outlineTimer_) {
        singleShot(outlineTimer_, this);
        connect(outlineTimer_, &QTimer::timeout, this, &TextView::outlineModelChanged);
    }
    // Restarted at each call, so several changes close together lead to one outlineModelChanged.
    outlineTimer_->start(milliseconds);
}
