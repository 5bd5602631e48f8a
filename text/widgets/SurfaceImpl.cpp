/*
 * Draws the editor's shapes, images and text through one QPainter on a widget or pixmap. An init
 * call picks the device, the first drawing call obtains the painter through painter(), and
 * release() lets both go, so a device must be set before drawing. Pen, brush and font are compared
 * with what the painter holds and set only on a difference, which lets calls follow each other
 * cheaply. Text measuring needs only the device and never makes a painter.
 */
#include "text/widgets/SurfaceImpl.h"

#include "text/widgets/SurfaceGeometry.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QPointF>
#include <QString>
#include <QVector>
#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace {

constexpr double patternTile = 8.0;

// Measuring against the device makes widths agree with what is drawn at its resolution; without a
// device the font's plain metrics serve where assertions are compiled out.
QFontMetricsF metricsFor(const QFont& font, QPaintDevice* device)
{
    Q_ASSERT(device);
    return device ? QFontMetricsF(font, device) : QFontMetricsF(font);
}

QVector<QPointF> toQPoints(const Surface::Point* points, int count)
{
    QVector<QPointF> out;
    out.reserve(std::max(count, 0));
    for (int i = 0; i < count; ++i)
        out.append(QPointF(points[i].x, points[i].y));
    return out;
}

} // namespace

SurfaceImpl::SurfaceImpl() = default;

SurfaceImpl::~SurfaceImpl()
{
    release();
}

void SurfaceImpl::initWithDevice(QPaintDevice* device, Window*)
{
    // A painter from an earlier init is bound to the old device, so it has to go before the new
    // one is stored.
    release();
    device_ = device;
}

void SurfaceImpl::init(QWidget* widget)
{
    release();
    device_ = widget;
}

void SurfaceImpl::initPixmap(int width, int height, bool unicodeMode)
{
    release();
    // At least 1 by 1, since a QPainter cannot begin on a null pixmap: a request for 0 by 20 gives
    // 1 by 20.
    ownedDevice_ = std::make_unique<QPixmap>(std::max(width, 1), std::max(height, 1));
    device_ = ownedDevice_.get();
    setUnicodeMode(unicodeMode);
}

// The remembered fonts, the pen position and the unicode mode outlive a release. The fonts do no
// harm there, because setFontIfChanged also compares with the font of the painter then in use.
void SurfaceImpl::release()
{
    // An owned painter ends here, taking its pen, brush, font and clip with it;
    // a borrowed one belongs to its paint event and is only let go.
    ownedPainter_.reset();
    painter_ = nullptr;
    ownedDevice_.reset();
    device_ = nullptr;
}

bool SurfaceImpl::isInitialised() const
{
    return device_ != nullptr;
}

QPainter* SurfaceImpl::painter()
{
    if (!painter_ && device_) {
        // Qt allows one active painter per device, so while a paint event is painting, its painter
        // must be shared; beginning a second one would fail.
        QPaintEngine* engine = device_->paintingActive() ? device_->paintEngine() : nullptr;
        if (engine && engine->painter()) {
            painter_ = engine->painter();
        } else {
            ownedPainter_ = std::make_unique<QPainter>(device_);
            painter_ = ownedPainter_.get();
        }
        painter_->setRenderHint(QPainter::Antialiasing, true);
        painter_->setRenderHint(QPainter::TextAntialiasing, true);
    }
    Q_ASSERT(painter_);
    return painter_;
}

void SurfaceImpl::brushColour(const QColor& colour)
{
    QPainter* p = painter();
    // The default brush is "no brush" in black: comparing the colour alone would
    // leave a black fill undrawn, so the style counts too.
    const QBrush& current = p->brush();
    if (current.style() != Qt::SolidPattern || current.color() != colour)
        p->setBrush(QBrush(colour));
}

void SurfaceImpl::setPen(const QColor& colour, double width, Qt::PenStyle style)
{
    QPainter* p = painter();
    const QPen& current = p->pen();
    // A new QPainter's pen has a square cap, so the cap is compared too; otherwise a black solid
    // line of width 1 would keep that cap and run past its end points. The join needs no test, as
    // each pen made here has the same one.
    if (current.color() == colour && current.widthF() == width && current.style() == style
        && current.capStyle() == Qt::FlatCap)
        return;
    QPen pen(QBrush(colour), width, style, Qt::FlatCap, Qt::BevelJoin);
    p->setPen(pen);
}

int SurfaceImpl::logicalDpiY() const
{
    Q_ASSERT(device_);
    return device_ ? device_->logicalDpiY() : 96;
}

int SurfaceImpl::deviceFontHeight(int points) const
{
    return points;
}

void SurfaceImpl::moveTo(double x, double y)
{
    x_ = x;
    y_ = y;
}

