/*
 * Chooses the carets that belong on one display line, gives each a shape and draws it in the caret
 * colour. collectCarets takes them from the first source that applies: a drop position, a
 * terminal's input position, or the selection ranges. paintCarets then settles shape, visibility
 * and rectangle for each record, and drawCaretRectangle puts it on the surface. The caret inside
 * preedit text takes its own path through paintPreeditCaret and shares only the drawing step.
 */
#include "text/layout/CaretPainter.h"

#include "text/layout/DecorationLine.h"
#include "text/layout/DisplayLineModel.h"
#include "text/layout/LayoutColorScheme.h"
#include "text/layout/LinePaintContext.h"
#include "text/layout/LinePaintHost.h"
#include "text/layout/SelectionPaintHost.h"
#include "text/layout/Surface.h"
#include "text/layout/TextStyle.h"
#include "text/layout/ViewStyle.h"

#include <QColor>

#include <vector>

namespace {

constexpr int TerminalContent = 2;

// main makes the caret follow isCaretDrawn(), nested makes it dotted, and empty and rectangular
// affect its x position and shape.
struct CaretRecord {
    LayoutPosition position;
    bool main = false;
    bool empty = false;
    bool rectangular = false;
    bool nested = false;
};

// Leaves atWrapEnd out, so carets on either side of the same wrap count as one place.
bool samePosition(const LayoutPosition& a, const LayoutPosition& b)
{
    return a.position == b.position && a.virtualSpace == b.virtualSpace;
}

double decorationThickness(const ViewStyle& viewStyle)
{
    const LayoutColorScheme* scheme = viewStyle.colorScheme();
    return DecorationLine::thickness(viewStyle.zoom(), scheme ? scheme->scale() : 1.0);
}

double screenScale(const ViewStyle& viewStyle)
{
    const LayoutColorScheme* scheme = viewStyle.colorScheme();
    return scheme ? scheme->scale() : 1.0;
}

std::vector<CaretRecord> collectCarets(const LinePaintContext& context, const SelectionPaintHost& state)
{
    std::vector<CaretRecord> carets;
    const LinePaintHost& host = *context.editor;

    const LayoutPosition drop = state.dropPosition();
    // A pending drop replaces the other carets on every line, so a line without the drop position
    // gets an empty list.
    if (drop.position >= 0) {
        if (context.isOnLine(drop)) {
            CaretRecord record;
            record.position = drop;
            carets.push_back(record);
        }
        return carets;
    }

    // In normal mode a terminal shows its input position instead of the selection's carets.
    // Without focus the caret stays listed even while isCaretDrawn() is false, because paintCarets
    // then shows it as a steady outline.
    if (host.contentKind() == TerminalContent && state.keyMode() == Tovik::NormalMode) {
        LayoutPosition input;
        input.position = host.inputPosition();
        if (input.position >= 0 && context.isOnLine(input) && (state.isCaretDrawn() || !state.hasFocus())) {
            CaretRecord record;
            record.position = input;
            record.main = true;
            record.empty = true;
            carets.push_back(record);
        }
        return carets;
    }

    if (host.hidesSelection())
        return carets;
    const std::vector<LinePaintHost::Range> ranges = host.selectionRanges();
    const int mainIndex = host.mainRangeIndex();
    const bool hasMain = mainIndex >= 0 && mainIndex < static_cast<int>(ranges.size());
    const bool countedRows = context.displayLine < context.displayLines->displayLineCount();
    for (int i = 0; i < static_cast<int>(ranges.size()); ++i) {
        const LinePaintHost::Range& range = ranges[static_cast<size_t>(i)];
        if (!context.isOnLine(range.caret))
            continue;
        // On counted rows the line model decides which row owns the caret, so one that isOnLine()
        // accepts on two rows is drawn on just one.
        if (countedRows && context.displayLines->displayLineFromPosition(range.caret) != context.displayLine)
            continue;
        const bool isMainRange = i == mainIndex;
        const bool sameAsMain = hasMain && samePosition(range.caret, ranges[static_cast<size_t>(mainIndex)].caret);
        // One caret stands for every range that ends where the main one does.
        if (!isMainRange && sameAsMain)
            continue;
        CaretRecord record;
        record.position = range.caret;
        record.main = isMainRange || state.allCaretsMain() || sameAsMain;
        record.nested = isMainRange && context.mainNested;
        record.empty = range.empty();
        record.rectangular = state.rangeRectangular(i);
        carets.push_back(record);
    }
    return carets;
}

} // namespace

QColor CaretPainter::caretColor(const LinePaintHost& host, const ViewStyle& viewStyle)
{
    (void)viewStyle;
    const SelectionPaintHost& state = SelectionPaintHost::of(&host);
    const bool command = state.keyMode() == Tovik::CommandMode;
    QByteArray key;
    if (host.contentKind() == TerminalContent)
        key = command ? QByteArrayLiteral("line.caret.local") : QByteArrayLiteral("line.caret.remote");
    else
        key = command ? QByteArrayLiteral("line.caret.command") : QByteArrayLiteral("line.caret.normal");
    // The terminal's own colour wins outside command mode, and an invalid one falls through to the
    // scheme.
    if (!command && host.contentKind() == TerminalContent) {
        const QColor own = state.terminalCaretColor();
        if (own.isValid())
            return own;
    }
    return host.schemeStyle(key)->foreground(0);
}

// Command mode overrides the configured shape. paintCarets may still replace the result for a
// drop, a missing focus, a selected range or overtype.
Tovik::CaretShape CaretPainter::caretShape(const LinePaintHost& host, const ViewStyle& viewStyle)
{
    const SelectionPaintHost& state = SelectionPaintHost::of(&host);
    if (state.keyMode() == Tovik::CommandMode)
        return host.contentKind() == TerminalContent ? Tovik::LineCaret : Tovik::BlockCaret;
    return viewStyle.caretShape;
}

