/*
 * Formats a byte count by dividing by 1024, up to GB at most: 1536 becomes "1.50 KB" in English.
 */
#include "terminal/view/ByteSizeText.h"

#include <QLocale>

QString formatByteSize(int64_t bytes)
{
    static const char* const units[] = {"Bytes", "KB", "MB", "GB"};
    double value = double(bytes);
    int unit = 0;
    while (value >= 1024.0 && unit < 3) {
        value /= 1024.0;
        ++unit;
    }
    return QLocale().toString(value, 'f', 2) + QLatin1Char(' ') + QLatin1String(units[unit]);
}
