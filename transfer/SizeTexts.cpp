/*
 * Turns a byte count or a number of seconds into display text, choosing the unit or splitting the
 * fields by plain arithmetic.
 */
#include "transfer/SizeTexts.h"

#include <QLocale>

QString formatByteSize(double bytes, bool dropWholeDecimals)
{
    struct Unit {
        double size;
        const char* name;
    };
    static const Unit units[] = {{1073741824.0, "GB"}, {1048576.0, "MB"}, {1024.0, "KB"}, {1.0, "Bytes"}};
    // Nothing below 1 matches in the loop, so zero and negative counts keep Bytes.
    const Unit* unit = &units[3];
    for (const Unit& candidate : units) {
        if (bytes >= candidate.size) {
            unit = &candidate;
            break;
        }
    }
    // The cast cuts toward zero: 1048575 bytes are 1023.999 KB, become 102399 hundredths and show
    // as 1023.99, not 1024.00.
    const double truncated = double(int64_t(bytes / unit->size * 100.0)) / 100.0;
    const bool whole = truncated == double(int64_t(truncated));
    const int decimals = dropWholeDecimals && whole ? 0 : 2;
    return QLocale().toString(truncated, 'f', decimals) + QLatin1Char(' ') + QLatin1String(unit->name);
}

QString formatDuration(int64_t seconds)
{
    const int64_t hours = seconds / 3600;
    const int64_t minutes = (seconds / 60) % 60;
    const int64_t rest = seconds % 60;
    QString text = QStringLiteral("%1:%2:%3")
                       .arg(hours)
                       .arg(minutes, 2, 10, QLatin1Char('0'))
                       .arg(rest, 2, 10, QLatin1Char('0'));
    if (hours < 10)
        text.prepend(QLatin1Char('0'));
    return text;
}
