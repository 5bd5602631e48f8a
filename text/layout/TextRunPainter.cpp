/*
 * Paints the text of one display line from the segments PaintSegmentBuilder puts into the context:
 * the runs of a part, the line-end boxes, the wrap symbol and the input-method composition.
 * paintText joins neighbouring segments into runs, picks one colour per run and sends it to a
 * control box, a fold box, box-drawing shapes or plain text. Methods that read segments call the
 * builder themselves, so none relies on another having run. The scheme's TextStyle objects are
 * shared, and drawing attributed text changes their fonts.
 */
#include "text/layout/TextRunPainter.h"

#include "text/document/Document.h"
#include "text/layout/BoxDrawing.h"
#include "text/layout/BoxPainter.h"
#include "text/layout/CaretPainter.h"
#include "text/layout/DecorationLine.h"
#include "text/layout/DisplayLineModel.h"
#include "text/layout/LinePaintContext.h"
#include "text/layout/LinePainter.h"
#include "text/layout/PaintSegmentBuilder.h"
#include "text/layout/PaintSegmentRun.h"
#include "text/layout/SelectionPaintHost.h"
#include "text/layout/CharacterMarks.h"
#include "text/layout/TextRunHost.h"
#include "text/layout/TextStyle.h"
#include "text/layout/ViewStyle.h"

#include <QColor>
#include <QFont>
#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace {

// Bits of a segment's attribute word. The same word also goes to LinePainter, which derives the
// text and background colours from it, so these masks cover just part of it.
constexpr uint64_t kBold = 0x04;
constexpr uint64_t kLight = 0x08;
constexpr uint64_t kUnderline = 0x20;
constexpr uint64_t kBlink = 0x40;
constexpr uint64_t kInverse = 0x80;
constexpr uint64_t kHidden = 0x100;
constexpr uint64_t kStrikeOut = 0x200;
constexpr uint64_t kOverline = 0x400;
constexpr uint64_t kDoubleUpper = 0x1000;
constexpr uint64_t kDoubleLower = 0x2000;

// Fonts whose weight is below this look thin enough to need a second stroke.
constexpr int kBoldWeight = 58;

// The result is a shared style object, not a copy: a change to its font shows in later segments
// that use the same style.
TextStyle* styleOf(const LinePaintContext& context, const PaintSegment& segment)
{
    return segment.style ? segment.style : context.editor->schemeStyle("text.default");
}

// The font comes from the control-character style, but the colours come from the style of the text
// around it, so the box matches its run.
void drawControlBox(LinePaintContext& context, double xStart, double xEnd, const QString& name, TextStyle* style)
{
    TextStyle* control = context.editor->schemeStyle("text.controlChar");
    CharacterMarks::drawControlBox(*context.surface, xStart, xEnd, context.lineRect, context.viewStyle->ascent,
                                     context.viewStyle->descent, control->font(), name, style->foreground(0),
                                     style->background(0));
}

// A tab gets an arrow and whatever else arrives gets a dot, so callers must first check with
// whiteSpaceVisible that the segment starts with a tab or a space. A scheme that defines no
// foreground for white space turns the marks off.
void drawWhiteSpaceMark(LinePaintContext& context, const PaintSegment& segment)
{
    TextStyle* white = context.editor->schemeStyle("text.whiteSpace");
    if (!white->definesForeground() || segment.text.isEmpty())
        return;
    const ViewStyle& viewStyle = *context.viewStyle;
    const QColor colour = white->foreground(0);
    if (segment.text.at(0) == QLatin1Char('\t')) {
        CharacterMarks::drawTabArrow(*context.surface, segment.xStart, segment.xEnd, context.lineRect,
                                       viewStyle.lineHeight, viewStyle.descent, colour);
    } else {
        context.surface->setPen(colour, 1.0, Qt::SolidLine);
        CharacterMarks::drawSpaceDot(*context.surface, segment.xStart, segment.xEnd, context.lineRect,
                                       viewStyle.lineHeight, viewStyle.spaceWidth, colour);
    }
}

