/*
 * Declares what an editor widget calls on its owner, so that the widget needs no knowledge of the
 * owner's class. EditorWidget looks for this interface on its parent widget, handles each queued
 * notification itself first and then passes it to deliver, which calls one of the virtual
 * operations. The outline functions are not reached through deliver; they are there for other
 * callers to ask and steer the outline.
 */
#pragma once

#include <QByteArray>
#include <QPoint>
#include <QSize>
#include <QVariant>

#include <cstdint>

// Only pointers to these two appear below, so the names suffice; code that uses the objects
// includes the Qt headers itself.
class QAbstractItemModel;
class QEvent;

// The owner of an editor widget as the widget's notification delivery sees
// it: one operation per kind of editor notification, called on the GUI thread
// in posting order (see EditorWidget and NotificationQueue), plus the outline
// queries of the outline pane. Every default does nothing and answers 0
// (outlinePosition answers -1). The text view implements it.
class EditorWatcher {
public:
    // Virtual, so that deleting an owner through this interface runs the owner's own destructor.
    virtual ~EditorWatcher();

    virtual void onCallTipClicked(int button);
    virtual void onCharAdded(int ch, int64_t position, int64_t length);
    virtual void onCompleterCanceled();
    virtual void onCompleterCharDeleted();
    virtual void onCompleterSelected(int64_t position, const QByteArray& text);
    // Also called directly by EditorWidget::focusInEvent with Tovik::SelectionChanged, so it can
    // arrive outside the posting order of the queue. The reasons are bits and are tested with a
    // mask, as several may be set at once.
    virtual void onContainerChanged(int reasons);
    // Both ends are -1 when the event carried no range.
    virtual void onDecorationChanged(int64_t start, int64_t end);
    virtual void onDecorationDoubleClicked(const QPoint& point, int64_t position, int modifiers);
    virtual void onDecorationPressed(const QPoint& point, int64_t position, int modifiers);
    virtual void onDecorationReleased(const QPoint& point, int64_t position, int modifiers);
    virtual void onFocusIn();
    virtual void onFocusOut();
    virtual void onHighlightFound();
    virtual void onHighlightMarked();
    virtual void onHighlightWordUnderCaret();
    virtual void onHotSpotDoubleClicked(const QPoint& point, int64_t position, int modifiers);
    virtual void onHotSpotPressed(const QPoint& point, int64_t position, int modifiers);
    virtual void onHotSpotReleased(const QPoint& point, int64_t position, int modifiers);
    virtual void onHoverEnter(const QPoint& point, int64_t position);
    virtual void onHoverLeave(const QPoint& point, int64_t position);
    virtual void onMacroRecorded(int message, const QVariant& wParam, const QVariant& lParam);
    virtual void onMarginClicked(int margin, int64_t line, int modifiers);
    virtual void onMarginMarkerAdded(int64_t line);
    virtual void onMarginMarkerRemoved(int64_t line);
    virtual void onMarginStyleChanged(int64_t line);
    virtual void onMarginTextChanged(int64_t line);
    virtual void onMouseDoubleClicked(const QPoint& point, int64_t position, int modifiers);
    virtual void onMousePressed(const QPoint& point, int64_t position, int modifiers);
    virtual void onMouseReleased(const QPoint& point, int64_t position, int modifiers);
    virtual void onNavigated(int64_t position, int64_t rangeStart, int64_t rangeEnd);
    virtual void onPainted();
    virtual void onPasted(int64_t position, int64_t length);
    virtual void onSaveStateChanged(bool dirty);
    virtual void onSchemeAnsiStyleChanged(int64_t start, int64_t end);
    virtual void onSchemeFoldChanged();
    virtual void onSchemeOutlineChanged();
    virtual void onSchemePairChanged();
    virtual void onSchemeScopeChanged(int64_t start, int64_t end);
    virtual void onShownLinesChanged(int64_t topLine, int64_t bottomLine);
    virtual void onTextChange(int64_t position, int64_t inserted, int64_t removed, int64_t lines);
    virtual void onTextClientResized(const QSize& oldSize, const QSize& size);
    // Here lines is the net change, negative when lines went away.
    virtual void onTextMultiChanged(int64_t start, int64_t end, int64_t inserted, int64_t removed, int64_t lines,
                                    int64_t count);
    virtual void onTryModifyReadOnly();
    // From deliver the listType of the three user list operations is never 0, since 0 goes to the
    // completer operations.
    virtual void onUserListCanceled(int listType);
    virtual void onUserListCharDeleted(int listType);
    virtual void onUserListSelected(int listType, int64_t position, const QByteArray& text);
    virtual void onZoomed(int factor);
    // Every kind without an operation of its own (and the document's own notices).
    virtual void onOtherNotification(QEvent* event);

    // May be null, as the default is.
    virtual QAbstractItemModel* outlineModel();
    virtual unsigned outlineItemAt(int64_t position);
    // Check for a negative answer before using it as a position in the text.
    virtual int64_t outlinePosition(unsigned id);
    virtual void gotoOutlineItem(unsigned id);
    virtual void activateOutlineItem(unsigned id);
    virtual void startOutlineTimer(int milliseconds);

    // Calls the operation of the event's kind.
    void deliver(QEvent* event);
};
