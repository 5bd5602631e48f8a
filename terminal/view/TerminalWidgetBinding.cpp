// The terminal widget and its session: the connector's notifications, the
// binding of the protocol handler's signals, the screen size and the tab title.
#include "terminal/view/TerminalWidget.h"

#include "app/AbstractMainWindow.h"
#include "app/SuperApplication.h"
#include "kit/MainWindow.h"
#include "session/CTerminalConfig.h"
#include "session/SessionConnector.h"
#include "session/SuperSession.h"
#include "terminal/emulator/SuperCommander.h"
#include "terminal/emulator/TerminalSnapshot.h"
#include "terminal/view/ModemContext.h"
#include "terminal/view/SessionOptionText.h"
#include "terminal/view/ViewQueries.h"
#include "text/regex/CodecDescriptor.h"
#include "text/widgets/TextViewBars.h"

#include <QApplication>
#include <QDateTime>
#include <QMouseEvent>
#include <QProgressBar>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QTimer>
#include <QWheelEvent>

Q_DECLARE_METATYPE(QSharedPointer<const QMouseEvent>)
Q_DECLARE_METATYPE(QSharedPointer<const QWheelEvent>)

namespace {

// Message bars show plain text, so the emphasis of the text goes.
QString disconnectedHint()
{
    return TerminalWidget::tr("The session is <b>disconnected</b>, press <b>Enter</b> to reconnect.")
        .remove(QStringLiteral("<b>"))
        .remove(QStringLiteral("</b>"));
}

// A host's title without the controls that reorder text: an override in a
// title would flip the rest of it and whatever the tab and window put after it.
QString withoutBidiControls(QString title)
{
    static const QRegularExpression controls(
        QStringLiteral("[\\x{061C}\\x{200E}\\x{200F}\\x{202A}-\\x{202E}\\x{2066}-\\x{2069}]"));
    title.remove(controls);
    return title;
}

} // namespace

// ---- Session notifications

void TerminalWidget::sessionAttached(SuperSession* session)
{
    if (session) {
        session_ = session;
    } else if (session_) {
        // A new connection is about to start for this widget: what belonged
        // to the previous one goes, while the widget stays with its connector.
        releaseSession();
        modem_.reset();
        session_ = nullptr;
    }
    setState(QStringLiteral("Normal"));
}

void TerminalWidget::sessionError(int, const QString& info)
{
    QString text = info;
    static const QRegularExpression lineEnd(QStringLiteral("\\r?\\n$"));
    text.remove(lineEnd);
    if (session_ && transportConnected()) {
        if (text.startsWith(QLatin1String("Channel opening failure:")) && commander_)
            return;
    } else {
        if (!text.isEmpty())
            text += QLatin1Char('\n');
        text += disconnectedHint();
    }
    TextViewBars::showMessageBar(this, QStringLiteral("SessionErrorMessage"), QString(), text, Tovik::ErrorMessage, 0);
    setState(QStringLiteral("Error"));
}

void TerminalWidget::sessionConnected(bool connected, const QString&)
{
    if (!connected || !session_)
        return;
    // Answered when the session's thread gets to it, which a transfer on the
    // same connection may hold for a while: the window goes on meanwhile.
    const QVariantList request{QByteArray(), 0, 0};
    const QPointer<SuperSession> asker(session_);
    session_->asyncRequest(SuperSession::CreateCommander, request, QVariant(), this,
        [this, asker](const QVariant& result) { adoptCommander(asker, result.toULongLong()); });
}

void TerminalWidget::adoptCommander(SuperSession* asker, quint64 address)
{
    // A session gone or replaced since it was asked: its commander, if any,
    // belongs to nobody here.
    if (!asker)
        return;
    if (asker != session_) {
        if (address != 0)
            asker->asyncRequest(SuperSession::RemoveCommander, address);
        return;
    }
    // The session's thread may have deleted the commander since it answered
    // (closed, reopened, failed): the address is bound only while the session
    // still owns it, and it cannot go while it is being bound.
    const auto bind = [this](SuperCommander* commander) { bindCommander(commander); };
    if (address != 0 && session_->useCommander(address, bind))
        return;
    const QString why = address == 0 ? tr("The session could not start its terminal.")
                                     : tr("The session closed its terminal before this view could show it.");
    // Beside the session's own error, which may say more.
    TextViewBars::showMessageBar(this, QStringLiteral("TerminalMissingMessage"), QString(),
        why + QLatin1Char('\n') + disconnectedHint(), Tovik::ErrorMessage, 0);
    setState(QStringLiteral("Error"));
}

void TerminalWidget::sessionStatusChanged(const QString& state) { setState(state); }

void TerminalWidget::sessionStateReported(Tovik::SessionState state, const QVariant& info)
{
    Q_EMIT sessionStateChanged(state, info);
}

void TerminalWidget::sessionThreadStarted(SuperSession*) {}

// ---- Binding the protocol handler

