// Mouse tracking reports, the wheel as cursor keys, and the DEC locator.
#include "terminal/emulator/Term.h"

#include "terminal/emulator/ParameterList.h"
#include "terminal/emulator/SuperCommander.h"
#include "terminal/emulator/TermScreen.h"
#include "terminal/emulator/Utf8.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// Turns mouse and wheel events into the bytes that a terminal program reads. wantsMouseEvent
// decides whether an event concerns the program at all, and mouseReport then takes one of three
// paths: cursor keys for the wheel when allowScrollback() is false, locator reports, or ordinary
// tracking reports, whose encoding sendMouseReport picks from the active modes. The locator code
// also answers direct position requests and watches a filter rectangle that is dropped as soon as
// the pointer is found outside it. The last reported motion cell, the highlight region and
// locator_ carry state from one event to the next.
constexpr int anyModifier = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
// A wheel turn never types more cursor keys than this.
constexpr int maxWheelKeys = 1000;

// Qt delivers the second press of a double click as MouseButtonDblClick instead of
// MouseButtonPress, so both count; otherwise that click would reach the host as a release without
// a press.
bool isPress(QEvent::Type type)
{
    return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick;
}

// -1 without a button: left, else middle, else right.
int buttonCode(Qt::MouseButtons buttons)
{
    if (buttons & Qt::LeftButton)
        return 0;
    if (buttons & Qt::MiddleButton)
        return 1;
    if (buttons & Qt::RightButton)
        return 2;
    return -1;
}

// The sum is added to the button code, so each modifier has a bit of its own above the button
// numbers 0 to 3: Shift with Control gives 4 + 16 = 20.
int modifierBits(Qt::KeyboardModifiers modifiers)
{
    return (modifiers & Qt::ShiftModifier ? 4 : 0) + (modifiers & Qt::MetaModifier ? 8 : 0)
        + (modifiers & Qt::ControlModifier ? 16 : 0);
}

// The pointer and the buttons as the desktop has them; nothing without one.
QPoint pointerPosition()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QCursor::pos() : QPoint();
}

Qt::MouseButtons pointerButtons()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::mouseButtons()
                                                                         : Qt::NoButton;
}

// Rounds to the nearest integer, with halves going away from zero, where plain integer division
// would drop small wheel turns: 60 / 8 gives 8, not 7.
int roundedDivide(int value, int by)
{
    return int(std::lround(double(value) / by));
}

// The byte form holds at most 255, so with the offset of 33 each column from 222 on is sent as the
// same byte. The UTF-8 form has no such ceiling, but negative values become 0 before the cast to
// unsigned.
void appendCoordinate(QByteArray& out, int value, bool utf8)
{
    if (utf8)
        Utf8::appendCodePoint(out, uint32_t(std::max(value, 0)));
    else
        out.append(char(std::min(value, 255)));
}

} // namespace

bool Term::wantsMouseEvent(const QMouseEvent* mouse, const QWheelEvent* wheel) const
{
    bool yes = false;
    Qt::KeyboardModifiers modifiers;
    if (mouse) {
        modifiers = mouse->modifiers();
        const QEvent::Type type = mouse->type();
        if (isPress(type)) {
            // X10 mode alone wants presses without modifiers; the other tracking modes take them
            // with modifiers too.
            yes = (mode(X10Mouse) && !(modifiers & anyModifier)) || mouseTrackingOn();
        } else if (type == QEvent::MouseButtonRelease) {
            yes = mouseTrackingOn();
        } else if (type == QEvent::MouseMove) {
            const bool held = (mouse->buttons() & (Qt::LeftButton | Qt::RightButton | Qt::MiddleButton)) != 0;
            yes = (mode(ButtonEventMouse) && held) || mode(AnyEventMouse);
        } else {
            return false;
        }
    } else if (wheel) {
        modifiers = wheel->modifiers();
        yes = mouseTrackingOn() || !allowScrollback();
    } else {
        return false;
    }
    // The locator works beside the tracking modes, but only for events without modifiers, the same
    // condition that locatorMouseEvent tests.
    return yes || (locator_.enabled() && !(modifiers & anyModifier));
}