// Carries the character attributes that change the font onto the style's
// font; every attributed segment sets all three.
void applyFontAttributes(TextStyle* style, uint64_t attribute)
{
    // Cleared bits are written too, because the style is shared: otherwise a strike-out set for
    // one segment would carry over to the next one.
    style->setStrikeOut((attribute & kStrikeOut) != 0);
    style->setOverline((attribute & kOverline) != 0);
    style->setUnderline((attribute & kUnderline) != 0);
}

// An underline of its own colour is drawn apart from the text, where and
// as thick as the font would draw it.
void drawColouredUnderline(LinePaintContext& context, const Surface::Rectangle& rect, double baseline,
                           const QFont& font, const QColor& colour)
{
    // With a baseline at 15, an underline position of 1.2 rounds up to 2 and a line width of 0.8
    // to 1, so the line fills 17 to 18. The thickness is at least one pixel, and the lower edge is
    // cut at the row's bottom so that it does not run into the next row.
    const QFontMetricsF metrics(font);
    const double top = baseline + std::ceil(metrics.underlinePos());
    const double thickness = std::max(1.0, std::round(metrics.lineWidth()));
    context.surface->fillRectangle({rect.left, top, rect.right, std::min(top + thickness, rect.bottom)}, colour);
}

// A character on a grid whose glyph does not fill its cells keeps to them.
void drawTextIn(Surface& surface, bool fitted, const Surface::Rectangle& rect, const QFont& font, double baseline,
                const QString& text, const QColor& colour)
{
    if (fitted)
        surface.drawTextFitted(rect, font, baseline, text, colour);
    else
        surface.drawTextTransparent(rect, font, baseline, text, colour);
}

// Draws a run that starts at the first segment and ends at xEnd, taking attributes, underline and
// fitting from that first segment. A document without attributes takes the short way out.
// Otherwise the order matters: blink phase, font flags, coloured underline, ink test, then the
// glyphs.
void drawSegmentText(LinePaintContext& context, const PaintSegment& first, double xEnd, const QString& text,
                     TextStyle* style, const QColor& colour)
{
    Surface& surface = *context.surface;
    const Window::Rectangle& line = context.lineRect;
    const double baseline = line.top + context.viewStyle->ascent;
    const Surface::Rectangle rect{first.xStart, line.top, xEnd, line.bottom};
    if (context.document->attributes() == nullptr) {
        if (surface.hasInk(text, style->font()))
            drawTextIn(surface, first.fitted, rect, style->font(), baseline, text, colour);
        return;
    }
    const uint64_t attribute = first.attribute;
    if (attribute & kBlink) {
        const TextRunHost& host = TextRunHost::of(context.editor);
        // Reported before the phase is tested; if it came after the return, text in its hidden
        // phase would no longer ask for the blink timer that has to bring it back.
        host.noteBlinkingText();
        if (!host.blinkVisible())
            return;
    }
    applyFontAttributes(style, attribute);
    // A double-height row stretches its font's own underline with the text.
    const bool ownUnderline = (attribute & kUnderline) && first.underline != 0
                              && !(attribute & (kHidden | kDoubleUpper | kDoubleLower));
    if (ownUnderline) {
        // The font's own underline goes off first, or it would be drawn a second time in the text
        // colour. An underline value that yields no valid colour falls back to the text colour.
        style->setUnderline(false);
        QColor underline = LinePainter::attributeForeground(first.underline, *context.viewStyle);
        drawColouredUnderline(context, rect, baseline, style->font(), underline.isValid() ? underline : colour);
    }
    const QFont& font = style->font();
    // Tested after the font flags are set, since a blank run counts as ink when it is underlined
    // or struck out. The coloured underline is already drawn by now, so blanks keep it.
    if (!surface.hasInk(text, font))
        return;
    // Bold is imitated by drawing the text twice, the first time one pixel to the right. A font
    // already heavy enough skips this, and blinking text is thickened in the same way.
    if ((attribute & (kBold | kBlink)) && font.weight() < kBoldWeight) {
        const Surface::Rectangle shifted{rect.left + 1, rect.top, rect.right + 1, rect.bottom};
        drawTextIn(surface, first.fitted, shifted, font, baseline, text, colour);
    }
    if (attribute & (kDoubleUpper | kDoubleLower)) {
        // The ascent is passed without the line's top, because this call measures the baseline
        // from the rectangle's top, unlike the other text calls here.
        surface.drawTextDoubleHeight(rect, font, context.viewStyle->ascent, text, colour,
                                     (attribute & kDoubleUpper) != 0);
        return;
    }
    drawTextIn(surface, first.fitted, rect, font, baseline, text, colour);
}

