/*
 * Records drawing calls in vectors instead of painting, so that a test can compare positions,
 * colours and text afterwards. Boxes, ellipses and text share one list and keep their order among
 * themselves, while lines and polylines go into lists of their own, so the order between lists is
 * lost.
 */
#pragma once

#include "NullTestSurface.h"

#include <QByteArray>

#include <vector>

// Keeps the lines and shapes it was asked to draw, with characters 8 pixels
// wide and a descent of 3, for the text-run and decoration tests.
class TextRunTestSurface : public NullTestSurface {
public:
    struct Line {
        double x1, y1, x2, y2;
        QColor colour;
        double width;
        Qt::PenStyle style;
    };
    struct Shape {
        QByteArray what; // "roundRect", "roundedBox", "ellipse", "text"
        Rectangle rectangle;
        QColor fore;
        QColor back;
        QString text;
        double baseline = 0.0;
    };

    std::vector<Line> lines;
    std::vector<std::vector<Point>> polylines;
    std::vector<Shape> shapes;

    TextRunTestSurface()
    {
        characterWidth = 8.0;
        fontDescent = 3.0;
    }

    void lineTo(double x, double y) override
    {
        // The segment starts at the current pen position, so it must be stored before moveTo gets
        // the new end.
        lines.push_back({penX, penY, x, y, penColour, penWidth, penStyle});
        moveTo(x, y);
    }
    // The points are copied, so the caller's array may go away after the call.
    void drawPolyline(const Point* points, int count) override { polylines.emplace_back(points, points + count); }
    void drawRoundRectangle(Rectangle r, const QColor& fore, const QColor& back) override
    {
        shapes.push_back({"roundRect", r, fore, back, {}, 0.0});
    }
    void drawRoundedBox(Rectangle r, int, const QColor& fill, const QColor& outline, int) override
    {
        // Outline goes into fore and fill into back, the reverse of the parameter order.
        shapes.push_back({"roundedBox", r, outline, fill, {}, 0.0});
    }
    void drawEllipse(Rectangle r, const QColor& fore, const QColor& back) override
    {
        shapes.push_back({"ellipse", r, fore, back, {}, 0.0});
    }
    void drawTextTransparent(Rectangle r, const QFont&, double baseline, const QString& text,
                             const QColor& fore) override
    {
        shapes.push_back({"text", r, fore, {}, text, baseline});
    }
};
