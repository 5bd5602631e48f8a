/*
 * Connects the editor core to a scrolling widget. A paint event becomes one or two core paints on
 * the viewport, while the core's own requests go out to the widget's scroll bars, to Qt timers and
 * to pop-up windows. Each timer object exists only while it runs, so its pointer is also the
 * on/off state. Notifications enter a queue, and a signal announces that it needs emptying.
 * Teardown has a fixed order: stop watching the document, then end timers and pop-ups, then detach
 * the main window.
 */
#include "text/widgets/EditorPlatform.h"

#include "app/Tovik.h"
#include "text/document/Document.h"
#include "text/layout/CallTip.h"
#include "text/layout/DisplayLineModel.h"
#include "text/widgets/CallTipWindow.h"
#include "text/widgets/CompletionList.h"
#include "text/widgets/CompletionListPopup.h"
#include "text/widgets/EditorWidget.h"
#include "text/widgets/NotificationQueue.h"
#include "text/widgets/ScrollBarPreview.h"
#include "text/widgets/SurfaceImpl.h"

#include <QApplication>
#include <QMimeData>
#include <QPixmap>
#include <QRect>
#include <QScrollBar>
#include <QSizeF>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTextCodec>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {
constexpr int kTickMilliseconds = 100;
constexpr int32_t kBufferedDraw = 2035;
constexpr int32_t kGrabFocus = 2400;
// Messages that would hand out the address of a function or of this object:
// nothing outside the program may call into it by address.
constexpr int32_t kDirectFunction = 2184;
constexpr int32_t kDirectPointer = 2185;
constexpr int64_t kPreviewLines = 16;
// The scroll bar's images: the marks for a groove size and the line preview
// at a fraction of the document. The core paints them; the surface is ours.
constexpr int32_t kLinePreview = 30010;
constexpr int32_t kMarksImage = 30016;

// Null for a hidden bar as well as for one without a preview, so callers skip the work in both
// cases.
ScrollBarPreview* previewOf(QScrollBar* bar)
{
    return bar && bar->isVisible() ? dynamic_cast<ScrollBarPreview*>(bar) : nullptr;
}

bool isUtf8(const Document* document)
{
    const QTextCodec* codec = document ? document->textCodec() : nullptr;
    // 106 is the registered MIB number of UTF-8. No document, or a document without a codec,
    // counts as UTF-8 too.
    return !codec || codec->mibEnum() == 106;
}
} // namespace

EditorPlatform::EditorPlatform(EditorWidget* owner)
    : owner_(owner), queue_(std::make_unique<NotificationQueue>()), window_(owner->viewport())
{
    // The core is given the address of a member, so the destructor has to take it back.
    setMainWindow(&window_);
    // Copies reach the clipboard as one string, and a string holds half as
    // many characters as a byte array holds bytes.
    setCopyLimit((INT32_MAX - 64) / 2);
    // The editor core paints straight on the viewport.
    Editor::dispatchMessage(kBufferedDraw, false, 0);
}

EditorPlatform::~EditorPlatform()
{
    // The document's worker threads post until this editor stops watching;
    // that must end before the queue goes.
    if (document())
        document()->removeWatcher(this);
    finalise();
    // Members are destroyed before the Editor base, which must not be left holding the address of
    // window_.
    setMainWindow(nullptr);
}

void EditorPlatform::initialise() {}

void EditorPlatform::finalise()
{
    // Stopping timers that are not running does nothing, so this can be called more than once.
    setTicking(false);
    setIdle(false);
    cancelPopups();
    // The list's handle goes while the widget it shows the list in still exists.
    showCompletionList(nullptr);
}

void EditorPlatform::partialPaint(const QRect& r)
{
    // QRect's right and bottom lie one inside the edge, so the far edges come from the size: left
    // 10 and width 20 end at 30.
    const Rectangle paintRectangle{double(r.left()), double(r.top()), double(r.left() + r.width()),
                                   double(r.top() + r.height())};
    const Rectangle client = clientRectangle();
    // True when the rectangle reaches or passes every edge of the client area.
    const bool all = paintRectangle.left <= client.left && paintRectangle.right >= client.right &&
                     paintRectangle.top <= client.top && paintRectangle.bottom >= client.bottom;
    const bool unicode = isUtf8(document());
    beginPaint(paintRectangle, all);
    {
        // The inner block ends this surface's life before a repeated paint opens another one on
        // the same viewport.
        SurfaceImpl surface;
        surface.init(owner_->viewport());
        surface.setUnicodeMode(unicode);
        paint(surface, paintRectangle);
    }
    if (paintState() == PaintAbandoned) {
        // Something drawn changed more than this rectangle: paint it all.
        beginPaint(paintRectangle, true);
        SurfaceImpl surface;
        surface.init(owner_->viewport());
        surface.setUnicodeMode(unicode);
        paint(surface, paintRectangle);
        // Qt clips painting to the region of the current event, so the rest of the viewport needs
        // a paint event of its own.
        owner_->viewport()->update();
    }
    endPaint();
}

