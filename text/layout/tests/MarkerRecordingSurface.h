/*
 * Turns the drawing calls of a marker into text lines that a test can compare in order. The pen
 * state comes from NullTestSurface: setPen and moveTo only update it, and lineTo reads it when it
 * writes its entry. The private helpers give rectangles, point lists and colour pairs one spelling
 * for all entries. Calls not overridden here, such as drawTextFitted, keep the empty base
 * behaviour and leave no trace.
 */
#pragma once

#include "NullTestSurface.h"

#include <QStringList>

// Writes each drawing call as one line of text, so a marker test compares
// what was drawn as a list of strings. Every character measures
// characterWidth pixels.
class MarkerRecordingSurface : public NullTestSurface {
public:
    // Entries in the order of the calls. Nothing here clears the list, so use a fresh surface, or
    // clear it, between two drawings.
    QStringList calls;

    void lineTo(double x, double y) override
    {
        calls << QStringLiteral("line %1,%2 %3,%4 %5 w%6%7")
                     .arg(penX)
                     .arg(penY)
                     .arg(x)
                     .arg(y)
                     .arg(penColour.name())
                     .arg(penWidth)
                     .arg(penStyle == Qt::SolidLine ? QString() : QStringLiteral(" styled"));
        // Moved only after the entry is written, since the entry needs the old pen position as its
        // start; the next lineTo then continues from here.
        moveTo(x, y);
    }
    void drawPolyline(const Point* points, int count) override { calls << QStringLiteral("polyline ") + list(points, count); }
    void drawPolygon(const Point* points, int count, const QColor& fore, const QColor& back) override
    {
        calls << QStringLiteral("polygon ") + list(points, count) + colours(fore, back);
    }
    void drawRectangle(Rectangle r, const QColor& fore, const QColor& back) override
    {
        calls << QStringLiteral("rectangle ") + rect(r) + colours(fore, back);
    }
    void fillRectangleWithPattern(Rectangle r, Surface&) override { calls << QStringLiteral("pattern ") + rect(r); }
    void fillRectangle(Rectangle r, const QColor& colour) override
    {
        calls << QStringLiteral("fill ") + rect(r) + QLatin1Char(' ') + colour.name();
    }
    void drawRoundRectangle(Rectangle r, const QColor& fore, const QColor& back) override
    {
        calls << QStringLiteral("roundRectangle ") + rect(r) + colours(fore, back);
    }
    void drawRoundedBox(Rectangle r, int, const QColor& fill, const QColor& outline, int) override
    {
        // This call takes fill before outline, so the two are swapped to keep the outline/fill
        // order of the other shapes. The corner size and the last argument are not recorded.
        calls << QStringLiteral("roundedBox ") + rect(r) + colours(outline, fill);
    }
    void drawRgbaImage(Rectangle r, int width, int height, const unsigned char*, int64_t byteCount) override
    {
        // The pixels themselves are not looked at, only their count, so a test of picture content
        // has to check the image instead.
        calls << QStringLiteral("rgba %1 %2x%3 %4").arg(rect(r)).arg(width).arg(height).arg(byteCount);
    }
    void drawEllipse(Rectangle r, const QColor& fore, const QColor& back) override
    {
        calls << QStringLiteral("ellipse ") + rect(r) + colours(fore, back);
    }
    void copyFrom(Rectangle r, Point, Surface&) override { calls << QStringLiteral("copy ") + rect(r); }
    void drawTextOpaque(Rectangle r, const QFont&, double baselineY, const QString& text, const QColor& fore,
                        const QColor& back) override
    {
        calls << QStringLiteral("text %1 at %2 \"%3\"").arg(rect(r)).arg(baselineY).arg(text) + colours(fore, back);
    }
    void drawTextClipped(Rectangle r, const QFont& font, double baselineY, const QString& text, const QColor& fore,
                         const QColor& back) override
    {
        // One call makes two entries, the clip and then the text, and the clip entry reads the
        // same as one from setClip.
        calls << QStringLiteral("clip ") + rect(r);
        drawTextOpaque(r, font, baselineY, text, fore, back);
    }
    void drawTextDoubleHeight(Rectangle r, const QFont& font, double baselineY, const QString& text,
                              const QColor& fore, bool) override
    {
        // Recorded as plain transparent text; the flag is dropped, so the two halves of a
        // double-height text look alike in the list.
        drawTextTransparent(r, font, baselineY, text, fore);
    }
    void drawTextTransparent(Rectangle r, const QFont&, double baselineY, const QString& text,
                             const QColor& fore) override
    {
        calls << QStringLiteral("text %1 at %2 \"%3\" %4").arg(rect(r)).arg(baselineY).arg(text).arg(fore.name());
    }
    void setClip(Rectangle r) override { calls << QStringLiteral("clip ") + rect(r); }

private:
    static QString rect(Rectangle r)
    {
        // Edges, not a size: a cell at 30,0 that is 6 wide and 16 high reads "30,0,36,16".
        return QStringLiteral("%1,%2,%3,%4").arg(r.left).arg(r.top).arg(r.right).arg(r.bottom);
    }
    static QString list(const Point* points, int count)
    {
        QStringList parts;
        for (int i = 0; i < count; ++i)
            parts << QStringLiteral("%1,%2").arg(points[i].x).arg(points[i].y);
        return parts.join(QLatin1Char(' '));
    }
    // Starts with the separating space, as in " #ff0000/#00ff00". QColor::name() leaves out alpha,
    // so colours that differ only in alpha read the same.
    static QString colours(const QColor& fore, const QColor& back)
    {
        return QLatin1Char(' ') + fore.name() + QLatin1Char('/') + back.name();
    }
};
