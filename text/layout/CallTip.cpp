/*
 * Measures, paints and hit-tests the tip. start() and paint() both walk the text through
 * paintContents, the first without drawing, so size and picture follow the same layout. The walk
 * splits the text into lines and hands drawChunk the pieces before, inside and after the
 * highlight. On the way drawChunk records the arrow cells and the offset after the last arrow:
 * start() places the window by that offset, and mouseClick() tests the cells, so a hit refers to
 * the latest layout.
 */
#include "text/layout/CallTip.h"

#include "text/layout/TextStyle.h"
#include "text/layout/ViewStyle.h"

#include <QString>

#include <algorithm>
#include <vector>

namespace {

constexpr char UpArrow = 1;

// Byte 1 gives the up arrow, 0 and 2 both give the down arrow. UTF-8 has no byte below 128 inside
// a longer character, so a cut at one of these cannot split a character.
bool isArrow(char byte)
{
    return byte == 0 || byte == 1 || byte == 2;
}

// The result may be null, and the colour getters then fall back to black on white.
const TextStyle* namedStyle(const ViewStyle* viewStyle, const char* name)
{
    return viewStyle ? viewStyle->styleByName(QByteArray(name)) : nullptr;
}

bool contains(const Surface::Rectangle& r, const Surface::Point& p)
{
    return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}

} // namespace

CallTip::CallTip() = default;
CallTip::~CallTip() = default;

QColor CallTip::textForeground() const
{
    const TextStyle* style = namedStyle(viewStyle_, "calltip.text");
    return style ? style->foreground(0) : QColor(Qt::black);
}

QColor CallTip::textBackground() const
{
    const TextStyle* style = namedStyle(viewStyle_, "calltip.text");
    return style ? style->background(0) : QColor(Qt::white);
}

QColor CallTip::highlightForeground() const
{
    const TextStyle* style = namedStyle(viewStyle_, "calltip.highlight");
    return style ? style->foreground(0) : QColor(Qt::black);
}

CallTip::Rectangle CallTip::clientRectangle() const
{
    // With no window there is no size to ask for. The width start() needs comes from the text, not
    // from this area.
    if (!popup_)
        return Rectangle{0.0, 0.0, 1000.0, 1000.0};
    const Rectangle r = popup_->positionRectangle();
    return Rectangle{0.0, 0.0, r.right - r.left, r.bottom - r.top};
}

void CallTip::setPopup(std::unique_ptr<Window> popup)
{
    popup_ = std::move(popup);
}

CallTip::Rectangle CallTip::start(Surface& measure, int64_t position, Point point, int32_t textHeight,
                                  const QByteArray& text, const QFont& font)
{
    clickPlace_ = ClickNone;
    // The measuring pass below reads text_ and font_, so both must be stored before it.
    text_ = text;
    startHighlight_ = 0;
    endHighlight_ = 0;
    active_ = true;
    startPosition_ = position;
    font_ = font;
    offsetMain_ = insetX;
    rectUp_ = Rectangle();
    rectDown_ = Rectangle();

    // The returned x already includes the left inset, so only the right one is added: text 80
    // pixels wide ends at 85 and gives 90.
    const int32_t width = paintContents(measure, false) + insetX;
    const int64_t lines = 1 + std::count(text_.cbegin(), text_.cend(), '\n');
    lineHeight_ = static_cast<int32_t>(measure.height(font_));
    // Two lines of 15 pixels with an internal leading of 3 give 4 + 30 - 3 = 31. A newline at the
    // end of the text counts as one more, empty line, as it does in paintContents.
    const double height = static_cast<int32_t>(2 * borderHeight + static_cast<double>(lines) * lineHeight_ -
                                               measure.internalLeading(font_));
    // The measuring pass has moved offsetMain_ past the last arrow: two leading arrows leave it at
    // 5 + 28 = 33, so the window starts 33 pixels left of the point.
    const double left = point.x - offsetMain_;
    if (above_)
        return Rectangle{left, point.y - verticalOffset - height, left + width, point.y - verticalOffset};
    const double top = point.y + verticalOffset + textHeight;
    return Rectangle{left, top, left + width, top + height};
}

