/*
 * Carries out the editor core's window requests on a QWidget that may be destroyed at any time.
 * The QPointer turns null when that happens, and the methods that use the widget test it first.
 * The pointer shape is cached as a code, while pop-up placing and the monitor query both convert
 * between widget and global coordinates and share one screen lookup.
 */
#include "text/widgets/WidgetWindow.h"

#include "text/widgets/SurfaceGeometry.h"

#include <QApplication>
#include <QFont>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {

// Codes without a case of their own, 0 among them, give the arrow.
Qt::CursorShape shapeForCode(int code)
{
    switch (code) {
    case 1:
        return Qt::IBeamCursor;
    case 3:
        return Qt::UpArrowCursor;
    case 4:
        return Qt::WaitCursor;
    case 5:
        return Qt::SizeHorCursor;
    case 6:
        return Qt::SizeVerCursor;
    case 8:
        return Qt::PointingHandCursor;
    default:
        return Qt::ArrowCursor;
    }
}

QRect availableGeometryAt(const QPoint& global)
{
    QScreen* screen = QGuiApplication::screenAt(global);
    // A point in a gap between screens, or off them all, falls back to the primary screen.
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

} // namespace

WidgetWindow::WidgetWindow(QWidget* widget) : widget_(widget) {}

WidgetWindow::~WidgetWindow() = default;

QWidget* WidgetWindow::widget() const
{
    return widget_.data();
}

void WidgetWindow::setWidget(QWidget* widget)
{
    widget_ = widget;
    // The cached code belonged to the former widget. Back at 0, the next non-zero code reaches the
    // new one.
    cursorCode_ = 0;
}

Window::Rectangle WidgetWindow::positionRectangle() const
{
    if (!widget_)
        return {};
    const QRect r = widget_->rect();
    // QRect::right() is left + width - 1, so the edges are computed from the size: a widget 100
    // wide gives 0 to 100, not 99.
    return {double(r.left()), double(r.top()), double(r.left() + r.width()), double(r.top() + r.height())};
}

void WidgetWindow::invalidateRectangle(double left, double top, double right, double bottom)
{
    if (widget_)
        widget_->update(toQRect(Rectangle{left, top, right, bottom}));
}

void WidgetWindow::update()
{
    if (widget_)
        widget_->update();
}

void WidgetWindow::setPointerShape(int kind)
{
    setCursor(kind);
}

void WidgetWindow::setFont(const QFont& font)
{
    if (widget_)
        widget_->setFont(font);
}

void WidgetWindow::setCursor(int code)
{
    if (!widget_ || code == cursorCode_)
        return;
    cursorCode_ = code;
    widget_->setCursor(shapeForCode(code));
}

void WidgetWindow::setPositionRelative(Rectangle rectangle, const WidgetWindow& relative)
{
    if (!widget_)
        return;
    // Without a relative widget the rectangle is taken as global coordinates.
    const QPoint origin = relative.widget_ ? relative.widget_->mapToGlobal(QPoint(0, 0)) : QPoint(0, 0);
    int ox = static_cast<int>(origin.x() + rectangle.left);
    int oy = static_cast<int>(origin.y() + rectangle.top);
    const QRect screen = availableGeometryAt(QPoint(ox, oy));
    const int width = static_cast<int>(rectangle.right - rectangle.left);
    const int height = static_cast<int>(rectangle.bottom - rectangle.top);
    // On a screen from 0 to 1919, a pop-up 300 wide at 1800 would end at 2100, so it moves to 1919
    // - 300 = 1619. One wider than the screen starts at the left edge, which keeps its beginning
    // in view.
    ox = std::max(ox, screen.left());
    if (width > screen.width())
        ox = screen.left();
    else if (ox + width > screen.right())
        ox = screen.right() - width;
    if (oy + height > screen.bottom())
        oy = screen.bottom() - height;
    widget_->move(ox, oy);
    widget_->resize(width, height);
}

Window::Rectangle WidgetWindow::monitorRect(double x, double y) const
{
    if (!widget_)
        return {};
    const QPoint origin = widget_->mapToGlobal(QPoint(0, 0));
    const QRect screen = availableGeometryAt(widget_->mapToGlobal(QPoint(static_cast<int>(x), static_cast<int>(y))));
    // Global edges become relative by subtracting the origin: a screen starting at 0 has its left
    // edge at -100 for a widget at global x 100.
    return {double(screen.left() - origin.x()), double(screen.top() - origin.y()),
            double(screen.right() - origin.x()), double(screen.bottom() - origin.y())};
}
