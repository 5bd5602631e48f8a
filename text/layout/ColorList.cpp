/*
 * Builds a colour list from comma-separated text, creating it only at the first valid name, so
 * "red,,blue" gives two entries and text without a colour gives null.
 */
#include "text/layout/ColorList.h"

#include <QString>
#include <QStringList>

ColorList parseColorList(const QString& text)
{
    std::shared_ptr<std::vector<QColor>> list;
    const QStringList pieces = text.split(QLatin1Char(','), Qt::KeepEmptyParts);
    for (const QString& piece : pieces) {
        QColor colour;
        colour.setNamedColor(piece.trimmed());
        if (!colour.isValid())
            continue;
        if (!list)
            list = std::make_shared<std::vector<QColor>>();
        list->push_back(colour);
    }
    return list;
}
