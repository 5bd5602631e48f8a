/*
 * Builds the editor's notification events on top of QEvent and maps their type numbers to bit
 * numbers. The constructors store what they are given without checking it, and those that take a
 * type serve several kinds of event. Two places do more: notificationBitOfType, which has to keep
 * up with the type numbers, and addModification, which folds a series of edits into one changed
 * range.
 */
#include "text/document/SciEvents.h"

namespace {
// QEvent's constructor wants its own enum, while these types are plain integers. The cast checks
// nothing, so a wrong number becomes an event of that type.
QEvent::Type eventType(int type)
{
    return static_cast<QEvent::Type>(type);
}
} // namespace

// Gives the bit for an event type, or -1 when it has none. The single cases come first, so a type
// named there keeps its answer even if its number lies within one of the ranges below. The results
// go past 31, TextChange being 40, so a mask built from them needs 64 bits.
int notificationBitOfType(int type)
{
    using namespace SciEventType;
    switch (type) {
    case HighlightMarked:
        return 12;
    case HighlightFound:
        return 13;
    case HighlightWordUnderCaret:
        return 14;
    case MarkerAdded:
        return 22;
    case MarkerRemoved:
        return 23;
    case MarginStyleChanged:
        return 24;
    case MarginTextChanged:
        return 25;
    // These types are known but have no bit, the same answer as for an unknown number.
    case LineStatesChanged:
    case ScrollbarMarkAdded:
    case ScrollbarMarkRemoved:
    case Reserved:
        return -1;
    case ShownLinesChange:
        return 38;
    default:
        break;
    }
    // Within a range the bits follow the order of the type numbers: the first type gets the base
    // and the next one base + 1. A type inserted in the middle shifts the bits of all that follow
    // it in that range.
    if (type >= CalltipClick && type <= FocusOut)
        return type - CalltipClick;
    if (type >= HotSpotDoubleClick && type <= MarginClick)
        return type - HotSpotDoubleClick + 15;
    if (type >= MouseDoubleClick && type <= SaveStateChange)
        return type - MouseDoubleClick + 26;
    if (type >= AnsiStyleChange && type <= ScopeChange)
        return type - AnsiStyleChange + 33;
    if (type >= SciEventType::TextChange && type <= Zoom)
        return type - SciEventType::TextChange + 40;
    return -1;
}

SciCalltipClickEvent::SciCalltipClickEvent(int button)
    : QEvent(eventType(SciEventType::CalltipClick)), button(button)
{
}
// QEvent's destructor is virtual, so deleting an event through a QEvent pointer, as Qt does with
// posted events, reaches this one and the members. The same holds for the other destructors here.
SciCalltipClickEvent::~SciCalltipClickEvent() = default;

// position comes before length and both have the same type, so the compiler does not notice if a
// caller swaps them.
SciCharAddedEvent::SciCharAddedEvent(int32_t ch, int64_t position, int64_t length)
    : QEvent(eventType(SciEventType::CharAdded)), ch(ch), length(length), position(position)
{
}
SciCharAddedEvent::~SciCharAddedEvent() = default;

// The type comes from the caller, so one class carries several completer notifications.
SciCompleterEvent::SciCompleterEvent(int type, int32_t listType, int64_t position, const QByteArray& text)
    : QEvent(eventType(type)), listType(listType), position(position), text(text)
{
}
SciCompleterEvent::~SciCompleterEvent() = default;

SciContainerChangeEvent::SciContainerChangeEvent(int32_t reasons)
    : QEvent(eventType(SciEventType::ContainerChange)), reasons(reasons)
{
}
SciContainerChangeEvent::~SciContainerChangeEvent() = default;

SciDecorationChangeEvent::SciDecorationChangeEvent(int64_t start, int64_t end)
    : QEvent(eventType(SciEventType::DecorationChange)), end(end), start(start)
{
}
SciDecorationChangeEvent::~SciDecorationChangeEvent() = default;

SciMouseEvent::SciMouseEvent(int type, int32_t modifiers, QPoint point, int64_t position)
    : QEvent(eventType(type)), modifiers(modifiers), point(point), position(position)
{
}
SciMouseEvent::~SciMouseEvent() = default;

SciFocusEvent::SciFocusEvent(int type)
    : QEvent(eventType(type))
{
}
SciFocusEvent::~SciFocusEvent() = default;

SciHighlightEvent::SciHighlightEvent(int type)
    : QEvent(eventType(type))
{
}
SciHighlightEvent::~SciHighlightEvent() = default;

SciHoverEvent::SciHoverEvent(int type, QPoint point, int64_t position)
    : QEvent(eventType(type)), point(point), position(position)
{
}
SciHoverEvent::~SciHoverEvent() = default;

SciMacroRecordEvent::SciMacroRecordEvent(int32_t message, const QVariant& wParam, const QVariant& lParam)
    : QEvent(eventType(SciEventType::MacroRecord)), message(message), wParam(wParam), lParam(lParam)
{
}
SciMacroRecordEvent::~SciMacroRecordEvent() = default;

