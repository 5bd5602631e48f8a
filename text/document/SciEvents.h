/*
 * Numbers the notifications and declares the QEvent subclasses that carry their details as plain
 * public fields. The class alone does not identify an event, since several classes take the type
 * as a constructor argument and serve more than one number; a receiver has to go by type() before
 * it casts the QEvent it was given. As one object is shared by those it is handed to, a field
 * written by one receiver is changed for the next. Positions, lengths and lines are 64-bit, while
 * buttons, modifiers and similar codes are 32-bit.
 */
#pragma once

#include <QByteArray>
#include <QEvent>
#include <QPoint>
#include <QSharedPointer>
#include <QSize>
#include <QString>
#include <QVariant>

#include <cstdint>

// The notification events through which the document and the editor core
// report to the text widget. Each travels as a QSharedPointer<QEvent> made once
// by its poster and handed on by reference; nobody copies an event.
namespace SciEventType {
// Unscoped and based on int, so that a value passes as the int type argument of the constructors
// below without a cast. QEvent::User is 1000, so counting from 1001 stays clear of Qt's own types;
// a new value must be unique and at most QEvent::MaxUser, which is 65535.
enum : int {
    CalltipClick = 1001,
    CharAdded = 1002,
    CompleterCanceled = 1003,
    CompleterCharDeleted = 1004,
    CompleterSelected = 1005,
    ContainerChange = 1006,
    DecorationChange = 1007,
    DecorationDoubleClick = 1008,
    DecorationPress = 1009,
    DecorationRelease = 1010,
    FocusIn = 1011,
    FocusOut = 1012,
    HighlightFound = 1013,
    HighlightMarked = 1014,
    HighlightWordUnderCaret = 1015,
    HotSpotDoubleClick = 1016,
    HotSpotPress = 1017,
    HotSpotRelease = 1018,
    HoverEnter = 1019,
    HoverLeave = 1020,
    MacroRecord = 1021,
    MarginClick = 1022,
    MarkerAdded = 1023,
    MarkerRemoved = 1024,
    LineStatesChanged = 1025,
    MarginStyleChanged = 1026,
    MarginTextChanged = 1027,
    MouseDoubleClick = 1028,
    MousePress = 1029,
    MouseRelease = 1030,
    Navigate = 1031,
    Paint = 1032,
    Paste = 1033,
    SaveStateChange = 1034,
    AnsiStyleChange = 1035,
    FoldChange = 1036,
    OutlineChange = 1037,
    PairChange = 1038,
    ScopeChange = 1039,
    ScrollbarMarkAdded = 1040,
    ScrollbarMarkRemoved = 1041,
    ShownLinesChange = 1042,
    Reserved = 1043,
    TextChange = 1044,
    TextClientResize = 1045,
    TextMultiChange = 1046,
    TryModifyReadOnly = 1047,
    Zoom = 1048,
    // Notices for the person at the view, always posted (no notification bit):
    // three of the document itself, one of the editor's copies.
    UndoHistoryDropped = 1049,
    ReadError = 1050,
    CopyRefused = 1051,
    HistoryInMemory = 1052,
};
} // namespace SciEventType

// The bit of the notification mask that gates an event type; -1 for the types
// that have none (1025, 1040, 1041, 1043).
int notificationBitOfType(int type);

class SciCalltipClickEvent : public QEvent {
public:
    explicit SciCalltipClickEvent(int button);
    // Overrides QEvent's virtual destructor, as each class here does, so that deleting through a
    // QEvent pointer also destroys the subclass's own fields, such as a QByteArray or QString.
    ~SciCalltipClickEvent() override;
    int32_t button;
};

class SciCharAddedEvent : public QEvent {
public:
    // The arguments go position, then length, while the fields are declared the other way round.
    // Both are int64_t, so swapped arguments compile without a complaint.
    SciCharAddedEvent(int32_t ch, int64_t position, int64_t length);
    ~SciCharAddedEvent() override;
    int32_t ch;
    int64_t length;
    int64_t position;
};

class SciCompleterEvent : public QEvent {
public:
    // The type is passed in because this payload serves more than one number. The text defaults to
    // an empty QByteArray for a poster that has none to pass.
    SciCompleterEvent(int type, int32_t listType, int64_t position, const QByteArray& text = QByteArray());
    ~SciCompleterEvent() override;
    int32_t listType;
    int64_t position;
    QByteArray text;
};

class SciContainerChangeEvent : public QEvent {
public:
    explicit SciContainerChangeEvent(int32_t reasons);
    ~SciContainerChangeEvent() override;
    int32_t reasons;
};

// Declared for the widget's sake; every poster of 1007 builds a SciSchemeChangeEvent.
class SciDecorationChangeEvent : public QEvent {
public:
    // Since 1007 arrives as a SciSchemeChangeEvent, a static_cast of it to this class would be
    // undefined behaviour, however alike the fields look.
    SciDecorationChangeEvent(int64_t start, int64_t end);
    ~SciDecorationChangeEvent() override;
    int64_t end;
    int64_t start;
};

class SciMouseEvent : public QEvent {
public:
    // Presses, releases and double clicks have numbers of their own but need the same details, so
    // the caller chooses the type and the class cannot tell them apart.
    SciMouseEvent(int type, int32_t modifiers, QPoint point, int64_t position);
    ~SciMouseEvent() override;
    int32_t modifiers;
    QPoint point;
    int64_t position;
};