void Term::mouseReport(const QMouseEvent* mouse, const QWheelEvent* wheel, int row, int column)
{
    if (wheel && !allowScrollback()) {
        bool ok = false;
        int lines = commander_->option("window.mouseWheelScrollLines").toInt(&ok);
        // An option that is not a number counts as one line, and a valid one is held between 0 and
        // the screen height.
        lines = ok ? std::clamp(lines, 0, screen_->rows()) : 1;
        QPoint distance = wheel->pixelDelta();
        if (distance.isNull()) {
            const QPoint angle = wheel->angleDelta();
            // Qt gives angles in eighths of a degree, and a usual wheel notch is 15 degrees. One
            // notch of 120 becomes 15 and then 1; a smaller turn of 40 becomes 5 and then 0, which
            // types nothing.
            distance = QPoint(roundedDivide(roundedDivide(angle.x(), 8), 15), roundedDivide(roundedDivide(angle.y(), 8), 15));
        }
        if (wheel->inverted())
            distance = -distance;
        // The key prefix follows the state of the terminal: ESC alone in VT52 mode, ESC O with
        // application cursor keys, and ESC [ otherwise.
        auto key = [this](char letter) {
            if (vt52Mode())
                return QByteArray("\x1b") + letter;
            return QByteArray(applicationCursorKeys() ? "\x1bO" : "\x1b[") + letter;
        };
        QByteArray keys;
        // The product is formed in 64 bits, since lines times a large distance could overflow an
        // int before the cap is applied. One notch up with three lines gives 3 * 1 = 3 times the
        // key A.
        const int64_t up = std::min<int64_t>(std::abs(int64_t(lines) * distance.y()), maxWheelKeys);
        const QByteArray vertical = key(distance.y() > 0 ? 'A' : 'B');
        for (int64_t i = 0; i < up; ++i)
            keys += vertical;
        // Sideways turns are not multiplied by the line count; one step is one key.
        const int across = std::min(std::abs(distance.x()), maxWheelKeys);
        const QByteArray horizontal = key(distance.x() < 0 ? 'C' : 'D');
        for (int i = 0; i < across; ++i)
            keys += horizontal;
        if (!keys.isEmpty())
            commander_->write(keys);
        return;
    }
    // A true result means that the locator has taken the event, even if it sent nothing. For a
    // wheel event mouse is null here, so the call returns false and the wheel goes on to the
    // tracking code.
    if (locatorMouseEvent(mouse, row, column))
        return;

    int code = -1;
    bool release = false;
    bool motion = false;
    Qt::KeyboardModifiers modifiers;
    if (wheel) {
        const int dy = wheel->angleDelta().y();
        if (dy == 0 || !mouseTrackingOn())
            return;
        // Wheel turns are sent as button presses 64 and 65. An inverted device swaps them, so a
        // positive angle gives 64 normally and 65 when inverted.
        code = (dy > 0) != wheel->inverted() ? 64 : 65;
        modifiers = wheel->modifiers();
    } else if (mouse) {
        modifiers = mouse->modifiers();
        // On a release, buttons() no longer holds the button that went up, so button() is merged
        // in to find it.
        const int button = buttonCode(mouse->button() | mouse->buttons());
        const QEvent::Type type = mouse->type();
        if (isPress(type)) {
            if (!mode(X10Mouse) && !mouseTrackingOn())
                return;
            code = button;
        } else if (type == QEvent::MouseButtonRelease) {
            if (!mouseTrackingOn())
                return;
            // Forgetting the cell lets the first motion after a release be reported even if the
            // pointer has not left the cell of the last one.
            lastMouseRow_ = lastMouseColumn_ = -1;
            // In highlight mode a left release answers the pending region instead of sending a
            // normal report. With no region pending, the next test drops the release altogether.
            if (mode(HighlightMouse) && highlightRegion_ && button == 0) {
                sendHighlightReport(row, column);
                return;
            }
            if (mode(HighlightMouse) && !highlightRegion_)
                return;
            code = 3;
            release = true;
        } else if (type == QEvent::MouseMove) {
            const int held = buttonCode(mouse->buttons());
            // Dragging with a button is enough for button-event mode; motion without one needs
            // any-event mode and is sent as code 3, the value for no button.
            if (!mode(ButtonEventMouse) || held < 0) {
                if (!mode(AnyEventMouse))
                    return;
                code = held < 0 ? 3 : held;
            } else {
                code = held;
            }
            // Qt sends moves for each few pixels, but the host counts in cells, so movement inside
            // the last reported cell is dropped.
            if (row == lastMouseRow_ && column == lastMouseColumn_)
                return;
            motion = true;
        } else {
            return;
        }
    }
    // Still negative when the press came from a button other than left, middle or right, which has
    // no code here.
    if (code < 0)
        return;
    // Motion adds 32. A left drag with Control is 0 + 16 + 32 = 48.
    code += modifierBits(modifiers) + (motion ? 32 : 0);
    sendMouseReport(code, row, column, release);
    if (motion) {
        lastMouseRow_ = row;
        lastMouseColumn_ = column;
    }
}