// Draws from the point left by moveTo or the previous lineTo and makes its own end the next start,
// so successive calls form a connected line.
void SurfaceImpl::lineTo(double x, double y)
{
    painter()->drawLine(QPointF(x_, y_), QPointF(x, y));
    x_ = x;
    y_ = y;
}

void SurfaceImpl::drawPolyline(const Point* points, int count)
{
    if (count <= 0)
        return;
    const QVector<QPointF> qPoints = toQPoints(points, count);
    painter()->drawPolyline(qPoints.constData(), qPoints.size());
}

void SurfaceImpl::drawPolygon(const Point* points, int count, const QColor& fore, const QColor& back)
{
    if (count <= 0)
        return;
    setPen(fore, 1.0, Qt::SolidLine);
    brushColour(back);
    const QVector<QPointF> qPoints = toQPoints(points, count);
    painter()->drawPolygon(qPoints.constData(), qPoints.size(), Qt::OddEvenFill);
}

void SurfaceImpl::drawRectangle(Rectangle rectangle, const QColor& fore, const QColor& back)
{
    setPen(fore, 1.0, Qt::SolidLine);
    brushColour(back);
    // The outline is stroked along the edges of the rectangle given to Qt, so the size is one
    // less: from left 10 to right 20 the vertical strokes are centred on 10 and 19.
    painter()->drawRect(QRectF(rectangle.left, rectangle.top, rectangle.right - rectangle.left - 1.0,
                               rectangle.bottom - rectangle.top - 1.0));
}

void SurfaceImpl::fillRectangleWithPattern(Rectangle rectangle, Surface& pattern)
{
    const QPixmap* tile = pixmapOf(pattern);
    if (!tile)
        return;
    QPainter* p = painter();
    // Tiles start at the rectangle's own corner and the last ones are cut, not squeezed, because
    // source and target have the same size: a width of 20 gives tiles of 8, 8 and 4. Only the top
    // left 8 by 8 of the pattern is used.
    for (double x = rectangle.left; x < rectangle.right; x += patternTile) {
        const double tileWidth = std::min(patternTile, rectangle.right - x);
        for (double y = rectangle.top; y < rectangle.bottom; y += patternTile) {
            const double tileHeight = std::min(patternTile, rectangle.bottom - y);
            p->drawPixmap(QRectF(x, y, tileWidth, tileHeight), *tile, QRectF(0, 0, tileWidth, tileHeight));
        }
    }
}

void SurfaceImpl::fillRectangle(Rectangle rectangle, const QColor& colour)
{
    painter()->fillRect(toQRectF(rectangle), colour);
}

void SurfaceImpl::drawRoundRectangle(Rectangle rectangle, const QColor& fore, const QColor& back)
{
    setPen(fore, 1.0, Qt::SolidLine);
    brushColour(back);
    // With RelativeSize the radii are percentages of half the width and height: a 40 by 20
    // rectangle gets corners of 5 by 2.5.
    painter()->drawRoundedRect(toQRectF(rectangle), 25.0, 25.0, Qt::RelativeSize);
}

void SurfaceImpl::drawRoundedBox(Rectangle rectangle, int cornerSize, const QColor& fill, const QColor& outline,
                                 int)
{
    setPen(outline, 1.0, Qt::SolidLine);
    brushColour(fill);
    // Here the radius is in absolute units, unlike drawRoundRectangle: a corner size of 3 gives 4
    // for any box size.
    const double radius = cornerSize + 1.0;
    painter()->drawRoundedRect(QRectF(rectangle.left, rectangle.top, rectangle.right - rectangle.left - 1.0,
                                      rectangle.bottom - rectangle.top - 1.0),
                               radius, radius, Qt::AbsoluteSize);
}

void SurfaceImpl::drawRgbaImage(Rectangle rectangle, int width, int height, const unsigned char* pixels,
                                int64_t byteCount)
{
    // The pixels come from a client: read no more than it said it handed over.
    if (width <= 0 || height <= 0 || !pixels)
        return;
    // Widened before multiplying, as two large ints overflow an int. The product fits 64 bits, but
    // four times it may not, hence the division in the next test. A 2 by 2 image needs 16 bytes;
    // with 15 nothing is drawn.
    const int64_t pixelCount = static_cast<int64_t>(width) * static_cast<int64_t>(height);
    if (pixelCount > std::numeric_limits<int64_t>::max() / 4 || byteCount < pixelCount * 4)
        return;
    QImage image(width, height, QImage::Format_ARGB32);
    if (image.isNull())
        return;
    // ARGB32 holds blue, green, red, alpha in memory: swap red and blue per pixel.
    for (int row = 0; row < height; ++row) {
        // Source rows are packed without padding: at width 3, row 2 starts at byte 24.
        const unsigned char* source = pixels + static_cast<int64_t>(row) * width * 4;
        unsigned char* target = image.scanLine(row);
        for (int column = 0; column < width; ++column) {
            target[0] = source[2];
            target[1] = source[1];
            target[2] = source[0];
            target[3] = source[3];
            source += 4;
            target += 4;
        }
    }
    // The image keeps its own size; only the rectangle's left and top count, truncated to whole
    // pixels.
    painter()->drawImage(QPoint(static_cast<int>(rectangle.left), static_cast<int>(rectangle.top)), image);
}

