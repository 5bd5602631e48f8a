// The view as watcher of its editor widget: each notification becomes one of
// the view's signals, emitted only when something listens; a few do more.
#include "text/widgets/TextView.h"

#include "app/AbstractMainWindow.h"
#include "app/SuperApplication.h"
#include "text/document/SciEvents.h"
#include "text/widgets/TextViewBars.h"
#include "text/widgets/TextViewKitRole.h"
#include "text/widgets/TextViewWindow.h"

#include <QAbstractItemModel>
#include <QTimer>

namespace {

Qt::KeyboardModifiers keyModifiers(int modifiers)
{
    // The bits are taken over unchanged, so the notification must already carry Qt's modifier
    // values.
    return Qt::KeyboardModifiers(modifiers);
}

} // namespace

// The arguments stand inside the test, so a conversion such as keyModifiers runs only when
// something is connected. The do-while makes the macro a single statement that takes a semicolon
// like a call.
#define TV_EMIT(signal, ...)                                                                                       \
    do {                                                                                                           \
        if (connected(&TextView::signal))                                                                          \
            emit signal(__VA_ARGS__);                                                                              \
    } while (false)

void TextView::onCallTipClicked(int button) { TV_EMIT(callTipClicked, button); }

// Formatting comes first, so a listener of charAdded finds the text as formatSelection left it,
// while position and length are still those of the notification.
void TextView::onCharAdded(int ch, int64_t position, int64_t length)
{
    if (send(20008).toBool())
        formatSelection();
    // Both answers must be true; the second message is not even sent when the first says no.
    if (send(20162).toBool() && send(2099).toBool())
        scheduleCompletionRefresh();
    TV_EMIT(charAdded, ch, position, length);
}

void TextView::onCompleterCanceled()
{
    // A refresh scheduled by an earlier character would otherwise still run after the cancel. The
    // timer can be null here.
    if (completionTimer_)
        completionTimer_->stop();
    TV_EMIT(completerCanceled);
}

void TextView::onCompleterCharDeleted()
{
    // Unlike onCharAdded, this schedules the refresh without asking any setting first.
    scheduleCompletionRefresh();
    TV_EMIT(completerCharDeleted);
}

void TextView::onCompleterSelected(int64_t position, const QByteArray& text) { TV_EMIT(completerSelected, position, text); }

// The reasons are bits and several can be set in one call. Caret bookkeeping is done for every
// view, the timers and highlight requests only for the focused one, and the containerChanged
// signal comes last in both cases.
void TextView::onContainerChanged(int reasons)
{
    const bool content = reasons & Tovik::ContentChanged;
    const bool selection = reasons & Tovik::SelectionChanged;
    if (content || selection) {
        const int64_t caret = caretPosition();
        // A change of the text can move the caret's line and column and
        // leave its place (line ends before it joined into blanks).
        if (caret != lastCaretPosition_ || content) {
            // The stored column and line offset belong to the old place, so they are reset to -1
            // before the signal. The new position is stored before it too, so a slot that leads
            // back here compares with the current caret. A selection change that leaves the caret
            // at 40 does none of this; a text change does, even with the caret still at 40.
            caretColumn_ = -1;
            caretLineOffset_ = -1;
            lastCaretPosition_ = caret;
            emit caretPositionChanged();
        }
    }
    if (isFocusedView()) {
        if ((content || selection) && send(20217).toBool())
            startSearchStatusTimer();
        // The first matching reason decides. An edit that also moves the selection takes the
        // content branch and waits 800, not 100, and scrolling or a new height counts only when
        // neither text nor selection changed.
        if (content) {
            if (isHighlightCaretWordEnabled())
                startHighlightTimer(800);
            else if (hasHighlights())
                startHighlightFinishTimer(750);
        } else if (selection) {
            if (isHighlightCaretWordEnabled())
                startHighlightTimer(100);
        } else if (reasons & (Tovik::VerticalScrollChanged | Tovik::HeightChanged)) {
            if (hasHighlights())
                startHighlightFinishTimer(50);
        }
        // These requests follow pure selection changes; a call that also reports changed text
        // skips them. Pair and fold need both the answer to their message and their own switch,
        // the outline only the answer.
        if (selection && !content) {
            if (send(20219).toBool() && isHighlightPairEnabled())
                emit highlightPairRequested();
            if (send(20220).toBool() && isHighlightFoldEnabled())
                emit highlightFoldRequested();
            if (send(20221).toBool())
                emit highlightOutlineRequested();
        }
    }
    TV_EMIT(containerChanged, reasons);
}

void TextView::onDecorationChanged(int64_t start, int64_t end) { TV_EMIT(decorationChanged, start, end); }

