/*
 * Draws filled boxes for the search scope and for the selected ranges of one display line, leaving
 * the geometry to BoxPainter. Both methods read the same scheme style and index its colours by the
 * display line; the scope comes from the paint host, the selection from the context's ranges. They
 * share no state, so neither depends on the other having run.
 */
#include "text/layout/SelectionPainter.h"

#include "text/document/Document.h"
#include "text/layout/BoxPainter.h"
#include "text/layout/DecorationStyle.h"
#include "text/layout/LinePaintContext.h"
#include "text/layout/SelectionPaintHost.h"
#include "text/layout/TextStyle.h"

#include <QColor>

namespace {

// A style without a box decoration still gets a box: values below DecorationBox become the round
// box.
uint8_t boxStyleOf(const TextStyle& style)
{
    const uint8_t decoration = style.decorationStyle();
    return decoration >= DecorationBox ? decoration : static_cast<uint8_t>(DecorationRoundBox);
}

// The weights add up to 32, so grey input keeps its level; pure red 255 gives 2805 / 32 = 87.
QColor grey(const QColor& colour)
{
    const int level = (11 * colour.red() + 16 * colour.green() + 5 * colour.blue()) / 32;
    return QColor(level, level, level, colour.alpha());
}

uint32_t lineIndex(const LinePaintContext& context)
{
    return static_cast<uint32_t>(context.displayLine);
}

} // namespace

void SelectionPainter::drawSearchScope(LinePaintContext& context, double inset)
{
    const SelectionPaintHost& state = SelectionPaintHost::of(context.editor);
    const std::vector<BoxPainter::Range> scope = state.searchScope();
    if (scope.empty())
        return;
    const TextStyle& style = *context.editor->schemeStyle("text.selection");
    const QColor fill = grey(style.decorationBackground(lineIndex(context))).lighter(160);
    const int64_t length = context.document->length();
    // A position of -1 or past the document's end drops its range; the length itself passes, being
    // a legal end position.
    auto valid = [length](const LayoutPosition& p) { return p.position >= 0 && p.position <= length; };
    for (const BoxPainter::Range& range : scope) {
        if (valid(range.caret) && valid(range.anchor))
            BoxPainter::drawBox(context, range, boxStyleOf(style), QColor(Qt::transparent), fill, inset);
    }
}

void SelectionPainter::drawSelection(LinePaintContext& context, double inset)
{
    if (context.editor->hidesSelection())
        return;
    const TextStyle& style = *context.editor->schemeStyle("text.selection");
    QColor outline = style.decorationForeground(lineIndex(context));
    QColor fill = style.decorationBackground(lineIndex(context));
    if (!SelectionPaintHost::of(context.editor).hasFocus()) {
        outline = outline.darker(200);
        fill = fill.lighter(130);
    }
    for (const BoxPainter::Range& range : context.ranges)
        BoxPainter::drawBox(context, range, boxStyleOf(style), outline, fill, inset);
}
