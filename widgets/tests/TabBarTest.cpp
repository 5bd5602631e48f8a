#include "widgets/TabBar.h"

#include "TabTextInk.h"
#include "testing/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace test_TabBarTest {

namespace {

QStringList texts(const TabBar& bar)
{
    QStringList out;
    for (int i = 0; i < bar.count(); ++i)
        out << bar.tabText(i);
    return out;
}

QStringList titles(const TabBar& bar)
{
    QStringList out;
    for (int i = 0; i < bar.count(); ++i)
        out << bar.tabTitle(i);
    return out;
}

// The bar as it paints itself, without the widgets on it.
QImage paintedBar(QWidget& bar)
{
    QImage image(bar.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    bar.render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    return image;
}

// The leftmost column of the image where the given colour fills the row just
// above the bottom edge; -1 when it is nowhere.
int leftmostFill(const QImage& image, const QColor& colour)
{
    const int y = image.height() - 3;
    for (int x = 0; x < image.width(); ++x) {
        if (image.pixelColor(x, y) == colour)
            return x;
    }
    return -1;
}

// A bar of three tabs, the second green, whose first tab is being dragged
// right until it passed the second.
struct DraggedBar {
    QWidget window;
    TabBar* bar = new TabBar(&window);
    QColor green{0, 200, 0};
    QPoint pointer;
    int secondStood = -1;
    int firstPaintAfterSwap = -1;
    qint64 swapToPaintMs = 0;

    DraggedBar()
    {
        bar->setMovable(true);
        for (const char* title : {"first", "second", "third"})
            bar->insertTab(-1, QIcon(), title);
        bar->setTabColor(1, green);
        bar->resize(bar->sizeHint());
        window.resize(bar->width() + 40, bar->height());
    }

    // Events go straight to the bar: the test tools' mouse calls turn the
    // event loop, which would let the slide run on before it is looked at.
    void send(QEvent::Type type, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, pointer, bar->mapToGlobal(pointer), Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(bar, &event);
    }

    void drag()
    {
        secondStood = leftmostFill(paintedBar(*bar), green);
        pointer = bar->tabRect(0).center();
        send(QEvent::MouseButtonPress, Qt::LeftButton);
        QElapsedTimer sinceMove;
        while (bar->tabText(0) != "second" && pointer.x() < bar->width()) {
            pointer.rx() += 4;
            sinceMove.start();
            send(QEvent::MouseMove, Qt::LeftButton);
        }
        firstPaintAfterSwap = leftmostFill(paintedBar(*bar), green);
        swapToPaintMs = sinceMove.elapsed();
    }
};

} // namespace

TEST(TabBarTest, FirstNineNumbersTenTabsAndRenumbersOnRemove)
{
    TabBar bar;
    bar.setShowSequenceNumbers("FirstNine");
    for (char c = 'A'; c <= 'L'; ++c)
        bar.insertTab(-1, QIcon(), QString(QChar(c)));
    EXPECT_EQ(texts(bar), (QStringList{"1.A", "2.B", "3.C", "4.D", "5.E", "6.F", "7.G", "8.H", "9.I", "10.J", "K", "L"}));
    bar.removeTab(0);
    EXPECT_EQ(bar.tabText(0), "1.B");
    EXPECT_EQ(bar.tabText(9), "10.K");
    EXPECT_EQ(bar.tabText(10), "L");
    EXPECT_EQ(bar.tabTitle(9), "K");
}

TEST(TabBarTest, InsertInFrontShiftsNumbers)
{
    TabBar bar;
    bar.setShowSequenceNumbers("All");
    bar.insertTab(-1, QIcon(), "b");
    bar.insertTab(0, QIcon(), "a");
    EXPECT_EQ(texts(bar), (QStringList{"1.a", "2.b"}));
}

TEST(TabBarTest, SwitchingModesKeepsTitlesAndOnlyStripsThePrefix)
{
    TabBar bar;
    bar.setShowSequenceNumbers("All");
    bar.insertTab(-1, QIcon(), "main.cpp");
    bar.insertTab(-1, QIcon(), "notes");
    EXPECT_EQ(texts(bar), (QStringList{"1.main.cpp", "2.notes"}));
    const QStringList before = titles(bar);
    EXPECT_EQ(before, (QStringList{"main.cpp", "notes"}));
    bar.setShowSequenceNumbers("None");
    EXPECT_EQ(texts(bar), before);
    EXPECT_EQ(titles(bar), before);
    // Unnumbered tabs keep a dot of their own.
    EXPECT_EQ(bar.tabTitle(0), "main.cpp");
}

TEST(TabBarTest, RenumberRangeIsClampedAndOrdered)
{
    TabBar bar;
    for (int i = 0; i < 7; ++i)
        bar.insertTab(-1, QIcon(), QString::number(i));
    bar.setShowSequenceNumbers("All");
    // Texts set through the base class carry no number until a renumbering
    // reaches them, so each renumbering shows which positions it covered.
    const auto stale = [&bar] {
        for (int i = 0; i < bar.count(); ++i)
            bar.QTabBar::setTabText(i, QString(QChar('a' + i)));
    };
    stale();
    bar.renumberTabs(3, 3);
    EXPECT_EQ(texts(bar), (QStringList{"a", "b", "c", "d", "e", "f", "g"})) << "an equal pair does nothing";
    bar.renumberTabs(5, 2);
    EXPECT_EQ(texts(bar), (QStringList{"a", "b", "3.c", "4.d", "5.e", "6.f", "g"}));
    stale();
    bar.renumberTabs(100, -5);
    EXPECT_EQ(texts(bar), (QStringList{"1.a", "2.b", "3.c", "4.d", "5.e", "6.f", "7.g"}));
    stale();
    bar.renumberTabs(-3, 1);
    EXPECT_EQ(texts(bar), (QStringList{"1.a", "2.b", "c", "d", "e", "f", "g"}));
}

TEST(TabBarTest, CloseButtonsFollowCurrentTabAndState)
{
    TabBar bar;
    for (int i = 0; i < 3; ++i)
        bar.insertTab(-1, QIcon(), QString::number(i));
    EXPECT_TRUE(bar.showSelectedTabCloseButtonOnly());
    EXPECT_EQ(bar.currentIndex(), 0);
    EXPECT_EQ(bar.closeButton(0), nullptr) << "current tab without a state";
    bar.setTabState(1, "Modified");
    EXPECT_EQ(bar.closeButton(1), nullptr) << "not current";
    bar.setCurrentIndex(1);
    ASSERT_NE(bar.closeButton(1), nullptr);
    EXPECT_EQ(bar.closeButton(1)->property("state").toString(), "Modified");
    EXPECT_EQ(bar.closeButton(1)->objectName(), "CloseButton");

    bar.setShowSelectedTabCloseButtonOnly(false);
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(bar.closeButton(i), nullptr) << i;
    bar.setTabState(1, "");
    EXPECT_EQ(bar.closeButton(1), nullptr);
    EXPECT_EQ(bar.tabState(1), "");
    EXPECT_EQ(bar.tabState(99), "");
}

TEST(TabBarTest, CloseButtonClickRequestsThatTab)
{
    TabBar bar;
    for (int i = 0; i < 3; ++i)
        bar.insertTab(-1, QIcon(), QString::number(i));
    bar.setShowSelectedTabCloseButtonOnly(false);
    int requested = -1;
    QObject::connect(&bar, &QTabBar::tabCloseRequested, [&](int index) { requested = index; });
    ASSERT_NE(bar.closeButton(2), nullptr);
    bar.closeButton(2)->click();
    EXPECT_EQ(requested, 2);
}

TEST(TabBarTest, ListsFollowMovesAndSettersIgnoreBadIndexes)
{
    TabBar bar;
    bar.setShowSequenceNumbers("All");
    bar.insertTab(-1, QIcon(), "a");
    bar.insertTab(-1, QIcon(), "b");
    bar.setTabColor(0, Qt::red);
    bar.setTabColor(5, Qt::blue);
    bar.setTabState(-1, "x");
    EXPECT_FALSE(bar.tabColor(5).isValid());
    bar.moveTab(0, 1);
    EXPECT_EQ(texts(bar), (QStringList{"1.b", "2.a"}));
    EXPECT_EQ(bar.tabColor(1), QColor(Qt::red));
    EXPECT_FALSE(bar.tabColor(0).isValid());
}

TEST(TabBarTest, TitlesArePaintedWhole)
{
    // Each tab is sized for its text, and the text is drawn in a rectangle
    // narrower than the tab: the tab must leave room for that, or every title
    // comes out as an ellipsis.
    TabBar bar;
    bar.setShowSequenceNumbers("All");
    for (const char* title : {"notes", "main.cpp", "a much longer title"})
        bar.insertTab(-1, QIcon(), title);
    TabTextInk::paintTextsRed(bar);
    bar.show();
    bar.resize(bar.sizeHint());
    const QImage shot = bar.grab().toImage();
    for (int i = 0; i < bar.count(); ++i) {
        EXPECT_GT(TabTextInk::redInk(shot, bar.tabRect(i)), TabTextInk::wholeTextInk(bar, bar.tabText(i)) * 9 / 10)
            << bar.tabText(i).toStdString();
    }
}

TEST(TabBarTest, ADragShowsTheTabUnderThePointerAndSlidesThePassedTab)
{
    // The slide runs on the wall clock: a drag whose first paint came late
    // (a busy machine) shows the slide already under way and tells nothing
    // about where it began, so it is tried again.
    std::unique_ptr<DraggedBar> dragged;
    for (int attempt = 0; attempt < 20; ++attempt) {
        dragged = std::make_unique<DraggedBar>();
        dragged->window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dragged->window));
        dragged->drag();
        if (dragged->swapToPaintMs < 40)
            break;
    }
    TabBar* bar = dragged->bar;
    ASSERT_GT(dragged->secondStood, 10);
    ASSERT_EQ(bar->tabText(0), "second");
    ASSERT_EQ(bar->tabText(1), "first");

    // The passed tab starts where it stood and slides to its new place.
    ASSERT_LT(dragged->swapToPaintMs, 40) << "no drag was painted soon after its swap";
    EXPECT_NEAR(dragged->firstPaintAfterSwap, dragged->secondStood, 8);
    EXPECT_TRUE(TestSupport::waitUntil([&] { return leftmostFill(paintedBar(*bar), dragged->green) <= 4; }))
        << leftmostFill(paintedBar(*bar), dragged->green);

    // The dragged tab is shown under the pointer, not where the drag began.
    QWidget* moving = nullptr;
    for (QWidget* child : bar->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child->metaObject() == &QWidget::staticMetaObject && child->isVisible())
            moving = child;
    }
    ASSERT_NE(moving, nullptr);
    EXPECT_TRUE(moving->geometry().contains(dragged->pointer))
        << moving->geometry().x() << " " << dragged->pointer.x();
    dragged->send(QEvent::MouseButtonRelease, Qt::NoButton);
    EXPECT_TRUE(TestSupport::waitUntil([moving] { return !moving->isVisible(); }));
    EXPECT_EQ(bar->tabText(1), "first");
}

TEST(TabBarTest, RenumberingLaysTheTabsOutOncePerTurnOfTheEventLoop)
{
    QWidget window;
    auto* bar = new TabBar(&window);
    for (int i = 0; i < 40; ++i)
        bar->insertTab(-1, QIcon(), QString::number(i));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QSignalSpy layouts(bar, &TabBar::tabLayoutChanged);
    bar->setShowSequenceNumbers("All");
    EXPECT_EQ(layouts.count(), 0) << "a layout per title";
    EXPECT_EQ(bar->tabText(39), "40.39");
    QTest::qWait(20);
    EXPECT_EQ(layouts.count(), 1);

    // A hit test lays a pending layout out first.
    layouts.clear();
    bar->setTabTitle(0, "a much longer title than before");
    EXPECT_EQ(layouts.count(), 0);
    EXPECT_EQ(bar->tabAt(bar->tabRect(1).center()), 1);
    EXPECT_EQ(layouts.count(), 1);
}

} // namespace test_TabBarTest