void EditorPlatform::refreshPointer()
{
    // Feeds the core a move to where the pointer already is, so that whatever depends on its
    // position is worked out again without a real mouse event.
    mouseMove(pointerPoint(), static_cast<int32_t>(QApplication::keyboardModifiers()));
}

void EditorPlatform::redrawMargin()
{
    redrawAll();
}

QScrollBar* EditorPlatform::bar(int orientation) const
{
    return orientation == Tovik::Horizontal ? owner_->horizontalScrollBar() : owner_->verticalScrollBar();
}

void EditorPlatform::dropScrollbarPreview()
{
    // The cast is made without previewOf's visibility test, so a preview can still be dropped
    // after its bar has been hidden.
    if (auto* preview = dynamic_cast<ScrollBarPreview*>(owner_->verticalScrollBar()))
        preview->hidePreview();
}

void EditorPlatform::updateScrollbarPreview(int64_t displayLine)
{
    QScrollBar* vertical = owner_->verticalScrollBar();
    ScrollBarPreview* preview = previewOf(vertical);
    const int64_t count = displayLineCount();
    if (!preview || count <= 0)
        return;
    // A document shorter than the preview counts with its own length, which keeps the middle
    // computed below inside it.
    const int64_t n = std::min(count, kPreviewLines);
    QStyleOptionSlider option;
    option.initFrom(vertical);
    option.orientation = vertical->orientation();
    const QRect groove = vertical->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove,
                                                          vertical);
    preview->showPreview(groove.center().y(), double(displayLine + n / 2) / double(count));
}

void EditorPlatform::scrollbarMarksChanged()
{
    if (ScrollBarPreview* preview = previewOf(owner_->verticalScrollBar()))
        preview->restartMarkTimer();
}

bool EditorPlatform::isScrollBarAutomatic(int orientation) const
{
    const Qt::ScrollBarPolicy policy = orientation == Tovik::Horizontal ? owner_->horizontalScrollBarPolicy()
                                                                        : owner_->verticalScrollBarPolicy();
    return policy == Qt::ScrollBarAsNeeded;
}

QObject* EditorPlatform::scrollBar(int orientation) const
{
    return bar(orientation);
}

bool EditorPlatform::isScrollBarVisible(int orientation) const
{
    const QScrollBar* b = bar(orientation);
    // Only an as-needed bar that is on screen counts; one set to always on gives false.
    return isScrollBarAutomatic(orientation) && b && b->isVisible();
}

