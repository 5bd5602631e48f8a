#pragma once

#include "text/layout/Window.h"

#include <QString>

#include <cstdint>

class MarginPaintHost;
class Surface;
class ViewStyle;
struct ViewMargin;

// Paints the margin columns left of the text for one display line at a time:
// backgrounds, change bars, the caret-line highlight, numbers or byte
// offsets, timestamps, markers, fold markers, margin text and borders. The
// text painter calls it for every line of a paint and for the line preview.
// Holds nothing between calls. GUI thread only.
class MarginPainter {
public:
    explicit MarginPainter(const MarginPaintHost& host);

    // x is the left edge of the first margin.
    void paintMarginLine(Surface& surface, const ViewStyle& viewStyle, int64_t displayLine, double x,
                         const Window::Rectangle& lineRect) const;

    // The number margin's text: the row's byte offset in the fixed-width
    // layout, "-" for a wrapped continuation, else the line number.
    QString numberText(int64_t displayLine, bool firstRow) const;
    // "line.unsaved", "line.modified", "line.saved" or empty, from the change
    // states of the document lines the display line covers.
    QByteArray changeKey(int64_t displayLine) const;

    static const char* marginKey(int32_t type);

private:
    void paintBackground(Surface& surface, const ViewMargin& margin, int64_t displayLine, bool current,
                         const Window::Rectangle& marginRect, const Window::Rectangle& contentRect) const;
    void paintText(Surface& surface, const ViewStyle& viewStyle, const ViewMargin& margin, const QString& text,
                   const char* key, int64_t displayLine, bool current, const Window::Rectangle& content) const;
    void paintBorder(Surface& surface, const ViewMargin& margin, double xs, const Window::Rectangle& line) const;

    const MarginPaintHost& host_;
};