void TextView::onDecorationDoubleClicked(const QPoint& point, int64_t position, int modifiers)
{
    TV_EMIT(decorationDoubleClicked, point, position, keyModifiers(modifiers));
}

void TextView::onDecorationPressed(const QPoint& point, int64_t position, int modifiers)
{
    TV_EMIT(decorationPressed, point, position, keyModifiers(modifiers));
}

void TextView::onDecorationReleased(const QPoint& point, int64_t position, int modifiers)
{
    TV_EMIT(decorationReleased, point, position, keyModifiers(modifiers));
}

void TextView::onFocusIn()
{
    // Only a view that the window framework knows has a title to show; for other views the cast
    // gives null and just the signal is sent.
    if (auto* role = dynamic_cast<TextViewKitRole*>(this)) {
        AbstractMainWindow* window = mainWindowOf(this);
        // The two-argument arg fills both places in one pass, so a title that itself contains %2
        // is shown as it is and does not take in the application name.
        if (window && send(2381).toBool())
            window->setWindowTitle(QStringLiteral("%1 - %2").arg(role->titleText(), QApplication::applicationName()));
    }
    TV_EMIT(focusIn);
}

void TextView::onFocusOut() { TV_EMIT(focusOut); }

void TextView::onHighlightFound()
{
    // The search status is switched off before the signal, and only for a view that has a kit
    // window.
    if (kitWindow())
        showSearchStatus(false);
    TV_EMIT(highlightFound);
}

void TextView::onHighlightMarked() { TV_EMIT(highlightMarked); }
void TextView::onHighlightWordUnderCaret() { TV_EMIT(highlightWordUnderCaret); }

void TextView::onHotSpotDoubleClicked(const QPoint& point, int64_t position, int modifiers)
{
    TV_EMIT(hotSpotDoubleClicked, point, position, keyModifiers(modifiers));
}

void TextView::onHotSpotPressed(const QPoint& point, int64_t position, int modifiers)
{
    TV_EMIT(hotSpotPressed, point, position, keyModifiers(modifiers));
}

void TextView::onHotSpotReleased(const QPoint& point, int64_t position, int modifiers)
{
    TV_EMIT(hotSpotReleased, point, position, keyModifiers(modifiers));
}

void TextView::onHoverEnter(const QPoint& point, int64_t position) { TV_EMIT(hoverEnter, point, position); }
void TextView::onHoverLeave(const QPoint& point, int64_t position) { TV_EMIT(hoverLeave, point, position); }

void TextView::onMacroRecorded(int message, const QVariant& wParam, const QVariant& lParam)
{
    TV_EMIT(macroRecorded, message, wParam, lParam);
}

void TextView::onMarginClicked(int margin, int64_t line, int modifiers)
{
    TV_EMIT(marginClicked, margin, line, keyModifiers(modifiers));
}

void TextView::onMarginMarkerAdded(int64_t line) { TV_EMIT(marginMarkerAdded, line); }
void TextView::onMarginMarkerRemoved(int64_t line) { TV_EMIT(marginMarkerRemoved, line); }
void TextView::onMarginStyleChanged(int64_t line) { TV_EMIT(marginStyleChanged, line); }
void TextView::onMarginTextChanged(int64_t line) { TV_EMIT(marginTextChanged, line); }

void TextView::onMouseDoubleClicked(const QPoint& point, int64_t position, int modifiers)
{
    TV_EMIT(mouseDoubleClicked, point, position, keyModifiers(modifiers));
}

void TextView::onMousePressed(const QPoint& point, int64_t position, int modifiers)
{
    TV_EMIT(mousePressed, point, position, keyModifiers(modifiers));
}

void TextView::onMouseReleased(const QPoint& point, int64_t position, int modifiers)
{
    TV_EMIT(mouseReleased, point, position, keyModifiers(modifiers));
}

void TextView::onNavigated(int64_t position, int64_t rangeStart, int64_t rangeEnd)
{
    TV_EMIT(navigated, position, rangeStart, rangeEnd);
}

void TextView::onPainted() { TV_EMIT(painted); }
void TextView::onPasted(int64_t position, int64_t length) { TV_EMIT(pasted, position, length); }
void TextView::onSaveStateChanged(bool dirty) { TV_EMIT(saveStateChanged, dirty); }

void TextView::onSchemeAnsiStyleChanged(int64_t start, int64_t end) { TV_EMIT(schemeAnsiStyleChanged, start, end); }

void TextView::onSchemeFoldChanged()
{
    // This message goes out on every fold change; the next one only while fold highlighting is on.
    // Neither depends on the focus, unlike the fold request in onContainerChanged.
    send(20108);
    if (isHighlightFoldEnabled())
        send(30068, true);
    TV_EMIT(schemeFoldChanged);
}