void TerminalWidget::bindCommander(SuperCommander* commander)
{
    SuperCommander* bound = boundCommander();
    if (bound && bound == commander)
        return;
    // The session owns its commanders and deletes them on its own thread.
    if (bound && session_)
        session_->asyncRequest(SuperSession::RemoveCommander, quint64(quintptr(bound)));
    commander_ = commander;
    if (!commander)
        return;
    connectCommander(commander);

    setScheme(commander->option("session.system").toString());
    setWordSeparators(commander->option("window.wordSeparators").toString());
    setScrollbackLimit(commander->scrollbackLimit());
    const qlonglong now = QDateTime::currentMSecsSinceEpoch();
    setLocalBaseTime(now);
    setRemoteBaseTime(now);
    setTimestampFormat(commander->option("window.timestampFormat").toByteArray());
    setTimestampLongFormat(commander->option("window.timestampLongFormat").toByteArray());
    commander->asyncSetDebugMode(debugMode_);
    if (commander->dataType() == Tovik::BinaryData) {
        setHexMode(true);
        setCodecDescriptor(findCodecByName("ISO-8859-1"));
    }
    const SessionOptionText::CaretStyle caret =
        SessionOptionText::caretStyle(commander->option("window.caretStyle").toByteArray());
    setCaretBlink(caret.blink);
    setCaretShape(caret.shape);
    send(30149, true);
    send(30019, true);
    send(30020, true);
    scheduleScreenSize(true);
    commander->asyncSetWatcher(ViewQueries::attach(commander, this));
    for (auto it = sessionLoggers_.constBegin(); it != sessionLoggers_.constEnd(); ++it) {
        if (it.value() == session_ && !it.key().isEmpty()) {
            commander->asyncAttachLogger(it.key());
            break;
        }
    }
    QTimer::singleShot(500, this, &TerminalWidget::runAutoExecution);
}

void TerminalWidget::connectCommander(SuperCommander* commander)
{
    qRegisterMetaType<QSharedPointer<const QMouseEvent>>();
    qRegisterMetaType<QSharedPointer<const QWheelEvent>>();
    connect(commander, &SuperCommander::bytesRead, this, &TerminalWidget::onBytesRead);
    connect(commander, &SuperCommander::error, this,
        [this](int code, const QString& info) { sessionError(code, info); });
    connect(commander, &SuperCommander::messageNotified, this, &TerminalWidget::onMessageNotified);
    connect(commander, &SuperCommander::remoteDirectoryNotified, this, &TerminalWidget::onRemoteDirectoryNotified);
    connect(commander, &SuperCommander::modemError, this, &TerminalWidget::onModemError);
    connect(commander, &SuperCommander::modemFinished, this, &TerminalWidget::onModemFinished);
    connect(commander, &SuperCommander::modemProgress, this, &TerminalWidget::onModemProgress);
    connect(commander, &SuperCommander::transferBinary, this,
        [this](Tovik::ModemType type, Tovik::TransmitType direction) { startModemTransfer(type, direction, true); });
    connect(commander, &SuperCommander::screenChanged, this, &TerminalWidget::onScreenChanged);
    connect(commander, &SuperCommander::scrollbackErased, this, &TerminalWidget::clearScrollback);
    // Typed bytes are handed over at once, not queued behind a long read.
    connect(this, &TerminalWidget::writeRemote, commander,
        [commander](const QByteArray& bytes) { commander->asyncWrite(bytes); }, Qt::DirectConnection);
    // The handler is the context: these run on its thread.
    // Shared, so a report still queued when the handler's thread stops is freed with it.
    connect(this, &TerminalWidget::mouse, commander,
        [commander](const QSharedPointer<const QMouseEvent>& mouseEvent,
            const QSharedPointer<const QWheelEvent>& wheelEvent, int row,
            int column) { commander->mouseReport(mouseEvent.data(), wheelEvent.data(), row, column); });
    connect(commander, &SuperCommander::moveWindow, this, &TerminalWidget::onHostMoveWindow);
    connect(commander, &SuperCommander::screenReversed, this, [this](bool set) { send(30155, set); });
    connect(commander, &SuperCommander::setCaretColor, this, [this](const QColor& color) { send(30148, color); });
    connect(commander, &SuperCommander::setCaretStyle, this, [this](bool blink, Tovik::CaretShape shape) {
        setCaretBlink(blink);
        setCaretShape(shape);
    });
    connect(commander, &SuperCommander::setCaretVisible, this, [this](bool visible) { send(30149, visible); });
    connect(commander, &SuperCommander::setCursorShape, this,
        [this](int cursorShape) { send(2386, cursorShape != 0 ? -1 : 2); });
    connect(commander, &SuperCommander::setScrollBarVisible, this, [this](bool visible) {
        send(30019, visible);
        send(30020, visible);
    });
    connect(commander, &SuperCommander::setWindowState, this,
        [this](SuperCommander::WindowState windowState) { onHostWindowState(int(windowState)); });
    connect(commander, &SuperCommander::windowSizeChanged, this, [this](int rows, int columns) {
        if (isSignalConnected(QMetaMethod::fromSignal(&TerminalWidget::screenSizeChanged)))
            Q_EMIT screenSizeChanged(rows, columns);
    });
    connect(commander, &SuperCommander::windowTitleChanged, this, &TerminalWidget::onHostWindowTitle);
}

