/*
 * Writes key units as text a user can read: printable units stand side by side, others go by their
 * QKeySequence name, set off by commas. For a pattern only the first alternative is shown.
 */
#include "actions/KeyPatternText.h"

#include <QKeySequence>

namespace {

bool isPrintableUnit(ushort unit)
{
    return unit < 256 && QChar(unit).isPrint();
}

} // namespace

QString keyPatternToText(const QString& units)
{
    QString text;
    bool previousPrintable = false;
    for (int i = 0; i < units.size(); ++i) {
        const ushort unit = units.at(i).unicode();
        const bool printable = isPrintableUnit(unit);
        // A comma goes between two units unless both are printable: "gg" stays together, while "g"
        // and Ctrl+A become "g, Ctrl+A".
        if (i > 0 && !(printable && previousPrintable))
            text += QStringLiteral(", ");
        if (printable) {
            text += QChar(unit);
        } else {
            // The high byte moves to where Qt keeps the modifiers: 0x0441 becomes 0x04000041,
            // "Ctrl+A".
            const int combination = int((uint32_t(unit >> 8) << 24) | (unit & 0xFF));
            text += QKeySequence(combination).toString(QKeySequence::PortableText);
        }
        previousPrintable = printable;
    }
    return text;
}

QString keyPatternDisplayText(const QString& pattern)
{
    bool inBracket = false;
    int backslashes = 0;
    int end = pattern.size();
    for (int i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        // An odd run of backslashes escapes the next character: a\|b|c is cut after a\|b.
        const bool escaped = backslashes % 2 == 1;
        if (c == QLatin1Char('\\')) {
            ++backslashes;
            continue;
        }
        backslashes = 0;
        if (escaped)
            continue;
        if (c == QLatin1Char('[')) {
            inBracket = true;
        } else if (c == QLatin1Char(']')) {
            inBracket = false;
        } else if (c == QLatin1Char('|') && !inBracket) {
            end = i;
            break;
        }
    }
    return keyPatternToText(pattern.left(end));
}
