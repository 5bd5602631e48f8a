/*
 * Wraps the editor core in a Qt scroll area: events from Qt go down to editor_, and the core's
 * notifications come back through a queue to this widget and then to the watcher. The core's
 * scroll state and the two scroll bars are kept equal in both directions, with syncing_ stopping
 * one from echoing the other. Code that changes the core's scroll state has to call syncScrollBars
 * afterwards, as send, painting and resizing do. Everything is wired once in build, which both
 * constructors share.
 */
#include "text/widgets/EditorWidget.h"

#include "app/Tovik.h"
#include "text/document/SciEvents.h"
#include "text/layout/PreeditText.h"
#include "text/layout/ScrollAxis.h"
#include "text/layout/ScrollState.h"
#include "text/widgets/BackingStoreSettle.h"
#include "text/widgets/EditorPlatform.h"
#include "text/widgets/EditorWatcher.h"
#include "text/widgets/MarkedScrollBar.h"
#include "text/widgets/NotificationQueue.h"
#include "text/widgets/ScrollBarPreview.h"
#include "widgets/ScrollBar.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QResizeEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace {
// Message numbers of the editor core: the zoom pair is sent by wheelEvent, the last is asked by
// status().
constexpr int32_t kZoomIn = 2333;
constexpr int32_t kZoomOut = 2334;
constexpr int32_t kStatus = 2383;
// Scroll, size and window moves: the pop-ups and the composition follow the caret.
constexpr int32_t kGeometryReasons = 0x40F;

int clampToInt(int64_t value)
{
    // The bars take page and step as int while the axis counts in 64 bits: -5 becomes 0, and
    // 3000000000 becomes 2147483647.
    return static_cast<int>(std::clamp<int64_t>(value, 0, std::numeric_limits<int>::max()));
}

void mirror(ScrollBar* bar, const ScrollAxis& axis)
{
    if (!bar)
        return;
    // Each value is written only when it differs, which spares needless change signals. The range
    // goes first, so that the value set at the end meets the new limits and not the old ones.
    if (bar->minimum64() != axis.minimum() || bar->maximum64() != axis.maximum())
        bar->setRange64(axis.minimum(), axis.maximum());
    if (bar->pageStep() != clampToInt(axis.pageStep()))
        bar->setPageStep(clampToInt(axis.pageStep()));
    // At least 1, because with a step of 0 the arrows of the bar would not move anything.
    if (bar->singleStep() != clampToInt(axis.singleStep()))
        bar->setSingleStep(std::max(1, clampToInt(axis.singleStep())));
    if (bar->value64() != axis.value())
        bar->setValue64(axis.value());
}
} // namespace

EditorWidget::EditorWidget(QWidget* parent) : QAbstractScrollArea(parent)
{
    // Empty parts mean the default scroll bars and the default platform.
    build(Parts());
}

EditorWidget::EditorWidget(QWidget* parent, const Parts& parts) : QAbstractScrollArea(parent)
{
    build(parts);
}

EditorWidget::~EditorWidget()
{
    // The editor core goes while its viewport still exists.
    editor_.reset();
}

