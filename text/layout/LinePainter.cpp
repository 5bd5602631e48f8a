/*
 * Draws an editor's rows by stacking fills, decorations, text and carets in a fixed order, so a
 * later step covers an earlier one. paintLine builds a context with its segments, then writes
 * bracket pairs, the hot spot, matches and decorated tokens into temporary decoration layers on
 * the document. The drawing steps read those layers back: whole-row colours with the background,
 * boxes before the selection, decoration lines after the text. The member styleLayer_ ties the
 * filling step to the background step, so filling must come first. Margins and the area below the
 * last row have entry points that use neither segments nor layers.
 */
#include "text/layout/LinePainter.h"

#include "text/document/Document.h"
#include "text/document/MatchScanner.h"
#include "text/layout/BoxPainter.h"
#include "text/layout/CaretPainter.h"
#include "text/layout/DecorationLine.h"
#include "text/layout/DecorationStyle.h"
#include "text/layout/DisplayLineModel.h"
#include "text/layout/GuidePainter.h"
#include "text/layout/LayoutColorScheme.h"
#include "text/layout/LineLayoutHost.h"
#include "text/layout/LinePaintContext.h"
#include "text/layout/LinePaintHost.h"
#include "text/layout/MarginPaintHost.h"
#include "text/layout/MarginPainter.h"
#include "text/layout/PaintSegmentBuilder.h"
#include "text/layout/ScrollState.h"
#include "text/layout/SelectionPaintHost.h"
#include "text/layout/SelectionPainter.h"
#include "text/layout/Surface.h"
#include "text/layout/TextRunPainter.h"
#include "text/layout/TextStyle.h"
#include "text/layout/ViewMargin.h"
#include "text/layout/ViewStyle.h"
#include "text/storage/DecorationLayers.h"
#include "text/storage/RunStyles.h"

#include <QByteArray>

#include <algorithm>
#include <cmath>

namespace {

// Decoration styles that colour a whole line or the part after its text.
constexpr uint8_t kLineBackground = 13;
constexpr uint8_t kLineEndingBackground = 14;

// The decoration layers filled while a line is painted; none may outlive it.
const char* const kPaintLayers[] = {"Caret", "Find", "HotSpot", "Mark", "Pair", "Style", "Sync", "SyncRange", "Text"};

// r must lie between 1 and 31: with 0 the right shift would be by 32, which is undefined for a
// 32-bit value.
uint32_t rotl(uint32_t x, int r)
{
    return (x << r) | (x >> (32 - r));
}

// The same 24-bit value is either a direct RGB colour or a palette number counted from 1. Without
// the rgb flag, 1 gives ansiPalette[0] and 16 gives ansiPalette[15], while 0 and 17 give an
// invalid colour, which callers take as a cue to fall back on the style's colour or paint nothing.
QColor attributeColour(uint32_t value, bool rgb, const ViewStyle& viewStyle)
{
    if (rgb)
        return QColor::fromRgb(static_cast<QRgb>(0xFF000000u | value));
    // The palette's own size is checked as well, so a palette with fewer than 16 entries is not
    // read past its end.
    if (value >= 1 && value <= 16 && static_cast<size_t>(value) <= viewStyle.ansiPalette.size())
        return viewStyle.ansiPalette[value - 1];
    return QColor();
}

// Keeps the low 32 bits of the line number, because the styles' colour lists are indexed by
// uint32_t; beyond 2^32 lines the index starts again at 0.
uint32_t lineIndex(int64_t displayLine)
{
    return static_cast<uint32_t>(displayLine & 0xFFFFFFFF);
}

// Fills rectangles left to right, joining neighbours of one colour into one fill.
class MergedFill {
public:
    explicit MergedFill(Surface& surface) : surface_(surface) {}
    // Fills of 0 to 10 and 10 to 25 in one colour become a single fill of 0 to 25. The edges are
    // compared as exact doubles, so neighbours join only when one's right edge is the very value
    // of the next one's left. A second fill over the same rectangle does not join, and is painted
    // on top of the first.
    void add(const Window::Rectangle& r, const QColor& colour)
    {
        if (pending_ && colour == colour_ && r.top == rect_.top && r.bottom == rect_.bottom && r.left == rect_.right) {
            rect_.right = r.right;
            return;
        }
        // The waiting fill goes out before the new one replaces it, which keeps overlapping fills
        // in the order they were added.
        flush();
        pending_ = true;
        rect_ = r;
        colour_ = colour;
    }
    // Callers must finish with this: there is no destructor to do it, so the last rectangle would
    // otherwise never reach the surface. An invalid colour is dropped here without painting.
    void flush()
    {
        if (pending_ && colour_.isValid())
            surface_.fillRectangle(rect_, colour_);
        pending_ = false;
    }

private:
    Surface& surface_;
    // While this is set, rect_ and colour_ hold a fill that is not on the surface yet.
    bool pending_ = false;
    Window::Rectangle rect_;
    QColor colour_;
};

} // namespace

