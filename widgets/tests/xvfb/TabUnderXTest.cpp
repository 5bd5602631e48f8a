// The tab bar and tab group in a real window, driven by xdotool: the things a
// window system decides (pointer hover, drags, key focus, clicks on child
// buttons). On a machine without a display the runner test at the bottom
// starts this binary again under xvfb-run.

#include "testing/TestSupport.h"
#include "widgets/TabBar.h"
#include "widgets/TabGroup.h"

#include "../TabTextInk.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QToolButton>

#include <gtest/gtest.h>

namespace test_TabUnderXTest {

namespace {

QString number(int value)
{
    return QString::number(value);
}

bool moveTo(const QPoint& global)
{
    return TestSupport::xdotool({"mousemove", "--sync", number(global.x()), number(global.y())});
}

class TabUnderX : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!TestSupport::underX())
            GTEST_SKIP() << "needs an X display; TabUnderXRun starts one";
        ASSERT_FALSE(QStandardPaths::findExecutable("xdotool").isEmpty()) << "xdotool is not installed (scripts/setup)";
        group_.reset(new TabGroup);
        for (int i = 0; i < 3; ++i)
            group_->addTab(new QWidget, QString("t%1").arg(i));
        group_->setShowSequenceNumbers("All");
        group_->resize(500, 40);
        group_->move(50, 50);
        group_->show();
        group_->activateWindow();
        ASSERT_TRUE(TestSupport::waitUntil([&] { return group_->isActiveWindow(); }));
        TestSupport::spin(50);
    }

    QPoint centreOf(int index) const
    {
        TabBar* bar = group_->tabBar();
        return bar->mapToGlobal(bar->tabRect(index).center());
    }

    std::unique_ptr<TabGroup> group_;
};

} // namespace

TEST_F(TabUnderX, DragMovesTabPageAndNumbers)
{
    QWidget* first = group_->widget(0);
    const QPoint from = centreOf(0);
    const QPoint to = centreOf(2);
    ASSERT_TRUE(moveTo(from));
    ASSERT_TRUE(TestSupport::xdotool({"mousedown", "1"}));
    for (int step = 1; step <= 10; ++step) {
        moveTo(from + (to - from) * step / 10 + QPoint(0, 1));
        TestSupport::spin(20);
    }
    ASSERT_TRUE(TestSupport::xdotool({"mouseup", "1"}));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return group_->tabBar()->tabTitle(2) == "t0"; }))
        << group_->tabBar()->tabText(0).toStdString();
    EXPECT_EQ(group_->tabBar()->tabText(0), "1.t1");
    EXPECT_EQ(group_->tabBar()->tabText(2), "3.t0");
    EXPECT_EQ(group_->widget(2), first) << "the page moved with its tab";
}

TEST_F(TabUnderX, CloseButtonAndCtrlTab)
{
    QSignalSpy close(group_.get(), &TabGroup::tabCloseRequested);
    group_->setCurrentIndex(1);
    group_->setTabState(1, "Modified");
    QToolButton* button = group_->tabBar()->closeButton(1);
    ASSERT_NE(button, nullptr);
    TestSupport::spin(50);
    ASSERT_TRUE(moveTo(button->mapToGlobal(button->rect().center())));
    ASSERT_TRUE(TestSupport::xdotool({"click", "1"}));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return close.count() == 1; }));
    EXPECT_EQ(close.at(0).at(0).toInt(), 1);

    group_->tabBar()->setFocus();
    group_->setCurrentIndex(2);
    ASSERT_TRUE(TestSupport::xdotool({"key", "ctrl+Tab"}));
    EXPECT_TRUE(TestSupport::waitUntil([&] { return group_->currentIndex() == 0; })) << "wraps to the first";
    ASSERT_TRUE(TestSupport::xdotool({"key", "ctrl+shift+Tab"}));
    EXPECT_TRUE(TestSupport::waitUntil([&] { return group_->currentIndex() == 2; }));
}

TEST_F(TabUnderX, HoverSelectsAndColourFillsTheTab)
{
    group_->setHoverToSelect(0.1);
    ASSERT_TRUE(moveTo(centreOf(2)));
    EXPECT_TRUE(TestSupport::waitUntil([&] { return group_->currentIndex() == 2; }));

    TabBar* bar = group_->tabBar();
    bar->setTabColor(0, QColor(255, 0, 0));
    TestSupport::spin(50);
    const QRect tab = bar->tabRect(0);
    const QImage shot = bar->grab().toImage();
    // A point clear of the text and the tab's outline.
    const QColor pixel = shot.pixelColor(tab.left() + 4, tab.bottom() - 3);
    EXPECT_EQ(pixel, QColor(255, 0, 0)) << pixel.name().toStdString();
}

TEST_F(TabUnderX, TitlesShowWholeAndTheDraggedTabFollowsThePointer)
{
    TabBar* bar = group_->tabBar();
    TabTextInk::paintTextsRed(*bar);
    // What the X server shows, not what the bar would paint into an image,
    // once the red titles have reached it.
    const QPoint origin = bar->mapToGlobal(QPoint(0, 0));
    QImage screen;
    TestSupport::waitUntil([&] {
        screen = QGuiApplication::primaryScreen()->grabWindow(0, origin.x(), origin.y(), bar->width(), bar->height())
                     .toImage();
        return TabTextInk::redInk(screen, bar->tabRect(0)) > 0;
    });
    for (int i = 0; i < bar->count(); ++i) {
        EXPECT_GT(TabTextInk::redInk(screen, bar->tabRect(i)), TabTextInk::wholeTextInk(*bar, bar->tabText(i)) * 9 / 10)
            << bar->tabText(i).toStdString();
    }

    // Drag the first tab to halfway across the third and hold it there.
    const QPoint from = centreOf(0);
    const QPoint to = centreOf(2);
    ASSERT_TRUE(moveTo(from));
    ASSERT_TRUE(TestSupport::xdotool({"mousedown", "1"}));
    for (int step = 1; step <= 8; ++step) {
        moveTo(from + (to - from) * step / 8 + QPoint(0, 1));
        TestSupport::spin(20);
    }
    // The dragged tab catches up with the pointer once the moves have arrived.
    const QPoint pointer = bar->mapFromGlobal(to + QPoint(0, 1));
    QWidget* moving = nullptr;
    TestSupport::waitUntil([&] {
        moving = nullptr;
        for (QWidget* child : bar->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (child->metaObject() == &QWidget::staticMetaObject && child->isVisible())
                moving = child;
        }
        return moving && moving->geometry().contains(pointer);
    });
    const QRect shown = moving ? moving->geometry() : QRect();
    ASSERT_TRUE(TestSupport::xdotool({"mouseup", "1"}));
    ASSERT_NE(moving, nullptr) << "no dragged tab on screen";
    EXPECT_TRUE(shown.contains(pointer)) << "the dragged tab stays at " << shown.x() << ", the pointer is at "
                                         << pointer.x();
    EXPECT_TRUE(TestSupport::waitUntil([&] { return bar->tabTitle(2) == "t0"; }));
}

TEST(TabUnderXRun, TabTestsPassOnAnXServer)
{
    if (TestSupport::underX())
        GTEST_SKIP() << "already on X: the tests above ran here";
    // The tools come with scripts/setup: without them this fails rather than
    // passing with nothing tested.
    ASSERT_FALSE(QStandardPaths::findExecutable("xdotool").isEmpty()) << "xdotool is not installed (scripts/setup)";
    TestSupport::expectPassUnderX("TabUnderX.*:PopupUnderX.*", 5);
}

} // namespace test_TabUnderXTest