void EditorWidget::build(const Parts& parts)
{
    // Every editor shows its marks and the text preview on its vertical bar.
    auto makeBar = [&](Qt::Orientation orientation) -> ScrollBar* {
        // A factory given in the parts makes both bars and is told the orientation; the defaults
        // below apply only without one.
        if (parts.scrollBar)
            return parts.scrollBar(orientation, this);
        if (orientation == Qt::Vertical)
            return new MarkedScrollBar(this);
        return new ScrollBar(orientation, this);
    };
    verticalBar_ = makeBar(Qt::Vertical);
    setVerticalScrollBar(verticalBar_);
    horizontalBar_ = makeBar(Qt::Horizontal);
    setHorizontalScrollBar(horizontalBar_);
    editor_ = parts.platform ? parts.platform(this) : std::make_unique<EditorPlatform>(this);
    // Looked up once, so a later change of parent does not change the watcher. It is null when the
    // parent is no EditorWatcher, and every use has to test for that.
    watcher_ = dynamic_cast<EditorWatcher*>(parentWidget());
    clock_.start();

    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setMouseTracking(true);
    setAutoFillBackground(false);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_StaticContents);
    // Qt no longer clears the viewport before a paint, so the core must cover the whole area it is
    // asked to paint or old pixels stay.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_InputMethodEnabled);
    // Closing the widget deletes it, so pointers to it are void after close().
    setAttribute(Qt::WA_DeleteOnClose);
    // The starting point for resizeEvent, which compares against it to find real changes.
    viewportSize_ = viewport()->size();

    // Queued, so notifications are handled from the event loop, after the core has finished the
    // work that raised them. A direct call would let a watcher act on the editor in the middle of
    // a change.
    connect(editor_.get(), &EditorPlatform::notificationAdded, this, &EditorWidget::onNotificationAdded,
            Qt::QueuedConnection);
    // Passed on directly, not queued: a listener has to see the mime data before it is handed to
    // the clipboard.
    connect(editor_.get(), &EditorPlatform::aboutToCopy, this, &EditorWidget::aboutToCopy);
    connect(editor_.get(), &EditorPlatform::aboutToImeCommit, this, &EditorWidget::aboutToImeCommit);
    connect(editor_.get(), &EditorPlatform::aboutToPaste, this, &EditorWidget::aboutToPaste);
    connect(editor_.get(), &EditorPlatform::aboutToDrop, this, &EditorWidget::aboutToDrop);
    connect(verticalBar_, &ScrollBar::valueChanged, this, &EditorWidget::onVerticalValueChanged);
    connect(horizontalBar_, &ScrollBar::valueChanged, this, &EditorWidget::onHorizontalValueChanged);
    // Range and page reach listeners as one signal. Whichever of the two changes, the other is
    // read from the bar, so they always get a pair.
    connect(verticalBar_, &ScrollBar::pageChanged, this,
            [this](int page) { emit verticalRangeChanged(verticalBar_->maximum64(), page); });
    connect(verticalBar_, &ScrollBar::rangeChanged, this,
            [this](qint64, qint64 maximum) { emit verticalRangeChanged(maximum, verticalBar_->pageStep()); });
    connect(horizontalBar_, &ScrollBar::pageChanged, this,
            [this](int page) { emit horizontalRangeChanged(horizontalBar_->maximum64(), page); });
    connect(horizontalBar_, &ScrollBar::rangeChanged, this,
            [this](qint64, qint64 maximum) { emit horizontalRangeChanged(maximum, horizontalBar_->pageStep()); });
}

QVariant EditorWidget::send(int message, const QVariant& wParam, const QVariant& lParam)
{
    const QVariant result = editor_->sendMessage(message, wParam, lParam);
    // Any message may scroll or alter the text, so the bars are brought up to date before the
    // caller gets its result.
    syncScrollBars();
    return result;
}

int EditorWidget::status() const
{
    // Goes past send() because this is const and a query has no need to touch the bars.
    return editor_->sendMessage(kStatus, QVariant(), QVariant()).toInt();
}

void EditorWidget::syncScrollBars()
{
    // Setting a bar emits valueChanged, whose handlers run while this is still at work. The flag
    // makes them skip writing the value back and ends any nested call here.
    if (syncing_)
        return;
    syncing_ = true;
    ScrollState& state = editor_->scrollState();
    mirror(verticalBar_, state.verticalBar());
    mirror(horizontalBar_, state.horizontalBar());
    syncing_ = false;
}

