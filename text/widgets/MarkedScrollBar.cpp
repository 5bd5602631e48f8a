/*
 * Paints a pixmap of marks over a vertical scroll bar, turns a click beside the handle into a
 * jump, and shows a preview pop-up for the place under the mouse. The marks come from the editor
 * by message during painting and stay in marks_ until a single-shot timer empties it. A mouse move
 * on the track starts a second timer, whose end creates the pop-up; further moves carry it along,
 * and leaving the track or losing activation removes both pop-up and timer. Without an
 * EditorWidget as parent there are no marks and a track click scrolls nothing.
 */
#include "text/widgets/MarkedScrollBar.h"

#include "text/widgets/EditorWidget.h"
#include "text/widgets/MarkedScrollBarPreview.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimer>

#include <cmath>

namespace {

constexpr int kMarksMessage = 30016;
constexpr int kScrollToFraction = 30013;

// QScrollBar::initStyleOption is protected, so this free function fills the option by hand. The
// style works out the handle's place from range, page step and position; a field left out would
// misplace the rectangle. The result is in the bar's own coordinates.
QRect subControl(const QScrollBar* bar, QStyle::SubControl control)
{
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.subControls = QStyle::SC_None;
    option.activeSubControls = QStyle::SC_None;
    option.orientation = bar->orientation();
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    option.upsideDown = bar->invertedAppearance();
    if (bar->orientation() == Qt::Horizontal)
        option.state |= QStyle::State_Horizontal;
    return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, control, bar);
}

} // namespace

MarkedScrollBar::MarkedScrollBar(QWidget* parent)
    : ScrollBar(Qt::Vertical, parent), editor_(qobject_cast<EditorWidget*>(parent))
{
    // Without tracking, Qt reports moves only while a button is held, and hovering would start no
    // preview.
    if (editor_)
        setMouseTracking(true);
    markTimer_ = new QTimer(this);
    markTimer_->setSingleShot(true);
    connect(markTimer_, &QTimer::timeout, this, [this] {
        // A null pixmap makes the next paintEvent fetch the marks again.
        marks_ = QPixmap();
        update();
    });
    // Switching to another application does not always deactivate our window
    // on every platform (a tool-tip pop-up keeps none active), so the
    // application's own state is watched too.
    if (qApp)
        connect(qApp, &QGuiApplication::applicationStateChanged, this, &MarkedScrollBar::onApplicationStateChanged);
    ensurePolished();
}

MarkedScrollBar::~MarkedScrollBar()
{
    // The pop-up is created for the editor, not as the bar's child, so the bar has to dispose of
    // it here.
    hidePreview();
}

void MarkedScrollBar::restartMarkTimer()
{
    // Starting a running timer begins its wait anew, so a burst of calls ends in one fetch after
    // the last; until then the old marks stay on screen.
    markTimer_->start(kMarkDelayMs);
}

MarkedScrollBarPreview* MarkedScrollBar::preview() const
{
    return preview_;
}

bool MarkedScrollBar::isMarkTimerActive() const
{
    return markTimer_->isActive();
}

bool MarkedScrollBar::isPreviewPending() const
{
    return previewTimer_ && previewTimer_->isActive();
}

QTimer* MarkedScrollBar::previewTimer() const
{
    return previewTimer_;
}

QRectF MarkedScrollBar::grooveRect() const
{
    return QRectF(subControl(this, QStyle::SC_ScrollBarGroove));
}

QRectF MarkedScrollBar::sliderRect() const
{
    return QRectF(subControl(this, QStyle::SC_ScrollBarSlider));
}

bool MarkedScrollBar::isOnTrack(int x, int y) const
{
    const QRectF groove = grooveRect();
    // A groove without height has no track, so no fraction divides by zero.
    if (groove.height() <= 0)
        return false;
    const QPointF point(x, y);
    return groove.contains(point) && !sliderRect().contains(point);
}

double MarkedScrollBar::fractionAt(int y) const
{
    const QRectF groove = grooveRect();
    if (groove.height() <= 0)
        return 0.0;
    // With a groove from 15 and 200 high, y 65 gives 0.25. Points off the groove are not clamped
    // here, so callers test isOnTrack first.
    return (y - groove.top()) / groove.height();
}

// Centres the pop-up on y in global coordinates, then shifts it to stay within the editor's
// height. With the editor from 100 to 500, a pop-up 80 high and the mouse at 480, top is first
// 440, would end at 520, and becomes 420.
QPoint MarkedScrollBar::previewPosition(int y, const QSize& size) const
{
    const QPoint g = mapToGlobal(QPoint(0, y));
    int top = g.y() - size.height() / 2;
    if (editor_) {
        const int editorTop = editor_->mapToGlobal(QPoint(0, 0)).y();
        const int editorHeight = editor_->height();
        if (top < editorTop)
            top = editorTop;
        else if (editorTop + editorHeight < top + size.height())
            top = editorTop + editorHeight - size.height();
    }
    // The pop-up's right edge touches the bar's left edge.
    return QPoint(g.x() - size.width(), top);
}