bool holdsBoxDrawing(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return BoxDrawing::covers(c.unicode()); });
}

// A terminal's box-drawing and block characters are drawn as shapes that
// fill their cells, the rest of the run as text. The cells of a segment
// share its width.
void drawRunWithBoxDrawing(LinePaintContext& context, const std::vector<PaintSegment>& segments, size_t first,
                           size_t end, TextStyle* style, const QColor& colour)
{
    const Window::Rectangle& line = context.lineRect;
    // Shapes bypass drawSegmentText and its blink test, so the phase is looked up here for them.
    // The first segment's blink bit stands for the whole run.
    const bool hiddenBlink = (segments[first].attribute & kBlink) && context.document->attributes()
                             && !TextRunHost::of(context.editor).blinkVisible();
    for (size_t j = first; j < end; ++j) {
        const PaintSegment& segment = segments[j];
        if (!holdsBoxDrawing(segment.text)) {
            drawSegmentText(context, segment, segment.xEnd, segment.text, style, colour);
            continue;
        }
        // Three characters between x 10 and 34 get 8 pixels each, so the third starts at 26. The
        // text cannot be empty here, because an empty one holds no box-drawing character and was
        // handled above.
        const double cell = (segment.xEnd - segment.xStart) / segment.text.size();
        for (int k = 0; k < segment.text.size(); ++k) {
            const QChar c = segment.text.at(k);
            const double left = segment.xStart + k * cell;
            if (!BoxDrawing::covers(c.unicode())) {
                // The copy keeps the attributes, underline and fitting of its segment and changes
                // just the left edge, so a lone character is drawn by the same rules as a whole
                // run.
                PaintSegment piece = segment;
                piece.xStart = left;
                drawSegmentText(context, piece, left + cell, QString(c), style, colour);
            } else if (!hiddenBlink) {
                BoxDrawing::draw(*context.surface, {left, line.top, left + cell, line.bottom}, c.unicode(), colour);
            }
        }
    }
}

} // namespace

// Starts from the style's foreground, or its background on a reversed screen, then applies the
// attributes in order: inverse or explicit colour, light, hidden. Hidden comes last so that
// nothing can make the text visible again.
QColor TextRunPainter::textColour(const LinePaintContext& context, const PaintSegment& segment, int64_t start)
{
    TextStyle* style = styleOf(context, segment);
    const uint32_t hash = context.tokenHashAt(style, start);
    const bool reversed = context.editor->contentKind() == 2 && context.editor->reversedScreen();
    QColor colour = reversed ? style->background(hash) : style->foreground(hash);
    if (context.document->attributes() != nullptr) {
        const uint64_t attribute = segment.attribute;
        if (attribute & kInverse) {
            const QColor back = LinePainter::attributeBackground(attribute, *context.viewStyle);
            // Inverse on a reversed screen swaps twice and ends at the style's foreground again. A
            // background colour set by the attributes takes precedence over both.
            colour = back.isValid() ? back : (reversed ? style->foreground(hash) : style->background(hash));
        } else {
            const QColor fore = LinePainter::attributeForeground(attribute, *context.viewStyle);
            if (fore.isValid())
                colour = fore;
        }
        if (attribute & kLight)
            colour = colour.lighter(150);
        if (attribute & kHidden)
            colour = QColor(Qt::transparent);
    }
    return colour;
}

