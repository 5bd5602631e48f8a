// Positions, points and the main caret: conversions between document
// positions, display lines and points of the widget, and the composition glue.
#include "text/editor/Editor.h"

#include "text/document/Document.h"
#include "text/editor/Selection.h"
#include "text/editor/SelectionLayoutPosition.h"
#include "text/layout/DisplayLineModel.h"
#include "text/layout/PreeditText.h"
#include "text/layout/ScrollState.h"
#include "text/layout/ViewStyle.h"

#include <algorithm>
#include <cmath>

namespace {
// The answer of positionFromPoint() for a point outside the text when insideTextOnly is set.
const SelectionPosition kInvalidPosition;

// Drops the virtual space, keeping the wrap-end flag.
SelectionPosition withoutVirtualSpace(SelectionPosition p)
{
    p.setVirtualSpace(0);
    return p;
}
} // namespace

// In widget coordinates, without the margins on either side. positionFromPoint() treats the right
// and bottom edges as outside.
Editor::Rectangle Editor::textRectangle() const
{
    Rectangle r = clientRectangle();
    r.left += viewStyle_->textStart;
    r.right -= viewStyle_->rightMarginWidth;
    return r;
}

int64_t Editor::topDisplayLine() const
{
    // A margin window counts its rows from 0; documentPoint() adds visibleOrigin() there in place
    // of the scroll offsets.
    return marginWindow_ ? 0 : scrollState_->topLine();
}

int64_t Editor::horizontalScroll() const
{
    return drawingPreview_ ? 0 : scrollState_->horizontalValue();
}

int32_t Editor::lineHeight() const
{
    // Never below 1, since the conversions between y and rows divide by it.
    return std::max(1, viewStyle_->lineHeight);
}

int64_t Editor::displayLineCount() const
{
    return displayLines_->displayLineCount();
}

// Adds what is scrolled away: with rows 20 high and row 100 on top, y = 30 becomes 2030, which
// lies in row 101. The x still includes the margins, so positionFromPoint() subtracts textStart
// afterwards.
Editor::Point Editor::documentPoint(Point p) const
{
    if (marginWindow_) {
        const Point origin = visibleOrigin();
        return Point{p.x + origin.x, p.y + origin.y};
    }
    return Point{p.x + static_cast<double>(horizontalScroll()),
                 p.y + static_cast<double>(topDisplayLine()) * lineHeight()};
}

SelectionPosition Editor::mainCaret()
{
    // In this mode the input position takes the caret's place, so a composition starts there too.
    if (keyMode_ == 2 && contentKind_ == TerminalContent)
        return inputPosition_;
    return selection_->mainCaret();
}

// Brings a position into 0 to the document length, the length itself included. A position that had
// to be moved loses its virtual space.
SelectionPosition Editor::makeValid(const SelectionPosition& p) const
{
    const int64_t length = doc_->length();
    if (p.position() < 0)
        return SelectionPosition(0);
    if (p.position() > length)
        return SelectionPosition(length);
    if (!p.hasVirtualSpace())
        return p;
    // In hex mode virtual space survives everywhere except at the end of the document.
    if (hexMode_) {
        if (p.position() == length)
            return SelectionPosition(length);
        return p;
    }
    // Otherwise virtual space needs a line end and wrapping turned off. Where it is dropped, the
    // wrap-end flag is kept, because it decides which of two rows the position belongs to.
    if (!doc_->isLineEnd(p.position()) || isWrapping()) {
        SelectionPosition valid(p.position(), 0, p.atWrapEnd());
        return valid;
    }
    return p;
}

double Editor::xFromPosition(const SelectionPosition& p) const
{
    return displayLines_->xFromPosition(toLayout(p));
}

// An x of -1.0 means not measured yet. The result is stored in p and is not checked against later
// layout changes, so whoever changes the layout or the position must reset it.
double Editor::cachedX(SelectionPosition& p) const
{
    if (p.x() == -1.0)
        p.setX(xFromPosition(p));
    return p.x();
}

void Editor::cacheRangeX(SelectionRange& range) const
{
    cachedX(range.caret());
    cachedX(range.anchor());
}

int64_t Editor::displayLineFromPosition(const SelectionPosition& p) const
{
    return displayLines_->displayLineFromPosition(toLayout(p));
}

