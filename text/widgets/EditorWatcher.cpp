/*
 * Gives every editor notification a default that does nothing and turns one event into one call of
 * the matching operation. The event's type number picks the case in deliver, the case casts the
 * event to the class that carries its fields, and the fields become plain arguments. Several kinds
 * share one class and are told apart by the type again, or by a field of the event. A type without
 * a case goes on whole to onOtherNotification.
 */
#include "text/widgets/EditorWatcher.h"

#include "text/document/SciEvents.h"

// Defined here rather than in the header, which lets compilers that place the vtable with the
// first out-of-line virtual function emit it once, in this unit.
EditorWatcher::~EditorWatcher() = default;

// Empty bodies instead of pure virtuals let an owner override just the operations it cares about.
// A new notification needs a default here, a declaration in the header and a case in deliver.
void EditorWatcher::onCallTipClicked(int) {}
void EditorWatcher::onCharAdded(int, int64_t, int64_t) {}
void EditorWatcher::onCompleterCanceled() {}
void EditorWatcher::onCompleterCharDeleted() {}
void EditorWatcher::onCompleterSelected(int64_t, const QByteArray&) {}
void EditorWatcher::onContainerChanged(int) {}
void EditorWatcher::onDecorationChanged(int64_t, int64_t) {}
void EditorWatcher::onDecorationDoubleClicked(const QPoint&, int64_t, int) {}
void EditorWatcher::onDecorationPressed(const QPoint&, int64_t, int) {}
void EditorWatcher::onDecorationReleased(const QPoint&, int64_t, int) {}
void EditorWatcher::onFocusIn() {}
void EditorWatcher::onFocusOut() {}
void EditorWatcher::onHighlightFound() {}
void EditorWatcher::onHighlightMarked() {}
void EditorWatcher::onHighlightWordUnderCaret() {}
void EditorWatcher::onHotSpotDoubleClicked(const QPoint&, int64_t, int) {}
void EditorWatcher::onHotSpotPressed(const QPoint&, int64_t, int) {}
void EditorWatcher::onHotSpotReleased(const QPoint&, int64_t, int) {}
void EditorWatcher::onHoverEnter(const QPoint&, int64_t) {}
void EditorWatcher::onHoverLeave(const QPoint&, int64_t) {}
void EditorWatcher::onMacroRecorded(int, const QVariant&, const QVariant&) {}
void EditorWatcher::onMarginClicked(int, int64_t, int) {}
void EditorWatcher::onMarginMarkerAdded(int64_t) {}
void EditorWatcher::onMarginMarkerRemoved(int64_t) {}
void EditorWatcher::onMarginStyleChanged(int64_t) {}
void EditorWatcher::onMarginTextChanged(int64_t) {}
void EditorWatcher::onMouseDoubleClicked(const QPoint&, int64_t, int) {}
void EditorWatcher::onMousePressed(const QPoint&, int64_t, int) {}
void EditorWatcher::onMouseReleased(const QPoint&, int64_t, int) {}
void EditorWatcher::onNavigated(int64_t, int64_t, int64_t) {}
void EditorWatcher::onPainted() {}
void EditorWatcher::onPasted(int64_t, int64_t) {}
void EditorWatcher::onSaveStateChanged(bool) {}
void EditorWatcher::onSchemeAnsiStyleChanged(int64_t, int64_t) {}
void EditorWatcher::onSchemeFoldChanged() {}
void EditorWatcher::onSchemeOutlineChanged() {}
void EditorWatcher::onSchemePairChanged() {}
void EditorWatcher::onSchemeScopeChanged(int64_t, int64_t) {}
void EditorWatcher::onShownLinesChanged(int64_t, int64_t) {}
void EditorWatcher::onTextChange(int64_t, int64_t, int64_t, int64_t) {}
void EditorWatcher::onTextClientResized(const QSize&, const QSize&) {}
void EditorWatcher::onTextMultiChanged(int64_t, int64_t, int64_t, int64_t, int64_t, int64_t) {}
void EditorWatcher::onTryModifyReadOnly() {}
void EditorWatcher::onUserListCanceled(int) {}
void EditorWatcher::onUserListCharDeleted(int) {}
void EditorWatcher::onUserListSelected(int, int64_t, const QByteArray&) {}
void EditorWatcher::onZoomed(int) {}
// An owner that does not override this drops the kinds deliver has no case for.
void EditorWatcher::onOtherNotification(QEvent*) {}
QAbstractItemModel*EditorWatcher::outlineModel()
{
    // Null stands for "no outline", so callers have to test the model before using it.
    return nullptr;
}
unsigned EditorWatcher::outlineItemAt(int64_t)
{
    return 0;
}
int64_t EditorWatcher::outlinePosition(unsigned)
{
    // Differs from the 0 of outlineItemAt because 0 is a real position, the start of the text.
    return -1;
}
void EditorWatcher::gotoOutlineItem(unsigned) {}
void EditorWatcher::activateOutlineItem(unsigned) {}
void EditorWatcher::startOutlineTimer(int) {}