LinePainter::LinePainter() = default;

LinePainter::~LinePainter() = default;

// Empty text hashes to 0, and tokens that agree in their first 512 bytes get the same value
// however they go on.
uint32_t LinePainter::tokenHash(const QByteArray& text)
{
    uint32_t h = 0;
    const int n = std::min(text.size(), 512);
    for (int i = 0; i < n; ++i) {
        // Going through signed char extends the sign the same way whether or not the platform's
        // plain char is signed: byte 0xE9 becomes 0xFFFFFFE9 everywhere, so colours do not differ
        // between platforms.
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

// The value sits in bits 14 to 37 of the word, 18 bits from the low half and 6 from the high half,
// and bit 38 marks it as RGB. For example, 0x8000 is 2 << 14, so it yields value 2 and
// ansiPalette[1].
QColor LinePainter::attributeForeground(uint64_t attribute, const ViewStyle& viewStyle)
{
    const uint32_t low = static_cast<uint32_t>(attribute & 0xFFFFFFFFu);
    const uint32_t high = static_cast<uint32_t>(attribute >> 32);
    const uint32_t value = (low >> 14) | ((high & 0x3Fu) << 18);
    return attributeColour(value, (high & 0x40u) != 0, viewStyle);
}

// The background follows directly after the foreground's bits: the value in bits 39 to 62 and the
// RGB flag in bit 63.
QColor LinePainter::attributeBackground(uint64_t attribute, const ViewStyle& viewStyle)
{
    const uint32_t high = static_cast<uint32_t>(attribute >> 32);
    const uint32_t value = (high >> 7) & 0xFFFFFFu;
    return attributeColour(value, (high & 0x80000000u) != 0, viewStyle);
}

// Paints in three layers: one fill up to the text start, then the columns whose margin type has a
// background of its own, then the contents row by row. Zero column width or an uninitialised
// surface ends it early.
void LinePainter::paintMargins(Surface& surface, ViewStyle& viewStyle, const Window::Rectangle& paintRect)
{
    if (!host_ || !marginHost_ || viewStyle.fixedColumnWidth <= 0 || !surface.isInitialised())
        return;
    // At least 1, since the first row is found by dividing by it and the loop below advances by
    // it.
    const double lineHeight = std::max(1, viewStyle.lineHeight);
    const double marginWidth = viewStyle.fixedColumnWidth;
    // The padding before the text goes with the margins' fill.
    const double textStart = std::max<double>(marginWidth, viewStyle.textStart);
    // Clipped to the strip between x 0 and the text start, so a repaint that touches only the text
    // leaves an empty area and returns below.
    const Window::Rectangle area{std::max(0.0, paintRect.left), paintRect.top, std::min(textStart, paintRect.right),
                                 paintRect.bottom};
    if (area.left >= area.right || area.top >= area.bottom)
        return;

    const QColor back = viewStyle.backgroundColor(host_->contentKind());
    if (back.isValid())
        surface.fillRectangle(area, back);
    double x = 0.0;
    // A margin's column takes in its paddings, as the text start does.
    for (const ViewMargin& margin : viewStyle.margins) {
        if (!margin.isShown())
            continue;
        const double width = margin.totalWidth();
        // A margin of unknown type has no key, so it keeps the margin fill.
        if (const char* key = MarginPainter::marginKey(margin.type())) {
            TextStyle* style = host_->schemeStyle(key);
            if (style->definesBackground())
                surface.fillRectangle(Window::Rectangle{x, area.top, x + width, area.bottom}, style->background(0));
        }
        // Moves on past every shown margin, with or without a key, so that the columns after it
        // keep their place.
        x += width;
    }

    // Finds the first row that meets the area. With rows 20 high and a top of 45, the row is 2 and
    // y is 40, so painting starts slightly above the area with the line two below the top one.
    const int64_t row = static_cast<int64_t>(std::floor(std::max(0.0, area.top) / lineHeight));
    const int64_t count = host_->displayLines()->displayLineCount();
    int64_t displayLine = (scroll_ ? scroll_->topLine() : 0) + row;
    double y = static_cast<double>(row) * lineHeight;
    const MarginPainter painter(*marginHost_);
    // Stops at the last display line even if the area reaches further down; the rows below it keep
    // just the fills made above.
    for (; y < area.bottom && displayLine < count; ++displayLine, y += lineHeight)
        painter.paintMarginLine(surface, viewStyle, displayLine, 0.0,
                                Window::Rectangle{0.0, y, marginWidth, y + lineHeight});
}

// The order of the calls is the stacking order on screen. From fillPaintLayers on there must be no
// early return, or the temporary layers would stay in the document after the line is done.
void LinePainter::paintLine(Surface& surface, ViewStyle& viewStyle, int64_t displayLine,
                            const Window::Rectangle& lineRect)
{
    if (!host_)
        return;
    // Shared by all the steps below and gone when this method returns, so none of them may keep a
    // pointer to it.
    LinePaintContext context(host_, &surface, &viewStyle, displayLine, lineRect);
    // The run backgrounds already need the segments; the layers need the folded ranges.
    PaintSegmentBuilder::build(context);
    const bool fixedWidth = context.isFixedWidth();

    // Has to come before paintLineBackground, which goes through the document's decoration layers
    // and uses styleLayer_ to leave out the one filled from tokens.
    fillPaintLayers(context);
    paintLineBackground(context);
    paintRunBackgrounds(context, 0);
    // The caret line's highlight spans the whole row; the hex text column,
    // which shows its selection as a background, is painted over it.
    paintCaretLine(context);
    // Part 1 is the hex text column. Other views have their run backgrounds under the caret line's
    // highlight, and only a terminal's own colours are brought back over it.
    if (fixedWidth)
        paintRunBackgrounds(context, 1);
    else if (host_->contentKind() == 2 && host_->caretDisplayLine() == context.displayLine)
        paintHostBackgrounds(context);

    // Pass 1 goes under the selection and the text; pass 0 of the same layers follows once the
    // text is drawn.
    drawDecorations(context, 1);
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
        // A row either ends its document line or is wrapped, so at most one of the line end and
        // the wrap symbol is painted.
        if (viewStyle.eolVisible && context.endsDocLine)
            TextRunPainter::paintLineEnds(context);
        if (viewStyle.wrapSymbolVisible && !context.endsDocLine)
            TextRunPainter::paintWrapSymbol(context);
    }

    drawDecorations(context, 0);
    CaretPainter::paintCarets(context);
    TextRunPainter::paintPreedit(context);
    CaretPainter::paintPreeditCaret(context);
    removePaintLayers(context);
}

// Uses the default text background rather than the line style, as there is no display line here to
// index a colour by. Column markers run on through the empty area except in fixed-width views.
void LinePainter::paintBelowLastLine(Surface& surface, ViewStyle& viewStyle, const Window::Rectangle& rect)
{
    if (!host_)
        return;
    surface.fillRectangle(rect, host_->schemeStyle("text.default")->background(0));
    if (!host_->displayLines()->isFixedWidth())
        GuidePainter::drawColumnMarkers(surface, viewStyle, *host_, rect);
}

// Stacks up to four fills over the row: the base colour, then markers, then tokens, then
// decoration runs. Where several apply, the last one painted is the one seen.
void LinePainter::paintLineBackground(LinePaintContext& context)
{
    Surface& surface = *context.surface;
    ViewStyle& viewStyle = *context.viewStyle;
    if (host_->contentKind() == 2 && host_->reversedScreen()) {
        surface.fillRectangle(context.lineRect, viewStyle.backgroundColor(2));
    } else {
        TextStyle* line = host_->schemeStyle("line.background");
        // With alternating colours the line number picks the entry, otherwise entry 0 is used for
        // each line.
        const QColor colour = line->background(viewStyle.alternatingLineColors ? lineIndex(context.displayLine) : 0);
        if (colour.isValid())
            surface.fillRectangle(context.lineRect, colour);
    }

    // A row past the end has no document line behind it, so it gets the base colour and no marker
    // or token lookups.
    if (context.displayLine >= context.displayLines->displayLineCount())
        return;
    // Bit i stands for marker i, which is why the loops below test 1u << i.
    const uint32_t mask = context.document->markerMask(context.docLine);
    bool drawn = false;
    for (int i = 0; i < ViewStyle::MarkerCount; ++i) {
        if ((mask & (1u << i)) && viewStyle.markers[static_cast<size_t>(i)].symbol
                                      == MarkerDefinition::SymbolLineBackground) {
            // Markers are filled in rising order, so the highest-numbered one on the line covers
            // the others.
            surface.fillRectangle(context.lineRect, viewStyle.markers[static_cast<size_t>(i)].back);
            drawn = true;
        }
    }
    // Other markers colour the row only when no line-background marker did. A mask of 0x6 with a
    // maskInLine of 0x4 leaves 0x4, so only marker 2 is considered, and then only if it has a
    // symbol.
    if (!drawn) {
        const uint32_t inLine = mask & viewStyle.maskInLine;
        for (int i = 0; i < ViewStyle::MarkerCount; ++i) {
            if ((inLine & (1u << i)) && viewStyle.markers[static_cast<size_t>(i)].symbol != MarkerDefinition::SymbolNone)
                surface.fillRectangle(context.lineRect, viewStyle.markers[static_cast<size_t>(i)].back);
        }
    }
    paintTokenLineBackgrounds(context);
    paintDecorationLineBackgrounds(context);
}

// Goes through the tokens from the line's start to the next line's start and fills the whole row
// for each whose style asks for it, so the last such token decides the colour. Documents without a
// lexer and empty ranges return at once.
void LinePainter::paintTokenLineBackgrounds(LinePaintContext& context)
{
    Document* document = context.document;
    if (!document->hasLexer() || context.nextLineStart <= context.lineStart)
        return;
    // Walking every token of a minified line of megabytes at each paint is
    // seconds a key; most schemes colour no line by a token.
    LayoutColorScheme* scheme = context.viewStyle->colorScheme();
    // The walk is skipped only when the scheme can rule such a style out. With no scheme, or in a
    // document that carries attributes, the tokens are still examined.
    if (scheme && !document->attributes() && !scheme->scopeStylesUse(kLineBackground))
        return;
    const uint32_t lineIdx = lineIndex(context.displayLine);
    const int32_t lastRun = document->styleRunFromPosition(context.nextLineStart);
    for (int32_t run = document->styleRunFromPosition(context.lineStart); run <= lastRun; ++run) {
        // A token that began on a line above colours this line too.
        int64_t start = std::max(document->styleRunStart(run), context.lineStart);
        // When skipFolded reports a fold, the run is looked up again from start, which it takes by
        // pointer; this avoids stepping through the folded tokens one at a time.
        if (context.skipFolded(&start)) {
            run = document->styleRunFromPosition(start);
            if (run > lastRun)
                break;
            start = std::max(document->styleRunStart(run), context.lineStart);
        }
        LayoutPosition at;
        at.position = start;
        if (!context.isOnLine(at))
            continue;
        TextStyle* style = context.viewStyle->styleAt(start);
        if (style && style->decorationStyle() == kLineBackground)
            context.surface->fillRectangle(context.lineRect, style->decorationBackground(lineIdx));
    }
}

// Does for decoration runs what paintTokenLineBackgrounds does for tokens. Layers are taken in
// paint order, so a later layer's colour covers an earlier one's.
void LinePainter::paintDecorationLineBackgrounds(LinePaintContext& context)
{
    DecorationLayers* layers = context.document->decorations();
    if (!layers || context.nextLineStart <= context.lineStart)
        return;
    const uint32_t lineIdx = lineIndex(context.displayLine);
    const int64_t from = context.lineStart;
    const int64_t to = context.nextLineStart;
    for (Uint32SkipRunStyles* layer : layers->paintOrder()) {
        // Tokens colour their lines by their own step, from the whole line
        // rather than its visible part, and by the style itself where the
        // layer's key could only name the default style.
        if (layer == styleLayer_)
            continue;
        const int32_t lastRun = layer->runFromPosition(to);
        for (int32_t run = layer->runFromPosition(from); run <= lastRun; ++run) {
            int64_t start = layer->runStart(run);
            if (context.skipFolded(&start)) {
                run = layer->runFromPosition(start);
                if (run > lastRun)
                    break;
                start = layer->runStart(run);
            }
            const uint32_t value = layer->valueOfRun(run);
            // A run's value carries both the decoration style and the name of the scheme style;
            // only runs with the whole-line style go on.
            if (DecorationLayers::indicatorOfValue(value) != kLineBackground)
                continue;
            // Runs that only touch the line's ends belong to the lines beside it.
            const int64_t end = layer->runEnd(run);
            // For a line from 100 to 150, a run ending at 100 or starting at 150 is passed over,
            // while one from 149 to 150 still colours the row.
            if (end <= from || start >= to)
                continue;
            const QByteArray key = layers->layerNameOfValue(value);
            if (!key.isEmpty())
                context.surface->fillRectangle(context.lineRect,
                                               host_->schemeStyle(key)->decorationBackground(lineIdx));
        }
    }
}

// Chooses one colour per segment of the given part by letting later rules overwrite earlier ones:
// hex column, style background, the style's foreground on a reversed screen, visible white space,
// attribute, and last the selection in the hex text column. Changing the order of these blocks
// changes which colour wins. An invalid result leaves what is already painted visible.
void LinePainter::paintRunBackgrounds(LinePaintContext& context, uint8_t part)
{
    ViewStyle& viewStyle = *context.viewStyle;
    const bool textView = host_->contentKind() == 1;
    const bool reversed = host_->contentKind() == 2 && host_->reversedScreen();
    const uint32_t lineIdx = lineIndex(context.displayLine);
    TextStyle* markerStyle = host_->schemeStyle("line.columnMarker");
    TextStyle* whiteSpace = host_->schemeStyle("text.whiteSpace");
    const bool markerBackground = viewStyle.columnMarkerVisible
                                  && viewStyle.columnMarkerStyle == Tovik::BackgroundMarker
                                  && !viewStyle.columnMarkerColumns.empty() && markerStyle->definesBackground();

    MergedFill fill(*context.surface);
    for (size_t i = 0; i < context.segments.size(); ++i) {
        const PaintSegment& segment = context.segments[i];
        if (segment.part != part)
            continue;
        const LayoutPosition segmentStart = context.segmentStart(i);
        Window::Rectangle r{segment.xStart, context.lineRect.top, segment.xEnd, context.lineRect.bottom};
        // With an inset of 1, a row from 40 to 60 gets run backgrounds from 41 to 59.
        if (textView) {
            r.top += inset;
            r.bottom -= inset;
        }
        // Added ahead of the token's own fill, so a token with a background covers the marker
        // colour and one without lets it show.
        if (markerBackground && segmentStart.position >= context.markerColumnPosition())
            fill.add(r, markerStyle->background(0));

        TextStyle* style = segment.style ? segment.style : host_->schemeStyle("text.default");
        // Gives the entry in the style's colour lists, so one hash serves both the foreground and
        // the background lookups below.
        const uint32_t hash = context.tokenHashAt(style, segmentStart.position);
        // Visible white space is marked with a background of its own, which
        // the token's background would only paint over again.
        QColor whiteSpaceColour;
        if (whiteSpace->definesBackground()
            && TextRunPainter::whiteSpaceVisible(context, segment, segmentStart.position)) {
            whiteSpaceColour = whiteSpace->background(context.tokenHashAt(whiteSpace, segmentStart.position));
            fill.add(r, whiteSpaceColour);
        }
        QColor colour;
        const bool hexText = segment.kind == PaintSegment::Text && context.isFixedWidth();
        if (hexText && segment.part == 0 && viewStyle.alternatingHexColumnColors) {
            // The column number is counted from the row's first byte. With lineStart 100 and a
            // segment ending at 103, the offset is 4 when the end has no virtual space and 3 when
            // it has some.
            const int64_t offset = segment.end.position - context.lineStart + (segment.end.virtualSpace == 0 ? 1 : 0);
            colour = host_->schemeStyle("hex.column")->background(static_cast<uint32_t>(offset));
        }
        if (style->definesBackground())
            colour = style->background(hash);
        // On a reversed screen the style's foreground serves as the background, replacing any
        // background taken just above.
        if (reversed)
            colour = style->foreground(hash);
        if (whiteSpaceColour.isValid())
            colour = whiteSpaceColour;
        // Zero means that the segment has no attribute, and the style's colours stand.
        if (segment.attribute != 0) {
            // Bit 0x80 marks inverse text, whose background is the attribute's foreground. If that
            // is the default colour, the style supplies it: normally its foreground, but its
            // background on a reversed screen, where the two are already exchanged.
            if (segment.attribute & 0x80u) {
                colour = attributeForeground(segment.attribute, viewStyle);
                if (!colour.isValid())
                    colour = reversed ? style->background(hash) : style->foreground(hash);
            } else {
                const QColor back = attributeBackground(segment.attribute, viewStyle);
                // A default background is invalid and leaves the colour chosen so far.
                if (back.isValid())
                    colour = back;
            }
        }
        // The selection box covers only the digits; the text column shows it
        // as a fill, which no style or attribute colour may hide.
        if (hexText && segment.part == 1 && context.rangeSelected(segmentStart, segment.end))
            colour = host_->schemeStyle("text.selection")->decorationBackground(0);
        if (colour.isValid())
            fill.add(r, colour);
    }

    // The last character of the document line can colour the rest of the row after the text. Only
    // the row that ends the document line does this, and the length check keeps the lookup at
    // nextLineStart - 1 within the line.
    if (part == 0 && context.endsDocLine && context.nextLineStart > context.lineStart) {
        TextStyle* last = viewStyle.styleAt(context.nextLineStart - 1);
        if (last && last->decorationStyle() == kLineEndingBackground && last->definesDecorationBackground()) {
            // Starts where the last segment ends, or at the row's left edge when there are no
            // segments.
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
}

// Applies only to the row that holds the caret, and not while the host hides the selection. A
// highlight style without a background paints nothing.
void LinePainter::paintCaretLine(LinePaintContext& context)
{
    ViewStyle& viewStyle = *context.viewStyle;
    if (!viewStyle.highlightCaretLine || host_->hidesSelection() || host_->caretDisplayLine() != context.displayLine)
        return;
    TextStyle* highlight = host_->schemeStyle("line.highlight");
    if (!highlight->definesBackground())
        return;
    // From left of the text padding, so that the caret before the first
    // character sits on the highlight too.
    Window::Rectangle r = context.lineRect;
    // With a left margin of 4, a text start of 56 and a fixed column width of 50, the left edge
    // moves by 4 + 6 = 10. The lower bound of 0 covers a text start that lies inside the fixed
    // columns.
    r.left -= viewStyle.leftMarginWidth + std::max(0, viewStyle.textStart - viewStyle.fixedColumnWidth);
    context.surface->fillRectangle(r, highlight->background(lineIndex(context.displayLine)));
}

// Repeats the attribute rules of paintRunBackgrounds, and the two must stay in step or a
// terminal's colours would change when the caret enters a row. Segments without an attribute are
// left out, so the highlight replaces their style's background.
void LinePainter::paintHostBackgrounds(LinePaintContext& context)
{
    if (!context.document->attributes())
        return;
    const bool reversed = host_->reversedScreen();
    MergedFill fill(*context.surface);
    for (size_t i = 0; i < context.segments.size(); ++i) {
        const PaintSegment& segment = context.segments[i];
        if (segment.attribute == 0 || segment.part != 0)
            continue;
        QColor colour;
        if (segment.attribute & 0x80u) {
            colour = attributeForeground(segment.attribute, *context.viewStyle);
            if (!colour.isValid()) {
                TextStyle* style = segment.style ? segment.style : host_->schemeStyle("text.default");
                const uint32_t hash = context.tokenHashAt(style, context.segmentStart(i).position);
                colour = reversed ? style->background(hash) : style->foreground(hash);
            }
        } else {
            colour = attributeBackground(segment.attribute, *context.viewStyle);
        }
        // A default attribute background is invalid, so the highlight stays visible behind that
        // text.
        if (colour.isValid())
            fill.add({segment.xStart, context.lineRect.top, segment.xEnd, context.lineRect.bottom}, colour);
    }
    fill.flush();
}

namespace {

// Layers are made only when something is filled into them, so a line without
// pairs, matches or decorated styles costs no layer at all.
class PaintLayer {
public:
    // Drops any layer of the same name first, so ranges from an earlier fill cannot mix with the
    // new ones even if nothing is filled this time.
    PaintLayer(Document* document, const char* name) : document_(document), name_(name)
    {
        document_->removeDecorationLayer(name_);
    }
    // The end is exclusive: 10 to 14 decorates four positions. Empty or reversed ranges and the
    // null style are ignored before a layer is made.
    void fill(int64_t start, int64_t end, uint8_t style, const QByteArray& key)
    {
        if (style == DecorationNull || end <= start)
            return;
        if (!layer_)
            layer_ = document_->decorationLayer(name_, true);
        document_->decorate(layer_, start, end - start, style, key, QByteArray(), false);
    }
    // Null while nothing was filled.
    Uint32SkipRunStyles* layer() const { return layer_; }

private:
    Document* document_;
    QByteArray name_;
    // Owned by the document, not by this object. The layer outlives the PaintLayer that made it,
    // which is how the drawing steps come to find it, and it goes when removePaintLayers runs.
    Uint32SkipRunStyles* layer_ = nullptr;
};

} // namespace

// Writes the ranges that drawDecorations and the background step read back later. Pairs and the
// hot spot are left out in fixed-width views; matches and token styles have their own steps.
void LinePainter::fillPaintLayers(LinePaintContext& context)
{
    const int64_t first = context.firstVisible.position;
    const int64_t last = context.lastVisible.position;
    const LineLayoutHost* layoutHost = context.displayLines->layoutHost();
    if (!context.isFixedWidth() && layoutHost) {
        const QByteArray pairKey = layoutHost->bracketStyleKey().toUtf8();
        const uint8_t pairStyle = host_->schemeStyle(pairKey)->decorationStyle();
        const auto pairs = layoutHost->bracketRanges();
        if (!pairs.empty() && pairStyle != DecorationNull) {
            PaintLayer layer(context.document, "Pair");
            for (const auto& pair : pairs) {
                // Leaving the loop here relies on the pairs being ordered by their start: once one
                // begins after the visible part, none that follow can reach it.
                if (pair.first > last)
                    break;
                if (pair.second >= first)
                    layer.fill(pair.first, pair.second, pairStyle, pairKey);
            }
        }
        const auto hotSpot = layoutHost->hotSpot();
        const uint8_t hotStyle = host_->schemeStyle("text.hotSpot")->decorationStyle();
        // A -1 at either end means there is no hot spot.
        if (hotSpot.first != -1 && hotSpot.second != -1 && hotStyle != DecorationNull)
            PaintLayer(context.document, "HotSpot").fill(hotSpot.first, hotSpot.second, hotStyle, "text.hotSpot");
    }
    fillMatchLayers(context);
    fillStyleLayer(context);
}

// Copies each scanner's marks for the visible part and turns the marked runs into decorations. A
// slot without a scanner, or whose style has no decoration, makes no layer.
void LinePainter::fillMatchLayers(LinePaintContext& context)
{
    struct MatchLayer {
        const char* name;
        const char* key;
    };
    // The index is also the scanner's slot number, and the special cases for slots 0 and 2 below
    // depend on it, so the entries cannot be reordered on their own.
    static const MatchLayer kLayers[] = {{"Caret", "grep.mark"}, {"Mark", "grep.match"}, {"Find", "grep.match"}};
    Document* document = context.document;
    const int64_t first = context.firstVisible.position;
    const int64_t last = context.lastVisible.position;
    const std::vector<LinePaintHost::Range> scope = SelectionPaintHost::of(host_).searchScope();
    for (int slot = 0; slot < 3; ++slot) {
        // Matches of the word at the caret mean nothing among hex digits.
        if (slot == 0 && context.isFixedWidth())
            continue;
        MatchScanner* scanner = document->matchScanner(slot);
        const uint8_t style = host_->schemeStyle(kLayers[slot].key)->decorationStyle();
        if (!scanner || style == DecorationNull)
            continue;
        Uint8SkipRunStyles marks;
        scanner->copyMarks(first, last, &marks);
        PaintLayer layer(document, kLayers[slot].name);
        const int32_t lastRun = marks.runFromPosition(last);
        for (int32_t run = marks.runFromPosition(first); run <= lastRun; ++run) {
            int64_t start = marks.runStart(run);
            if (context.skipFolded(&start)) {
                run = marks.runFromPosition(start);
                if (run > lastRun)
                    break;
            }
            // Only the low four bits tell a match: 0x12 counts, 0x10 does not.
            if ((marks.valueOfRun(run) & 0x0F) == 0)
                continue;
            const int64_t end = marks.runEnd(run);
            // With a search scope set, a find match must lie wholly inside one of its ranges. For
            // a scope of 100 to 200, a match from 195 to 205 is dropped, while one from 190 to 200
            // is kept.
            if (slot == 2 && !scope.empty()) {
                const bool inside = std::any_of(scope.begin(), scope.end(), [&](const LinePaintHost::Range& r) {
                    return r.start().position <= start && end <= r.end().position;
                });
                if (!inside)
                    continue;
            }
            layer.fill(start, end, style, kLayers[slot].key);
        }
    }
}

// Gives each visible token with a decorated style a range in the layer, keyed by the style's name
// so that drawDecorations can look up its colours.
void LinePainter::fillStyleLayer(LinePaintContext& context)
{
    Document* document = context.document;
    ViewStyle& viewStyle = *context.viewStyle;
    const int64_t first = context.firstVisible.position;
    const int64_t last = context.lastVisible.position;
    // Cleared before the early return: the pointer left from the previous line refers to a layer
    // that has since been removed.
    styleLayer_ = nullptr;
    if (first < 0 || first >= document->length())
        return;
    PaintLayer layer(document, "Style");
    // The visible part may end at the document's end, where there is no character to look up; in a
    // document of length 50, a last position of 50 becomes 49.
    const int32_t lastRun = document->styleRunFromPosition(std::min(last, document->length() - 1));
    for (int32_t run = document->styleRunFromPosition(first); run <= lastRun; ++run) {
        int64_t start = document->styleRunStart(run);
        if (context.skipFolded(&start)) {
            run = document->styleRunFromPosition(start);
            if (run > lastRun)
                break;
        }
        TextStyle* style = viewStyle.styleAt(start);
        if (!style || style->decorationStyle() == DecorationNull)
            continue;
        QByteArray name = viewStyle.styleName(style);
        // drawDecorations skips runs with an empty key, so a style without a name needs this one
        // to be drawn at all.
        if (name.isEmpty())
            name = QByteArrayLiteral("text.default");
        layer.fill(start, document->styleRunEnd(run), style->decorationStyle(), name);
    }
    // Stays null if no token was decorated, and then no layer is left out by
    // paintDecorationLineBackgrounds.
    styleLayer_ = layer.layer();
}

// Runs twice per line over the same layers, with pass deciding what drawDecoratedRange really
// draws. Besides the temporary layers it covers all others in the document's paint order.
void LinePainter::drawDecorations(LinePaintContext& context, int pass)
{
    DecorationLayers* layers = context.document->decorations();
    if (!layers)
        return;
    const int64_t first = context.firstVisible.position;
    const int64_t last = context.lastVisible.position;
    for (Uint32SkipRunStyles* layer : layers->paintOrder()) {
        const int32_t lastRun = layer->runFromPosition(last);
        for (int32_t run = layer->runFromPosition(first); run <= lastRun; ++run) {
            int64_t start = layer->runStart(run);
            if (context.skipFolded(&start)) {
                run = layer->runFromPosition(start);
                if (run > lastRun)
                    break;
            }
            const uint32_t value = layer->valueOfRun(run);
            // Value 0 is an undecorated stretch between decorations.
            if (value == 0)
                continue;
            const QByteArray key = layers->layerNameOfValue(value);
            if (key.isEmpty())
                continue;
            TextStyle* style = host_->schemeStyle(key);
            // The run's end may lie well past this row; cutting the range to the row is left to
            // drawDecoratedRange.
            drawDecoratedRange(context, start, layer->runEnd(run),
                               static_cast<uint8_t>(DecorationLayers::indicatorOfValue(value)),
                               style->decorationForeground(0), style->decorationBackground(0), pass);
        }
    }
}

// Sorts a range into one of three kinds: boxes and backgrounds, drawn in pass 1, and everything
// else, drawn as a line in pass 0. A range that touches hidden text is not drawn at all.
void LinePainter::drawDecoratedRange(LinePaintContext& context, int64_t start, int64_t end, uint8_t style,
                                     const QColor& outline, const QColor& fill, int pass)
{
    // Line backgrounds belong to the line background step.
    if (style == DecorationNull || style == DecorationHidden || style == DecorationLineBackground
        || style == DecorationLineEndingBackground)
        return;
    if (context.displayLines->rangeTouchesHidden(start, end))
        return;
    LinePaintHost::Range range;
    range.anchor.position = start;
    range.caret.position = end;
    // Counts on all box styles being numbered without a gap from DecorationBox to
    // DecorationDottedBox. Boxes get the whole range rather than the clipped one, so this must
    // stay ahead of clipRange.
    if (style >= DecorationBox && style <= DecorationDottedBox) {
        if (pass == 1)
            BoxPainter::drawBox(context, range, style, outline, fill, inset);
        return;
    }
    const LinePaintHost::Range clipped = context.clipRange(range);
    if (clipped.start().position < 0 || clipped.empty())
        return;
    const Window::Rectangle& lineRect = context.lineRect;
    const double ascent = context.viewStyle->ascent;
    const double left = context.xOfPosition(clipped.start());
    const double right = context.xOfPosition(clipped.end());
    // The strip for decoration lines runs from 1 below the baseline to 1 above the row's bottom,
    // but is at least 2 high. With top 0 and ascent 15, a bottom of 20 gives 16 to 19, and a
    // bottom of 17 gives 16 to 18.
    const Window::Rectangle band{left, lineRect.top + ascent + 1.0, right,
                                 std::max(lineRect.bottom - 1.0, lineRect.top + ascent + 3.0)};
    if (style == DecorationBackground) {
        if (pass == 1 && fill.isValid())
            context.surface->drawRoundedBox(Window::Rectangle{left, lineRect.top, right, lineRect.bottom}, 0, fill,
                                            fill, 0);
        return;
    }
    // Lines belong to pass 0, over the text, and need a valid foreground colour.
    if (pass != 0 || !outline.isValid())
        return;
    const LayoutColorScheme* scheme = context.viewStyle->colorScheme();
    // Thickness follows the zoom and the scheme's scale, which counts as 1 when no scheme is set.
    const double thickness = DecorationLine::thickness(context.viewStyle->zoom(), scheme ? scheme->scale() : 1.0);
    DecorationLine::draw(*context.surface, style, band, lineRect, outline, thickness);
}

// Works from the list of names, so a layer filled under a name missing from kPaintLayers would
// remain in the document. styleLayer_ is not cleared here and must not be used until
// fillStyleLayer sets it again for the next line.
void LinePainter::removePaintLayers(LinePaintContext& context)
{
    for (const char* name : kPaintLayers)
        context.document->removeDecorationLayer(name);
}
