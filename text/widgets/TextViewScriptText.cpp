// The script interface that reads the document's text and converts between
// positions, lines, visible lines and points. Byte answers of the core come
// as byte strings or byte arrays; both read back as QByteArray here.
#include "text/widgets/TextView.h"

#include "text/editor/Editor.h"
#include "text/widgets/AnswerBytes.h"

#include <QVariantList>

// Reads text and maps between the document's coordinates by asking the editor core, one message
// for most questions. Text comes back as a string or as raw bytes, positions and lines as 64-bit
// numbers. A few methods build on others here: a line's text is fetched from its two bounds, and a
// point reaches its document line by way of the visible line. Calls with many arguments pack them
// into one list whose order the core relies on.
qlonglong TextView::lineCount() const { return send(2154).toLongLong(); }
qlonglong TextView::visibleLineCount() const { return send(30131).toLongLong(); }

// The core answers the byte as a signed char; a script wants 0 to 255.
uint TextView::charAt(qlonglong position) const { return send(30041, position).toUInt() & 0xFFu; }
// Not masked as charAt is, so a code above 255 can pass whole; the mask there would cut 0x20AC to
// 0xAC.
uint TextView::charCodeAt(qlonglong position) const { return send(30042, position).toUInt(); }

QString TextView::subString(qlonglong start, qlonglong end) const
{
    return send(30024, start, end).toString();
}

QByteArray TextView::subData(qlonglong start, qlonglong end) const
{
    return answerBytes(send(30023, start, end));
}

QString TextView::lineText(qlonglong line) const
{
    // The bounds come from the same two calls scripts use, so this text matches what subString
    // gives for lineStart and lineEnd.
    return subString(lineStart(line), lineEnd(line));
}

qlonglong TextView::lineStart(qlonglong line) const { return send(2167, line).toLongLong(); }
qlonglong TextView::lineEnd(qlonglong line) const { return send(2136, line).toLongLong(); }
qlonglong TextView::lineHome(qlonglong line) const { return send(30075, line).toLongLong(); }
qlonglong TextView::lineFromPosition(qlonglong position) const { return send(2166, position).toLongLong(); }

qlonglong TextView::positionFromLine(qlonglong line, qlonglong column) const
{
    return send(2456, line, column).toLongLong();
}

qlonglong TextView::positionFromPoint(const QPoint& point) const
{
    // This message takes x and y as two arguments, while the other point messages here take the
    // QPoint as one value; the forms are not interchangeable.
    return send(2562, point.x(), point.y()).toLongLong();
}

qlonglong TextView::lineFromPoint(const QPoint& point) const
{
    return send(30074, visibleLineFromPoint(point)).toLongLong();
}

qlonglong TextView::visibleLineFromPoint(const QPoint& point) const { return send(30134, point).toLongLong(); }
qlonglong TextView::visibleLineFromPosition(qlonglong position) const { return send(30135, position).toLongLong(); }
qlonglong TextView::visibleLineFromLine(qlonglong line) const { return send(30133, line).toLongLong(); }
qlonglong TextView::visibleLineStart(qlonglong line) const { return send(30136, line).toLongLong(); }
qlonglong TextView::visibleLineEnd(qlonglong line) const { return send(30132, line).toLongLong(); }

qlonglong TextView::wordStart(qlonglong position, bool onlyWord) const
{
    return send(2266, position, onlyWord).toLongLong();
}

qlonglong TextView::wordEnd(qlonglong position, bool onlyWord) const
{
    return send(2267, position, onlyWord).toLongLong();
}

qlonglong TextView::movePosition(qlonglong position, const QString& command) const
{
    return send(30102, position, command).toLongLong();
}

qlonglong TextView::movePositionOutsideChar(qlonglong position, bool forward) const
{
    return send(30103, position, forward).toLongLong();
}

qlonglong TextView::promptPosition() const { return send(30146).toLongLong(); }

QString TextView::eolString(qlonglong line) const
{
    const QVariant answer = send(30057, line);
    QByteArray bytes;
    // The answer may be bytes or already a string. Latin-1 maps each byte to the character of the
    // same code, so the bytes 0D 0A become exactly two characters; an answer that holds no bytes
    // is read as text.
    return Editor::bytesOf(answer, &bytes) ? QString::fromLatin1(bytes) : answer.toString();
}

QVariantList TextView::indexOf(const QString& pattern, qlonglong start, qlonglong end, int matchOptions,
                               int repeat) const
{
    // The core tells the five values apart by their place in the list alone, so keep this order.
    // An answer that is not a list reads as an empty one.
    return send(30064, QVariantList{pattern, start, end, matchOptions, repeat}).toList();
}

// The list travels as a value: a script never hands the core an address.
void TextView::appendText(qlonglong position, const QByteArray& text, bool scroll)
{
    // The text stays a byte array, so the view does no character conversion on the way to the
    // core.
    send(30021, QVariantList{position, text, scroll});
}

bool TextView::canUndo() const { return send(2174).toBool(); }
bool TextView::canRedo() const { return send(2016).toBool(); }
bool TextView::isReadOnly() const { return send(2140).toBool(); }
