#include "text/layout/LinePainter.h"

#include "text/document/Document.h"
#include "text/layout/CaretPainter.h"
#include "text/layout/DisplayLineModel.h"
#include "text/layout/GuidePainter.h"
#include "text/layout/LinePaintContext.h"
#include "text/layout/LinePaintHost.h"
#include "text/layout/MarginPaintHost.h"
#include "text/layout/MarginPainter.h"
#include "text/layout/PaintSegmentBuilder.h"
#include "text/layout/ScrollState.h"
#include "text/layout/SelectionPainter.h"
#include "text/layout/Surface.h"
#include "text/layout/TextRunPainter.h"
#include "text/layout/TextStyle.h"
#include "text/layout/ViewMargin.h"
#include "text/layout/ViewStyle.h"

#include <QByteArray>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace {

// Decoration styles that colour a whole line or the part after its text.
constexpr uint8_t kLineBackground = 13;
constexpr uint8_t kLineEndingBackground = 14;

// The decoration layers filled while a line is painted; none may outlive it.
const char* const kPaintLayers[] = {"Caret", "Find", "HotSpot", "Mark", "Pair", "Style", "Sync", "SyncRange", "Text"};

uint32_t rotl(uint32_t x, int r)
{
    return (x << r) | (x >> (32 - r));
}

QColor attributeColour(uint32_t value, bool rgb, const ViewStyle& viewStyle)
{
    if (rgb)
        return QColor::fromRgb(static_cast<QRgb>(0xFF000000u | value));
    if (value >= 1 && value <= 16 && static_cast<size_t>(value) <= viewStyle.ansiPalette.size())
        return viewStyle.ansiPalette[value - 1];
    return QColor();
}

uint32_t lineIndex(int64_t displayLine)
{
    return static_cast<uint32_t>(displayLine & 0xFFFFFFFF);
}

// Fills rectangles left to right, joining neighbours of one colour into one fill.
class MergedFill {
public:
    explicit MergedFill(Surface& surface) : surface_(surface) {}
    void add(const Window::Rectangle& r, const QColor& colour)
    {
        if (pending_ && colour == colour_ && r.top == rect_.top && r.bottom == rect_.bottom && r.left == rect_.right) {
            rect_.right = r.right;
            return;
        }
        flush();
        pending_ = true;
        rect_ = r;
        colour_ = colour;
    }
    void flush()
    {
        if (pending_ && colour_.isValid())
            surface_.fillRectangle(rect_, colour_);
        pending_ = false;
    }

private:
    Surface& surface_;
    bool pending_ = false;
    Window::Rectangle rect_;
    QColor colour_;
};

} // namespace

LinePainter::LinePainter() = default;

LinePainter::~LinePainter() = default;

uint32_t LinePainter::tokenHash(const QByteArray& text)
{
    uint32_t h = 0;
    const int n = std::min(text.size(), 512);
    for (int i = 0; i < n; ++i) {
        uint32_t k = static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(text[i])));
        k *= 0xCC9E2D51u;
        k = rotl(k, 15);
        k *= 0x1B873593u;
        h ^= k;
        h = rotl(h, 13);
        h = h * 5 + 0xE6546B64u;
    }
    return h;
}

QColor LinePainter::attributeForeground(uint64_t attribute, const ViewStyle& viewStyle)
{
    const uint32_t low = static_cast<uint32_t>(attribute & 0xFFFFFFFFu);
    const uint32_t high = static_cast<uint32_t>(attribute >> 32);
    const uint32_t value = (low >> 14) | ((high & 0x3Fu) << 18);
    return attributeColour(value, (high & 0x40u) != 0, viewStyle);
}

QColor LinePainter::attributeBackground(uint64_t attribute, const ViewStyle& viewStyle)
{
    const uint32_t high = static_cast<uint32_t>(attribute >> 32);
    const uint32_t value = (high >> 7) & 0xFFFFFFu;
    return attributeColour(value, (high & 0x80000000u) != 0, viewStyle);
}

QPixmap LinePainter::paintPreview(int64_t, int64_t, double, double)
{
    return QPixmap();
}