void EditorPlatform::setScrollBarAlwaysOn(int orientation)
{
    if (orientation == Tovik::Horizontal)
        owner_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    else
        owner_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

void EditorPlatform::setScrollBarShown(int orientation, bool shown)
{
    const bool horizontal = orientation == Tovik::Horizontal;
    const Qt::ScrollBarPolicy policy = horizontal ? owner_->horizontalScrollBarPolicy()
                                                  : owner_->verticalScrollBarPolicy();
    // Always on wins: after setScrollBarAlwaysOn, later requests to show or hide the bar change
    // nothing.
    if (policy == Qt::ScrollBarAlwaysOn)
        return;
    const Qt::ScrollBarPolicy wanted = shown ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    if (horizontal)
        owner_->setHorizontalScrollBarPolicy(wanted);
    else
        owner_->setVerticalScrollBarPolicy(wanted);
}

void EditorPlatform::postEvent(const QSharedPointer<QEvent>& event)
{
    // The signal is emitted on the posting thread, which may be a worker; Qt's automatic
    // connections queue it for a receiver living in another thread. Posts to a queue that already
    // holds something stay silent, as a delivery is already due.
    if (event && queue_->post(event))
        emit notificationAdded();
}

bool EditorPlatform::dragThresholdExceeded(Point a, Point b) const
{
    const int distance = QApplication::startDragDistance();
    // Each axis is tested alone and its fraction dropped: with a distance of 10, a move of 10.9 is
    // not yet a drag, and one of 11 is.
    return static_cast<int>(std::fabs(a.x - b.x)) > distance || static_cast<int>(std::fabs(a.y - b.y)) > distance;
}

void EditorPlatform::setTicking(bool on)
{
    // Asking for the state already in force leaves the timer and its phase alone, but the caret
    // countdown restarts in every case.
    if (on && !tickTimer_) {
        tickTimer_ = std::make_unique<QTimer>();
        connect(tickTimer_.get(), &QTimer::timeout, this, &EditorPlatform::onTick);
        tickTimer_->start(kTickMilliseconds);
    } else if (!on && tickTimer_) {
        tickTimer_->stop();
        tickTimer_.reset();
    }
    resetCaretCountdown();
}

bool EditorPlatform::setIdle(bool on)
{
    if (on && !idleTimer_) {
        idleTimer_ = std::make_unique<QTimer>();
        connect(idleTimer_.get(), &QTimer::timeout, this, &EditorPlatform::onIdle);
        // A zero interval fires whenever the event loop has dealt with its pending events, so idle
        // steps take turns with user input.
        idleTimer_->start(0);
    } else if (!on && idleTimer_) {
        idleTimer_->stop();
        idleTimer_.reset();
    }
    return true;
}

void EditorPlatform::onTick()
{
    tick();
}

void EditorPlatform::onIdle()
{
    resumePaintedTerminalTasks();
    wrapStep(-1, -1);
    // The result is stored so that the step runs on every turn; placed inside the condition, it
    // would be skipped while slice work remains.
    const bool measuring = measureStep();
    if (!displayLineModel()->hasSliceWork() && !measuring)
        setIdle(false);
}

// The flag records what the core asked for and grabs nothing. While mouseDownCaptures is off,
// requests are ignored and the last value stays.
void EditorPlatform::setMouseCapture(bool on)
{
    // Qt captures the mouse by itself while a button is down.
    if (mouseDownCaptures())
        mouseCapture_ = on;
}

bool EditorPlatform::hasMouseCapture() const
{
    return mouseCapture_;
}

QVariant EditorPlatform::dispatchMessage(int32_t message, const QVariant& wParam, const QVariant& lParam)
{
    // The messages listed here are answered without reaching the core; the rest go on to it
    // unchanged.
    switch (message) {
    case kDirectFunction:
    case kDirectPointer:
        return QVariant(0);
    case kGrabFocus:
        owner_->setFocus(Qt::OtherFocusReason);
        return QVariant(0);
    case kMarksImage: {
        const QSizeF size = wParam.toSizeF();
        // Written as a negated comparison so that NaN is refused along with zero and negative
        // sizes.
        if (!(size.width() > 0.0) || !(size.height() > 0.0))
            return QVariant();
        SurfaceImpl surface;
        return QVariant::fromValue(renderScrollBarMarks(surface, size.width(), size.height()));
    }
    case kLinePreview: {
        bool ok = false;
        const double fraction = wParam.toDouble(&ok);
        // NaN has to be caught here because clamp would let it through. Numbers out of range are
        // pulled in instead: 1.3 becomes 1.
        if (!ok || std::isnan(fraction))
            return QVariant();
        SurfaceImpl surface;
        return QVariant::fromValue(renderLinePreview(surface, std::clamp(fraction, 0.0, 1.0)));
    }
    default:
        return Editor::dispatchMessage(message, wParam, lParam);
    }
}

QWidget* EditorPlatform::callTipWindow()
{
    // Null when the tip has no window or holds one of another kind.
    return dynamic_cast<CallTipWindow*>(callTip().popup());
}

QWidget* EditorPlatform::createCallTipWindow(const Rectangle& r)
{
    auto* window = dynamic_cast<CallTipWindow*>(callTip().popup());
    if (!window) {
        // The plain pointer is taken before ownership moves to the tip, and it stays usable below
        // because the tip keeps the window alive.
        auto made = std::make_unique<CallTipWindow>(this);
        window = made.get();
        callTip().setPopup(std::move(made));
    }
    // A top-level window: the rectangle is the viewport's, the place the screen's.
    const QPoint topLeft = owner_->viewport()->mapToGlobal(QPoint(static_cast<int>(r.left), static_cast<int>(r.top)));
    window->setGeometry(QRect(topLeft, QSize(static_cast<int>(r.right - r.left), static_cast<int>(r.bottom - r.top))));
    window->show();
    // Showing a window that is already visible paints nothing, so a reused one needs this to
    // display the tip's new content.
    window->QWidget::update();
    return window;
}

std::unique_ptr<CompletionPopup> EditorPlatform::createCompletionPopup()
{
    // The caller owns the handle returned, while the list widget behind it becomes a child of the
    // owner.
    return std::make_unique<CompletionListPopup>(owner_);
}

std::unique_ptr<Surface> EditorPlatform::createMeasuringSurface()
{
    auto surface = std::make_unique<SurfaceImpl>();
    surface->init(owner_->viewport());
    // Same viewport and same text mode as in partialPaint, so that measured widths agree with what
    // is painted.
    surface->setUnicodeMode(isUtf8(document()));
    return surface;
}