// The modes are tested in a fixed order, so SGR wins over UTF-8, and UTF-8 over urxvt, if several
// are on. Row and column come in 0-based. Code 48 at row 4, column 9 gives ESC [ <48;10;5M in SGR,
// but M followed by the bytes 80, 42 and 37 in the default form.
void Term::sendMouseReport(int code, int row, int column, bool release)
{
    QByteArray body;
    if (mode(SgrMouse)) {
        body = "<" + QByteArray::number(code) + ";" + QByteArray::number(column + 1) + ";"
            + QByteArray::number(row + 1) + (release ? "m" : "M");
    } else if (mode(Utf8Mouse)) {
        body = "M";
        appendCoordinate(body, code + 32, true);
        appendCoordinate(body, column + 33, true);
        appendCoordinate(body, row + 33, true);
    } else if (mode(UrxvtMouse)) {
        body = QByteArray::number(code + 32) + ";" + QByteArray::number(column + 1) + ";" + QByteArray::number(row + 1)
            + "M";
    } else {
        body = "M";
        appendCoordinate(body, code + 32, false);
        appendCoordinate(body, column + 33, false);
        appendCoordinate(body, row + 33, false);
    }
    // The user's own input, as typed keys are: never dropped.
    commander_->write("\x1b[" + body);
}

void Term::sendHighlightReport(int row, int column)
{
    // The region is copied out before the reset, which frees it. It serves for one report only;
    // the host has to send a new one for the next selection.
    const std::array<int, 4> p = *highlightRegion_;
    highlightRegion_.reset();
    const bool sgr = mode(SgrMouse);
    const bool utf8 = !sgr && mode(Utf8Mouse);
    const bool urxvt = !sgr && !utf8 && mode(UrxvtMouse);
    std::vector<int> values;
    char final;
    if (row == p[0] && column == p[1]) {
        values = {column, row};
        final = 't';
    } else {
        // The end row is held between p[2] and p[3]: with 2 and 10, a release in row 14 gives 10.
        // Written this way instead of with std::clamp, it stays defined when p[3] is below p[2],
        // and p[2] then wins.
        const int end = std::max(std::min(row, p[3]), p[2]);
        values = {column, end, p[1], p[0], column, row};
        final = 'T';
    }
    QByteArray body;
    if (sgr || urxvt) {
        body = sgr ? "<" : "";
        for (size_t i = 0; i < values.size(); ++i)
            body += (i ? ";" : "") + QByteArray::number(values[i] + 1);
        body += final;
    } else {
        body = QByteArray(1, final);
        for (int v : values)
            appendCoordinate(body, v + 33, utf8);
    }
    commander_->write("\x1b[" + body);
}

