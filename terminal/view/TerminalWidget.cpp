/*
 * Connects a text view to a remote or local session: user input is encoded with the commander's
 * codec and sent out, while the connector reports back through the watcher. The session and its
 * commander are both optional at any time, so the methods test for them and otherwise do nothing
 * or return a neutral value. Opening, reconnecting and closing all pass through dropSession(),
 * which detaches commander, loggers and watcher before a new connection starts. Many screen
 * properties are not kept here but asked from or passed to the view by numbered send() messages.
 */
#include "terminal/view/TerminalWidget.h"

#include "app/DebugLog.h"
#include "app/MessagePrompt.h"
#include "kit/KitView.h"
#include "kit/KitWindow.h"
#include "session/CTerminalConfig.h"
#include "session/LanguageSystem.h"
#include "session/SessionConnector.h"
#include "session/SuperSession.h"
#include "terminal/emulator/CharWidth.h"
#include "terminal/emulator/SuperCommander.h"
#include "terminal/view/LoginWizard.h"
#include "terminal/view/ModemContext.h"
#include "terminal/view/SessionOptionText.h"
#include "terminal/view/TerminalSessionWatcher.h"
#include "text/document/Document.h"
#include "text/editor/Editor.h"
#include "text/widgets/EditorPlatform.h"
#include "text/widgets/EditorWidget.h"
#include "text/widgets/TextViewBars.h"
#include "transport/SuperBridge.h"
#include "widgets/MessageBar.h"

#include <QDateTime>
#include <QProgressBar>
#include <QStyle>
#include <QTextCodec>
#include <QTextEncoder>
#include <QTimer>

#include <limits>

namespace {

// One resolver serves all terminal widgets. It is empty until setSchemeResolver() is called, and
// setScheme() then applies no document language.
TerminalWidget::SchemeResolver& schemeResolver()
{
    static TerminalWidget::SchemeResolver resolver;
    return resolver;
}

// The largest write that goes out without a question.
constexpr int confirmWriteAbove = 10000;

// The cells of a character on the screen, as the emulator writes it there.
int screenColumns(uint32_t codePoint) { return CharWidth::columns(codePoint); }

// The scrollback's text kept in memory: older lines wait in a temporary file
// of the profile, however long the scrollback grows.
constexpr int64_t historyMemoryBytes = int64_t(64) * 1024 * 1024;

} // namespace

void TerminalWidget::setSchemeResolver(SchemeResolver resolver) { schemeResolver() = std::move(resolver); }

TerminalWidget::TerminalWidget(QWidget* parent, const EditFactory& editFactory)
    : TextView(2, parent, editFactory)
    , watcher_(std::make_unique<TerminalSessionWatcher>(this))
{
    setObjectName(QStringLiteral("TerminalWidget"));
    edit()->editor()->setScreenGrid(&screenColumns);
    // The document may be missing, in which case the scrollback has no history file. The folder is
    // handed over as a function, not as a fixed path, and yields an empty string when there is no
    // store.
    if (std::shared_ptr<Document> document = Editor::documentOf(documentPointer())) {
        document->keepHistoryInFile(
            [] {
                CTerminalConfig* store = CTerminalConfig::instance();
                return store ? store->tempFolder() : QString();
            },
            historyMemoryBytes);
    }
}

TerminalWidget::~TerminalWidget()
{
    // Loggers and commander are withdrawn while the session can still be asked. The watcher is
    // detached next, because it is destroyed with the members after this body and the connector
    // must not call it any more.
    releaseSession();
    SessionConnector::disconnectWatcher(watcher_.get());
    modem_.reset();
    // The log switch lies outside the widget and would stay on after it.
    if (debugMode_)
        setDebugLogEnabled(false);
}

SessionWatcher* TerminalWidget::sessionWatcher() const { return watcher_.get(); }

// The cast is unchecked, so commander_ may only ever hold a SuperCommander. The result is null
// while none is bound, and callers test for that.
SuperCommander* TerminalWidget::boundCommander() const { return static_cast<SuperCommander*>(commander_.data()); }

