/*
 * Prepares text for pasting and answers questions about it, character by character and without any
 * state between calls. Only normalizeLineEnds changes its argument; the others leave the text
 * alone and return a new string or a yes or no.
 */
#include "terminal/view/PasteText.h"

#include <QRegularExpression>

namespace PasteText {

void normalizeLineEnds(QString& text)
{
    // The optional CR makes CR LF a single match, so "a\r\nb\n" becomes "a\rb\r" and not a text
    // with a doubled break.
    static const QRegularExpression lineEnd(QStringLiteral("\r?\n"));
    text.replace(lineEnd, QStringLiteral("\r"));
}

QString expandTabs(const QString& text, int width)
{
    // A width of zero would make the remainder below divide by zero.
    if (width < 1)
        width = 1;
    QString out;
    out.reserve(text.size());
    int column = 0;
    for (const QChar c : text) {
        if (c == QLatin1Char('\t')) {
            // With width 4 and column 5 this gives 4 - 1 = 3 spaces, up to column 8; at column 8 a
            // tab gives the full 4.
            const int spaces = width - column % width;
            out.append(QString(spaces, QLatin1Char(' ')));
            column += spaces;
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            out.append(c);
            column = 0;
        } else {
            out.append(c);
            ++column;
        }
    }
    return out;
}

bool isMultiLine(const QString& text)
{
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        // The first break decides: "a\r\n" ends with it and is one line, while "a\n\n" still has a
        // character after it and is multi-line.
        int end = i + 1;
        if (c == QLatin1Char('\r') && end < text.size() && text.at(end) == QLatin1Char('\n'))
            ++end;
        return end < text.size();
    }
    return false;
}

namespace {

bool isUnsafeControl(ushort c)
{
    return (c < 0x20 && c != '\t' && c != '\r' && c != '\n') || c == 0x7F;
}

} // namespace

bool hasControls(const QString& text)
{
    for (const QChar c : text) {
        if (isUnsafeControl(c.unicode()))
            return true;
    }
    return false;
}

QString neutralizeForBracket(const QString& text)
{
    QString out;
    out.reserve(text.size());
    // The 8-bit introducer goes whole: a host that takes C1 controls reads
    // it as ESC [, and removing only the end markers it starts would let
    // nested ones close ranks into a new marker.
    for (const QChar c : text) {
        if ((!isUnsafeControl(c.unicode()) || c.unicode() == 0x7F) && c.unicode() != 0x9B)
            out.append(c);
    }
    return out;
}

} // namespace PasteText