void CallTip::cancel()
{
    active_ = false;
    popup_.reset();
}

void CallTip::setHighlight(int32_t start, int32_t end)
{
    if (start == startHighlight_ && end == endHighlight_)
        return;
    startHighlight_ = start;
    // A span of 5 to 3 is stored as 5 to 5, which highlights nothing.
    endHighlight_ = std::max(start, end);
    if (popup_)
        popup_->update();
}

void CallTip::mouseClick(Point point)
{
    clickPlace_ = ClickNone;
    if (contains(rectUp_, point))
        clickPlace_ = ClickUp;
    else if (contains(rectDown_, point))
        clickPlace_ = ClickDown;
}

void CallTip::paint(Surface& surface)
{
    if (text_.isEmpty())
        return;
    const Rectangle client = clientRectangle();
    surface.fillRectangle(Rectangle{1.0, 1.0, client.right - 1.0, client.bottom - 1.0}, textBackground());
    // drawChunk changes this only at an arrow, so each pass starts again from the inset.
    offsetMain_ = insetX;
    paintContents(surface, true);

    const double w = static_cast<int32_t>(client.right);
    const double h = static_cast<int32_t>(client.bottom);
    surface.setPen(shadeColour_, 1.0, Qt::SolidLine);
    surface.moveTo(0.0, h - 1.0);
    surface.lineTo(w - 1.0, h - 1.0);
    surface.lineTo(w - 1.0, 0.0);
    surface.setPen(lightColour_, 1.0, Qt::SolidLine);
    // Continues from the top right corner where the shaded line ended, so the order of these calls
    // matters.
    surface.lineTo(0.0, 0.0);
    surface.lineTo(0.0, h - 1.0);
}

int32_t CallTip::paintContents(Surface& surface, bool draw)
{
    const Rectangle client = clientRectangle();
    const Rectangle area{1.0, 1.0, client.right - 1.0, client.bottom - 1.0};
    const int32_t ascent = static_cast<int32_t>(surface.ascent(font_) - surface.internalLeading(font_));
    int32_t baseline = 1 + ascent + 1;
    Rectangle line = area;
    line.top = baseline - ascent - 1;
    line.bottom = baseline + surface.descent(font_) + 1;

    int32_t widest = 0;
    int64_t lineStart = 0;
    const int64_t length = text_.size();
    while (lineStart <= length) {
        int64_t lineEnd = text_.indexOf('\n', static_cast<int>(lineStart));
        if (lineEnd < 0)
            lineEnd = length;
        const int64_t lineLength = lineEnd - lineStart;
        // The span counts bytes from the start of the whole text and is cut to each line. For
        // "int\nfoo(a)" and 4 to 7, the first line gets the empty span 3 to 3 and the second gets
        // 0 to 3. Using highStart as the lower bound keeps the end from falling before it.
        const int64_t highStart = std::clamp<int64_t>(startHighlight_ - lineStart, 0, lineLength);
        const int64_t highEnd = std::clamp<int64_t>(endHighlight_ - lineStart, highStart, lineLength);

        int32_t x = insetX;
        drawChunk(surface, lineStart, lineStart + highStart, x, baseline, line, false, draw);
        drawChunk(surface, lineStart + highStart, lineStart + highEnd, x, baseline, line, true, draw);
        drawChunk(surface, lineStart + highEnd, lineEnd, x, baseline, line, false, draw);
        widest = std::max(widest, x);

        baseline += lineHeight_;
        line.top += lineHeight_;
        line.bottom += lineHeight_;
        lineStart = lineEnd + 1;
    }
    return widest;
}