void Term::highlightTracking(int type, const QByteArray& area)
{
    // An earlier region is dropped first, so type 0 or a list that does not hold four values
    // leaves none pending.
    highlightRegion_.reset();
    if (type == 0)
        return;
    const std::vector<int> values = ParameterList::convertible(area);
    if (values.size() == 4)
        highlightRegion_ = std::make_unique<std::array<int, 4>>(
            std::array<int, 4>{values[0] - 1, values[1] - 1, values[2] - 1, values[3] - 1});
}

void Term::enableLocatorReports(int mode, int unit)
{
    // A bad value rejects the whole request before anything is stored, leaving the earlier mode,
    // unit and filter in force.
    if (mode < 0 || mode > 2 || unit < 0 || unit > 2)
        return;
    locator_.mode.store(uint8_t(mode));
    // Unit 1 means pixels; 0 is stored as 2, and anything but 1 is treated as cells by the code
    // that reads it.
    locator_.unit.store(uint8_t(unit == 0 ? 2 : unit));
    locator_.clearFilter();
}

void Term::selectLocatorEvents(const QByteArray& events)
{
    // The digits act one after another, so a later one can undo an earlier one: 1 then 2 leaves
    // button-down reports off. Separators fall through to the default case.
    for (char c : events) {
        switch (c) {
        case '0':
            locator_.events.store(LocatorState::ExplicitOnly);
            locator_.clearFilter();
            break;
        case '1':
            locator_.events.fetch_or(LocatorState::ButtonDown);
            break;
        case '2':
            locator_.events.fetch_and(uint8_t(~LocatorState::ButtonDown));
            break;
        case '3':
            locator_.events.fetch_or(LocatorState::ButtonUp);
            break;
        case '4':
            locator_.events.fetch_and(uint8_t(~LocatorState::ButtonUp));
            break;
        default:
            break;
        }
    }
}

void Term::enableFilterRectangle(const QByteArray& area)
{
    const QPoint pointer = pointerPosition();
    if (locator_.mode.load() == 0) {
        reportLocatorPosition(0, 0, pointer);
        return;
    }
    const QList<QByteArray> items = area.split(';');
    // Fields that are empty or not numbers take the pointer's own row or column. In cells, with
    // the pointer at row 4, column 9, the text ;;10;20 becomes 5, 10, 10, 20 and is stored 0-based
    // as 4, 9, 9, 19. Any other field count keeps the old filter.
    if (items.size() == 4) {
        const bool cells = locator_.unit.load() != 1;
        int rowValue, columnValue;
        if (cells) {
            rowValue = commander_->mapToScreenRow(pointer) + 1;
            columnValue = commander_->mapToScreenColumn(pointer) + 1;
        } else {
            const QPoint p = commander_->mapToScreenPoint(pointer);
            rowValue = p.y();
            columnValue = p.x();
        }
        int v[4];
        for (int i = 0; i < 4; ++i) {
            bool ok = false;
            v[i] = items[i].toInt(&ok);
            if (!ok)
                v[i] = i % 2 == 0 ? rowValue : columnValue;
        }
        locator_.setFilter(v[0] - 1, v[1] - 1, v[2] - 1, v[3] - 1);
    }
    // The pointer may already lie outside the new rectangle, and then the report goes out at once
    // instead of waiting for a move.
    if (outsideFilter(pointer))
        reportLocatorPosition(10, int(pointerButtons()), pointer);
}

// More than a test: when the pointer is outside, the filter is cleared, so one rectangle yields
// one report. The edges belong to the inside, and the unit decides whether pixels or cells are
// compared.
bool Term::outsideFilter(const QPoint& global)
{
    if (!locator_.filterValid())
        return false;
    int row, column;
    if (locator_.unit.load() == 1) {
        const QPoint p = commander_->mapToScreenPoint(global);
        row = p.y();
        column = p.x();
    } else {
        row = commander_->mapToScreenRow(global);
        column = commander_->mapToScreenColumn(global);
    }
    if (row >= locator_.filterTop.load() && row <= locator_.filterBottom.load() && column >= locator_.filterLeft.load()
        && column <= locator_.filterRight.load())
        return false;
    locator_.clearFilter();
    return true;
}