void LinePainter::paintMargins(Surface& surface, ViewStyle& viewStyle, const Window::Rectangle& paintRect)
{
    if (!host_ || !marginHost_ || viewStyle.fixedColumnWidth <= 0 || !surface.isInitialised())
        return;
    const double lineHeight = std::max(1, viewStyle.lineHeight);
    const double marginWidth = viewStyle.fixedColumnWidth;
    const Window::Rectangle area{std::max(0.0, paintRect.left), paintRect.top, std::min(marginWidth, paintRect.right),
                                 paintRect.bottom};
    if (area.left >= area.right || area.top >= area.bottom)
        return;

    const QColor back = viewStyle.backgroundColor(host_->contentKind());
    if (back.isValid())
        surface.fillRectangle(area, back);
    double x = 0.0;
    for (const ViewMargin& margin : viewStyle.margins) {
        if (!margin.visible() || margin.width() <= 0)
            continue;
        TextStyle* style = host_->schemeStyle(MarginPainter::marginKey(margin.type()));
        if (style->definesBackground())
            surface.fillRectangle(Window::Rectangle{x, area.top, x + margin.width(), area.bottom},
                                  style->background(0));
        x += margin.width();
    }

    const int64_t row = static_cast<int64_t>(std::floor(std::max(0.0, area.top) / lineHeight));
    const int64_t count = host_->displayLines()->displayLineCount();
    int64_t displayLine = (scroll_ ? scroll_->topLine() : 0) + row;
    double y = static_cast<double>(row) * lineHeight;
    const MarginPainter painter(*marginHost_);
    for (; y < area.bottom && displayLine < count; ++displayLine, y += lineHeight)
        painter.paintMarginLine(surface, viewStyle, displayLine, 0.0,
                                Window::Rectangle{0.0, y, marginWidth, y + lineHeight});
}

void LinePainter::paintLine(Surface& surface, ViewStyle& viewStyle, int64_t displayLine,
                            const Window::Rectangle& lineRect)
{
    if (!host_)
        return;
    LinePaintContext context(host_, &surface, &viewStyle, displayLine, lineRect);
    // The run backgrounds already need the segments.
    PaintSegmentBuilder::build(context);
    const bool fixedWidth = context.isFixedWidth();

    paintLineBackground(context);
    paintRunBackgrounds(context, 0);
    if (fixedWidth)
        paintRunBackgrounds(context, 1);
    paintCaretLine(context);

    SelectionPainter::drawSearchScope(context, inset);
    SelectionPainter::drawSelection(context, inset);

    if (fixedWidth) {
        GuidePainter::drawHexDivisions(context);
    } else {
        GuidePainter::drawColumnMarkers(surface, viewStyle, *host_, lineRect);
        GuidePainter::paintIndentGuides(context);
    }

    TextRunPainter::paintText(context, 0);
    if (fixedWidth) {
        TextRunPainter::paintText(context, 1);
    } else {
        if (viewStyle.eolVisible && context.endsDocLine)
            TextRunPainter::paintLineEnds(context);
        if (viewStyle.wrapSymbolVisible && !context.endsDocLine)
            TextRunPainter::paintWrapSymbol(context);
    }

    CaretPainter::paintCarets(context);
    TextRunPainter::paintPreedit(context);
    CaretPainter::paintPreeditCaret(context);
    removePaintLayers(context);
}

void LinePainter::paintBelowLastLine(Surface& surface, ViewStyle& viewStyle, const Window::Rectangle& rect)
{
    if (!host_)
        return;
    surface.fillRectangle(rect, host_->schemeStyle("text.default")->background(0));
    if (!host_->displayLines()->isFixedWidth())
        GuidePainter::drawColumnMarkers(surface, viewStyle, *host_, rect);
}

void LinePainter::paintLineBackground(LinePaintContext& context)
{
    Surface& surface = *context.surface;
    ViewStyle& viewStyle = *context.viewStyle;
    if (host_->contentKind() == 2 && host_->reversedScreen()) {
        surface.fillRectangle(context.lineRect, viewStyle.backgroundColor(2));
    } else {
        TextStyle* line = host_->schemeStyle("line.background");
        const QColor colour = line->background(viewStyle.alternatingLineColors ? lineIndex(context.displayLine) : 0);
        if (colour.isValid())
            surface.fillRectangle(context.lineRect, colour);
    }

    if (context.displayLine >= context.displayLines->displayLineCount())
        return;
    const uint32_t mask = context.document->markerMask(context.docLine);
    bool drawn = false;
    for (int i = 0; i < ViewStyle::MarkerCount; ++i) {
        if ((mask & (1u << i)) && viewStyle.markers[static_cast<size_t>(i)].symbol
                                      == MarkerDefinition::SymbolLineBackground) {
            surface.fillRectangle(context.lineRect, viewStyle.markers[static_cast<size_t>(i)].back);
            drawn = true;
        }
    }
    if (!drawn) {
        const uint32_t inLine = mask & viewStyle.maskInLine;
        for (int i = 0; i < ViewStyle::MarkerCount; ++i) {
            if ((inLine & (1u << i)) && viewStyle.markers[static_cast<size_t>(i)].symbol != MarkerDefinition::SymbolNone)
                surface.fillRectangle(context.lineRect, viewStyle.markers[static_cast<size_t>(i)].back);
        }
    }
}