void TextView::onSchemeOutlineChanged()
{
    // A view without the focus starts no timer and only passes the signal on.
    if (isFocusedView())
        startOutlineTimer(1000);
    TV_EMIT(schemeOutlineChanged);
}

void TextView::onSchemePairChanged()
{
    if (isHighlightPairEnabled())
        send(30069, true);
    TV_EMIT(schemePairChanged);
}

void TextView::onSchemeScopeChanged(int64_t start, int64_t end) { TV_EMIT(schemeScopeChanged, start, end); }

void TextView::onShownLinesChanged(int64_t topLine, int64_t bottomLine)
{
    TV_EMIT(shownLinesChanged, topLine, bottomLine);
}

void TextView::onTextChange(int64_t position, int64_t inserted, int64_t removed, int64_t lines)
{
    TV_EMIT(textChanged, position, inserted, removed, lines);
}

void TextView::onTextClientResized(const QSize& oldSize, const QSize& size) { TV_EMIT(textClientResized, oldSize, size); }

void TextView::onTextMultiChanged(int64_t start, int64_t end, int64_t inserted, int64_t removed, int64_t lines,
                                  int64_t count)
{
    TV_EMIT(textMultiChanged, start, end, inserted, removed, lines, count);
}

void TextView::onTryModifyReadOnly() { TV_EMIT(tryModifyReadOnly); }
void TextView::onUserListCanceled(int listType) { TV_EMIT(userListCanceled, listType); }
void TextView::onUserListCharDeleted(int listType) { TV_EMIT(userListCharDeleted, listType); }

void TextView::onUserListSelected(int listType, int64_t position, const QByteArray& text)
{
    TV_EMIT(userListSelected, listType, position, text);
}

void TextView::onZoomed(int factor)
{
    // The factor is stored before the signal, so a listener that reads the setting gets the new
    // value.
    setConfigValue("text.zoomFactor", factor);
    TV_EMIT(zoomed, factor);
}

// Turns the document's notices into message bars. Each kind has a fixed, untranslated id, so a
// second notice of one kind updates its bar while different kinds can stand side by side. The
// event must not be null, since its type is read first.
void TextView::onOtherNotification(QEvent* event)
{
    const int type = static_cast<int>(event->type());
    // The message text exists only in this event class, so an event of another class is dropped
    // whatever its type number.
    const auto* notice = dynamic_cast<const SciDocumentNoticeEvent*>(event);
    if (!notice)
        return;
    switch (type) {
    case SciEventType::ReadError:
        // insertLoadedChunk and saveToFile use the same id: a read error, a load error and a save
        // error share one bar, and the start of a save closes it.
        TextViewBars::showMessageBar(this, QStringLiteral("FileErrorMessage"), tr("Read file failed!"),
                                     notice->message, Tovik::ErrorMessage, 0);
        return;
    case SciEventType::UndoHistoryDropped:
        TextViewBars::showMessageBar(this, QStringLiteral("UndoHistoryMessage"), tr("Undo history dropped"),
                                     notice->message, Tovik::WarningMessage, 0);
        return;
    case SciEventType::HistoryInMemory:
        TextViewBars::showMessageBar(this, QStringLiteral("HistoryFileMessage"), tr("Scrollback file failed"),
                                     notice->message, Tovik::WarningMessage, 0);
        return;
    case SciEventType::CopyRefused:
        TextViewBars::showMessageBar(this, QStringLiteral("CopyMessage"), tr("Copy failed!"), notice->message,
                                     Tovik::WarningMessage, 0);
        return;
    default:
        return;
    }
}

QAbstractItemModel* TextView::outlineModel()
{
    // The result is null when the answer holds no object or one that is not an item model, so
    // callers have to check it.
    return qobject_cast<QAbstractItemModel*>(send(30095).value<QObject*>());
}

unsigned TextView::outlineItemAt(int64_t position)
{
    // The cast picks one QVariant constructor: where int64_t is long, as on 64-bit Linux, the bare
    // value would be ambiguous.
    return send(30096, qlonglong(position)).toUInt();
}

int64_t TextView::outlinePosition(unsigned id)
{
    return send(30097, id).toLongLong();
}

void TextView::gotoOutlineItem(unsigned id)
{
    // The id is resolved anew on each call, and the result is passed on without a check.
    const int64_t position = outlinePosition(id);
    // Goes to the position and scrolls it into view.
    send(30106, qlonglong(position));
}

// Differs from gotoOutlineItem only in taking the keyboard focus, which comes after the move.
void TextView::activateOutlineItem(unsigned id)
{
    gotoOutlineItem(id);
    setFocus();
}
