// The frame around painting: the steps of one paint, the reaction to a
// resized viewport and the automatic widths of the number margins. Drawing a
// row, a margin or the blank area belongs to the line painter.
#include "text/editor/Editor.h"

#include "app/Tovik.h"
#include "text/document/Document.h"
#include "text/document/SciEvents.h"
#include "text/editor/Selection.h"
#include "text/layout/DisplayLineModel.h"
#include "text/layout/LinePainter.h"
#include "text/layout/RowGeometry.h"
#include "text/layout/ScrollState.h"
#include "text/layout/Surface.h"
#include "text/layout/TextStyle.h"
#include "text/layout/ViewMargin.h"
#include "text/layout/ViewStyle.h"
#include "text/layout/ViewUpdateGuard.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QSize>

#include <algorithm>
#include <cmath>

namespace {
constexpr int kNavigateBit = 29;
// The navigation range spans at least this many lines around the caret.
constexpr int64_t kNavigationLines = 12;
constexpr int kPaintBit = 30;
constexpr int kShownLinesBit = 38;
// A shown stretch longer than this may be one long line scrolled sideways.
constexpr int64_t kLongShownBytes = 64 * 1024;
// Up to this many 1 ms waits for the lexer before the rows are painted unstyled.
constexpr int32_t kStylingWaits = 100;

bool hasBit(uint64_t mask, int bit)
{
    return (mask & (uint64_t(1) << bit)) != 0;
}
} // namespace

std::pair<int64_t, int64_t> Editor::shownBytes(int64_t top, int64_t last, int64_t start, int64_t end)
{
    // Unwrapped, a line of megabytes shows only what lies between the text's
    // edges: the lexer lexes those bytes first, not the whole line (keys typed
    // at the end of a minified file would stay uncoloured until it had).
    // Rows that end before the left edge (a licence line above the code)
    // show nothing.
    if (isWrapping() || end - start <= kLongShownBytes || top > last)
        return {start, end};
    const double left = static_cast<double>(horizontalScroll());
    const double right = left + std::max(0.0, textRectangle().right - viewStyle_->textStart);
    int64_t from = -1;
    int64_t to = -1;
    for (int64_t row = top; row <= last; ++row) {
        const int64_t rowEnd = displayLines_->displayLineEnd(row);
        const int64_t shownFrom = positionInDisplayLine(row, left, RowGeometry::CharStart, false).position();
        if (shownFrom >= rowEnd)
            continue;
        if (from < 0)
            from = shownFrom;
        to = positionInDisplayLine(row, right, RowGeometry::CharEnd, false).position();
    }
    if (from < 0)
        return {start, end};
    return {std::max(start, from), std::max(from, std::min(end, to))};
}

void Editor::paint(Surface& surface, const Rectangle& rectangle)
{
    if (wrapStep(topDisplayLine(), linesOnScreen(true)) && abandonPaint())
        return;
    allocateBuffers();
    refreshViewStyle();
    if (paintState_ == PaintAbandoned) {
        if (isWrapping() && wrapWidthPending_)
            updateWrapWidth();
        return;
    }
    wrapWidthPending_ = false;

    const int64_t top = topDisplayLine();
    const double height = std::max(1, lineHeight());
    const int64_t count = displayLineCount();
    if (contentKind_ != TerminalContent) {
        // Only the rows this paint needs are waited for.
        const int64_t after = top + static_cast<int64_t>((rectangle.bottom - 1.0) / height) + 1;
        const int64_t position =
            after < count ? displayLines_->positionFromDisplayLine(after) : doc_->length();
        if (doc_->styledEnd() < position) {
            const int64_t start = top < count ? displayLines_->positionFromDisplayLine(top) : position;
            const auto [shownStart, shownEnd] = shownBytes(top, std::min(after, count) - 1, start, position);
            doc_->styleShownFirst(shownStart, shownEnd);
            doc_->waitForStyling(position, kStylingWaits);
        }
    }
    const int64_t first = top + std::max<int64_t>(0, static_cast<int64_t>(rectangle.top / height));
    const int64_t last = std::min(top + static_cast<int64_t>((rectangle.bottom - 1.0) / height), count - 1);

    if (top != shownTopLine_ || last != shownBottomLine_) {
        shownTopLine_ = top;
        shownBottomLine_ = last;
        if (hasBit(notificationMask_, kShownLinesBit))
            postEvent(QSharedPointer<QEvent>(new SciShownLinesChange(top, last)));
    }
    if (changeReasons_ != Tovik::NoneChanged) {
        const int32_t reasons = changeReasons_;
        changeReasons_ = Tovik::NoneChanged;
        // Posted whatever the mask holds: the widget itself acts on it (completion
        // list placement, the input method's composition origin).
        postEvent(QSharedPointer<QEvent>(new SciContainerChangeEvent(reasons)));
        notifyNavigate();
        refreshViewStyle();
    }

    ViewStyle& style = *viewStyle_;
    const Rectangle client = clientRectangle();
    surface.fillRectangle(rectangle, QColor(Qt::white));
    linePainter_->paintMargins(surface, style, rectangle);
    const double textStart = style.textStart;
    const Rectangle gap{std::max(rectangle.left, textStart - style.leftMarginWidth), rectangle.top,
                        std::min(rectangle.right, textStart), rectangle.bottom};
    if (!gap.isEmpty())
        surface.fillRectangle(gap, style.backgroundColor(contentKind_));

    double y = static_cast<double>(first - top) * height;
    for (int64_t line = first; line <= last; ++line, y += height) {
        linePainter_->paintLine(surface, style, line, Rectangle{textStart, y, client.right, y + height});
        const int64_t end = displayLines_->displayLineEnd(line);
        const bool known = displayLines_->measuredLineEnd(line) >= end;
        if (scrollState_->tracksContentWidth() && !scrollState_->growWidthStopped()) {
            // The scrollable width follows the widest line painted, as long as
            // every painted line could be measured to its end.
            scrollState_->notePaintedLineEnd(known, known ? xFromPosition(SelectionPosition(end)) : 0.0);
        }
        if (!known && !widthsPending_) {
            widthsPending_ = true;
            setIdle(true);
        }
    }
    if (y < rectangle.bottom)
        linePainter_->paintBelowLastLine(surface, style,
                                         Rectangle{textStart, std::max(y, rectangle.top), client.right, rectangle.bottom});
    if (hasBit(notificationMask_, kPaintBit))
        postEvent(QSharedPointer<QEvent>(new SciPaintEvent));
    if (terminalTasksAfterPaint_) {
        // Queued from the idle step, once the frame has gone to the screen:
        // a pass woken here ran on this core ahead of the frame's flush.
        terminalTasksPainted_ = true;
        if (!setIdle(true))
            resumeHeldTerminalTasks();
    }
}