void LinePainter::paintRunBackgrounds(LinePaintContext& context, uint8_t part)
{
    ViewStyle& viewStyle = *context.viewStyle;
    const bool textView = host_->contentKind() == 1;
    const bool reversed = host_->contentKind() == 2 && host_->reversedScreen();
    const uint32_t lineIdx = lineIndex(context.displayLine);
    TextStyle* markerStyle = host_->schemeStyle("line.columnMarker");
    const bool markerBackground = viewStyle.columnMarkerVisible
                                  && viewStyle.columnMarkerStyle == Tovik::BackgroundMarker
                                  && !viewStyle.columnMarkerColumns.empty() && markerStyle->definesBackground();

    MergedFill fill(*context.surface);
    LayoutPosition start = context.firstVisible;
    for (const PaintSegment& segment : context.segments) {
        const LayoutPosition segmentStart = start;
        start = segment.end;
        if (segment.part != part)
            continue;
        Window::Rectangle r{segment.xStart, context.lineRect.top, segment.xEnd, context.lineRect.bottom};
        if (textView) {
            r.top += inset;
            r.bottom -= inset;
        }
        if (markerBackground && segmentStart.position >= context.markerColumnPosition())
            fill.add(r, markerStyle->background(0));

        TextStyle* style = segment.style ? segment.style : host_->schemeStyle("text.default");
        const uint32_t hash = tokenHash(segment.text.toUtf8());
        QColor colour;
        if (segment.kind == PaintSegment::Text && context.isFixedWidth()) {
            if (segment.part == 1) {
                if (context.rangeSelected(segmentStart, segment.end))
                    colour = host_->schemeStyle("text.selection")->decorationBackground(0);
            } else if (viewStyle.alternatingHexColumnColors) {
                const int64_t offset = segment.end.position - context.lineStart + (segment.end.virtualSpace == 0 ? 1 : 0);
                colour = host_->schemeStyle("hex.column")->background(static_cast<uint32_t>(offset));
            }
        }
        if (style->definesBackground())
            colour = style->background(hash);
        if (reversed)
            colour = style->foreground(hash);
        if (segment.attribute != 0) {
            if (segment.attribute & 0x80u) {
                colour = attributeForeground(segment.attribute, viewStyle);
                if (!colour.isValid())
                    colour = reversed ? style->background(hash) : style->foreground(hash);
            } else {
                const QColor back = attributeBackground(segment.attribute, viewStyle);
                if (back.isValid())
                    colour = back;
            }
        }
        if (colour.isValid())
            fill.add(r, colour);
    }

    if (part == 0 && context.endsDocLine && context.nextLineStart > context.lineStart) {
        TextStyle* last = viewStyle.styleAt(context.nextLineStart - 1);
        if (last && last->decorationStyle() == kLineEndingBackground && last->definesDecorationBackground()) {
            const double left = context.segments.empty() ? context.lineRect.left : context.segments.back().xEnd;
            Window::Rectangle r{left, context.lineRect.top, context.lineRect.right, context.lineRect.bottom};
            if (textView) {
                r.top += inset;
                r.bottom -= inset;
            }
            fill.add(r, last->decorationBackground(lineIdx));
        }
    }
    fill.flush();
    (void)kLineBackground;
}

void LinePainter::paintCaretLine(LinePaintContext& context)
{
    ViewStyle& viewStyle = *context.viewStyle;
    if (!viewStyle.highlightCaretLine || host_->hidesSelection() || host_->caretDisplayLine() != context.displayLine)
        return;
    TextStyle* highlight = host_->schemeStyle("line.highlight");
    if (!highlight->definesBackground())
        return;
    Window::Rectangle r = context.lineRect;
    r.left -= viewStyle.leftMarginWidth;
    context.surface->fillRectangle(r, highlight->background(lineIndex(context.displayLine)));
}

void LinePainter::removePaintLayers(LinePaintContext& context)
{
    for (const char* name : kPaintLayers)
        context.document->removeDecorationLayer(name);
}
