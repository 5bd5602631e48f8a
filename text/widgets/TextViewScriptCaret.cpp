// The script interface that moves the caret and works on the selections. Each
// method is one editor message; the editor core validates what a script passes.
#include "text/widgets/TextView.h"

#include <QMetaType>

namespace {

// The script engine converts arguments, answers and signal values by their
// registered type; the 64-bit positions of the older declarations go by the
// name int64_t.
int registerScriptTypes()
{
    qRegisterMetaType<int64_t>("int64_t");
    qRegisterMetaType<Tovik::Eol>();
    qRegisterMetaType<Tovik::MarginType>();
    qRegisterMetaType<Tovik::ScreenLocation>();
    qRegisterMetaType<Tovik::TextPosition>();
    return qRegisterMetaType<Tovik::WrapMode>();
}

const int kScriptTypes = registerScriptTypes();

// Units of message 20191 (select the unit around the caret).
enum SelectUnit { UnitWord = 2, UnitLine = 4, UnitPair = 5, UnitFold = 6, UnitScope = 7, UnitIndentation = 8,
                  UnitParagraph = 9 };

} // namespace

qlonglong TextView::caretLine() const
{
    return lineFromPosition(caretPosition());
}

// Both caches are kept for the caret position they were computed at; the
// container-change handling drops them when the caret moves as well.
int TextView::caretColumn() const
{
    Q_UNUSED(kScriptTypes);
    const int64_t caret = caretPosition();
    if (caretColumn_ < 0 || caretCachePosition_ != caret) {
        if (caretCachePosition_ != caret)
            caretLineOffset_ = -1;
        caretCachePosition_ = caret;
        caretColumn_ = send(2129, qlonglong(caret)).toLongLong() + send(2581, 0).toLongLong();
    }
    return static_cast<int>(caretColumn_);
}

qlonglong TextView::caretLineOffset() const
{
    const int64_t caret = caretPosition();
    if (caretLineOffset_ < 0 || caretCachePosition_ != caret) {
        if (caretCachePosition_ != caret)
            caretColumn_ = -1;
        caretCachePosition_ = caret;
        int64_t offset = caret - lineStart(lineFromPosition(caret));
        if (!isHexMode())
            offset += send(2581, 0).toLongLong();
        caretLineOffset_ = offset;
    }
    return caretLineOffset_;
}

void TextView::gotoPosition(qlonglong position)
{
    if (position >= 0)
        send(30106, position);
}

void TextView::gotoLine(qlonglong line, Tovik::ScreenLocation location)
{
    send(30105, line, static_cast<int>(location));
}

void TextView::setSelection(qlonglong position)
{
    send(2572, position, position);
}

void TextView::setSelection(qlonglong anchor, qlonglong caret)
{
    send(2572, anchor, caret);
}

void TextView::selectAll() { send(2013); }
void TextView::selectWord() { send(20191, UnitWord); }
void TextView::selectLine() { send(20191, UnitLine); }
void TextView::selectPair() { send(20191, UnitPair); }
void TextView::selectFold() { send(20191, UnitFold); }
void TextView::selectScope() { send(20191, UnitScope); }
void TextView::selectIndentation() { send(20191, UnitIndentation); }
void TextView::selectParagraph() { send(20191, UnitParagraph); }

// The core names the motions (a name it does not know is code 0), so the view
// holds no copy of that table.
void TextView::moveTo(const QByteArray& type, int count)
{
    send(20192, send(20226, type).toInt(), count);
}

void TextView::selectTo(const QByteArray& type, int count)
{
    send(20193, send(20226, type).toInt(), count);
}

void TextView::selectColumnTo(const QByteArray& type, int count)
{
    send(20194, send(20226, type).toInt(), count);
}

int TextView::selectionCount() const { return send(2570).toInt(); }
bool TextView::isSelectionEmpty() const { return send(2650).toBool(); }
qlonglong TextView::selectionAnchorP(int index) const { return send(2579, index).toLongLong(); }
void TextView::setSelectionType(int type, int index) { send(2592, index, type); }
void TextView::cancelSelection() { send(20177); }
void TextView::cancelMultipleSelections() { send(20228); }
void TextView::dropSelection(int index) { send(20176, index); }
void TextView::activateNextSelection() { send(20173); }
void TextView::activatePreviousSelection() { send(20174); }
void TextView::lockSelection() { send(20175); }
void TextView::exchangeCaretAnchor() { send(20181); }
void TextView::invertSelection() { send(20179); }
void TextView::splitSelection() { send(20178); }
void TextView::switchStreamColumn() { send(20180); }
void TextView::copy() { send(2178); }
void TextView::paste() { send(2179); }