void EditorWidget::onVerticalValueChanged(qint64 value, qint64 oldValue)
{
    // The bar's value is the top display line: moving it is a redraw.
    if (!syncing_) {
        // Only for moves that start at the bar; during a sync the value came from the core and is
        // already known there.
        editor_->setTopDisplayLine(value);
        syncScrollBars();
    }
    // A jump of more than a page repaints everything: the core may skip partial work meanwhile.
    const int64_t page = std::max<int64_t>(1, viewport()->height() / std::max(1, editor_->lineHeight()));
    const int64_t delta = static_cast<int64_t>(value) - static_cast<int64_t>(oldValue);
    const bool small = std::abs(delta) <= page && editor_->paintState() == Editor::NotPainting;
    if (!small) {
        editor_->setWillRedrawAll(true);
        editor_->redrawAll();
        editor_->setWillRedrawAll(false);
    }
    // Sent for moves from either side, including those made by syncScrollBars.
    emit verticalScrolled(value, oldValue);
}

void EditorWidget::onHorizontalValueChanged(qint64 value, qint64 oldValue)
{
    // The same guard as for the vertical bar, but without the full repaint for long jumps.
    if (!syncing_) {
        editor_->scrollState().scrollHorizontallyTo(value);
        syncScrollBars();
    }
    emit horizontalScrolled(value, oldValue);
}

// ---- Notifications ------------------------------------------------------------------

void EditorWidget::onNotificationAdded()
{
    // The shared pointers in the batch keep the events alive through the loop, whatever the
    // handlers do meanwhile.
    const QList<QSharedPointer<QEvent>> batch = editor_->notifications().takeBatch();
    for (const QSharedPointer<QEvent>& event : batch) {
        // The widget goes first, so its redraw or restyle is requested before the watcher hears of
        // the change. A false answer keeps the event from the watcher.
        if (deliver(event.data()) && watcher_)
            watcher_->deliver(event.data());
        // Comes after the watcher's turn, so the list and the composition are placed by the state
        // the watcher left.
        if (event->type() == QEvent::Type(SciEventType::ContainerChange))
            afterContainerChange(static_cast<SciContainerChangeEvent*>(event.data())->reasons);
    }
}

bool EditorWidget::deliver(QEvent* event)
{
    using namespace SciEventType;
    const int type = static_cast<int>(event->type());
    switch (type) {
    case DecorationChange:
    case AnsiStyleChange:
    case ScopeChange: {
        // DecorationChange also comes as SciDecorationChangeEvent. The cast is then null and
        // nothing is redrawn here, though the watcher still gets the event.
        const auto* range = dynamic_cast<const SciSchemeChangeEvent*>(event);
        if (range && type == DecorationChange)
            editor_->redrawRange(range->start, range->end);
        else if (range)
            editor_->restyleRange(range->start, range->end);
        return true;
    }
    case HighlightFound:
    case HighlightMarked:
    case HighlightWordUnderCaret:
        // A bar from the parts factory need not have a preview, in which case there is no timer to
        // restart.
        if (auto* preview = dynamic_cast<ScrollBarPreview*>(verticalBar_))
            preview->restartMarkTimer();
        return true;
    case ScrollbarMarkAdded:
    case ScrollbarMarkRemoved:
        if (auto* preview = dynamic_cast<ScrollBarPreview*>(verticalBar_))
            preview->restartMarkTimer();
        return false;
    default:
        return true;
    }
}

void EditorWidget::afterContainerChange(int reasons)
{
    // The list's window is a top-level one: it follows the caret's place on the screen.
    if (reasons & kGeometryReasons)
        editor_->placeCompletionList();
    // Without a composition in progress there is nothing more to move.
    if (!(reasons & (kGeometryReasons | Tovik::SelectionChanged)) || editor_->preeditText().isEmpty())
        return;
    editor_->updatePreeditOrigin();
    // A composition of several rows takes up extra height, so the scroll range is worked out
    // again.
    if (editor_->preeditText().rowCount() > 1) {
        editor_->scrollState().updateScrollBars();
        syncScrollBars();
    }
    // Makes the input method ask for the caret's place again, so its window follows.
    updateMicroFocus();
}

// ---- Events ---------------------------------------------------------------------------