void MarkedScrollBar::showPreview(int y, double fraction)
{
    if (!preview_) {
        preview_ = new MarkedScrollBarPreview(editor_ ? static_cast<QWidget*>(editor_) : parentWidget());
        // Installed and removed together with the pop-up, so the application's events pass through
        // eventFilter only while one exists.
        qApp->installEventFilter(this);
    }
    const QSize size = preview_->setFraction(fraction);
    preview_->move(previewPosition(y, size));
    preview_->raise();
    preview_->show();
}

// May be called repeatedly, with or without a pop-up. deleteLater is needed because the call can
// come from eventFilter, in the middle of an event's delivery.
void MarkedScrollBar::hidePreview()
{
    if (preview_) {
        qApp->removeEventFilter(this);
        preview_->deleteLater();
        preview_ = nullptr;
    }
    if (previewTimer_) {
        previewTimer_->stop();
        previewTimer_->deleteLater();
        previewTimer_ = nullptr;
    }
}

void MarkedScrollBar::showPreviewAtCursor()
{
    // The timer brings no mouse event, and the mouse may have moved onto the handle since it
    // started, so the position is read and tested afresh.
    const QPoint position = mapFromGlobal(QCursor::pos());
    if (isSliderDown() || !isOnTrack(position.x(), position.y()))
        return;
    showPreview(position.y(), fractionAt(position.y()));
}

void MarkedScrollBar::onApplicationStateChanged(Qt::ApplicationState state)
{
    if (state != Qt::ApplicationActive)
        hidePreview();
}

bool MarkedScrollBar::eventFilter(QObject* watched, QEvent* event)
{
    if (preview_ && event->type() == QEvent::WindowDeactivate)
        hidePreview();
    return ScrollBar::eventFilter(watched, event);
}

void MarkedScrollBar::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = event->pos();
    if (isOnTrack(p.x(), p.y())) {
        // A click beside the handle jumps there rather than paging.
        if (editor_)
            editor_->send(kScrollToFraction, fractionAt(p.y()));
        event->accept();
    } else {
        ScrollBar::mousePressEvent(event);
    }
    // Runs after this press has been handled, once control is back in the event loop; the call is
    // dropped if the bar is destroyed first.
    QTimer::singleShot(0, this, &MarkedScrollBar::hidePreview);
}

void MarkedScrollBar::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->pos();
    if (!isOnTrack(p.x(), p.y())) {
        hidePreview();
    } else if (preview_) {
        showPreviewAtCursor();
    } else {
        if (!previewTimer_) {
            previewTimer_ = new QTimer(this);
            previewTimer_->setSingleShot(true);
            connect(previewTimer_, &QTimer::timeout, this, &MarkedScrollBar::showPreviewAtCursor);
        }
        // Not restarted while running: the preview comes a fixed time after
        // the mouse first rests on the track, even if it keeps moving.
        if (!previewTimer_->isActive())
            previewTimer_->start(kPreviewDelayMs);
    }
    ScrollBar::mouseMoveEvent(event);
}

void MarkedScrollBar::leaveEvent(QEvent* event)
{
    hidePreview();
    ScrollBar::leaveEvent(event);
}

void MarkedScrollBar::paintEvent(QPaintEvent* event)
{
    // The base paints first, so that the marks lie on top of the groove and handle.
    ScrollBar::paintEvent(event);
    const QRectF groove = grooveRect();
    if (marks_.isNull())
        marks_ = fetchMarks(groove.size());
    if (marks_.isNull())
        return;
    QPainter painter(this);
    painter.drawPixmap(QPoint(0, static_cast<int>(groove.top())), marks_);
}

void MarkedScrollBar::resizeEvent(QResizeEvent* event)
{
    ScrollBar::resizeEvent(event);
    // The image is made for the groove's size.
    restartMarkTimer();
}

QPixmap MarkedScrollBar::fetchMarks(const QSizeF& size) const
{
    if (!editor_ || size.width() <= 0 || size.height() <= 0)
        return QPixmap();
    // Answered synchronously within the paint. An answer that is no pixmap, such as the 0 of a
    // failed message, gives a null one: nothing is drawn and the next paint asks again.
    const QVariant answer = editor_->send(kMarksMessage, size);
    return answer.canConvert<QPixmap>() ? answer.value<QPixmap>() : QPixmap();
}
