#include "app/GuiStyleSheet.h"

#include <QRegularExpression>

namespace GuiStyleSheet {

QString fillPlaceholders(QString sheet, const QString& applicationFolder, const QString& systemFontFamily)
{
    sheet.replace(QStringLiteral("$(AppDir)"), applicationFolder, Qt::CaseSensitive);
    sheet.replace(QStringLiteral("$(SystemFonts)"), systemFontFamily, Qt::CaseSensitive);
    return sheet;
}

QString rescaleLengths(QString sheet, double scale)
{
    // Each search goes on right after the previous match, so matching the
    // untouched text and writing the result beside it finds the same numbers
    // as rewriting in place, without moving the rest of the text at every one.
    static const QRegularExpression length(QStringLiteral("(?<!\\+)\\b\\d+(\\.\\d+)?(?=px\\b)"));
    QString out;
    int copied = 0;
    QRegularExpressionMatchIterator matches = length.globalMatch(sheet);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        bool ok = false;
        const float number = match.capturedRef(0).toFloat(&ok);
        if (!ok || !(number > 0))
            continue;
        if (out.isEmpty())
            out.reserve(sheet.size() + sheet.size() / 4);
        out.append(sheet.midRef(copied, match.capturedStart(0) - copied));
        out.append(QString::number(double(number) * scale, 'g', 6));
        copied = match.capturedEnd(0);
    }
    if (copied == 0)
        return sheet;
    out.append(sheet.midRef(copied));
    return out;
}

} // namespace GuiStyleSheet