// Turns the editor's ways of entering text into writes to the host: text that is dropped, pasted
// or committed by an input method is intercepted before it reaches the document.
void TerminalWidget::installHandlers()
{
    installEditEventFilter(this);
    setScrollMode(2);
    connect(this, &TextView::aboutToDrop, this, &TerminalWidget::paste);
    connect(this, &TextView::aboutToPaste, this, &TerminalWidget::paste);
    connect(this, &TextView::aboutToImeCommit, this,
        [this](const QString& text) { write(text, Tovik::UserWriteReason); });
    // The editor core reports these kinds only while their signals have a
    // receiver; the widget's own handling needs them whoever else listens.
    const auto keep = [] {};
    connect(this, &TextView::containerChanged, this, keep);
    connect(this, &TextView::focusIn, this, keep);
    connect(this, &TextView::focusOut, this, keep);
    connect(this, &TextView::textClientResized, this, keep);
    connect(this, &TextView::zoomed, this, keep);
}

// ---- Writing to the host

void TerminalWidget::write(const QString& text, Tovik::WriteReason writeReason)
{
    if (text.isEmpty())
        return;
    QTextCodec* codec = sessionCodec();
    if (!codec)
        return;
    // Leaves out the byte order mark that codecs such as UTF-16 would otherwise put in front of
    // each piece of input.
    std::unique_ptr<QTextEncoder> encoder(codec->makeEncoder(QTextCodec::IgnoreHeader));
    if (!writeBytes(codec, encoder->fromUnicode(text)))
        return;
    if (isSignalConnected(QMetaMethod::fromSignal(&TerminalWidget::textWritten)))
        Q_EMIT textWritten(text, writeReason);
}

void TerminalWidget::syncWrite(const QString& text, Tovik::WriteReason writeReason) { write(text, writeReason); }

QMetaObject::Connection TerminalWidget::connectTextWritten(QObject* context, WriteHandler handler)
{
    // With the direct connection the handler has run by the time write() returns. The context
    // object ends the connection when it is destroyed.
    return connect(this, &TerminalWidget::textWritten, context, std::move(handler), Qt::DirectConnection);
}

// The last step before the host: asks about large writes, then emits the bytes. False means that
// nothing was sent.
bool TerminalWidget::writeBytes(QTextCodec* codec, const QByteArray& bytes)
{
    if (!codec || bytes.isEmpty())
        return false;
    // Counts encoded bytes, not characters: 10,000 bytes pass without a question and 10,001 ask.
    // 4000 Chinese characters at three bytes each in UTF-8 make 12,000 and ask too.
    if (bytes.size() > confirmWriteAbove) {
        MessagePromptRequest request;
        request.parent = this;
        request.level = Tovik::WarningMessage;
        request.title = tr("Warning");
        request.text =
            tr("You are sending a high amount of text (%1 bytes).\nDo you want to continue?").arg(bytes.size());
        request.buttons = Tovik::StandardButtons(Tovik::YesButton | Tovik::NoButton);
        if (MessagePrompt::show(request) != Tovik::YesButton)
            return false;
    }
    std::unique_ptr<TraceScope> trace;
    if (debugMode_)
        trace = std::make_unique<TraceScope>(QStringLiteral("TermView::write"));
    send(30156);
    QByteArray out = bytes;
    // The question above can stay open for a while, and the session's codec may have changed
    // meanwhile. The bytes are then decoded with the codec they were made with and encoded anew.
    // If no codec is left, they go out as they are.
    QTextCodec* now = sessionCodec();
    if (now && now != codec)
        out = now->fromUnicode(codec->toUnicode(bytes));
    Q_EMIT writeRemote(out);
    return true;
}

QTextCodec* TerminalWidget::sessionCodec() const
{
    SuperCommander* commander = boundCommander();
    return commander ? commander->codec() : nullptr;
}

void TerminalWidget::resetCommander()
{
    if (SuperCommander* commander = boundCommander())
        commander->asyncResetCodec();
}

// ---- State

QString TerminalWidget::state() const { return property("state").toString(); }

