// Keyboard and mouse input of the terminal widget: keys become the bytes the
// host expects, mouse events are reported when the host asks for them and
// the user allows it, middle and configured right clicks paste, and Enter
// reconnects a closed session.
#include "terminal/view/TerminalWidget.h"

#include "app/CGlobalConfig.h"
#include "app/DebugLog.h"
#include "app/SuperApplication.h"
#include "kit/KitWindow.h"
#include "session/SuperSession.h"
#include "terminal/emulator/SuperCommander.h"
#include "terminal/emulator/Term.h"
#include "terminal/view/SessionOptionText.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

namespace {

// Routes the events caught by eventFilter to a key or mouse handler and turns them into bytes,
// mouse signals or pastes. A key press is normalised, translated by the emulator's Term, adjusted
// by session options and modes, and written only in remote key mode. A mouse event is offered to
// the host's tracking first; only when tracking does not apply can a press paste. Handlers return
// true for an event they took and false to let it go on.
bool globalFlag(const char* key)
{
    return CGlobalConfig::setting(key).toBool();
}

// Whether the user lets this kind of mouse event go to the host.
bool trackingAllowed(const QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
        switch (static_cast<const QMouseEvent*>(event)->button()) {
        case Qt::LeftButton:
            return globalFlag("terminal.mouseTracking.click");
        case Qt::MiddleButton:
            return globalFlag("terminal.mouseTracking.middleClick");
        case Qt::RightButton:
            return globalFlag("terminal.mouseTracking.rightClick");
        default:
            return false;
        }
    case QEvent::MouseButtonDblClick:
        return globalFlag("terminal.mouseTracking.doubleClick");
    case QEvent::MouseMove:
        return globalFlag("terminal.mouseTracking.move");
    case QEvent::Wheel:
        return globalFlag("terminal.mouseTracking.wheel");
    default:
        return false;
    }
}

} // namespace

// Only unclaimed releases and other event types reach TextView's filter. A key press or mouse
// event that its handler declines returns false here, so Qt delivers it straight to the watched
// object.
bool TerminalWidget::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        return handleKeyPress(static_cast<QKeyEvent*>(event));
    case QEvent::KeyRelease:
        return handleKeyRelease(static_cast<QKeyEvent*>(event)) || TextView::eventFilter(watched, event);
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
        return handleMouse(event);
    default:
        return TextView::eventFilter(watched, event);
    }
}

// The commander may be null, as when Enter reconnects a closed session, so the refresh request is
// optional while accepting the event is not.
bool TerminalWidget::consume(QEvent* event)
{
    if (SuperCommander* commander = boundCommander())
        commander->asyncSetRefreshInterval(16);
    event->accept();
    return true;
}

bool TerminalWidget::handleKeyPress(QKeyEvent* event)
{
    SuperCommander* commander = boundCommander();
    // Without a live connection there is no host to write to: both Enter keys reconnect, and other
    // keys are declined.
    if (!commander || !session_ || !transportConnected()) {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            reconnectSession();
            return consume(event);
        }
        return false;
    }
    if (event->key() == Qt::Key_AltGr)
        return consume(event);
    const QSharedPointer<Term> term = commander->term();
    if (event->isAutoRepeat() && !term->mode(Term::AutoRepeat))
        return consume(event);
    std::unique_ptr<TraceScope> trace;
    if (debugMode_)
        trace = std::make_unique<TraceScope>(QStringLiteral("eventFilter::KeyPress"));

    int key = event->key();
    // The group switch flag is dropped because the tests below compare whole modifier sets, and an
    // extra flag would make them fail.
    Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::GroupSwitchModifier;
    // Qt reports Shift+Tab as Backtab and the keypad's Enter as Key_Enter; folding them gives
    // keySequence a single form of each.
    if (key == Qt::Key_Backtab) {
        key = Qt::Key_Tab;
        modifiers |= Qt::ShiftModifier;
    } else if (key == Qt::Key_Enter) {
        key = Qt::Key_Return;
    }
    // A locked keyboard swallows everything but plain F3 and F4; Shift+F3 is swallowed too.
    if (term->mode(Term::KeyboardLocked)
        && !((key == Qt::Key_F3 || key == Qt::Key_F4) && modifiers == Qt::NoModifier))
        return consume(event);

    QString text = QString::fromUtf8(term->keySequence(key, int(modifiers), event->text()));
    // A key without a sequence sends its own text, with ESC (27) in front for Alt or Alt+Shift.
    // Alt+x becomes ESC and x; with Ctrl held as well, nothing is put in front.
    if (text.isEmpty()) {
        text = event->text();
        if (!text.isEmpty()
            && (modifiers == Qt::AltModifier || modifiers == (Qt::AltModifier | Qt::ShiftModifier)))
            text.prepend(QChar(27));
    }
    // The session's override beats the terminal's mode, and with neither Backspace keeps the text
    // found above. Delete has no mode, so that text is its fallback.
    if (key == Qt::Key_Backspace) {
        const QString override = SessionOptionText::keyOverride(session_->option("terminal.backspaceKey"), QString());
        if (!override.isEmpty())
            text = override;
        else if (term->mode(Term::BackspaceAsDelete))
            text = QString(QChar(127));
    } else if (key == Qt::Key_Delete) {
        text = SessionOptionText::keyOverride(session_->option("terminal.deleteKey"), text);
    }
    // This comes after the overrides so that it covers them too: a lone CR becomes CR LF.
    if (term->mode(Term::NewLineMode))
        text.replace(QLatin1Char('\r'), QStringLiteral("\r\n"));
    if (keyMode() == Tovik::RemoteMode) {
        SuperApplication* application = superApp();
        if (application && !application->isCursorHidden() && send(30047).toBool() && underMouse())
            application->hideCursor();
        write(text, Tovik::UserWriteReason);
    }
    return consume(event);
}

