// Mouse tracking reports, the wheel as cursor keys, highlight tracking and
// the DEC locator.
#include "TermFixture.h"

#include <QMouseEvent>
#include <QWheelEvent>
#include <memory>

#include <gtest/gtest.h>

namespace test_MouseTest {

namespace {

QMouseEvent* mouse(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held,
    Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    return new QMouseEvent(type, QPointF(5, 5), QPointF(105, 105), button, held, modifiers);
}

QMouseEvent* press(Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    return mouse(QEvent::MouseButtonPress, button, button, modifiers);
}

QMouseEvent* release(Qt::MouseButton button = Qt::LeftButton)
{
    return mouse(QEvent::MouseButtonRelease, button, Qt::NoButton);
}

QMouseEvent* move(Qt::MouseButtons held)
{
    return mouse(QEvent::MouseMove, Qt::NoButton, held);
}

QWheelEvent* wheel(int notches, bool inverted = false)
{
    return new QWheelEvent(QPointF(5, 5), QPointF(105, 105), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
        Qt::NoModifier, Qt::NoScrollPhase, inverted);
}

// The report the core sends for one event at a cell.
QByteArray report(TermFixture& t, QMouseEvent* event, int row, int column)
{
    t.transport.takeWritten();
    const std::unique_ptr<QMouseEvent> owned(event);
    t.commander->mouseReport(event, nullptr, row, column);
    return t.transport.takeWritten();
}

QByteArray report(TermFixture& t, QWheelEvent* event)
{
    t.transport.takeWritten();
    const std::unique_ptr<QWheelEvent> owned(event);
    t.commander->mouseReport(nullptr, event, 0, 0);
    return t.transport.takeWritten();
}

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

} // namespace

TEST(Mouse, TrackingReports)
{
    TermFixture t(24, 80);
    t.feed("\x1b[?1000h");
    EXPECT_EQ(report(t, press(), 0, 0), "\x1b[M" + bytes({32, 33, 33}));
    EXPECT_EQ(report(t, release(), 0, 0), "\x1b[M" + bytes({35, 33, 33}));
    EXPECT_EQ(report(t, press(), 0, 300), "\x1b[M" + bytes({32, 255, 33}));
    t.feed("\x1b[?1006h");
    EXPECT_EQ(report(t, press(), 4, 9), "\x1b[<0;10;5M");
    EXPECT_EQ(report(t, release(), 4, 9), "\x1b[<3;10;5m");
    EXPECT_EQ(report(t, press(Qt::RightButton, Qt::ControlModifier | Qt::AltModifier), 0, 0), "\x1b[<18;1;1M");
    t.feed("\x1b[?1006l\x1b[?1015h");
    EXPECT_EQ(report(t, press(Qt::RightButton, Qt::ShiftModifier), 0, 0), "\x1b[38;1;1M");
    t.feed("\x1b[?1015l\x1b[?1005h");
    EXPECT_EQ(report(t, press(), 0, 300), "\x1b[M" + QString(QChar(32)).toUtf8() + QString(QChar(333)).toUtf8() + "!");
    // Motion with a button in button-event mode, once per cell.
    TermFixture b(24, 80);
    b.feed("\x1b[?1002;1006h");
    EXPECT_EQ(report(b, move(Qt::LeftButton), 2, 3), "\x1b[<32;4;3M");
    EXPECT_EQ(report(b, move(Qt::LeftButton), 2, 3), "");
    EXPECT_EQ(report(b, move(Qt::NoButton), 2, 4), "");
    // Any-event mode reports motion without buttons as 35.
    b.feed("\x1b[?1003h");
    EXPECT_EQ(report(b, move(Qt::NoButton), 5, 5), "\x1b[<35;6;6M");
}

TEST(Mouse, X10AndWhatTheViewHandsOver)
{
    TermFixture t(24, 80);
    std::unique_ptr<QMouseEvent> probe(press());
    EXPECT_FALSE(t.commander->wantsMouseEvent(probe.get(), nullptr));
    t.feed("\x1b[?9h");
    EXPECT_TRUE(t.commander->wantsMouseEvent(probe.get(), nullptr));
    std::unique_ptr<QMouseEvent> shifted(press(Qt::LeftButton, Qt::ShiftModifier));
    EXPECT_FALSE(t.commander->wantsMouseEvent(shifted.get(), nullptr));
    std::unique_ptr<QMouseEvent> up(release());
    EXPECT_FALSE(t.commander->wantsMouseEvent(up.get(), nullptr));
    EXPECT_EQ(report(t, press(), 1, 1), "\x1b[M" + bytes({32, 34, 34}));
    EXPECT_EQ(report(t, release(), 1, 1), "");
    // The wheel: the main screen with scrollback keeps it; the alternate
    // screen turns it into cursor keys, even with tracking on.
    std::unique_ptr<QWheelEvent> turn(wheel(1));
    EXPECT_FALSE(t.commander->wantsMouseEvent(nullptr, turn.get()));
    t.feed("\x1b[?1049h\x1b[?1000h");
    EXPECT_TRUE(t.commander->wantsMouseEvent(nullptr, turn.get()));
    t.host.setOption("window.mouseWheelScrollLines", 2);
    EXPECT_EQ(report(t, wheel(1)), "\x1b[A\x1b[A");
    EXPECT_EQ(report(t, wheel(-1, true)), "\x1b[A\x1b[A");
    t.feed("\x1b[?1h");
    EXPECT_EQ(report(t, wheel(-1)), "\x1bOB\x1bOB");
    // On the main screen with tracking on the wheel is a report.
    t.feed("\x1b[?1049l");
    EXPECT_EQ(report(t, wheel(1)), "\x1b[M" + bytes({96, 33, 33}));
}

TEST(Mouse, HighlightTracking)
{
    TermFixture t(24, 80);
    t.feed("\x1b[?1001h\x1b[1;3;4;1;10T");
    EXPECT_EQ(report(t, release(), 2, 3), "\x1b[t" + bytes({36, 35}));
    EXPECT_EQ(report(t, release(), 2, 3), "");
    t.feed("\x1b[1;3;4;2;6T\x1b[?1006h");
    EXPECT_EQ(report(t, release(), 9, 7), "\x1b[<8;6;4;3;8;10T");
}

TEST(Mouse, Locator)
{
    TermFixture t(24, 80);
    t.watcher.row = 2;
    t.watcher.column = 3;
    t.feed("\x1b[1'{");
    EXPECT_EQ(t.core().locator().events.load(), 0x02);
    t.feed("\x1b[3'{");
    EXPECT_EQ(t.core().locator().events.load(), 0x06);
    t.feed("\x1b[1;2'z");
    std::unique_ptr<QMouseEvent> probe(press());
    EXPECT_TRUE(t.commander->wantsMouseEvent(probe.get(), nullptr));
    EXPECT_EQ(report(t, press(), 2, 3), "\x1b[2;4;3;4;1&w");
    EXPECT_EQ(report(t, release(Qt::RightButton), 2, 3), "\x1b[7;1;3;4;1&w");
    // A Shift+click goes to the normal handling: without tracking, nothing.
    EXPECT_EQ(report(t, press(Qt::LeftButton, Qt::ShiftModifier), 2, 3), "");
    // A request answers where the pointer is; one-shot mode ends after it.
    EXPECT_EQ(t.ask("\x1b['|"), "\x1b[1;0;3;4;1&w");
    t.feed("\x1b[2;2'z");
    EXPECT_EQ(t.ask("\x1b['|"), "\x1b[1;0;3;4;1&w");
    EXPECT_EQ(t.ask("\x1b['|"), "\x1b[0&w");
    // A filter rectangle the pointer lies outside of reports at once.
    t.feed("\x1b[1;2'z");
    EXPECT_EQ(t.ask("\x1b[5;5;6;6'w"), "\x1b[10;0;3;4;1&w");
    EXPECT_FALSE(t.core().locator().filterValid());
    // Missing values take the pointer's position: it lies inside.
    EXPECT_EQ(t.ask("\x1b[;;3;4'w"), "");
    EXPECT_TRUE(t.core().locator().filterValid());
}

} // namespace test_MouseTest
