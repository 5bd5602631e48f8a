/*
 * Answers each preview request with a null pixmap, whatever the arguments.
 */
#include "text/layout/BlankLinePainter.h"

#include <QPixmap>

QPixmap BlankLinePainter::paintPreview(int64_t, int64_t, double, double)
{
    return QPixmap();
}
