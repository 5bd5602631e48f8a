/*
 * Fills, sizes and drives the list view of candidates. Items go straight to the model, whose reset
 * leaves no current row, so selectBest has to follow setItems. Sizes come from the model's row
 * count and the view's size hints and are returned rather than applied; the caller places the
 * list. Keys and wheel turns arrive as plain calls because the window refuses the focus.
 */
#include "text/widgets/CompletionList.h"

#include "app/ApplicationTheme.h"
#include "text/editor/CompletionItemList.h"
#include "text/widgets/CompletionListGeometry.h"
#include "text/widgets/CompletionListModel.h"
#include "widgets/HtmlDelegate.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QScreen>
#include <QStyle>
#include <QWheelEvent>

#include <algorithm>

namespace {

// With a best score of 100, a rival of 81 centres the row, while one of exactly 80 does not.
constexpr float kRivalRatio = 0.8f;

} // namespace

CompletionList::CompletionList(QWidget* parent, Commit commit) : HtmlList(parent), commit_(std::move(commit))
{
    setWindowFlags(Qt::Window | Qt::BypassWindowManagerHint | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                   Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setTextElideMode(Qt::ElideRight);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::NoFocus);
    hideFocus();
    connect(this, &QAbstractItemView::doubleClicked, this, [this] {
        if (commit_)
            commit_();
    });
    model_ = new CompletionListModel(this);
    setModel(model_);
}

void CompletionList::setItems(std::shared_ptr<CompletionItemList> items)
{
    model_->setItems(std::move(items));
}

void CompletionList::clear()
{
    setItems(nullptr);
    hide();
}

void CompletionList::selectBest()
{
    const QModelIndex best = model_->bestRow();
    if (!best.isValid())
        return;
    const float ratio = model_->neighbourRatio(best.row());
    // Close rivals just above the best item stay in sight.
    scrollTo(best, ratio > kRivalRatio ? QAbstractItemView::PositionAtCenter : QAbstractItemView::PositionAtTop);
    setCurrentIndex(best);
}

const CompletionItem* CompletionList::itemAt(const QModelIndex& index) const
{
    const QModelIndex row = index.isValid() ? index : currentIndex();
    return row.isValid() ? model_->itemAt(row.row()) : nullptr;
}

int64_t CompletionList::listPosition() const
{
    const CompletionItemList* items = model_->items();
    // -1 covers both no item list and an empty one.
    return items && model_->rowCount() > 0 ? items->position : -1;
}

int32_t CompletionList::wordLength() const
{
    const CompletionItemList* items = model_->items();
    return items ? items->prefixLength : 0;
}

void CompletionList::setMaxRows(int count)
{
    // Requests below four rows, zero and negative ones included, become four.
    maxRows_ = std::max(count, kMinimumMaxRows);
}

QRectF CompletionList::listRectangle(const QRect& screen, int caretTop, int lineHeight) const
{
    const int count = model_->rowCount();
    const int rowHeight = sizeHintForRow(0);
    const int rows = CompletionListGeometry::rows(screen, caretTop, lineHeight, rowHeight, count, maxRows_);
    const int frame = frameWidth();
    // An empty model can give a row hint of -1, which is clamped so that only the frame remains.
    // Seven rows of 20 with a frame of 1 give 142.
    const int height = rows * std::max(0, rowHeight) + 2 * frame;
    int width = sizeHintForColumn(0) + 2 * frame;
    // A vertical scroll bar appears when rows are left out; without this extra width it would
    // cover the ends of the widest texts.
    if (count > rows)
        width += QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    return QRectF(0, 0, width, height);
}

QRectF CompletionList::listRectangle(int caretTop, int lineHeight) const
{
    QScreen* shown = screen();
    return listRectangle(shown ? shown->availableGeometry() : QRect(), caretTop, lineHeight);
}

int CompletionList::textInset() const
{
    ApplicationTheme* theme = ApplicationTheme::instance();
    // The gap of 2 grows with the screen's scale and is then truncated: a factor of 1.5 adds 3 to
    // the frame width.
    const double scale = theme ? theme->scaleFactor(screen()) : 1.0;
    return frameWidth() + static_cast<int>(2 * scale);
}

void CompletionList::setFont(const QFont& font)
{
    // The model keeps font metrics for shortening texts, so it must drop them here or it would go
    // on measuring with the old font.
    HtmlList::setFont(font);
    model_->resetMetrics();
}

void CompletionList::sendKey(int key)
{
    // The event lives on the stack and is handled before this returns, so it needs neither the
    // event queue nor the focus.
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, QString(), false, 1);
    keyPressEvent(&event);
}

bool CompletionList::wheelIfUnderMouse(QWheelEvent* event)
{
    // The pointer's global position is tested because the event's own coordinates may belong to
    // the widget that forwards it. On false the event is untouched.
    if (!rect().contains(mapFromGlobal(QCursor::pos())))
        return false;
    wheelEvent(event);
    return true;
}

QStyleOptionViewItem CompletionList::viewOptions() const
{
    QStyleOptionViewItem options = HtmlList::viewOptions();
    // Without the focus, styles would draw the current row in the colours of an inactive window.
    options.state |= QStyle::State_Active;
    options.decorationPosition = QStyleOptionViewItem::Right;
    return options;
}
