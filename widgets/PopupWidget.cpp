/*
 * Shows a masked window with an arrow beside its parent widget and takes it down when the user
 * turns elsewhere. setWidget comes first, since it fixes the size that showAt hands to place.
 * showAt then shapes, moves and fades in the window and installs an application-wide event filter.
 * That filter calls close(), which deletes the object, and the destructor unchecks the anchor
 * button.
 */
#include "widgets/PopupWidget.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPolygon>
#include <QPropertyAnimation>
#include <QRegion>
#include <QScreen>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

PopupWidget::Placement PopupWidget::place(const QRect& anchorGlobal, const QRect& available,
                                          const QSize& popup, int horizontal, int vertical,
                                          int arrowSize)
{
    // Worked out against the screen's own origin so that a screen placed to
    // the right of or below another one behaves like the first.
    const int gx = anchorGlobal.x() - available.x();
    // Distance from the anchor's top to the top of the available area, which is the room above it.
    // With 1000 rows available, gy 950, rh 20 and h 100, only 30 rows are left below, so the
    // pop-up goes above.
    const int gy = anchorGlobal.y() - available.y();
    const int rw = anchorGlobal.width();
    const int rh = anchorGlobal.height();
    const int aw = available.width();
    const int ah = available.height();
    const int w = popup.width();
    const int h = popup.height();

    Placement out;
    out.below = vertical != Above;
    if (!out.below) {
        if (gy < h)
            out.below = true;
    } else if (ah - gy - rh < h) {
        out.below = false;
    }

    int x = 0;
    // The clamp to 0 comes last, so a pop-up wider than the area starts at its left edge. With gx
    // 950, rw 40, w 200 and aw 1000, x is 870 at first and then 800.
    if (horizontal == Centred) {
        x = gx + (rw - w) / 2;
        x = std::min(x, aw - w);
        x = std::max(x, 0);
    } else if (horizontal == RightEdgesAligned) {
        // Falls back to aligned left edges when the pop-up would start left of the area.
        x = gx + rw - w;
        if (x < 0)
            x = gx;
    } else {
        // Falls back to aligned right edges when too little room is left: gx 900, rw 50, w 200 and
        // aw 1000 give 750.
        x = gx;
        if (aw - gx < w)
            x = gx + rw - w;
    }
    // The arrow lies inside the window. Below, its tip touches the anchor's bottom; above, the
    // window is h + arrowSize high, so it must start that much higher for the tip to reach the
    // anchor's top.
    const int y = out.below ? gy + rh : gy - h - arrowSize;
    out.position = QPoint(x + available.x(), y + available.y());
    // Taken from the final position, so the arrow still points at the anchor's middle after a
    // clamp: 950 + 20 - 800 puts it in column 170.
    out.tipColumn = anchorGlobal.x() + rw / 2 - out.position.x();
    return out;
}

PopupWidget::PopupWidget(QWidget* anchor)
    : QFrame(anchor)
{
    // Qt::Window makes this a top-level window although it has a parent; the parent remains the
    // anchor. The focus flags leave the keyboard with the window the user was in.
    setWindowFlags(Qt::Window | Qt::BypassWindowManagerHint | Qt::FramelessWindowHint
                   | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    // close() ends in deletion, so the object must be created with new and not used after closing.
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_MouseTracking);
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
}

PopupWidget::~PopupWidget()
{
    // Null when the pop-up was never shown.
    if (fade_)
        fade_->stop();
    // The anchor was checked while its pop-up was open.
    if (auto* button = qobject_cast<QAbstractButton*>(parentWidget())) {
        button->setChecked(false);
        auto* tool = qobject_cast<QToolButton*>(button);
        if (tool && tool->defaultAction())
            tool->defaultAction()->setChecked(false);
    }
}

void PopupWidget::setWidget(QWidget* widget)
{
    // The pop-up becomes the widget's owner. The widget's own margins are dropped because showAt
    // sets margins on the outer layout, with room for the arrow.
    if (!widget)
        return;
    if (widget->layout())
        widget->layout()->setContentsMargins(0, 0, 0, 0);
    widget->setParent(this);
    layout()->addWidget(widget);
    adjustSize();
}