void Editor::notifyNavigate()
{
    if (!hasBit(notificationMask_, kNavigateBit))
        return;
    const int64_t caret = selection_->mainCaret().position();
    if (caret == doc_->lastNavigationPosition())
        return;
    doc_->setLastNavigationPosition(caret);
    const int64_t lines = std::max<int64_t>(linesOnScreen(false), kNavigationLines);
    const int64_t caretLine = doc_->lineFromPosition(caret);
    const int64_t top = topDisplayLine();
    const int64_t first = std::max(caretLine - lines / 4, top);
    const int64_t last = std::max(top + lines, caretLine + lines / 4);
    postEvent(QSharedPointer<QEvent>(
        new SciNavigateEvent(caret, doc_->positionFromLine(first), doc_->positionFromLine(last + 1))));
}

void Editor::clientResized(const QSize& oldSize, const QSize& size)
{
    if (oldSize == size)
        return;
    ViewUpdateGuard guard(scrollState_.get(), ScrollState::FollowEnd);
    dropBuffers(true);
    // A resize that lands while a paint is abandoned is finished by the repaint.
    if (paintState_ == PaintAbandoned)
        wrapWidthPending_ = true;
    updateWrapWidth();
    if (oldSize.width() != size.width())
        changeReasons_ |= Tovik::WidthChanged;
    if (oldSize.height() != size.height())
        changeReasons_ |= Tovik::HeightChanged;
    postEvent(QSharedPointer<QEvent>(new SciTextClientResizeEvent(oldSize, size)));
}

double Editor::marginDigitWidth()
{
    if (digitWidth_ < 0.0) {
        const TextStyle* style = viewStyle_->styleOrFallback("margin.number");
        digitWidth_ = QFontMetricsF(style->font()).horizontalAdvance(QLatin1Char('9'));
    }
    return digitWidth_;
}

void Editor::updateNumberMarginWidths()
{
    bool changed = false;
    for (ViewMargin& margin : viewStyle_->margins) {
        if (margin.type() != Tovik::MarginNumber || margin.width() == 0)
            continue;
        int digits = 0;
        if (hexMode_) {
            // Two digits for every byte the document length needs.
            int bytes = 1;
            for (uint64_t l = static_cast<uint64_t>(doc_->length()) >> 8; l != 0; l >>= 8)
                ++bytes;
            digits = std::max(4, 2 * bytes);
        } else {
            int64_t lines = doc_->lineCount();
            if (contentKind_ == TerminalContent) {
                const Rectangle text = textRectangle();
                lines += std::max<int64_t>(
                    1, static_cast<int64_t>(std::ceil((text.bottom - text.top) / std::max(1, lineHeight()))));
                lines = std::max<int64_t>(lines, 9999);
            }
            for (int64_t n = std::max<int64_t>(1, lines); n > 0; n /= 10)
                ++digits;
        }
        // One digit of room: sized to the digits alone, the widest line
        // number would touch the view's edge and an offset would run into the
        // first byte's digits (the painter centres offsets, while numbers
        // keep their alignment and so the room before them).
        const int32_t width = static_cast<int32_t>(std::ceil((digits + 1) * marginDigitWidth()));
        if (width != margin.width()) {
            margin.setWidth(width);
            changed = true;
        }
    }
    if (changed)
        invalidateStyle();
}

void Editor::updateTimestampMarginWidths()
{
    const QString format = doc_->dateFormat(0);
    if (format.isEmpty())
        return;
    // Today's date and time stand for every stamp the format will show.
    const QString sample = QString::fromLocal8Bit(QDateTime::currentDateTime().toString(format).toLocal8Bit());
    const TextStyle* style = viewStyle_->styleOrFallback("margin.timestamp");
    const int32_t width = static_cast<int32_t>(std::ceil(QFontMetricsF(style->font()).horizontalAdvance(sample)));
    bool changed = false;
    for (ViewMargin& margin : viewStyle_->margins) {
        if (margin.type() != Tovik::MarginTimestamp || margin.width() == 0 || margin.width() == width)
            continue;
        margin.setWidth(width);
        changed = true;
    }
    if (changed)
        invalidateStyle();
}
