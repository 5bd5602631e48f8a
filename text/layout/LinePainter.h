#pragma once

#include "text/layout/Window.h"

#include <QColor>

#include <cstdint>

class LinePaintContext;
class LinePaintHost;
class MarginPaintHost;
class QByteArray;
class ScrollState;
class Surface;
class TextStyle;
class Uint32SkipRunStyles;
class ViewStyle;

// Paints the text area of one editor view, a display line at a time, on the
// drawing surface. One per editor, made on its document and display-line
// model and owned by the editor, which hands it a paint host before the
// first paint. Nothing is kept between paints: each line is painted on a
// LinePaintContext that lives only while that line is drawn, and the
// paint-time decoration layers are removed again when the line is done.
// GUI thread only.
class LinePainter {
public:
    LinePainter();
    virtual ~LinePainter();
    LinePainter(const LinePainter&) = delete;
    LinePainter& operator=(const LinePainter&) = delete;

    // The editor's answers for painting; not owned, must outlive the painter's use.
    void setPaintHost(const LinePaintHost* host) { host_ = host; }
    const LinePaintHost* paintHost() const { return host_; }
    // The editor's answers for the margins and its scroll position (the first
    // display line the margins show); not owned. Without them no margins are drawn.
    void setMarginHost(const MarginPaintHost* host, const ScrollState* scroll)
    {
        marginHost_ = host;
        scroll_ = scroll;
    }

    // Paints one display line into lineRect. Without a paint host it does nothing.
    void paintLine(Surface& surface, ViewStyle& viewStyle, int64_t displayLine, const Window::Rectangle& lineRect);
    // Paints the part of the text area below the last display line.
    void paintBelowLastLine(Surface& surface, ViewStyle& viewStyle, const Window::Rectangle& rect);
    // The margins left of the text area, for every display line that meets
    // paintRect (client coordinates, the top display line at y 0).
    void paintMargins(Surface& surface, ViewStyle& viewStyle, const Window::Rectangle& paintRect);

    // The colour-list index of a token: a per-byte mix of at most the first
    // 512 bytes of its text, so equal tokens always share a colour.
    static uint32_t tokenHash(const QByteArray& text);
    // The foreground and background of a terminal attribute word; invalid for
    // the default colour.
    static QColor attributeForeground(uint64_t attribute, const ViewStyle& viewStyle);
    static QColor attributeBackground(uint64_t attribute, const ViewStyle& viewStyle);

    // Boxes are drawn this far inside their ranges; text-view run backgrounds
    // leave this much of the line background free at top and bottom.
    double inset = 1.0;

private:
    void paintLineBackground(LinePaintContext& context);
    // Lexer tokens and decoration runs whose decoration colours their whole line.
    void paintTokenLineBackgrounds(LinePaintContext& context);
    void paintDecorationLineBackgrounds(LinePaintContext& context);
    void paintRunBackgrounds(LinePaintContext& context, uint8_t part);
    void paintCaretLine(LinePaintContext& context);
    // The backgrounds a terminal's host gave its text (and its inverse
    // text), painted again over the caret line's highlight.
    void paintHostBackgrounds(LinePaintContext& context);
    // The paint-time decoration layers of the line's visible part: bracket
    // pair, hot spot, the match scanners' marks and decorated lexer styles.
    void fillPaintLayers(LinePaintContext& context);
    void fillMatchLayers(LinePaintContext& context);
    void fillStyleLayer(LinePaintContext& context);
    // Pass 1 (under the selection) draws backgrounds and boxes, pass 0 (over
    // the text) the decoration lines.
    void drawDecorations(LinePaintContext& context, int pass);
    void drawDecoratedRange(LinePaintContext& context, int64_t start, int64_t end, uint8_t style,
                            const QColor& outline, const QColor& fill, int pass);
    void removePaintLayers(LinePaintContext& context);

    const LinePaintHost* host_ = nullptr;
    const MarginPaintHost* marginHost_ = nullptr;
    const ScrollState* scroll_ = nullptr;
    // The lexer-style layer of the line being painted; null when it holds nothing.
    Uint32SkipRunStyles* styleLayer_ = nullptr;
};