// The point may lie outside the view: with rows 20 high, a position two rows above the top row
// gets y = -40. The document length is still a valid position.
Editor::Point Editor::pointFromPosition(const SelectionPosition& p) const
{
    if (p.position() < 0 || p.position() > doc_->length())
        return Point();
    const double y = static_cast<double>(displayLineFromPosition(p) - topDisplayLine()) * lineHeight();
    const double x = xFromPosition(p) + (viewStyle_->textStart - static_cast<double>(horizontalScroll()));
    return Point{x, y};
}

int64_t Editor::displayLineAtY(double y, bool limit) const
{
    // The cast rounds towards zero, so with rows 20 high y = -5 still gives the top row.
    // positionFromPoint() rounds down instead and would get the row above.
    const int64_t line = topDisplayLine() + static_cast<int64_t>(y / lineHeight());
    if (limit && line >= displayLineCount())
        return -1;
    return line;
}

// With insideTextOnly, a point outside the text gives the invalid position. Without it, a point
// above the first row is taken to row 0 and one below the last row to the end of the document.
SelectionPosition Editor::positionFromPoint(Point point, bool insideTextOnly, int32_t mode, bool keepVirtualSpace)
{
    // Must come first: the text start and the line height used below are read from the style.
    refreshViewStyle();
    if (insideTextOnly) {
        const Rectangle text = textRectangle();
        if (point.x < text.left || point.x >= text.right || point.y < text.top || point.y >= text.bottom)
            return kInvalidPosition;
    }
    Point p = documentPoint(point);
    p.x -= viewStyle_->textStart;
    int64_t line = static_cast<int64_t>(std::floor(p.y / lineHeight()));
    if (line < 0) {
        if (insideTextOnly)
            return kInvalidPosition;
        line = 0;
    }
    if (line < displayLineCount()) {
        SelectionPosition answer = fromLayout(displayLines_->positionFromX(line, p.x, mode, keepVirtualSpace));
        if (!keepVirtualSpace)
            answer = withoutVirtualSpace(answer);
        // Forgets any stored x, so that cachedX() measures the position itself and not the point
        // that was asked for.
        answer.resetX();
        return answer;
    }
    return insideTextOnly ? kInvalidPosition : SelectionPosition(doc_->length());
}

SelectionPosition Editor::positionInDisplayLine(int64_t displayLine, double x, int32_t mode,
                                                bool keepVirtualSpace) const
{
    SelectionPosition answer = fromLayout(displayLines_->positionFromX(displayLine, x, mode, keepVirtualSpace));
    if (!keepVirtualSpace)
        answer = withoutVirtualSpace(answer);
    // Here the requested x is kept, even if the row ends before it, and cachedX() will return it
    // unmeasured.
    answer.setX(x);
    return answer;
}

// ---- Composition --------------------------------------------------------------------

void Editor::updatePreeditOrigin()
{
    // An origin of 0 or more is already placed and stays put while the caret moves, until
    // forgetPreeditOrigin() makes it negative again.
    if (preeditText_->originX() >= 0.0)
        return;
    preeditText_->setAvailableWidth(preeditWrapWidth());
    preeditText_->setOrigin(xFromPosition(mainCaret()));
}

void Editor::setPreeditOrigin(double x)
{
    preeditText_->setOrigin(x);
}

void Editor::resetPreeditLayout()
{
    preeditText_->invalidateWidths();
}

void Editor::forgetPreeditOrigin()
{
    preeditText_->setOriginX(-1.0);
}

void Editor::setPreeditText(const QString& text, const QByteArray& attributes)
{
    // The width goes first, so the current wrap width is in place when the text arrives.
    preeditText_->setAvailableWidth(preeditWrapWidth());
    preeditText_->setText(text, attributes);
    preeditChanged();
}

double Editor::preeditWrapWidth() const
{
    // -1.0 stands for no limit; it is also the answer while wrapping is on but no usable width is
    // known yet.
    return isWrapping() && wrapWidth_ >= 1 ? static_cast<double>(wrapWidth_) : -1.0;
}

void Editor::revealPreedit()
{
    preeditText_->ensureVisible();
}

void Editor::preeditChanged()
{
    preeditText_->repaintCursorRow();
}

Editor::Point Editor::preeditCaretPoint()
{
    const PreeditText::Point point = preeditText_->caretPoint();
    return Point{point.x, point.y};
}
