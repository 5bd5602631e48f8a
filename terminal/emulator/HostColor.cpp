/*
 * Reads the "rgb:" form itself, part by part, and leaves the other forms to QColor after a check
 * of their length and characters. Text that fails at some step comes back as an invalid QColor,
 * not as a substitute colour.
 */
#include "terminal/emulator/HostColor.h"

#include <QColor>
#include <QList>
#include <QString>

namespace {

// Longer texts are no colour of any form; they are not handed on.
constexpr int maxColorTextLength = 64;

// value * 255 / (16^digits - 1); -1 when the part is not 1 to 4 hex digits.
int scaledComponent(const QByteArray& part)
{
    if (part.isEmpty() || part.size() > 4)
        return -1;
    int value = 0;
    for (char c : part) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return -1;
        value = value * 16 + digit;
    }
    // The largest value with this many digits, so "F", "FF" and "FFFF" all give 255, and "8" gives
    // 8 * 255 / 15 = 136.
    const int top = (1 << (4 * part.size())) - 1;
    return value * 255 / top;
}

} // namespace

QColor parseHostColor(const QByteArray& text)
{
    if (text.isEmpty() || text.size() > maxColorTextLength)
        return QColor();
    if (text.startsWith("rgb:")) {
        // split() keeps empty parts: "rgb:f//0" still has three, and the empty one is then refused
        // as -1.
        const QList<QByteArray> parts = text.mid(4).split('/');
        if (parts.size() != 3)
            return QColor();
        const int r = scaledComponent(parts[0]);
        const int g = scaledComponent(parts[1]);
        const int b = scaledComponent(parts[2]);
        if (r < 0 || g < 0 || b < 0)
            return QColor();
        return QColor(r, g, b);
    }
    for (char c : text) {
        if (uchar(c) < 0x20 || uchar(c) > 0x7E)
            return QColor();
    }
    const QString name = QString::fromLatin1(text);
    return QColor::isValidColor(name) ? QColor(name) : QColor();
}
