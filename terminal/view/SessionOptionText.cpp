/*
 * Translates setting values into what the terminal uses: control characters, a caret style, or the
 * text a key sends. The functions are independent of each other and report no errors; input they
 * do not recognize falls back to a default or passes through unchanged.
 */
#include "terminal/view/SessionOptionText.h"

#include <QVariant>

namespace SessionOptionText {

QString resolveEscapes(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A backslash at the very end has no partner to read and is kept as it is.
        if (c != QLatin1Char('\\') || i + 1 >= text.size()) {
            out.append(c);
            continue;
        }
        const QChar next = text.at(i + 1);
        char replacement = -1;
        switch (next.unicode()) {
        case '\\':
            // Stepping over the second backslash keeps it from starting an escape of its own: two
            // backslashes and an n come out as those same three characters, not as a line feed.
            out.append(QStringLiteral("\\\\"));
            ++i;
            continue;
        case 'b':
            replacement = 0x08;
            break;
        case 't':
            replacement = 0x09;
            break;
        case 'a':
            replacement = 0x07;
            break;
        case 'n':
            replacement = 0x0A;
            break;
        case 'v':
            replacement = 0x0B;
            break;
        case 'f':
            replacement = 0x0C;
            break;
        case 'r':
            replacement = 0x0D;
            break;
        case '0':
            replacement = 0x00;
            break;
        default:
            break;
        }
        if (replacement < 0) {
            // Only the backslash is written here; the character after it is handled by the next
            // round of the loop.
            out.append(c);
            continue;
        }
        out.append(QChar(replacement));
        ++i;
    }
    return out;
}

CaretStyle caretStyle(const QByteArray& value)
{
    CaretStyle style;
    // Blinking is read apart from the shape, so "blinking underLine" sets both; the word
    // "blinking" does not itself contain "line".
    style.blink = value.contains("blinking");
    if (value.contains("block"))
        style.shape = Tovik::BlockCaret;
    else if (value.contains("line"))
        style.shape = Tovik::LineCaret;
    else if (value.contains("rectangle"))
        style.shape = Tovik::RectangleCaret;
    else if (value.contains("underLine"))
        style.shape = Tovik::UnderlineCaret;
    return style;
}

QString keyOverride(const QVariant& value, const QString& fallback)
{
    bool ok = false;
    const int code = value.toInt(&ok);
    // A value that is not a number clears ok and so ends at the fallback.
    if (ok && code == 8)
        return QString(QChar(8));
    if (ok && code == 127)
        return QString(QChar(127));
    return fallback;
}

} // namespace SessionOptionText
