/*
 * Checks the adapter through which the editor's window calls reach a QWidget: cursor codes,
 * placing a popup, and calls with no widget behind them. Cursor codes become Qt shapes, and the
 * last code is remembered to skip repeats. Rectangles come in relative to another window and are
 * fitted into the available screen area.
 */
#include "text/widgets/WidgetWindow.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <memory>

namespace test_WidgetWindowTest {

TEST(WidgetWindow, CursorCodesMapToShapesAndRepeatsAreSkipped)
{
    QWidget widget;
    WidgetWindow window(&widget);
    struct Case {
        int code;
        Qt::CursorShape shape;
    };
    const Case cases[] = {
        {1, Qt::IBeamCursor},     {2, Qt::ArrowCursor},   {3, Qt::UpArrowCursor},
        {4, Qt::WaitCursor},      {5, Qt::SizeHorCursor}, {6, Qt::SizeVerCursor},
        {7, Qt::ArrowCursor},     {8, Qt::PointingHandCursor}, {0, Qt::ArrowCursor},
    };
    for (const Case& c : cases) {
        window.setCursor(c.code);
        EXPECT_EQ(widget.cursor().shape(), c.shape) << c.code;
    }

    window.setCursor(1);
    widget.setCursor(Qt::CrossCursor);
    // The code is the one set last, so the call is skipped and the shape set behind its back
    // stays.
    window.setCursor(1);
    EXPECT_EQ(widget.cursor().shape(), Qt::CrossCursor);
}

TEST(WidgetWindow, WithoutAWidgetNothingHappens)
{
    WidgetWindow window;
    window.setCursor(1);
    window.setFont(QFont());
    window.invalidateRectangle(0, 0, 10, 10);
    window.update();
    EXPECT_EQ(window.cursorCode(), 0);
    EXPECT_TRUE(window.positionRectangle().isEmpty());

    auto widget = std::make_unique<QWidget>();
    window.setWidget(widget.get());
    // The window does not own its widget and has to notice that it is gone; a kept raw pointer
    // would dangle in the next call.
    widget.reset();
    window.setCursor(1);
    EXPECT_EQ(window.widget(), nullptr);
}

TEST(WidgetWindow, PopupIsKeptOnTheScreen)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect available = screen->availableGeometry();

    QWidget anchor;
    // Off the screen's corner, so that relative and global coordinates differ and mixing them up
    // shows.
    anchor.move(available.topLeft() + QPoint(50, 40));
    QWidget popup;
    WidgetWindow anchorWindow(&anchor);
    WidgetWindow popupWindow(&popup);
    const QPoint origin = anchor.mapToGlobal(QPoint(0, 0));

    // The popup is 40 wider than the screen, so it cannot fit; its left edge is put at the
    // screen's and the width kept.
    popupWindow.setPositionRelative({10, 20, 10.0 + available.width() + 40, 60}, anchorWindow);
    EXPECT_EQ(popup.x(), available.left());
    EXPECT_EQ(popup.y(), origin.y() + 20);
    EXPECT_EQ(popup.width(), available.width() + 40);

    // The top lies 10 above the screen's bottom. With a height of 50 the popup would hang over by
    // 40, so it is moved up to end there.
    const double belowBottom = available.bottom() - origin.y() - 10.0;
    popupWindow.setPositionRelative({5, belowBottom, 105, belowBottom + 50}, anchorWindow);
    EXPECT_EQ(popup.x(), origin.x() + 5);
    EXPECT_EQ(popup.y(), available.bottom() - 50);
    EXPECT_EQ(popup.size(), QSize(100, 50));

    const Window::Rectangle monitor = anchorWindow.monitorRect(3, 4);
    EXPECT_EQ(monitor.left, available.left() - origin.x());
    EXPECT_EQ(monitor.bottom, available.bottom() - origin.y());
}

} // namespace test_WidgetWindowTest