void CallTip::drawChunk(Surface& surface, int64_t from, int64_t to, int32_t& x, int32_t baseline, Rectangle line,
                        bool highlight, bool draw)
{
    if (from >= to)
        return;
    const char* bytes = text_.constData() + from;
    const int64_t length = to - from;

    // At most eleven cut points: a run of many arrows ends up as one segment
    // that is laid out as a single arrow cell.
    std::vector<int64_t> cuts;
    for (int64_t i = 0; i < length && cuts.size() < 10; ++i) {
        const char byte = bytes[i];
        if (isArrow(byte) || (byte == '\t' && tabSize_ > 0)) {
            // Neighbouring separators record the same cut twice: an up arrow, a down arrow and the
            // letter f give 1, 1, 2, 3, and the loop below skips the second 1.
            if (i > 0)
                cuts.push_back(i);
            cuts.push_back(i + 1);
        }
    }
    cuts.push_back(length);

    int64_t segmentStart = 0;
    for (const int64_t cut : cuts) {
        const int64_t segmentEnd = cut;
        if (segmentEnd <= segmentStart) {
            segmentStart = std::max(segmentStart, segmentEnd);
            continue;
        }
        const char first = bytes[segmentStart];
        if (isArrow(first)) {
            const Rectangle cell{static_cast<double>(x), line.top, static_cast<double>(x + widthArrow), line.bottom};
            if (draw) {
                const QColor back = textBackground();
                // A cell of 14 pixels gives half 4 and quarter 2, so the triangle is 8 wide and 4
                // high, from x + 2 to x + 10, in the background colour on a foreground block.
                const int32_t half = widthArrow / 2 - 3;
                const int32_t quarter = half / 2;
                const int32_t centreX = x + widthArrow / 2 - 1;
                const int32_t centreY = static_cast<int32_t>(line.top + line.bottom) / 2;
                surface.fillRectangle(cell, back);
                surface.fillRectangle(Rectangle{cell.left + 1, cell.top + 1, cell.right - 2, cell.bottom - 1},
                                      textForeground());
                Surface::Point triangle[3];
                if (first == UpArrow) {
                    triangle[0] = {double(centreX - half), double(centreY + quarter)};
                    triangle[1] = {double(centreX + half), double(centreY + quarter)};
                    triangle[2] = {double(centreX), double(centreY - half + quarter)};
                } else {
                    triangle[0] = {double(centreX - half), double(centreY - quarter)};
                    triangle[1] = {double(centreX + half), double(centreY - quarter)};
                    triangle[2] = {double(centreX), double(centreY + half - quarter)};
                }
                surface.drawPolygon(triangle, 3, back, back);
            }
            // Set while measuring as well, since start() needs it. With several arrows the last
            // one counts, and a later arrow of the same direction replaces the recorded cell.
            offsetMain_ = x + widthArrow;
            if (first == UpArrow)
                rectUp_ = cell;
            else
                rectDown_ = cell;
            x += widthArrow;
        } else if (first == '\t' && tabSize_ > 0) {
            // Tab stops count from the inset. With tabSize_ 40, x = 20 goes to 60 - 15 = 45, and x
            // = 45, already on a stop, moves a full tab to 85.
            x = x + tabSize_ - ((x + tabSize_ - insetX) % tabSize_);
        } else {
            const QString segment =
                QString::fromUtf8(bytes + segmentStart, static_cast<int>(segmentEnd - segmentStart));
            // Cut to whole pixels in both passes, so rounding cannot make the painted text wider
            // than the measured one.
            const int32_t end = static_cast<int32_t>(x + surface.textWidth(font_, segment));
            if (draw) {
                surface.drawTextTransparent(
                    Rectangle{static_cast<double>(x), line.top, static_cast<double>(end), line.bottom}, font_,
                    baseline, segment, highlight ? highlightForeground() : textForeground());
            }
            x = end;
        }
        segmentStart = segmentEnd;
    }
}
