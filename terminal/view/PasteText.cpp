#include "terminal/view/PasteText.h"

#include <QRegularExpression>

namespace PasteText {

void normalizeLineEnds(QString& text)
{
    static const QRegularExpression lineEnd(QStringLiteral("\r?\n"));
    text.replace(lineEnd, QStringLiteral("\r"));
}

QString expandTabs(const QString& text, int width)
{
    if (width < 1)
        width = 1;
    QString out;
    out.reserve(text.size());
    int column = 0;
    for (const QChar c : text) {
        if (c == QLatin1Char('\t')) {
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
    for (const QChar c : text) {
        if (!isUnsafeControl(c.unicode()) || c.unicode() == 0x7F)
            out.append(c);
    }
    // The 8-bit form of the end marker, which a host that takes C1 controls
    // reads as ESC [ 201 ~.
    out.remove(QStringLiteral("\u009b201~"));
    return out;
}

} // namespace PasteText