bool EditorWidget::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        // Straight to the editor, so that Tab and Backtab never move the focus.
        keyPressEvent(static_cast<QKeyEvent*>(event));
        // The base class is skipped altogether; a key left unaccepted is reported as such, and Qt
        // can offer it to the parent.
        return event->isAccepted();
    case QEvent::Show:
        setMouseTracking(true);
        break;
    case QEvent::Hide:
        setMouseTracking(false);
        break;
    default:
        break;
    }
    return QAbstractScrollArea::event(event);
}

void EditorWidget::paintEvent(QPaintEvent* event)
{
    editor_->partialPaint(event->rect());
    // Follows the paint because the scroll state may have changed while the core laid out the
    // lines it drew.
    syncScrollBars();
    BackingStoreSettle::painted(viewport(), event->region());
}

void EditorWidget::resizeEvent(QResizeEvent* event)
{
    // Called for the area and for its viewport; only the viewport's size matters.
    QAbstractScrollArea::resizeEvent(event);
    const QSize size = viewport()->size();
    if (size == viewportSize_)
        return;
    // Kept before the member is overwritten, as the core wants both sizes.
    const QSize old = viewportSize_;
    viewportSize_ = size;
    editor_->clientResized(old, size);
    syncScrollBars();
}

void EditorWidget::moveEvent(QMoveEvent* event)
{
    onWindowMoved();
    QAbstractScrollArea::moveEvent(event);
}

// Separate from moveEvent because Qt sends that only when the widget moves within its parent. When
// the whole window moves, something else has to call this.
void EditorWidget::onWindowMoved()
{
    editor_->addChangeReasons(Tovik::WindowMoved);
}

void EditorWidget::focusInEvent(QFocusEvent* event)
{
    editor_->setFocused(true);
    editor_->redrawAll();
    // Told directly and not through the queue, so the watcher knows before focusInEvent returns.
    // afterContainerChange does not run for this call.
    if (watcher_)
        watcher_->onContainerChanged(Tovik::SelectionChanged);
    QAbstractScrollArea::focusInEvent(event);
}

void EditorWidget::focusOutEvent(QFocusEvent* event)
{
    // The focus went into our own completion pop-up: the editor keeps it.
    if (completionPopup_ && completionPopup_->parentWidget() == this &&
        QApplication::activeWindow() == completionPopup_) {
        // The early return leaves the core focused and the base class untold, so the caret and the
        // list stay while the user is in the pop-up.
        QApplication::setActiveWindow(window());
        return;
    }
    editor_->setFocused(false);
    editor_->redrawAll();
    QAbstractScrollArea::focusOutEvent(event);
}

void EditorWidget::wheelEvent(QWheelEvent* event)
{
    // The pop-up gets the wheel only while the pointer is over it; elsewhere the editor scrolls
    // even with the list open.
    if (completionPopup_ && completionPopup_->isVisible() && completionPopup_->underMouse()) {
        QCoreApplication::sendEvent(completionPopup_, event);
        return;
    }
    const QPoint delta = event->angleDelta();
    // Equal movement on both axes counts as vertical.
    const bool horizontal = std::abs(delta.x()) > std::abs(delta.y());
    if (horizontal) {
        // Ignoring the event lets Qt offer it to the parent, so an outer area can scroll when this
        // bar is switched off.
        if (horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff)
            event->ignore();
        else
            QAbstractScrollArea::wheelEvent(event);
        return;
    }
    if (event->modifiers() & Qt::ControlModifier) {
        // One zoom step per event, whatever the distance: 120 zooms in and -120 zooms out. Using
        // send also updates the bars for the new line height.
        send(delta.y() > 0 ? kZoomIn : kZoomOut);
        event->accept();
        return;
    }
    if (verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff)
        event->ignore();
    else
        QAbstractScrollArea::wheelEvent(event);
}

// The work for a moved bar is done in onVerticalValueChanged and onHorizontalValueChanged.
void EditorWidget::scrollContentsBy(int, int)
{
    // Scrolling is a repaint by the editor core, never a move of viewport pixels.
}