void CaretPainter::drawCaretRectangle(LinePaintContext& context, const Window::Rectangle& rect, Qt::PenStyle penStyle,
                                      bool filled)
{
    Surface& surface = *context.surface;
    const QColor colour = caretColor(*context.editor, *context.viewStyle);
    // The caret is one vertical stroke as wide as the rectangle, so the pen style can make it
    // dotted: a rectangle from 10 to 12 becomes a pen of width 2 at x = 11. An underline works the
    // same way, as a short and very wide stroke.
    if (filled) {
        const double middle = (rect.left + rect.right) / 2.0;
        surface.setPen(colour, rect.right - rect.left, penStyle);
        surface.moveTo(middle, rect.top);
        surface.lineTo(middle, rect.bottom);
    } else {
        surface.setPen(colour, decorationThickness(*context.viewStyle), penStyle);
        surface.drawRectangle(rect, colour, QColor(Qt::transparent));
    }
}

void CaretPainter::paintCarets(LinePaintContext& context)
{
    const LinePaintHost& host = *context.editor;
    const SelectionPaintHost& state = SelectionPaintHost::of(&host);
    const ViewStyle& viewStyle = *context.viewStyle;
    const bool dropping = state.dropPosition().position >= 0;
    const bool terminal = host.contentKind() == TerminalContent;
    const bool normalMode = state.keyMode() == Tovik::NormalMode;
    const Tovik::CaretShape configured = caretShape(host, viewStyle);

    for (const CaretRecord& caret : collectCarets(context, state)) {
        const double x = context.xOfPosition(caret.position, caret.empty || caret.rectangular);
        // Goes on to the next caret rather than ending the loop, since the ranges need not be in x
        // order.
        if (x > context.lineRect.right)
            continue;

        // The order of these tests sets the priority: a drop comes first, then a terminal, then
        // fixed width, then overtype. Overtype therefore has no effect in a terminal or in normal
        // mode on a fixed-width line.
        Tovik::CaretShape shape = configured;
        bool alwaysShown = dropping;
        if (dropping) {
            shape = Tovik::LineCaret;
        } else if (terminal) {
            if (!state.hasFocus()) {
                shape = Tovik::RectangleCaret;
                alwaysShown = true;
            }
        } else if (normalMode && context.isFixedWidth()) {
            if (shape == Tovik::BlockCaret && !caret.empty)
                shape = Tovik::LineCaret;
        } else if (normalMode && state.overtype()) {
            if (caret.empty && caret.position.position < context.lineEnd)
                shape = Tovik::UnderlineCaret;
        }

        // Only main carets vanish while isCaretDrawn() is false; the others stay visible.
        if (caret.main && !alwaysShown && !state.isCaretDrawn())
            continue;

        Window::Rectangle rect = context.lineRect;
        bool filled = true;
        switch (shape) {
        case Tovik::BlockCaret:
            // Inside the text the block is the character painted in the caret colour.
            if (caret.position.position < context.lineEnd)
                continue;
            // Reached only at the line end or beyond, where there is no character to paint in the
            // caret colour.
            rect.left = x;
            rect.right = x + context.widthAt(caret.position.position);
            break;
        case Tovik::RectangleCaret:
            rect.top += decorationThickness(viewStyle);
            rect.left = x;
            rect.right = x + context.widthAt(caret.position.position);
            filled = false;
            break;
        case Tovik::UnderlineCaret: {
            double width = context.widthAt(caret.position.position);
            // The underline starts one pixel after x, so the minimum of 3 leaves 2 visible pixels.
            // At the line end a space's width is used instead. A character 8 wide at x = 20 gets
            // 21 to 28.
            if (width < 3.0)
                width = caret.position.position >= context.lineEnd ? viewStyle.spaceWidth : 3.0;
            rect.top = rect.bottom - 2.0;
            rect.left = x + 1.0;
            rect.right = x + width;
            break;
        }
        case Tovik::LineCaret:
        default:
            // Moves the caret one pixel left, towards the gap between characters, but not at the
            // fixed column's edge, where it would enter that column.
            rect.left = x > viewStyle.fixedColumnWidth ? x - 1.0 : x;
            // Rectangular selections keep the full row height, so their carets on successive rows
            // join into one line.
            if (!caret.rectangular)
                rect.top += 1.0;
            // caretWidth is multiplied by the screen scale: 1 at scale 2 gives 2 pixels.
            rect.right = rect.left + screenScale(viewStyle) * viewStyle.caretWidth;
            break;
        }
        if (rect.right >= context.lineRect.left)
            drawCaretRectangle(context, rect, caret.nested ? Qt::DotLine : Qt::SolidLine, filled);
    }
}

// Draws a line caret at the end of the segment that preeditCaret indexes, whatever shape is
// configured. An index below zero or past the last segment draws nothing.
void CaretPainter::paintPreeditCaret(LinePaintContext& context)
{
    if (context.preeditCaret < 0 || context.preeditCaret >= static_cast<int32_t>(context.preeditSegments.size()))
        return;
    if (!SelectionPaintHost::of(context.editor).isCaretDrawn())
        return;
    Window::Rectangle rect = context.lineRect;
    rect.top += 1.0;
    rect.left = context.preeditSegments[static_cast<size_t>(context.preeditCaret)].xEnd;
    rect.right = rect.left + screenScale(*context.viewStyle) * context.viewStyle->caretWidth;
    drawCaretRectangle(context, rect, Qt::SolidLine, true);
}