void PopupWidget::showAt(int horizontal, int vertical)
{
    QWidget* anchor = parentWidget();
    if (!anchor)
        return;
    const QPoint g = anchor->mapToGlobal(QPoint(0, 0));
    // The screen is the one under the anchor's top left corner, or the primary one when that
    // corner is on none.
    QScreen* screen = QGuiApplication::screenAt(g);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), size());

    QStyle* st = style();
    const int l = st->pixelMetric(QStyle::PM_LayoutLeftMargin, nullptr, this);
    const int t = st->pixelMetric(QStyle::PM_LayoutTopMargin, nullptr, this);
    const int r = st->pixelMetric(QStyle::PM_LayoutRightMargin, nullptr, this);
    const int b = st->pixelMetric(QStyle::PM_LayoutBottomMargin, nullptr, this);
    // Both the arrow's height and half its width, at least 18. For c = 100 and a = 18 its base
    // runs from column 82 to 118.
    const int a = std::max(t, 18);
    // Read before the resize below, so w and h are the body without the arrow.
    const int w = width();
    const int h = height();

    const Placement p = place(QRect(g, anchor->size()), available, size(), horizontal, vertical, a);
    const int c = p.tipColumn;
    QPolygon arrow;
    QRegion body;
    if (p.below) {
        arrow << QPoint(c - a, a) << QPoint(c, 0) << QPoint(c + a, a);
        body = QRegion(0, a, w, h);
        layout()->setContentsMargins(l, t + a, r, b);
    } else {
        arrow << QPoint(c - a, h) << QPoint(c, h + a) << QPoint(c + a, h);
        body = QRegion(0, 0, w, h);
        layout()->setContentsMargins(l, t, r, b + 2 * a);
    }
    // The arrow adds its height to the window, or the mask would cut it off.
    resize(w, h + a);
    setMask(body.united(QRegion(arrow)));

    move(p.position);
    // Transparent before show(), so the window does not flash up at full strength before the fade
    // starts.
    setWindowOpacity(0.0);
    show();
    fade_ = new QPropertyAnimation(this, "windowOpacity", this);
    fade_->setDuration(200);
    fade_->setStartValue(0.0);
    fade_->setEndValue(1.0);
    fade_->start();
    // Installed on the application to see events of its other windows too; Qt drops the filter
    // when this object is destroyed.
    qApp->installEventFilter(this);
}

bool PopupWidget::holds(const QWidget* widget) const
{
    return widget && (widget == this || isAncestorOf(widget));
}

void PopupWidget::mousePressEvent(QMouseEvent* event)
{
    setAttribute(Qt::WA_NoMouseReplay);
    QFrame::mousePressEvent(event);
}

// Only the cancel key is swallowed. Other events go on to their receiver, so a click that closes
// the pop-up still acts where it lands. Deletion after close() is deferred, which keeps the rest
// of this call valid.
bool PopupWidget::eventFilter(QObject* watched, QEvent* event)
{
    QWidget* anchor = parentWidget();
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const QPoint global = static_cast<QMouseEvent*>(event)->globalPos();
        if (frameGeometry().contains(global))
            break;
        // The anchor button toggles the pop-up itself.
        if (auto* button = qobject_cast<QAbstractButton*>(anchor)) {
            if (QRect(button->mapToGlobal(QPoint(0, 0)), button->size()).contains(global))
                break;
        }
        setAttribute(Qt::WA_NoMouseReplay);
        close();
        break;
    }
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Cancel)) {
            // An open menu or combo list goes first, so one Escape closes only that and the next
            // one closes the pop-up.
            if (QWidget* popup = QApplication::activePopupWidget())
                popup->close();
            else
                close();
            return true;
        }
        // A key meant for a widget outside closes the pop-up and is still delivered there.
        if (!holds(QApplication::focusWidget()) && !QApplication::activePopupWidget())
            close();
        break;
    }
    case QEvent::FocusOut: {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || holds(widget) || QApplication::activePopupWidget())
            break;
        bool inMenu = false;
        // Climbs the parents, so a widget placed inside a menu counts as part of it and its loss
        // of focus closes nothing.
        for (QWidget* w = widget; w && !inMenu; w = w->parentWidget())
            inMenu = w->inherits("QMenu");
        if (!inMenu)
            close();
        break;
    }
    case QEvent::WindowDeactivate: {
        QWidget* focus = QApplication::focusWidget();
        // Stays open while focus is on the anchor or inside it; with no focus widget at all it
        // closes.
        if (anchor && !(focus && (focus == anchor || anchor->isAncestorOf(focus))))
            close();
        break;
    }
    case QEvent::WindowStateChange:
        // The X server reports states of the pop-up's own window too; only
        // the other windows moving or minimising leave the pop-up stranded.
        if (watched == this || watched == static_cast<QObject*>(windowHandle()))
            break;
        close();
        break;
    // A press on a title bar or window frame may start a move that would take the anchor away from
    // the pop-up.
    case QEvent::NonClientAreaMouseButtonPress:
        close();
        break;
    default:
        break;
    }
    return QFrame::eventFilter(watched, event);
}
