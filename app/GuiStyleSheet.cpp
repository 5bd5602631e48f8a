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
    static const QRegularExpression length(QStringLiteral("(?<!\\+)\\b\\d+(\\.\\d+)?(?=px\\b)"));
    int offset = 0;
    for (;;) {
        const QRegularExpressionMatch match = length.match(sheet, offset);
        if (!match.hasMatch())
            break;
        bool ok = false;
        const float number = match.captured(0).toFloat(&ok);
        if (!ok || !(number > 0)) {
            offset = match.capturedEnd(0);
            continue;
        }
        const QString scaled = QString::number(double(number) * scale, 'g', 6);
        sheet.replace(match.capturedStart(0), match.capturedLength(0), scaled);
        offset = match.capturedStart(0) + scaled.size();
    }
    return sheet;
}

} // namespace GuiStyleSheet