// Names are compared without regard to case, and setting the current state again emits nothing.
void TerminalWidget::setState(const QString& name)
{
    const QString current = state();
    if (current.compare(name, Qt::CaseInsensitive) == 0)
        return;
    // "Changed" marks new output in a tab that nobody is looking at. It is refused for the focused
    // view and replaces only "Normal", so it does not cover up another state; onFocusIn() turns it
    // back into "Normal".
    if (name == QLatin1String("Changed")
        && (isFocusedView() || current.compare(QLatin1String("Normal"), Qt::CaseInsensitive) != 0))
        return;
    setProperty("state", name);
    Q_EMIT stateChanged(name);
}

Tovik::SessionState TerminalWidget::sessionState() const
{
    // No session and no bridge both count as unconnected, so callers need no null checks of their
    // own.
    SuperBridge* bridge = session_ ? session_->bridge() : nullptr;
    return bridge ? bridge->state() : Tovik::Unconnected;
}

bool TerminalWidget::transportConnected() const { return sessionState() != Tovik::Unconnected; }

bool TerminalWidget::canWrite() const { return session_ && transportConnected() && commander_; }

// ---- Opening and closing

bool TerminalWidget::openSession(const QString& uuid)
{
    if (uuid.isEmpty())
        return false;
    // Not disconnectSession(), whose timer would take the focus in any case, without the check
    // made below.
    dropSession(true);
    sessionUuid_ = uuid;
    // A session opened in its kit's current tab takes the keys once the turn
    // ends (the dialog that asked for it has closed by then); a shell that a
    // pane starts as its kit is built takes none.
    QTimer::singleShot(0, this, [this] {
        KitWindow* kit = findKitWindow(this);
        KitView* current = kit ? kit->currentView() : nullptr;
        if (current && current->widget() == this)
            setFocus(Qt::ActiveWindowFocusReason);
    });
    return SessionConnector::connectWatcher(watcher_.get(), uuid, reuseConnection_);
}

// Connects the same uuid again in the same widget. The existing text is not cleared here, unlike
// in a reload of the tab; the view is just moved to its end, for which the largest possible value
// stands in.
void TerminalWidget::reconnectSession()
{
    // A virtual call, so a terminal tab also releases its file transfer here.
    disconnectSession(true);
    setState(QStringLiteral("Normal"));
    send(30150);
    setScrollTop(std::numeric_limits<qlonglong>::max());
    SessionConnector::connectWatcher(watcher_.get(), sessionUuid_, reuseConnection_);
}

void TerminalWidget::disconnectSession(bool silent)
{
    dropSession(silent);
    QTimer::singleShot(0, this, [this] { setFocus(Qt::ActiveWindowFocusReason); });
}

// Ends the connection in a fixed order: the session is asked to remove its parts, then the pointer
// is cleared, then the watcher is detached. Since the pointer is null by the time sessionError()
// is called, handlers already see the unconnected state. A silent drop removes an old error bar
// instead of reporting anything.
void TerminalWidget::dropSession(bool silent)
{
    if (session_) {
        releaseSession();
        modem_.reset();
        session_ = nullptr;
    }
    SessionConnector::disconnectWatcher(watcher_.get());
    removeProgressBar(QStringLiteral("ModemProgressBar"));
    if (silent)
        closeMessageBar(QStringLiteral("SessionErrorMessage"));
    else
        sessionError(0, QString());
}

void TerminalWidget::releaseSession()
{
    // Each logger is removed from the session recorded with it, which need not be the current one;
    // owners that no longer exist are skipped. This comes before the check below, so it happens
    // even without a session or commander.
    for (auto it = sessionLoggers_.constBegin(); it != sessionLoggers_.constEnd(); ++it) {
        if (SuperSession* owner = it.value().data())
            owner->asyncRequest(SuperSession::RemoveLogger, it.key(), true);
    }
    sessionLoggers_.clear();
    SuperCommander* commander = boundCommander();
    if (!session_ || !commander)
        return;
    if (!loggerName_.isEmpty()) {
        session_->asyncRequest(SuperSession::RemoveLogger, loggerName_, false);
        loggerName_.clear();
        loggerPaused_ = false;
    }
    // The request carries the commander's address as a number. Clearing the pointer afterwards
    // makes a second call, such as the one in the destructor, end at the check above.
    session_->asyncRequest(SuperSession::RemoveCommander, quint64(quintptr(commander)));
    commander_.clear();
}

// ---- Debug mode