// ---- The handler's signals

void TerminalWidget::onScreenChanged(const QSharedPointer<TerminalSnapshot>& snapshot)
{
    // The signal's copy keeps the snapshot alive while the core reads it.
    send(30162, QVariant::fromValue(snapshot));
    setState(QStringLiteral("Changed"));
}

void TerminalWidget::onBytesRead(const QByteArray& bytes)
{
    SuperCommander* commander = boundCommander();
    if (!commander || commander->dataType() != Tovik::BinaryData)
        return;
    send(30161, bytes);
    setState(QStringLiteral("Changed"));
}

void TerminalWidget::onMessageNotified(const QString& title, const QString& message)
{
    AbstractMainWindow* window = mainWindowOf(this);
    if (window && window->isActiveWindow() && isVisible())
        return;
    QApplication::beep();
    TextViewBars::showMessageBar(this, QStringLiteral("SessionNotificationMessage"), title, message,
        Tovik::InfoMessage, 0);
    setState(QStringLiteral("Changed"));
}

void TerminalWidget::onRemoteDirectoryNotified(const QString& url)
{
    QString directory = url;
    if (directory.size() >= 2 && directory.startsWith(QLatin1Char('"')) && directory.endsWith(QLatin1Char('"')))
        directory = directory.mid(1, directory.size() - 2);
    remoteDirectories_.removeAll(directory);
    remoteDirectories_.append(directory);
}

void TerminalWidget::onHostWindowTitle(const QString& name)
{
    SuperCommander* commander = boundCommander();
    if (!commander || !commander->option("window.autoAdjustTabTitle").toBool())
        return;
    if (isSignalConnected(QMetaMethod::fromSignal(&TerminalWidget::windowTitleChanged)))
        Q_EMIT windowTitleChanged(withoutBidiControls(name));
}

void TerminalWidget::onLoggerRemoved(const QString& loggerUuid)
{
    sessionLoggers_.remove(loggerUuid);
    if (loggerName_ == loggerUuid) {
        loggerName_.clear();
        loggerPaused_ = false;
    }
}

// ---- Window operations the host asks for

MainWindow* TerminalWidget::hostWindowTarget() const
{
    if (!isFocusedView())
        return nullptr;
    SuperApplication* application = superApp();
    if (!application)
        return nullptr;
    AbstractMainWindow* window = application->activeWindow();
    if (!window && !application->windows().isEmpty())
        window = application->windows().constFirst();
    return qobject_cast<MainWindow*>(window);
}

// The main window refuses both while the user has not allowed hosts to
// move or resize it.
void TerminalWidget::onHostMoveWindow(const QPoint& point)
{
    if (MainWindow* window = hostWindowTarget())
        window->hostMoveWindow(point);
}

void TerminalWidget::onHostWindowState(int windowState)
{
    if (MainWindow* window = hostWindowTarget())
        window->hostWindowOperation(windowState);
}

// ---- Screen size

void TerminalWidget::scheduleScreenSize(bool force)
{
    if (force) {
        lastRows_ = -1;
        lastColumns_ = -1;
    }
    if (findChild<QProgressBar*>(QStringLiteral("ModemProgressBar")))
        return;
    if (!screenSizeTimer_) {
        screenSizeTimer_ = new QTimer(this);
        screenSizeTimer_->setSingleShot(true);
        screenSizeTimer_->setInterval(100);
        connect(screenSizeTimer_, &QTimer::timeout, this, &TerminalWidget::applyScreenSize);
    }
    screenSizeTimer_->start();
}

void TerminalWidget::applyScreenSize()
{
    SuperCommander* commander = boundCommander();
    if (!commander)
        return;
    // The core measures its lines when it first paints; the text height
    // query measures them now, so that a size asked before is right too.
    send(2279, 0);
    const int rows = send(30107).toInt();
    const int columns = std::max(1, send(30104).toInt());
    if (rows == lastRows_ && columns == lastColumns_)
        return;
    commander->asyncSetWindowSize(rows, columns);
    lastRows_ = rows;
    lastColumns_ = columns;
}

void TerminalWidget::resizeEvent(QResizeEvent* event)
{
    scheduleScreenSize(false);
    TextView::resizeEvent(event);
}

// ---- Tab title

QString TerminalWidget::tabTitle() const
{
    CTerminalConfig* store = SessionConnector::sessionStore();
    QString title = store ? store->sessionDisplayNameForUuid(sessionUuid_) : sessionUuid_;
    if (title.isEmpty())
        title = tr("Untitled");
    SuperCommander* commander = boundCommander();
    if (commander && commander->option("window.autoAdjustTabTitle").toBool()) {
        const QString hostTitle = withoutBidiControls(commander->windowTitle());
        if (!hostTitle.isEmpty())
            title += QStringLiteral(" - ") + hostTitle;
    }
    return title;
}
