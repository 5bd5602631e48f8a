// The script interface for what the text area shows: folding, margins, the
// marks on the vertical scroll bar, the scroll offsets and the zoom.
#include "text/widgets/TextView.h"

#include <QCursor>
#include <QVariantList>
#include <QVariantMap>

namespace {

// Drives what the text area shows by sending messages to the editor core, which holds the scroll,
// fold, margin and zoom state. The enum's values are the axis argument that the scroll messages
// share: one message reads an offset and another sets it, for either axis. Margins are listed by
// name, read as maps and looked up by point, with the mouse lookup built on the point lookup.
enum ScrollAxis { HorizontalAxis = 1, VerticalAxis = 2 };

} // namespace

qlonglong TextView::scrollLeft() const { return send(30111, HorizontalAxis).toLongLong(); }
void TextView::setScrollLeft(qlonglong offset) { send(30113, HorizontalAxis, offset); }
qlonglong TextView::scrollTop() const { return send(30111, VerticalAxis).toLongLong(); }
void TextView::setScrollTop(qlonglong line) { send(30113, VerticalAxis, line); }
int TextView::screenLineCapacity() const { return send(30107).toInt(); }

void TextView::fold(qlonglong line, bool recursive) { send(30051, line, recursive); }
// C++ callers must pass a qlonglong as the second argument: with two plain ints the bool overload
// fits equally well and the call is ambiguous. The same holds for unfold.
void TextView::fold(qlonglong start, qlonglong end) { send(30049, start, end); }
void TextView::fold(const QString& category) { send(30050, category); }
void TextView::unfold(qlonglong line, bool recursive) { send(30055, line, recursive); }
void TextView::unfold(qlonglong start, qlonglong end) { send(30053, start, end); }
void TextView::unfold(const QString& category) { Q_UNUSED(category); }
void TextView::toggleFold(qlonglong line) { send(30052, line); }

QStringList TextView::margins() const { return send(30082).toStringList(); }
QVariantMap TextView::margin(const QByteArray& name) const { return send(30081, name).toMap(); }
void TextView::setMargin(const QVariant& margin) { send(30086, margin); }
void TextView::removeMargin(const QByteArray& name) { send(30084, name); }

Tovik::MarginType TextView::marginFromPoint(const QPoint& point) const
{
    // An answer that does not convert to a number becomes 0, and so the margin type with value 0.
    return static_cast<Tovik::MarginType>(send(30080, point).toInt());
}

Tovik::MarginType TextView::marginUnderMouse() const
{
    // The cursor position is in screen coordinates, while marginFromPoint is called with a point
    // in the view's own, so it must be mapped first.
    return marginFromPoint(mapFromGlobal(QCursor::pos()));
}

void TextView::setMarginTrackChange(bool set) { send(30087, set); }

// Names and lines travel as lists of their own; the core keeps the mark with
// its document.
void TextView::addScrollbarMark(const QString& name, const QString& style, const QVariantList& lines)
{
    send(30014, QVariantList{name, style}, lines);
}

void TextView::removeScrollbarMark(const QString& name) { send(30018, name); }
void TextView::scrollLineDown() { send(2342); }
void TextView::scrollLineUp() { send(2343); }
void TextView::zoomIn() { send(2333); }
void TextView::zoomOut() { send(2334); }
int TextView::zoomFactor() const { return send(2374).toInt(); }
// Zero stands for the unzoomed state, and the reset takes the same path as any other zoom change.
void TextView::resetZoom() { setZoomFactor(0); }