void SurfaceImpl::drawEllipse(Rectangle rectangle, const QColor& fore, const QColor& back)
{
    setPen(fore, 1.0, Qt::SolidLine);
    brushColour(back);
    painter()->drawEllipse(toQRectF(rectangle));
}

void SurfaceImpl::copyFrom(Rectangle rectangle, Point from, Surface& source)
{
    const QPixmap* pixmap = pixmapOf(source);
    if (!pixmap)
        return;
    // The -1 sizes mean everything from the source point to the pixmap's right and bottom edges,
    // so the rectangle gives only the target position.
    painter()->drawPixmap(static_cast<int>(rectangle.left), static_cast<int>(rectangle.top), *pixmap,
                          static_cast<int>(from.x), static_cast<int>(from.y), -1, -1);
}

void SurfaceImpl::setFontIfChanged(const QFont& font)
{
    // Setting a font resolves it for the device again, a good part of drawing
    // a short run of text. A painter whose font was changed by someone else
    // (or one borrowed anew) holds a font other than the one made here.
    QPainter* p = painter();
    if (font == requestedFont_ && p->font() == paintedFont_)
        return;
    p->setFont(font);
    requestedFont_ = font;
    // Read back after setting, because the painter's resolved copy is what the next call will
    // compare with.
    paintedFont_ = p->font();
}

void SurfaceImpl::drawTextOpaque(Rectangle rectangle, const QFont& font, double baselineY, const QString& text,
                                 const QColor& fore, const QColor& back)
{
    setFontIfChanged(font);
    setPen(fore, 1.0, Qt::SolidLine);
    QPainter* p = painter();
    p->setBackground(QBrush(back));
    // Opaque mode makes Qt fill behind the text itself, not the whole rectangle, of which only the
    // left edge is used. The mode stays on the painter, so each text method that relies on it sets
    // it again.
    p->setBackgroundMode(Qt::OpaqueMode);
    p->drawText(QPointF(rectangle.left, baselineY), text);
}

void SurfaceImpl::drawTextClipped(Rectangle rectangle, const QFont& font, double baselineY, const QString& text,
                                  const QColor& fore, const QColor& back)
{
    setClip(rectangle);
    drawTextOpaque(rectangle, font, baselineY, text, fore, back);
    // Clipping is switched off altogether, not put back: a clip set earlier through setClip no
    // longer applies after this call.
    painter()->setClipping(false);
}

void SurfaceImpl::drawTextDoubleHeight(Rectangle rectangle, const QFont& font, double baselineY,
                                       const QString& text, const QColor& fore, bool upperHalf)
{
    const double width = rectangle.right - rectangle.left;
    const double height = rectangle.bottom - rectangle.top;
    // Less than one whole pixel either way would make a null pixmap, which cannot be painted on.
    if (static_cast<int>(width) <= 0 || static_cast<int>(height) <= 0)
        return;
    QPixmap line(static_cast<int>(width), static_cast<int>(height));
    line.fill(Qt::transparent);
    {
        // The inner block ends this painter before the pixmap is used as a source. The pixmap has
        // its own origin, so the text starts at 0 and baselineY counts from the pixmap's top.
        QPainter linePainter(&line);
        linePainter.setRenderHint(QPainter::TextAntialiasing, true);
        linePainter.setFont(font);
        linePainter.setPen(fore);
        linePainter.drawText(QPointF(0.0, baselineY), text);
    }
    // Half the line is stretched over the full rectangle, doubling the height but not the width:
    // at height 40 the upper half takes rows 0 to 20, the lower half 20 to 40.
    const QRectF half(0.0, upperHalf ? 0.0 : height * 0.5, width, height * 0.5);
    painter()->drawPixmap(toQRectF(rectangle), line, half);
}

void SurfaceImpl::drawTextTransparent(Rectangle rectangle, const QFont& font, double baselineY, const QString& text,
                                      const QColor& fore)
{
    setFontIfChanged(font);
    setPen(fore, 1.0, Qt::SolidLine);
    QPainter* p = painter();
    // Set explicitly, since an earlier drawTextOpaque on the same painter leaves opaque mode on.
    p->setBackgroundMode(Qt::TransparentMode);
    p->drawText(QPointF(rectangle.left, baselineY), text);
}