// The host gets presses only, and none of its modes asks for releases: the
// release of a key the host took ends here rather than walking up every
// widget and filter of the window, which it did between a typed key and its
// echo. A modifier's release goes on, for what waits for it to let go.
bool TerminalWidget::handleKeyRelease(QKeyEvent* event)
{
    if (KitWindow::isModifierKey(event->key()))
        return false;
    if (keyMode() != Tovik::RemoteMode || !boundCommander() || !session_ || !transportConnected())
        return false;
    event->accept();
    return true;
}

bool TerminalWidget::handleMouse(QEvent* event)
{
    SuperCommander* commander = boundCommander();
    if (!commander)
        return false;
    auto* mouseEvent = event->type() == QEvent::Wheel ? nullptr : static_cast<QMouseEvent*>(event);
    auto* wheelEvent = event->type() == QEvent::Wheel ? static_cast<QWheelEvent*>(event) : nullptr;
    // Worked out afresh for each event, so a change of key mode, host request or user setting
    // counts from the next one.
    mouseTracking_ = keyMode() == Tovik::RemoteMode && commander->wantsMouseEvent(mouseEvent, wheelEvent)
        && trackingAllowed(event);
    if (mouseTracking_) {
        const QPoint global = mouseEvent ? mouseEvent->globalPos() : wheelEvent->globalPosition().toPoint();
        const int row = screenRowAt(global);
        const int column = screenColumnAt(global);
        // Cells count from 0: with 24 rows, 23 is the last valid row. A tracked press outside the
        // grid is declined here and does not fall through to the paste code.
        if (row < 0 || column < 0 || row >= commander->windowRows() || column >= commander->windowColumns())
            return false;
        // Receivers get shared copies, because Qt's own event is valid only while it is being
        // delivered.
        if (mouseEvent)
            Q_EMIT mouse(QSharedPointer<const QMouseEvent>(new QMouseEvent(*mouseEvent)), {}, row, column);
        else
            Q_EMIT mouse({}, QSharedPointer<const QWheelEvent>(new QWheelEvent(*wheelEvent)), row, column);
        return consume(event);
    }
    // Only a press can paste. Wheel events also leave here, so mouseEvent is not null below.
    if (event->type() != QEvent::MouseButtonPress)
        return false;
    if (mouseEvent->button() == Qt::RightButton) {
        QString action = rightClickAction_;
        if (action.isEmpty())
            action = CGlobalConfig::setting("terminal.rightClickAction").toString();
        const QPoint position = mapFromGlobal(mouseEvent->globalPos());
        if (action != QLatin1String("PasteText") || marginFromPoint(position) != Tovik::MarginUnknown)
            return false;
        pasteClipboard();
        return consume(event);
    }
    if (mouseEvent->button() == Qt::MiddleButton) {
        pasteClipboard();
        return consume(event);
    }
    return false;
}

// The empty body leaves the event accepted; QWidget's default would ignore it and pass it up to
// the parent widget.
void TerminalWidget::contextMenuEvent(QContextMenuEvent*) {}

void TerminalWidget::pasteClipboard()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return;
    // Where the platform has a selection clipboard, as X11 does, the selected text is pasted
    // instead of the copied one.
    paste(clipboard->text(clipboard->supportsSelection() ? QClipboard::Selection : QClipboard::Clipboard));
}
