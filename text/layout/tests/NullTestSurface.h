/*
 * Gives painting code a complete Surface that needs no device, font or window. Drawing calls do
 * nothing, while measuring calls answer from three public numbers, so layout results can be worked
 * out by hand and do not vary with the machine's fonts. The pen calls do keep their state, which
 * derived recorders read when they override a drawing call.
 */
#pragma once

#include "text/layout/Surface.h"

#include <QColor>
#include <QFont>
#include <QString>

// A surface that draws nothing, with fixed font measures and the pen it was
// given; painting tests below the widget layer derive from it and record the
// calls they look at.
class NullTestSurface : public Surface {
public:
    // Public, so a test can change the measures before it paints. The defaults give a line height
    // of 12 + 4 = 16.
    double characterWidth = 10.0;
    double fontAscent = 12.0;
    double fontDescent = 4.0;

    void initWithDevice(QPaintDevice*, Window*) override {}
    void init(QWidget*) override {}
    void initPixmap(int, int, bool) override {}
    void release() override {}
    bool isInitialised() const override { return true; }
    void setPen(const QColor& colour, double width, Qt::PenStyle style) override
    {
        penColour = colour;
        penWidth = width;
        penStyle = style;
    }
    int logicalDpiY() const override { return 96; }
    // Points are taken as pixels, without using the 96 dpi above: a 12-point font is 12 high, not
    // 16.
    int deviceFontHeight(int points) const override { return points; }
    void moveTo(double x, double y) override
    {
        penX = x;
        penY = y;
    }
    // Draws nothing but still moves the pen, so a chain of lines keeps the right start points. An
    // override has to move it as well.
    void lineTo(double x, double y) override { moveTo(x, y); }
    void drawPolyline(const Point*, int) override {}
    void drawPolygon(const Point*, int, const QColor&, const QColor&) override {}
    void drawRectangle(Rectangle, const QColor&, const QColor&) override {}
    void fillRectangleWithPattern(Rectangle, Surface&) override {}
    void fillRectangle(Rectangle, const QColor&) override {}
    void drawRoundRectangle(Rectangle, const QColor&, const QColor&) override {}
    void drawRoundedBox(Rectangle, int, const QColor&, const QColor&, int) override {}
    void drawRgbaImage(Rectangle, int, int, const unsigned char*, int64_t) override {}
    void drawEllipse(Rectangle, const QColor&, const QColor&) override {}
    void copyFrom(Rectangle, Point, Surface&) override {}
    void drawTextOpaque(Rectangle, const QFont&, double, const QString&, const QColor&, const QColor&) override {}
    void drawTextClipped(Rectangle, const QFont&, double, const QString&, const QColor&, const QColor&) override {}
    void drawTextDoubleHeight(Rectangle, const QFont&, double, const QString&, const QColor&, bool) override {}
    void drawTextTransparent(Rectangle, const QFont&, double, const QString&, const QColor&) override {}
    void drawTextFitted(Rectangle, const QFont&, double, const QString&, const QColor&) override {}
    // Text made only of white space, or no text, has no ink.
    bool hasInk(const QString& text, const QFont&) const override { return !text.trimmed().isEmpty(); }
    // Counts UTF-16 units, not visible characters: "ab" is 20 wide, and so is one character stored
    // as a surrogate pair.
    double textWidth(const QFont&, const QString& text) const override { return characterWidth * text.size(); }
    double charWidth(const QFont&, QChar) const override { return characterWidth; }
    double ascent(const QFont&) const override { return fontAscent; }
    double descent(const QFont&) const override { return fontDescent; }
    double internalLeading(const QFont&) const override { return 0.0; }
    double externalLeading(const QFont&) const override { return 0.0; }
    double height(const QFont&) const override { return fontAscent + fontDescent; }
    double averageCharWidth(const QFont&) const override { return characterWidth; }
    void setClip(Rectangle) override {}
    void flushCachedState() override {}
    bool unicodeMode() const override { return true; }
    void setUnicodeMode(bool) override {}
    // There is no device behind this surface, so code under test has to cope with null here.
    QPaintDevice* paintDevice() const override { return nullptr; }

protected:
    // Invalid until setPen is called; QColor::name() then gives "#000000", so a line drawn without
    // a pen is recorded as black.
    QColor penColour;
    double penWidth = 1.0;
    Qt::PenStyle penStyle = Qt::SolidLine;
    double penX = 0.0;
    double penY = 0.0;
};