// Keeps the text within the rectangle's width: centred when it fits, squeezed when too wide, and
// replaced by an empty box when the font lacks any of its characters.
void SurfaceImpl::drawTextFitted(Rectangle rectangle, const QFont& font, double baselineY, const QString& text,
                                 const QColor& fore)
{
    const QFontMetricsF metrics = metricsFor(font, device_);
    const double width = rectangle.right - rectangle.left;
    QPainter* p = painter();
    // The font's own answer takes in the fonts it falls back on.
    bool drawable = true;
    // Checked as whole code points, so a surrogate pair counts as one character and not as two
    // unknown halves.
    for (const uint codePoint : text.toUcs4())
        drawable = drawable && metrics.inFontUcs4(codePoint);
    if (!drawable) {
        // The toolkit would draw its missing-glyph box at its own width,
        // shifting every later cell; this box keeps to the cells.
        setPen(fore, 1.0, Qt::SolidLine);
        p->setBrush(Qt::NoBrush);
        // The box is the font's ascent and descent cut to the rectangle, then inset by 1.5 on each
        // side: a cell 10 wide gets a box 7 wide. The clamps below keep tiny cells from giving
        // negative sizes.
        const double top = std::max(rectangle.top, baselineY - metrics.ascent()) + 1.5;
        const double bottom = std::min(rectangle.bottom, baselineY + metrics.descent()) - 1.5;
        p->drawRect(QRectF(rectangle.left + 1.5, top, std::max(0.0, width - 3.0), std::max(0.0, bottom - top)));
        return;
    }
    setFontIfChanged(font);
    setPen(fore, 1.0, Qt::SolidLine);
    p->setBackgroundMode(Qt::TransparentMode);
    const double natural = metrics.horizontalAdvance(text);
    if (natural <= width) {
        // Half the spare room goes on the left: text 14 wide in a width of 20 starts 3 in.
        p->drawText(QPointF(rectangle.left + (width - natural) / 2, baselineY), text);
        return;
    }
    p->save();
    // Moving the origin to the text's start first makes the scaling leave that point in place.
    // Text 16 wide in a width of 10 is scaled by 0.625, horizontally only; save and restore keep
    // this from later drawing.
    p->translate(rectangle.left, baselineY);
    p->scale(width / natural, 1.0);
    p->drawText(QPointF(0.0, 0.0), text);
    p->restore();
}

bool SurfaceImpl::hasInk(const QString& text, const QFont& font) const
{
    for (const QChar c : text) {
        if (!c.isSpace())
            return true;
    }
    // Blank or empty text still counts as inked when the font draws a line through, over or under
    // it.
    return font.strikeOut() || font.overline() || font.underline();
}

double SurfaceImpl::textWidth(const QFont& font, const QString& text) const
{
    return metricsFor(font, device_).horizontalAdvance(text);
}

double SurfaceImpl::charWidth(const QFont& font, QChar character) const
{
    return metricsFor(font, device_).horizontalAdvance(character);
}

double SurfaceImpl::ascent(const QFont& font) const
{
    return metricsFor(font, device_).ascent();
}

double SurfaceImpl::descent(const QFont& font) const
{
    return metricsFor(font, device_).descent();
}

double SurfaceImpl::internalLeading(const QFont&) const
{
    return 0.0;
}

double SurfaceImpl::externalLeading(const QFont& font) const
{
    return metricsFor(font, device_).leading();
}

double SurfaceImpl::height(const QFont& font) const
{
    return metricsFor(font, device_).height();
}

double SurfaceImpl::averageCharWidth(const QFont& font) const
{
    return metricsFor(font, device_).averageCharWidth();
}

void SurfaceImpl::setClip(Rectangle rectangle)
{
    // Replaces the painter's former clip instead of intersecting with it, so a later, larger
    // rectangle can widen the area again.
    painter()->setClipRect(toQRectF(rectangle), Qt::ReplaceClip);
}

void SurfaceImpl::flushCachedState()
{
    // The test keeps an idle device from getting a painter just to be reset. Pen and brush return
    // to Qt's defaults, and the next setPen or brushColour compares against those; the font is
    // left alone.
    if (device_ && device_->paintingActive()) {
        QPainter* p = painter();
        p->setPen(QPen());
        p->setBrush(QBrush());
    }
}

bool SurfaceImpl::unicodeMode() const
{
    return unicodeMode_;
}

void SurfaceImpl::setUnicodeMode(bool unicodeMode)
{
    unicodeMode_ = unicodeMode;
}

QPaintDevice* SurfaceImpl::paintDevice() const
{
    return device_;
}

const QPixmap* SurfaceImpl::pixmapOf(const Surface& surface)
{
    QPaintDevice* device = surface.paintDevice();
    // The device type has to be checked before the cast, since a surface may also stand on a
    // widget. Callers take null as nothing to copy.
    if (!device || device->devType() != QInternal::Pixmap)
        return nullptr;
    return static_cast<const QPixmap*>(device);
}