void TerminalWidget::setDebugMode(bool on)
{
    // A repeated value is ignored, so the calls below run only on a real change. Without a
    // commander the flag is still kept and writeBytes() traces by it.
    if (on == debugMode_)
        return;
    debugMode_ = on;
    send(30003, on);
    setDebugLogEnabled(on);
    if (SuperCommander* commander = boundCommander())
        commander->asyncSetDebugMode(on);
}

// ---- The login pane and messages

LoginPane* TerminalWidget::sessionLoginRequested(SuperSession* session)
{
    auto* pane = new LoginWizard(session, this);
    loginPane_ = pane;
    // Queued, because destroyed is emitted while the pane is still being torn down; the terminal
    // takes the keys once that is over.
    connect(pane, &QObject::destroyed, this, [this] { setFocus(); }, Qt::QueuedConnection);
    showWidget(pane);
    return pane;
}

void TerminalWidget::sessionErrorMessage(const QString& title, const QString& text)
{
    // The fixed id lets a silent dropSession() close this bar when a new connection starts.
    TextViewBars::showMessageBar(this, QStringLiteral("SessionErrorMessage"), title, text, Tovik::ErrorMessage, 0);
}

void TerminalWidget::showSessionError(const QString& text) { sessionErrorMessage(QString(), text); }

// ---- The handler's questions

int TerminalWidget::screenColumnAt(QPoint globalPos) const
{
    // This query and the two below take global positions, but the screen grid is measured from the
    // text viewport, so the point is converted first. An answer that is not usable becomes 0 or
    // the point (0, 0).
    return send(30152, edit()->viewport()->mapFromGlobal(globalPos)).toInt();
}

QPoint TerminalWidget::screenPointAt(QPoint globalPos) const
{
    return send(30153, edit()->viewport()->mapFromGlobal(globalPos)).toPoint();
}

int TerminalWidget::screenRowAt(QPoint globalPos) const
{
    return send(30154, edit()->viewport()->mapFromGlobal(globalPos)).toInt();
}

QColor TerminalWidget::windowColor(const QByteArray& style, bool fore) const
{
    const QVariant color = send(30151, style, fore);
    // An invalid colour is returned when the style has no answer; callers can test it with
    // isValid().
    return color.canConvert<QColor>() ? color.value<QColor>() : QColor();
}

// ---- Editor-core notifications

void TerminalWidget::onContainerChanged(int reasons)
{
    pendingChanges_ |= reasons;
    if (!containerTimer_) {
        containerTimer_ = new QTimer(this);
        containerTimer_->setSingleShot(true);
        containerTimer_->setInterval(200);
        connect(containerTimer_, &QTimer::timeout, this, &TerminalWidget::runContainerChanged);
    }
    containerTimer_->start();
}

void TerminalWidget::runContainerChanged()
{
    // Taken and cleared before the base call, so that changes reported while it runs start a new
    // batch instead of being wiped out.
    const int reasons = pendingChanges_;
    pendingChanges_ = 0;
    TextView::onContainerChanged(reasons);
}

void TerminalWidget::onFocusIn()
{
    // Looking at the tab settles the mark for new output; other states stay.
    if (state() == QLatin1String("Changed"))
        setState(QStringLiteral("Normal"));
    if (SuperCommander* commander = boundCommander())
        commander->asyncSetFocus(true);
    TextView::onFocusIn();
}

void TerminalWidget::onFocusOut()
{
    if (SuperCommander* commander = boundCommander())
        commander->asyncSetFocus(false);
    TextView::onFocusOut();
}

void TerminalWidget::onTextClientResized(const QSize& oldSize, const QSize& size)
{
    // The number of columns and rows depends on the size of the text area and, in onZoomed(), on
    // the size of the characters, so both ask for a new screen size.
    scheduleScreenSize(false);
    TextView::onTextClientResized(oldSize, size);
}

void TerminalWidget::onZoomed(int factor)
{
    scheduleScreenSize(false);
    TextView::onZoomed(factor);
}

// ---- Schemes and small operations

