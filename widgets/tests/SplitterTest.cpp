/*
 * Checks a splitter that can hide a pane and later restore it at its former share of the width,
 * with the main pane giving or taking the room.
 */
#include "widgets/Splitter.h"

#include <QSplitterHandle>
#include <QWidget>

#include <gtest/gtest.h>

namespace test_SplitterTest {

namespace {

struct ThreePanes {
    Splitter splitter;
    ThreePanes()
    {
        // Without handle widths the pane sizes add up to the full 1000, so shares can be read off
        // directly.
        splitter.setHandleWidth(0);
        for (int i = 0; i < 3; ++i)
            splitter.addWidget(new QWidget);
        splitter.setMainIndex(1);
        splitter.resize(1000, 100);
        splitter.show();
        splitter.setSizes({300, 400, 300});
    }
    int total() const
    {
        int sum = 0;
        for (int s : splitter.sizes())
            sum += s;
        return sum;
    }
};

} // namespace

TEST(SplitterTest, CollapsedPaneComesBackAtItsShare)
{
    ThreePanes f;
    ASSERT_EQ(f.total(), 1000);
    QList<int> hidden;
    QObject::connect(&f.splitter, &Splitter::hideIndexRequested, [&](int i) { hidden << i; });
    f.splitter.hideIndex(2);
    EXPECT_EQ(hidden, QList<int>{2});
    EXPECT_FALSE(f.splitter.isIndexVisible(2));
    // The share is kept on the pane's handle: 300 of 1000 is 0.3, and showing the pane turns it
    // back into 300.
    EXPECT_FLOAT_EQ(f.splitter.handle(2)->property("ratio").toFloat(), 0.3f);
    f.splitter.showIndex(2);
    EXPECT_EQ(f.splitter.sizes().at(2), 300);

    f.splitter.hideIndex(0);
    EXPECT_EQ(f.splitter.sizes().at(0), 0);
    EXPECT_EQ(f.splitter.sizes().at(1), 700) << "the main pane takes the room";
    f.splitter.showIndex(0);
    EXPECT_EQ(f.splitter.sizes().at(0), 300);
}

TEST(SplitterTest, NeverCollapsedPaneReturnsAtDefaultShare)
{
    ThreePanes f;
    // Sized to 0 without hideIndex, so no share was recorded and the default applies: 180 of 1000.
    // An index past the last pane counts as not visible.
    f.splitter.setSizes({0, 1000, 0});
    f.splitter.showIndex(2);
    EXPECT_EQ(f.splitter.sizes().at(2), 180);
    EXPECT_FALSE(f.splitter.isIndexVisible(7));
}

} // namespace test_SplitterTest