SciMarginClickEvent::SciMarginClickEvent(int32_t margin, int64_t line, int32_t modifiers)
    : QEvent(eventType(SciEventType::MarginClick)), line(line), margin(margin), modifiers(modifiers)
{
}
SciMarginClickEvent::~SciMarginClickEvent() = default;

SciMarginChangeEvent::SciMarginChangeEvent(int type, int64_t line)
    : QEvent(eventType(type)), line(line)
{
}
SciMarginChangeEvent::~SciMarginChangeEvent() = default;

// Takes three integers of one type in the order position, start, end; nothing here checks that the
// range is in order or holds the position.
SciNavigateEvent::SciNavigateEvent(int64_t position, int64_t rangeStart, int64_t rangeEnd)
    : QEvent(eventType(SciEventType::Navigate)), position(position), rangeEnd(rangeEnd), rangeStart(rangeStart)
{
}
SciNavigateEvent::~SciNavigateEvent() = default;

SciPaintEvent::SciPaintEvent()
    : QEvent(eventType(SciEventType::Paint))
{
}
SciPaintEvent::~SciPaintEvent() = default;

SciPasteEvent::SciPasteEvent(int64_t position, int64_t length)
    : QEvent(eventType(SciEventType::Paste)), position(position), length(length)
{
}
SciPasteEvent::~SciPasteEvent() = default;

SciSaveStateChangeEvent::SciSaveStateChangeEvent(bool dirty)
    : QEvent(eventType(SciEventType::SaveStateChange)), dirty(dirty)
{
}
SciSaveStateChangeEvent::~SciSaveStateChangeEvent() = default;

SciSchemeChangeEvent::SciSchemeChangeEvent(int type, int64_t start, int64_t end)
    : QEvent(eventType(type)), end(end), start(start)
{
}
SciSchemeChangeEvent::~SciSchemeChangeEvent() = default;

SciScrollbarMarkEvent::SciScrollbarMarkEvent(int type)
    : QEvent(eventType(type))
{
}
SciScrollbarMarkEvent::~SciScrollbarMarkEvent() = default;

SciShownLinesChange::SciShownLinesChange(int64_t topLine, int64_t bottomLine)
    : QEvent(eventType(SciEventType::ShownLinesChange)), bottomLine(bottomLine), topLine(topLine)
{
}
SciShownLinesChange::~SciShownLinesChange() = default;

// All counts come from the caller: lines is not worked out from inserted and removed, and no value
// is compared with another.
SciTextChangeEvent::SciTextChangeEvent(int type, int64_t position, int64_t tag, int64_t lines, int64_t inserted,
                                       int64_t removed)
    : QEvent(eventType(type)), position(position), tag(tag), lines(lines), inserted(inserted), removed(removed)
{
}
SciTextChangeEvent::~SciTextChangeEvent() = default;

SciTextClientResizeEvent::SciTextClientResizeEvent(QSize oldSize, QSize size)
    : QEvent(eventType(SciEventType::TextClientResize)), oldSize(oldSize), size(size)
{
}
SciTextClientResizeEvent::~SciTextClientResizeEvent() = default;

SciTextMultiChangeEvent::SciTextMultiChangeEvent()
    : QEvent(eventType(SciEventType::TextMultiChange))
{
}
SciTextMultiChangeEvent::~SciTextMultiChangeEvent() = default;

// Widens the range start to end so that it covers one more edit: at p, r units removed and then i
// inserted. The arithmetic takes p as a position in the text as the earlier edits left it, so
// edits have to be added in the order they happened.
void SciTextMultiChangeEvent::addModification(int64_t p, int64_t i, int64_t r)
{
    start = std::min(start, p);
    // An edit at or behind the end stretches the range over the gap: with 10 to 20, an insertion
    // of 4 at 30 gives 10 to 34. Removed text lay behind the old end and does not count.
    if (p >= end) {
        end = p + i;
    } else {
        // Removal comes first, as r measures text from before the insertion. With 10 to 20,
        // removing 3 and inserting 5 at 12 gives 17, then 22. Removing 5 at 18 reaches past the
        // end, so the end falls back to 18.
        if (r > 0)
            end = end >= p + r ? end - r : p;
        if (i > 0)
            end += i;
    }
    // Plain sums that do not cancel out: typing 5 characters and deleting them leaves 5 in both.
    inserted += i;
    removed += r;
}

SciTryModifyReadOnlyEvent::SciTryModifyReadOnlyEvent()
    : QEvent(eventType(SciEventType::TryModifyReadOnly))
{
}
SciTryModifyReadOnlyEvent::~SciTryModifyReadOnlyEvent() = default;

SciDocumentNoticeEvent::SciDocumentNoticeEvent(int type, const QString& message)
    : QEvent(eventType(type)), message(message)
{
}
SciDocumentNoticeEvent::~SciDocumentNoticeEvent() = default;

SciZoomEvent::SciZoomEvent(int32_t factor)
    : QEvent(eventType(SciEventType::Zoom)), factor(factor)
{
}
SciZoomEvent::~SciZoomEvent() = default;
