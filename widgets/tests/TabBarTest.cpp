#include "widgets/TabBar.h"

#include <QToolButton>

#include <gtest/gtest.h>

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