void TerminalWidget::setScheme(const QString& name)
{
    CTerminalConfig* store = SessionConnector::sessionStore();
    // Looked up in lower case. An unknown name or a missing store leads to null, which removes the
    // former scheme instead of keeping it.
    LanguageSystem* language = store ? store->terminalLanguage(name.toLower()) : nullptr;
    // Completed before scheme_ and the resolver use it, since both rely on its contents.
    if (language)
        store->completeTerminalLanguage(language);
    scheme_ = language;
    DocumentLanguage* documentLanguage =
        language && schemeResolver() ? schemeResolver()(*language) : nullptr;
    applyScheme(documentLanguage);
}

bool TerminalWidget::supportsClearScreen() const { return scheme_ && !scheme_->clearScreen.isEmpty(); }

void TerminalWidget::clearScreen()
{
    // Sends the scheme's sequence to the host like typed text; the widget does not clear anything
    // itself, and the screen changes when the host responds.
    if (supportsClearScreen())
        write(QString::fromUtf8(scheme_->clearScreen.toUtf8()), Tovik::UserWriteReason);
}

void TerminalWidget::clearScreenAndScrollback()
{
    clearScreen();
    // Gives the host 1.5 seconds to respond to the clear sequence before the scrollback goes. A
    // scheme without such a sequence gets only the delayed clearing of the scrollback.
    QTimer::singleShot(1500, this, &TerminalWidget::clearScrollback);
}

void TerminalWidget::clearScrollback() { send(30157); }

void TerminalWidget::runAutoExecution()
{
    if (!session_)
        return;
    const QString text = session_->option("session.autoExectusion").toString();
    if (text.isEmpty())
        return;
    // The configured text may contain escapes, which are resolved first; it then takes the same
    // way as user input, including the question for large writes.
    write(SessionOptionText::resolveEscapes(text), Tovik::UserWriteReason);
}

QString TerminalWidget::displayUrl() const
{
    CTerminalConfig* store = SessionConnector::sessionStore();
    return store ? store->sessionUrl(sessionUuid_, false) : QString();
}

QString TerminalWidget::protocolName() const
{
    return session_ ? session_->option("session.protocol").toString() : QString();
}

bool TerminalWidget::canOpenTransfer(Tovik::SessionState state) const
{
    if (!session_)
        return false;
    const QString protocol = protocolName();
    // SSH qualifies as soon as the host has accepted the login and if the session allows SFTP. In
    // the connected state only local shells and serial lines do, so SSH gives false there.
    if (state == Tovik::HostAuthed && protocol.compare(QLatin1String("SSH"), Qt::CaseInsensitive) == 0)
        return session_->option("ssh.sftp").toBool();
    if (state == Tovik::Connected)
        return protocol.compare(QLatin1String("Shell"), Qt::CaseInsensitive) == 0
            || protocol.compare(QLatin1String("Serial"), Qt::CaseInsensitive) == 0;
    return false;
}

int TerminalWidget::caretVirtualSpace() const { return send(30147).toInt(); }
// In milliseconds since the epoch; the property pop-up of the tab takes -1 as not known.
qlonglong TerminalWidget::localBaseTime() const { return send(30163).toLongLong(); }
int TerminalWidget::scrollbackLimit() const { return send(30158).toInt(); }
int TerminalWidget::scrollbackLines() const { return send(30159).toInt(); }
void TerminalWidget::setLocalBaseTime(qlonglong localBaseTime) { send(30167, localBaseTime); }
void TerminalWidget::setRemoteBaseTime(qlonglong remoteBaseTime) { send(30169, remoteBaseTime); }
void TerminalWidget::setScrollbackLimit(int limit) { send(30160, limit); }
void TerminalWidget::setTimestampFormat(const QByteArray& format) { send(30166, format); }
void TerminalWidget::setTimestampLongFormat(const QByteArray& format) { send(30168, format); }

void TerminalWidget::resetCharacterSet()
{
    // Like the two resets below, handed to the commander, which keeps the emulation state; without
    // one there is nothing to reset.
    if (SuperCommander* commander = boundCommander())
        commander->asyncResetCharacterSets();
}

void TerminalWidget::resetHard()
{
    if (SuperCommander* commander = boundCommander())
        commander->asyncResetHard();
}

void TerminalWidget::resetSoft()
{
    if (SuperCommander* commander = boundCommander())
        commander->asyncResetSoft();
}