// Looks at the first character alone, so it expects white space to sit in segments of its own. The
// start is the segment's document position, which is compared with the indentation, the trailing
// space or the selection.
bool TextRunPainter::whiteSpaceVisible(LinePaintContext& context, const PaintSegment& segment, int64_t start)
{
    if (segment.text.isEmpty() || segment.kind == PaintSegment::ControlChar
        || segment.kind == PaintSegment::FoldedText)
        return false;
    const QChar c = segment.text.at(0);
    if (c != QLatin1Char('\t') && c != QLatin1Char(' '))
        return false;
    switch (context.viewStyle->whiteSpaceVisibility) {
    case Tovik::Anywhere:
        return true;
    case Tovik::LeadingPosition:
        return start < context.indentPosition();
    case Tovik::TrailingPosition:
        return start >= context.trailingSpaceStart();
    case Tovik::SelectedPosition:
        for (const LinePaintContext::Range& r : context.ranges) {
            // The end is exclusive: a selection from 5 to 8 marks the blanks at 5, 6 and 7, and an
            // empty one marks none.
            if (r.start().position <= start && start < r.end().position)
                return true;
        }
        return false;
    default:
        return false;
    }
}

void TextRunPainter::paintText(LinePaintContext& context, uint8_t part)
{
    PaintSegmentBuilder::build(context);
    const std::vector<PaintSegment>& segments = context.segments;
    const bool caretDrawn = SelectionPaintHost::of(context.editor).isCaretDrawn();
    const bool block = CaretPainter::caretShape(*context.editor, *context.viewStyle) == Tovik::BlockCaret;
    // Where each segment starts: the end of the one before it in its part.
    auto startOf = [&](size_t i) { return context.segmentStart(i); };
    // A null style of caret drawing, such as the hidden blink phase, makes this false everywhere,
    // so no segment is then treated as lying under the caret.
    auto underCaret = [&](size_t i) {
        return caretDrawn && context.caretAt(startOf(i), segments[i].part == 1);
    };

    size_t i = 0;
    while (i < segments.size()) {
        const PaintSegment& first = segments[i];
        if (first.part != part) {
            ++i;
            continue;
        }
        const bool caret = underCaret(i);
        // The end must lie beyond i: the last segment is read at end - 1, and the loop advances by
        // setting i to end.
        const size_t end = PaintSegmentRun::runEnd(segments, i, context.isFixedWidth(), underCaret);
        const PaintSegment& last = segments[end - 1];
        QString text = first.text;
        for (size_t j = i + 1; j < end; ++j)
            text += segments[j].text;
        const double xEnd = last.xEnd;
        TextStyle* style = styleOf(context, first);
        QColor colour = textColour(context, first, startOf(i).position);

        // The caret block is filled before the text is drawn, and the text on it takes the default
        // background colour to stand out. Filling later would cover the character.
        if (block && caret) {
            context.surface->fillRectangle({first.xStart, context.lineRect.top, xEnd, context.lineRect.bottom},
                                           CaretPainter::caretColor(*context.editor, *context.viewStyle));
            colour = context.editor->schemeStyle("text.default")->background(0);
        }

        switch (first.kind) {
        case PaintSegment::ControlChar:
            drawControlBox(context, first.xStart, xEnd, text, style);
            break;
        case PaintSegment::FoldedText: {
            TextStyle* folded = context.editor->schemeStyle("text.folded");
            const uint8_t decoration = folded->decorationStyle();
            // A fold style of 17 is kept, while 3 lies outside 15 to 18 and becomes 16, so a fold
            // gets a box whatever the scheme says.
            const uint8_t boxStyle = decoration >= 15 && decoration <= 18 ? decoration : 16;
            // The box holds the fold text: its hidden range may take in the
            // row's line end, whose x would lie past the text.
            BoxPainter::drawRowBox(context, first.xStart, xEnd, boxStyle, folded->decorationForeground(0),
                                   folded->decorationBackground(0), 1.0);
            break;
        }
        default:
            if (context.editor->contentKind() == 2 && holdsBoxDrawing(text))
                drawRunWithBoxDrawing(context, segments, i, end, style, colour);
            else
                drawSegmentText(context, first, xEnd, text, style, colour);
            break;
        }

        // Drawn after the text so that the mark lies on top, and for the run's last segment alone,
        // with that segment's own start position.
        if (whiteSpaceVisible(context, last, startOf(end - 1).position))
            drawWhiteSpaceMark(context, last);
        i = end;
    }
}

