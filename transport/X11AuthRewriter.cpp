/*
 * Holds back the start of an X connection until the whole set-up is there, then checks its cookie
 * and sends it on with other authorization. feed collects in head_ and ends in one of two lasting
 * states, done_ or failed_.
 */
#include "transport/X11AuthRewriter.h"

namespace {

constexpr int setupHeader = 12;

// Rounds up to a multiple of four, as X11 pads these fields: 18 becomes 20, 16 stays 16.
int padded(int length)
{
    return (length + 3) & ~3;
}

// Both at and at + 1 must lie inside bytes; feed ensures it by waiting for the 12 header bytes.
quint16 card16(const QByteArray& bytes, int at, bool bigEndian)
{
    const quint8 a = quint8(bytes.at(at));
    const quint8 b = quint8(bytes.at(at + 1));
    return bigEndian ? quint16((a << 8) | b) : quint16((b << 8) | a);
}

void putCard16(QByteArray& bytes, int at, quint16 value, bool bigEndian)
{
    bytes[at] = char(bigEndian ? value >> 8 : value & 0xFF);
    bytes[at + 1] = char(bigEndian ? value & 0xFF : value >> 8);
}

} // namespace

X11AuthRewriter::X11AuthRewriter(const QByteArray& fakeCookie, const QByteArray& realName, const QByteArray& realData)
    : fake_(fakeCookie)
    , realName_(realName)
    , realData_(realData)
{
}

QByteArray X11AuthRewriter::feed(const QByteArray& bytes)
{
    if (failed_)
        return QByteArray();
    if (done_)
        return bytes;
    head_.append(bytes);
    if (head_.size() < setupHeader)
        return QByteArray();
    const char order = head_.at(0);
    if (order != 'B' && order != 'l') {
        failed_ = true;
        return QByteArray();
    }
    const bool bigEndian = order == 'B';
    const int nameLength = card16(head_, 6, bigEndian);
    const int dataLength = card16(head_, 8, bigEndian);
    // An 18-byte name and a 16-byte cookie make 12 + 20 + 16 = 48 bytes to wait for.
    const int total = setupHeader + padded(nameLength) + padded(dataLength);
    if (head_.size() < total)
        return QByteArray();
    const QByteArray name = head_.mid(setupHeader, nameLength);
    const QByteArray data = head_.mid(setupHeader + padded(nameLength), dataLength);
    // Without a fake cookie to compare with, nobody can be told apart from
    // the client the user meant; refuse rather than hand out the display.
    if (fake_.isEmpty() || name != "MIT-MAGIC-COOKIE-1" || data != fake_) {
        failed_ = true;
        head_.clear();
        return QByteArray();
    }
    QByteArray out = head_.left(setupHeader);
    putCard16(out, 6, quint16(realName_.size()), bigEndian);
    putCard16(out, 8, quint16(realData_.size()), bigEndian);
    out.append(realName_).append(QByteArray(padded(realName_.size()) - realName_.size(), '\0'));
    out.append(realData_).append(QByteArray(padded(realData_.size()) - realData_.size(), '\0'));
    // Bytes that came behind the set-up in the same read must follow it.
    out.append(head_.mid(total));
    head_.clear();
    done_ = true;
    return out;
}