namespace {

// 1007 comes as either range event; both carry start and end.
void rangeOf(const QEvent* event, int64_t* start, int64_t* end)
{
    // The type number does not tell the two classes apart, so the object itself is asked. If it is
    // neither, start and end are left untouched, and the caller must have set them beforehand.
    if (const auto* scheme = dynamic_cast<const SciSchemeChangeEvent*>(event)) {
        *start = scheme->start;
        *end = scheme->end;
    } else if (const auto* decoration = dynamic_cast<const SciDecorationChangeEvent*>(event)) {
        *start = decoration->start;
        *end = decoration->end;
    }
}

} // namespace

// The static casts below check nothing: whoever posts an event must pair the type number with the
// class cast to here. The event is used only during the call, and an operation that needs it later
// has to copy what it wants.
void EditorWatcher::deliver(QEvent* event)
{
    using namespace SciEventType;
    // Compared as int because the editor's numbers are not among the named values of QEvent::Type.
    const int type = static_cast<int>(event->type());
    switch (type) {
    case CalltipClick:
        onCallTipClicked(static_cast<SciCalltipClickEvent*>(event)->button);
        return;
    case CharAdded: {
        const auto* e = static_cast<SciCharAddedEvent*>(event);
        onCharAdded(e->ch, e->position, e->length);
        return;
    }
    case CompleterCanceled:
    case CompleterCharDeleted:
    case CompleterSelected: {
        const auto* e = static_cast<SciCompleterEvent*>(event);
        // Completer and user lists post the same three types, and listType separates them: 0 is
        // the completer, anything else a user list. CompleterSelected with listType 3 ends in
        // onUserListSelected(3, position, text).
        if (e->listType == 0) {
            if (type == CompleterCanceled)
                onCompleterCanceled();
            else if (type == CompleterCharDeleted)
                onCompleterCharDeleted();
            else
                onCompleterSelected(e->position, e->text);
        } else {
            // The list type goes along here, so an owner with several user lists can tell which
            // one it was.
            if (type == CompleterCanceled)
                onUserListCanceled(e->listType);
            else if (type == CompleterCharDeleted)
                onUserListCharDeleted(e->listType);
            else
                onUserListSelected(e->listType, e->position, e->text);
        }
        return;
    }
    case ContainerChange:
        onContainerChanged(static_cast<SciContainerChangeEvent*>(event)->reasons);
        return;
    case DecorationChange: {
        // Stays -1 when rangeOf finds neither range class, so the operation then gets -1 and -1
        // instead of uninitialised numbers.
        int64_t start = -1;
        int64_t end = -1;
        rangeOf(event, &start, &end);
        onDecorationChanged(start, end);
        return;
    }
    // Nine kinds share SciMouseEvent, so the cast is made once and a second switch picks the
    // operation.
    case DecorationDoubleClick:
    case DecorationPress:
    case DecorationRelease:
    case HotSpotDoubleClick:
    case HotSpotPress:
    case HotSpotRelease:
    case MouseDoubleClick:
    case MousePress:
    case MouseRelease: {
        const auto* e = static_cast<SciMouseEvent*>(event);
        switch (type) {
        case DecorationDoubleClick:
            onDecorationDoubleClicked(e->point, e->position, e->modifiers);
            break;
        case DecorationPress:
            onDecorationPressed(e->point, e->position, e->modifiers);
            break;
        case DecorationRelease:
            onDecorationReleased(e->point, e->position, e->modifiers);
            break;
        case HotSpotDoubleClick:
            onHotSpotDoubleClicked(e->point, e->position, e->modifiers);
            break;
        case HotSpotPress:
            onHotSpotPressed(e->point, e->position, e->modifiers);
            break;
        case HotSpotRelease:
            onHotSpotReleased(e->point, e->position, e->modifiers);
            break;
        case MouseDoubleClick:
            onMouseDoubleClicked(e->point, e->position, e->modifiers);
            break;
        case MousePress:
            onMousePressed(e->point, e->position, e->modifiers);
            break;
        // Only MouseRelease is left at this point. A kind added to the outer list without a case
        // of its own in here would be reported as a mouse release.
        default:
            onMouseReleased(e->point, e->position, e->modifiers);
            break;
        }
        return;
    }
    case FocusIn:
        onFocusIn();
        return;
    case FocusOut:
        onFocusOut();
        return;
    case HighlightFound:
        onHighlightFound();
        return;
    case HighlightMarked:
        onHighlightMarked();
        return;
    case HighlightWordUnderCaret:
        onHighlightWordUnderCaret();
        return;
    case HoverEnter:
    case HoverLeave: {
        // Enter and leave carry the same fields; the type alone decides between them.
        const auto* e = static_cast<SciHoverEvent*>(event);
        if (type == HoverEnter)
            onHoverEnter(e->point, e->position);
        else
            onHoverLeave(e->point, e->position);
        return;
    }
    case MacroRecord: {
        const auto* e = static_cast<SciMacroRecordEvent*>(event);
        onMacroRecorded(e->message, e->wParam, e->lParam);
        return;
    }
    case MarginClick: {
        const auto* e = static_cast<SciMarginClickEvent*>(event);
        onMarginClicked(e->margin, e->line, e->modifiers);
        return;
    }
    // The four margin kinds up to MarginTextChanged share SciMarginChangeEvent, which names one
    // line, and each has its own operation.
    case MarkerAdded:
        onMarginMarkerAdded(static_cast<SciMarginChangeEvent*>(event)->line);
        return;
    case MarkerRemoved:
        onMarginMarkerRemoved(static_cast<SciMarginChangeEvent*>(event)->line);
        return;
    case MarginStyleChanged:
        onMarginStyleChanged(static_cast<SciMarginChangeEvent*>(event)->line);
        return;
    case MarginTextChanged:
        onMarginTextChanged(static_cast<SciMarginChangeEvent*>(event)->line);
        return;
    case Navigate: {
        const auto* e = static_cast<SciNavigateEvent*>(event);
        onNavigated(e->position, e->rangeStart, e->rangeEnd);
        return;
    }
    case Paint:
        onPainted();
        return;
    case Paste: {
        const auto* e = static_cast<SciPasteEvent*>(event);
        onPasted(e->position, e->length);
        return;
    }
    case SaveStateChange:
        onSaveStateChanged(static_cast<SciSaveStateChangeEvent*>(event)->dirty);
        return;
    case AnsiStyleChange:
    case ScopeChange: {
        // A plain static cast will do, unlike for DecorationChange, as these two types are
        // expected in one class only.
        const auto* e = static_cast<SciSchemeChangeEvent*>(event);
        if (type == AnsiStyleChange)
            onSchemeAnsiStyleChanged(e->start, e->end);
        else
            onSchemeScopeChanged(e->start, e->end);
        return;
    }
    case FoldChange:
        onSchemeFoldChanged();
        return;
    case OutlineChange:
        onSchemeOutlineChanged();
        return;
    case PairChange:
        onSchemePairChanged();
        return;
    // EditorWidget::deliver already keeps these two back from the watcher. The cases stay so that
    // a direct call does not send them to onOtherNotification.
    case ScrollbarMarkAdded:
    case ScrollbarMarkRemoved:
        // The widget restarts its bar's mark timer; no operation of the owner.
        return;
    case ShownLinesChange: {
        const auto* e = static_cast<SciShownLinesChange*>(event);
        onShownLinesChanged(e->topLine, e->bottomLine);
        return;
    }
    case SciEventType::TextChange: {
        const auto* e = static_cast<SciTextChangeEvent*>(event);
        onTextChange(e->position, e->inserted, e->removed, e->lines);
        return;
    }
    case TextClientResize: {
        const auto* e = static_cast<SciTextClientResizeEvent*>(event);
        onTextClientResized(e->oldSize, e->size);
        return;
    }
    case TextMultiChange: {
        const auto* e = static_cast<SciTextMultiChangeEvent*>(event);
        // The event holds line counts from before and after, while the operation gets the
        // difference: 10 lines before and 7 after arrive as -3. The count of changes comes last,
        // after the lines.
        onTextMultiChanged(e->start, e->end, e->inserted, e->removed, e->linesAfter - e->linesBefore, e->count);
        return;
    }
    case TryModifyReadOnly:
        onTryModifyReadOnly();
        return;
    case Zoom:
        onZoomed(static_cast<SciZoomEvent*>(event)->factor);
        return;
    default:
        // The receiver gets the bare event and must test its type before casting it.
        onOtherNotification(event);
        return;
    }
}