void TextRunPainter::paintLineEnds(LinePaintContext& context)
{
    PaintSegmentBuilder::build(context);
    if (context.isFixedWidth() || !context.viewStyle->eolVisible || !context.endsDocLine)
        return;
    double x = context.lineEndX();
    for (const PaintSegment& entry : context.lineEndSegments) {
        if (x > context.lineRect.right)
            break;
        // In line-end segments xEnd holds a width, not a coordinate. From a line end at 100,
        // widths of 20 and 18 give boxes at 100 to 120 and 120 to 138. Entries left of the row are
        // not drawn but still move x along.
        const double width = entry.xEnd;
        if (x + width >= context.lineRect.left)
            drawControlBox(context, x, x + width, entry.text, styleOf(context, entry));
        x += width;
    }
}

void TextRunPainter::paintWrapSymbol(LinePaintContext& context)
{
    if (context.isFixedWidth() || !context.viewStyle->wrapSymbolVisible || context.endsDocLine)
        return;
    // The symbol stands at the wrap edge, or after the text when that reaches further. With text
    // ending at 380, an origin of 40 and a wrap width of 400, it starts at 440.
    const double x = std::max(context.lineEndX(), context.originX + context.displayLines->wrapWidth());
    const Surface::Rectangle rect{x, context.lineRect.top, x + context.viewStyle->averageCharWidth,
                                  context.lineRect.bottom};
    CharacterMarks::drawWrapSymbol(*context.surface, rect,
                                     context.editor->schemeStyle("line.wrapSymbol")->foreground(0));
}

// Covers the row with the composition: background, then text, run by run. Underlines are gathered
// across runs that share an input-method attribute and drawn when it changes, with a last flush
// after the loop for the final stretch.
void TextRunPainter::paintPreedit(LinePaintContext& context)
{
    PaintSegmentBuilder::build(context);
    const std::vector<PaintSegment>& cells = context.preeditSegments;
    if (cells.empty())
        return;
    TextStyle* style = context.editor->schemeStyle("text.default");
    const ViewStyle& viewStyle = *context.viewStyle;
    const Window::Rectangle& line = context.lineRect;
    // The band for the underline is at least two pixels high: with the row at 0 to 17 and an
    // ascent of 15 it spans 16 to 18, where bottom - 1 alone would leave it empty.
    const Surface::Rectangle band{line.left, line.top + viewStyle.ascent + 1, line.right,
                                  std::max(line.bottom - 1, line.top + viewStyle.ascent + 3)};
    const QColor fore = style->foreground(0);
    const double thickness = DecorationLine::thickness(viewStyle.zoom(), 1.0);
    int pendingStyle = 1;
    double pendingLeft = 0.0;
    double pendingRight = 0.0;
    auto flush = [&]() {
        const Surface::Rectangle r{pendingLeft, band.top, pendingRight, band.bottom};
        DecorationLine::draw(*context.surface, pendingStyle, r, line, fore, thickness);
    };

    size_t i = 0;
    while (i < cells.size()) {
        const size_t end = PaintSegmentRun::runEnd(cells, i, false, nullptr);
        QString text;
        for (size_t j = i; j < end; ++j)
            text += cells[j].text;
        double left = cells[i].xStart;
        // Applies when the first run is a single cell. Background and text both start from left,
        // so they move together; a cell at 0 stays in place.
        if (i == 0 && end == 1 && left > 0)
            left -= 1;
        const double right = cells[end - 1].xEnd;
        context.surface->fillRectangle({left, line.top, right, line.bottom}, style->background(0));
        context.surface->drawTextTransparent({left, line.top, right, line.bottom}, style->font(),
                                             line.top + viewStyle.ascent, text, fore);
        // With attribute 2 from 40 to 56 and 3 from 56 to 64, the change at 56 draws the first
        // stretch in style 2 before left and style are replaced.
        if (cells[i].imeAttribute != pendingStyle) {
            flush();
            pendingStyle = cells[i].imeAttribute;
            pendingLeft = left;
        }
        pendingRight = right;
        i = end;
    }
    flush();
}