bool Term::locatorMouseEvent(const QMouseEvent* mouse, int row, int column)
{
    if (!locator_.enabled() || !mouse || (mouse->modifiers() & anyModifier))
        return false;
    const Qt::MouseButtons buttons = mouse->button() | mouse->buttons();
    const int events = locator_.events.load();
    const bool on = locator_.mode.load() != 0;
    // Left, middle, right and the fourth button report 2, 4, 6 and 8 going
    // down, one more going up.
    int offset = 0;
    switch (mouse->button()) {
    case Qt::MiddleButton: offset = 2; break;
    case Qt::RightButton: offset = 4; break;
    case Qt::BackButton: offset = 6; break;
    default: break;
    }
    const QEvent::Type type = mouse->type();
    if (isPress(type)) {
        if (on && (events & LocatorState::ButtonDown))
            reportLocatorPosition(2 + offset, int(buttons), mouse->globalPos(), row, column);
    } else if (type == QEvent::MouseButtonRelease) {
        if (on && (events & LocatorState::ButtonUp))
            reportLocatorPosition(3 + offset, int(buttons), mouse->globalPos(), row, column);
    } else if (type == QEvent::MouseMove) {
        if (outsideFilter(mouse->globalPos()))
            reportLocatorPosition(10, int(buttons), mouse->globalPos(), row, column);
    }
    // The event counts as handled even when no report was due, which keeps it from also being sent
    // as an ordinary tracking report.
    return true;
}

void Term::requestLocatorPosition()
{
    const QPoint pointer = pointerPosition();
    if (locator_.mode.load() != 0 || locator_.filterValid())
        reportLocatorPosition(1, int(pointerButtons()), pointer);
    else
        reportLocatorPosition(0, 0, pointer);
}

void Term::reportLocatorPosition(int event, int buttons, const QPoint& global, int row, int column)
{
    // Mode 2 is good for a single report, so it is turned off before any answer is built,
    // including the one for event 0.
    if (locator_.mode.load() == 2)
        locator_.mode.store(0);
    if (event == 0) {
        sendReply("\x1b[", "0&w", "");
        return;
    }
    // Only one button is reported, the first match in the order right, middle, left, fourth,
    // though several may be held.
    int pb = 0;
    if (buttons & Qt::RightButton)
        pb = 1;
    else if (buttons & Qt::MiddleButton)
        pb = 2;
    else if (buttons & Qt::LeftButton)
        pb = 4;
    else if (buttons & Qt::BackButton)
        pb = 8;
    // -2 stands for a cell the caller did not supply, and it is then worked out from the global
    // position. -1 would not do, as positions off the screen must stay distinguishable.
    if (row == -2)
        row = commander_->mapToScreenRow(global);
    if (column == -2)
        column = commander_->mapToScreenColumn(global);
    QByteArray pr, pc;
    // Off the screen both coordinates stay empty, but their separators are still sent. A left
    // press at row 4, column 9 on page 0, counted in cells, gives ESC [ 2;4;5;10;1&w.
    if (row >= 0 && row < screen_->rows() && column >= 0 && column < screen_->columns()) {
        if (locator_.unit.load() == 1) {
            const QPoint p = commander_->mapToScreenPoint(global);
            pr = QByteArray::number(p.y());
            pc = QByteArray::number(p.x());
        } else {
            pr = QByteArray::number(row + 1);
            pc = QByteArray::number(column + 1);
        }
    }
    sendReply("\x1b[",
        QByteArray::number(event) + ";" + QByteArray::number(pb) + ";" + pr + ";" + pc + ";"
            + QByteArray::number(page_ + 1) + "&w",
        "");
}
