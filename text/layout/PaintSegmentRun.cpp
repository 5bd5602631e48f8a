#include "text/layout/PaintSegmentRun.h"

#include "text/layout/TextStyle.h"

namespace {

// Off the grid a font may kern punctuation against its neighbours, which the
// layout measured one by one: only word characters join there. On the grid
// every glyph that fills its cell (not fitted) lands where its cell is, so
// visible ASCII joins too: a screen of punctuation cost a text call a cell.
// A font that turns "->" into an arrow keeps its punctuation apart, so the
// grid shows the characters that are in its cells.
bool joinsRun(const PaintSegment& segment)
{
    if (segment.kind != PaintSegment::Text || segment.text.size() != 1 || segment.fitted)
        return false;
    const QChar c = segment.text.at(0);
    if (segment.onGrid && c.unicode() > 0x20 && c.unicode() < 0x7F
        && (!segment.style || segment.style->punctuationShapesAlone()))
        return true;
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

bool sameLook(const PaintSegment& a, const PaintSegment& b)
{
    return a.style == b.style && a.attribute == b.attribute && a.underline == b.underline && a.imeAttribute == b.imeAttribute
        && a.part == b.part;
}

} // namespace

size_t PaintSegmentRun::runEnd(const std::vector<PaintSegment>& segments, size_t first, bool fixedWidth,
                               const std::function<bool(size_t)>& underCaret)
{
    size_t end = first + 1;
    if (fixedWidth || first >= segments.size() || (underCaret && underCaret(first)))
        return end;
    const PaintSegment& head = segments[first];
    if (!joinsRun(head) || (head.style && head.style->charSpacing() != 0.0))
        return end;
    while (end < segments.size() && sameLook(head, segments[end]) && joinsRun(segments[end])
           && !(underCaret && underCaret(end)))
        ++end;
    return end;
}

uint8_t PaintSegmentRun::kindOfLayoutStep(int stepKind)
{
    switch (stepKind) {
    case 2:
        return PaintSegment::ControlChar;
    case 3:
        return PaintSegment::FoldedText;
    case 4:
        return PaintSegment::BracketPair;
    case 5:
        return PaintSegment::HotSpot;
    default:
        return PaintSegment::Text;
    }
}
