/*
 * Joins a row's two texts with two spaces, or returns the main text alone when the detail is
 * empty.
 */
#include "widgets/HtmlAbstractModel.h"

#include <QModelIndex>

QString HtmlAbstractModel::fullText(const QModelIndex& index) const
{
    QString text = itemText(index);
    const QString detail = itemDetail(index);
    if (!detail.isEmpty())
        text += QLatin1String("  ") + detail;
    return text;
}
