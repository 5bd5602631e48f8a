#pragma once

#include <QIcon>

class QColor;
class QSize;
class QString;
class QSvgRenderer;

// Drawing and recolouring icons; the theme manager supplies the renderers.
namespace IconRenderer {

// The element (the whole document when empty) painted into a pixmap of the
// requested size that keeps the element's aspect ratio (32 × 32 when the size
// is empty). The caller has checked that the renderer is valid.
QIcon render(QSvgRenderer& renderer, const QString& element, const QSize& size);

// A silhouette: each listed size of the icon with its pure black pixels in the
// colour and everything else transparent. An icon that lists no sizes tints to
// an empty icon.
QIcon tint(const QIcon& icon, const QColor& colour);

} // namespace IconRenderer
