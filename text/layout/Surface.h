#pragma once

#include "text/layout/Window.h"

#include <QChar>
#include <qnamespace.h>

#include <cstdint>

class QColor;
class QFont;
class QPaintDevice;
class QString;
class QWidget;

// The one way layout, painting and the editor core draw: lines, shapes, images
// and text on a widget or an off-screen pixmap, and the font measures that go
// with them. The widget layer implements it on Qt; nothing below that layer
// touches a painter. Geometry is in device-independent pixels; rectangles are
// left, top, right, bottom with right and bottom exclusive. A surface is owned
// by whoever made it. GUI thread only; never shared between threads.
class Surface {
public:
    using Rectangle = Window::Rectangle;

    struct Point {
        double x = 0.0;
        double y = 0.0;
    };

    virtual ~Surface();

    // Binding. Each first releases what the surface held.
    // The window is accepted for callers that have one; the device is enough.
    virtual void initWithDevice(QPaintDevice* device, Window* window) = 0;
    // Draws on the widget's paint device; a null widget leaves the surface unbound.
    virtual void init(QWidget* widget) = 0;
    // An owned off-screen pixmap, each side raised to at least 1.
    virtual void initPixmap(int width, int height, bool unicodeMode) = 0;
    virtual void release() = 0;
    virtual bool isInitialised() const = 0;

    // Pen for lines, polylines and the dashed or dotted painting lines.
    virtual void setPen(const QColor& colour, double width, Qt::PenStyle style) = 0;
    virtual int logicalDpiY() const = 0;
    virtual int deviceFontHeight(int points) const = 0;

    virtual void moveTo(double x, double y) = 0;
    // Draws from the stored pen position to (x, y) and stores (x, y).
    virtual void lineTo(double x, double y) = 0;
    virtual void drawPolyline(const Point* points, int count) = 0;
    // Closed, odd-even fill; outline in fore, inside in back.
    virtual void drawPolygon(const Point* points, int count, const QColor& fore, const QColor& back) = 0;
    // Outline and inside of the rectangle one pixel narrower and shorter.
    virtual void drawRectangle(Rectangle rectangle, const QColor& fore, const QColor& back) = 0;
    // Tiles the rectangle with the top-left 8 × 8 of the pattern's pixmap.
    virtual void fillRectangleWithPattern(Rectangle rectangle, Surface& pattern) = 0;
    // The whole rectangle; leaves pen and brush alone.
    virtual void fillRectangle(Rectangle rectangle, const QColor& colour) = 0;
    virtual void drawRoundRectangle(Rectangle rectangle, const QColor& fore, const QColor& back) = 0;
    // Translucency comes from the colours' alpha; flags are accepted and unused.
    virtual void drawRoundedBox(Rectangle rectangle, int cornerSize, const QColor& fill, const QColor& outline,
                                int flags) = 0;
    // width × height pixels of red, green, blue, alpha bytes drawn unscaled at
    // the rectangle's left and top. Draws nothing unless both sides are positive
    // and byteCount holds all of width × height × 4 bytes.
    virtual void drawRgbaImage(Rectangle rectangle, int width, int height, const unsigned char* pixels,
                               int64_t byteCount) = 0;
    virtual void drawEllipse(Rectangle rectangle, const QColor& fore, const QColor& back) = 0;
    // The source's pixmap from (from.x, from.y) to its edges, at the rectangle's left and top.
    virtual void copyFrom(Rectangle rectangle, Point from, Surface& source) = 0;

    // Text with its baseline start at (rectangle.left, baselineY).
    virtual void drawTextOpaque(Rectangle rectangle, const QFont& font, double baselineY, const QString& text,
                                const QColor& fore, const QColor& back) = 0;
    // As drawTextOpaque, clipped to the rectangle.
    virtual void drawTextClipped(Rectangle rectangle, const QFont& font, double baselineY, const QString& text,
                                 const QColor& fore, const QColor& back) = 0;
    // One half (upper or lower) of the text stretched to the rectangle's height;
    // baselineY is measured from the rectangle's top.
    virtual void drawTextDoubleHeight(Rectangle rectangle, const QFont& font, double baselineY, const QString& text,
                                      const QColor& fore, bool upperHalf) = 0;
    virtual void drawTextTransparent(Rectangle rectangle, const QFont& font, double baselineY, const QString& text,
                                     const QColor& fore) = 0;
    // One character placed in the cells of the rectangle's width, whatever its
    // glyph's width: centred when narrower, squeezed when wider, and drawn as
    // a box in the cells when no font has a glyph for it.
    virtual void drawTextFitted(Rectangle rectangle, const QFont& font, double baselineY, const QString& text,
                                const QColor& fore) = 0;
    // Whether drawing the text leaves a mark: any non-blank character, or a
    // blank run in a struck-out, overlined or underlined font.
    virtual bool hasInk(const QString& text, const QFont& font) const = 0;

    // Font measures on the bound device; they need no painter.
    virtual double textWidth(const QFont& font, const QString& text) const = 0;
    virtual double charWidth(const QFont& font, QChar character) const = 0;
    virtual double ascent(const QFont& font) const = 0;
    virtual double descent(const QFont& font) const = 0;
    virtual double internalLeading(const QFont& font) const = 0;
    virtual double externalLeading(const QFont& font) const = 0;
    virtual double height(const QFont& font) const = 0;
    virtual double averageCharWidth(const QFont& font) const = 0;

    // Replaces the clip with the rectangle.
    virtual void setClip(Rectangle rectangle) = 0;
    // Back to a default pen and brush, so no drawing state leaks between paints.
    virtual void flushCachedState() = 0;
    virtual bool unicodeMode() const = 0;
    virtual void setUnicodeMode(bool unicodeMode) = 0;
    // What the surface draws on: for a pixmap surface, its QPixmap.
    virtual QPaintDevice* paintDevice() const = 0;
};
