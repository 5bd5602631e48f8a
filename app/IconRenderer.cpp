/*
 * Draws SVG content into pixmap icons, recolours icons through a mask, and picks one pixmap out of
 * an icon's listed sizes.
 */
#include "app/IconRenderer.h"

#include "app/ApplicationTheme.h"

#include <QBitmap>
#include <QColor>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace IconRenderer {

QIcon render(QSvgRenderer& renderer, const QString& element, const QSize& size)
{
    const QRectF bounds = element.isEmpty() ? renderer.viewBoxF() : renderer.boundsOnElement(element);
    // Written as a negation so that NaN fails too; a zero height would otherwise break the
    // division below.
    if (!(bounds.width() > 0) || !(bounds.height() > 0))
        return QIcon();
    const double aspect = bounds.width() / bounds.height();
    const bool empty = size.width() <= 0 || size.height() <= 0;
    const int width = empty ? 32 : size.width();
    const int height = empty ? 32 : size.height();
    // For a 32 × 32 request, an element twice as wide as high gives 32 × 16, and one twice as high
    // as wide 16 × 32. Truncation can bring a very thin element to 0, hence the check that
    // follows.
    const QSize kept = aspect < 1 ? QSize(int(aspect * width), height) : QSize(width, int(height / aspect));
    if (kept.isEmpty())
        return QIcon();

    QPixmap pixmap(kept);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    if (element.isEmpty())
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(kept)));
    else
        renderer.render(&painter, element, QRectF(QPointF(0, 0), QSizeF(kept)));
    painter.end();
    return QIcon(pixmap);
}

QIcon tint(const QIcon& icon, const QColor& colour)
{
    QIcon tinted;
    for (const QSize& size : icon.availableSizes(QIcon::Normal, QIcon::Off)) {
        QPixmap pixmap = icon.pixmap(size, QIcon::Normal, QIcon::Off);
        // The mask must be taken before fill() overwrites the shape.
        const QBitmap mask = pixmap.createMaskFromColor(Qt::black, Qt::MaskOutColor);
        pixmap.fill(colour);
        pixmap.setMask(mask);
        tinted.addPixmap(pixmap, QIcon::Normal, QIcon::Off);
    }
    return tinted;
}

} // namespace IconRenderer

QPixmap iconPixmap(const QIcon& icon, QIcon::Mode mode)
{
    // Sizes 16, 48 and 24 give 48; if all are narrower than 32, the request stays 32 × 32.
    QSize chosen(32, 32);
    for (const QSize& size : icon.availableSizes(QIcon::Normal, QIcon::Off)) {
        if (size.width() >= chosen.width())
            chosen = size;
    }
    return icon.pixmap(chosen, mode, QIcon::Off);
}