class SciFocusEvent : public QEvent {
public:
    // With no fields at all, the type is the whole message; it must be the right number, as
    // nothing else in the event tells gaining from losing.
    explicit SciFocusEvent(int type);
    ~SciFocusEvent() override;
};

class SciHighlightEvent : public QEvent {
public:
    explicit SciHighlightEvent(int type);
    ~SciHighlightEvent() override;
};

class SciHoverEvent : public QEvent {
public:
    SciHoverEvent(int type, QPoint point, int64_t position);
    ~SciHoverEvent() override;
    QPoint point;
    int64_t position;
};

class SciMacroRecordEvent : public QEvent {
public:
    // QVariant lets the two arguments differ in type from one message to the next. It holds the
    // value itself, so a QByteArray put in lives as long as the event.
    SciMacroRecordEvent(int32_t message, const QVariant& wParam, const QVariant& lParam);
    ~SciMacroRecordEvent() override;
    int32_t message;
    QVariant wParam;
    QVariant lParam;
};

class SciMarginClickEvent : public QEvent {
public:
    SciMarginClickEvent(int32_t margin, int64_t line, int32_t modifiers);
    ~SciMarginClickEvent() override;
    int64_t line;
    int32_t margin;
    int32_t modifiers;
};

class SciMarginChangeEvent : public QEvent {
public:
    SciMarginChangeEvent(int type, int64_t line);
    ~SciMarginChangeEvent() override;
    int64_t line;
};

class SciNavigateEvent : public QEvent {
public:
    // The range goes in as start, then end, the reverse of the order in which the fields are
    // declared.
    SciNavigateEvent(int64_t position, int64_t rangeStart, int64_t rangeEnd);
    ~SciNavigateEvent() override;
    int64_t position;
    int64_t rangeEnd;
    int64_t rangeStart;
};

class SciPaintEvent : public QEvent {
public:
    SciPaintEvent();
    ~SciPaintEvent() override;
};

class SciPasteEvent : public QEvent {
public:
    SciPasteEvent(int64_t position, int64_t length);
    ~SciPasteEvent() override;
    int64_t position;
    int64_t length;
};

class SciSaveStateChangeEvent : public QEvent {
public:
    explicit SciSaveStateChangeEvent(bool dirty);
    ~SciSaveStateChangeEvent() override;
    bool dirty;
};

// Range events: 1007, 1035 and 1039 carry a range; 1036 to 1038 carry -1, -1.
class SciSchemeChangeEvent : public QEvent {
public:
    // Start comes before end here, though the fields are declared end first. A receiver that
    // handles several of these types must check for -1 before it uses the bounds as positions.
    SciSchemeChangeEvent(int type, int64_t start = -1, int64_t end = -1);
    ~SciSchemeChangeEvent() override;
    int64_t end;
    int64_t start;
};

class SciScrollbarMarkEvent : public QEvent {
public:
    explicit SciScrollbarMarkEvent(int type);
    ~SciScrollbarMarkEvent() override;
};

class SciShownLinesChange : public QEvent {
public:
    // The top line is the first argument but the second field.
    SciShownLinesChange(int64_t topLine, int64_t bottomLine);
    ~SciShownLinesChange() override;
    int64_t bottomLine;
    int64_t topLine;
};

class SciTextChangeEvent : public QEvent {
public:
    // Five int64_t arguments in a row, in the order of the fields: two of them swapped would
    // compile, so check them by place.
    SciTextChangeEvent(int type, int64_t position, int64_t tag, int64_t lines, int64_t inserted, int64_t removed);
    ~SciTextChangeEvent() override;
    int64_t position;
    int64_t tag;
    int64_t lines;
    int64_t inserted;
    int64_t removed;
};

class SciTextClientResizeEvent : public QEvent {
public:
    SciTextClientResizeEvent(QSize oldSize, QSize size);
    ~SciTextClientResizeEvent() override;
    QSize oldSize;
    QSize size;
};

// Also the running total of one editing group.
class SciTextMultiChangeEvent : public QEvent {
public:
    SciTextMultiChangeEvent();
    ~SciTextMultiChangeEvent() override;

    // One coalesced modification: p inserted i bytes after removing r.
    void addModification(int64_t p, int64_t i, int64_t r);

    int64_t linesAfter = 0;
    int64_t inserted = 0;
    int64_t removed = 0;
    // The starting values form an empty range that gives way to the first real one: the smaller of
    // INT64_MAX and 40 is 40, and the larger of -1 and 45 is 45. Until a range has been recorded,
    // start is above end, so neither may be used as a position.
    int64_t start = INT64_MAX;
    int64_t end = -1;
    int64_t linesBefore = 0;
    int64_t count = 0;
};

class SciTryModifyReadOnlyEvent : public QEvent {
public:
    SciTryModifyReadOnlyEvent();
    ~SciTryModifyReadOnlyEvent() override;
};

// 1049 to 1052: something the user must learn of, with a message to show.
class SciDocumentNoticeEvent : public QEvent {
public:
    SciDocumentNoticeEvent(int type, const QString& message);
    ~SciDocumentNoticeEvent() override;
    QString message;
};

class SciZoomEvent : public QEvent {
public:
    explicit SciZoomEvent(int32_t factor);
    ~SciZoomEvent() override;
    int32_t factor;
};

using SciEventPointer = QSharedPointer<QEvent>;
