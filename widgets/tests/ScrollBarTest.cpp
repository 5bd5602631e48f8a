/*
 * Checks a scroll bar that keeps a 64-bit range and value on top of the int range of a Qt slider.
 * A range that fits an int is used as it is; a wider one is scaled so that the slider runs up to
 * 2147483647. The tests set values from the 64-bit side and move the slider from the other, and
 * check that both stay in step and that signals carry the 64-bit numbers.
 */
#include "widgets/ScrollBar.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <cstdint>

namespace test_ScrollBarTest {

namespace {

// The 64-bit range to set and the int range the underlying slider should then report.
struct RangeCase {
    int64_t minimum;
    int64_t maximum;
    int sliderMinimum;
    int sliderMaximum;
};

} // namespace

// 0 to 100 fits and maps one to one. 4294967294 is twice 2147483647, so that maximum lands on the
// slider's end. In the last case both ends lie above the int limit, so both slider ends sit at
// 2147483647 although the span itself would fit.
TEST(ScrollBar, RangeMapsOntoTheSlider)
{
    const RangeCase cases[] = {
        {0, 100, 0, 100},
        {0, 4294967294LL, 0, 2147483647},
        {2147483648LL, 4294967294LL, 2147483647, 2147483647},
    };
    for (const RangeCase& c : cases) {
        ScrollBar bar(Qt::Vertical);
        QSignalSpy spy(&bar, &ScrollBar::rangeChanged);
        EXPECT_TRUE(bar.setRange64(c.minimum, c.maximum));
        EXPECT_EQ(bar.minimum(), c.sliderMinimum) << c.maximum;
        EXPECT_EQ(bar.maximum(), c.sliderMaximum) << c.maximum;
        EXPECT_EQ(bar.minimum64(), c.minimum);
        EXPECT_EQ(bar.maximum64(), c.maximum);
        ASSERT_EQ(spy.count(), 1);
        EXPECT_EQ(spy.at(0).at(1).toLongLong(), c.maximum);
    }
}

TEST(ScrollBar, RefusedRangesChangeNothing)
{
    ScrollBar bar(Qt::Vertical);
    ASSERT_TRUE(bar.setRange64(0, 50));
    QSignalSpy spy(&bar, &ScrollBar::rangeChanged);
    // Three reasons to refuse: the ends are reversed, the minimum is negative, or the range is the
    // one already set. None of them may emit a signal.
    EXPECT_FALSE(bar.setRange64(5, 4));
    EXPECT_FALSE(bar.setRange64(-1, 10));
    EXPECT_FALSE(bar.setRange64(0, 50));
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(bar.maximum64(), 50);
    EXPECT_EQ(bar.maximum(), 50);
}

TEST(ScrollBar, ValueIsClampedAndScaledInAWideRange)
{
    ScrollBar bar(Qt::Vertical);
    ASSERT_TRUE(bar.setRange64(0, 4294967294LL));
    QSignalSpy spy(&bar, &ScrollBar::valueChanged);

    EXPECT_TRUE(bar.setValue64(4294967294LL));
    EXPECT_EQ(bar.value(), 2147483647);
    EXPECT_TRUE(bar.setValue64(2147483647LL));
    // Half the range: 2147483647 / 4294967294 * 2147483647 is 1073741823.5, cut to 1073741823. The
    // 64-bit value is kept exactly and not computed back from the slider.
    EXPECT_EQ(bar.value(), 1073741823);
    EXPECT_EQ(bar.value64(), 2147483647LL);
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(1).at(0).toLongLong(), 2147483647LL);
    // The second argument is the value before the change.
    EXPECT_EQ(spy.at(1).at(1).toLongLong(), 4294967294LL);

    // Clamped to the maximum, which still counts as a change; asking for that maximum again is
    // none, so the signal count stops at 3.
    EXPECT_TRUE(bar.setValue64(INT64_MAX));
    EXPECT_EQ(bar.value64(), 4294967294LL);
    EXPECT_FALSE(bar.setValue64(4294967294LL));
    EXPECT_EQ(spy.count(), 3);
}

TEST(ScrollBar, ValueBelowTheMinimumStoresTheMinimum)
{
    ScrollBar bar(Qt::Horizontal);
    ASSERT_TRUE(bar.setRange64(10, 20));
    // Moves off the minimum first, so that clamping -5 to 10 is a real change and returns true.
    bar.setValue64(15);
    EXPECT_TRUE(bar.setValue64(-5));
    EXPECT_EQ(bar.value64(), 10);
    EXPECT_EQ(bar.value(), 10);
}

// One slider position stands for 4294967294 / 2147483647 = 2 units here, so position 1 must give
// the value 2.
TEST(ScrollBar, DraggingTheSliderScalesBack)
{
    ScrollBar bar(Qt::Vertical);
    ASSERT_TRUE(bar.setRange64(0, 4294967294LL));
    QSignalSpy spy(&bar, &ScrollBar::valueChanged);
    bar.setSliderDown(true);
    bar.setSliderPosition(1);
    bar.setSliderDown(false);
    EXPECT_EQ(bar.value64(), 2);
    ASSERT_GE(spy.count(), 1);
    EXPECT_EQ(spy.last().at(0).toLongLong(), 2);
}

TEST(ScrollBar, StepActionsMoveThe64BitValue)
{
    ScrollBar narrow(Qt::Vertical);
    ASSERT_TRUE(narrow.setRange64(0, 100));
    narrow.setSingleStep(7);
    narrow.triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(narrow.value64(), 7);
    narrow.triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(narrow.value64(), 100);
    EXPECT_EQ(narrow.value(), 100);

    // In a wide range the value ends where the slider position maps back to,
    // and never leaves the range.
    ScrollBar wide(Qt::Vertical);
    ASSERT_TRUE(wide.setRange64(0, 8000000000LL));
    wide.setValue64(8000000000LL);
    wide.triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(wide.value64(), 8000000000LL);
    wide.triggerAction(QAbstractSlider::SliderToMinimum);
    EXPECT_EQ(wide.value64(), 0);
    EXPECT_EQ(wide.value(), 0);
}

TEST(ScrollBar, StepsBelowOneAreRefused)
{
    ScrollBar bar(Qt::Vertical);
    QSignalSpy page(&bar, &ScrollBar::pageChanged);
    QSignalSpy single(&bar, &ScrollBar::singleStepChanged);
    EXPECT_FALSE(bar.setPageStep(0));
    EXPECT_FALSE(bar.setSingleStep(0));
    // Adds to the current step, so the call is a change whatever the default is; repeating the
    // same step is refused without a signal.
    EXPECT_TRUE(bar.setPageStep(bar.pageStep() + 3));
    EXPECT_FALSE(bar.setPageStep(bar.pageStep()));
    EXPECT_EQ(page.count(), 1);
    EXPECT_EQ(single.count(), 0);
}

// When the maximum drops below the value, the value must become the new maximum and be announced.
// From 4294967294 to 3000000000 the slider is at its end before and after, so its own position
// gives no sign of the change. In the second case the slider stood at three quarters and has to
// move to the end.
TEST(ScrollBar, AShrunkRangeKeepsTheValueWithinIt)
{
    struct Case {
        int64_t maximum;
        int64_t value;
        int64_t shrunk;
    } cases[] = {
        {4294967294LL, 4294967294LL, 3000000000LL}, // wide to wide: the slider range stays as it was
        {8000000000LL, 6000000000LL, 5000000000LL},
        {4294967294LL, 4294967294LL, 100},          // wide to narrow
        {100, 90, 50},                              // narrow to narrow
    };
    for (const Case& c : cases) {
        ScrollBar bar(Qt::Vertical);
        ASSERT_TRUE(bar.setRange64(0, c.maximum));
        ASSERT_TRUE(bar.setValue64(c.value));
        QSignalSpy spy(&bar, &ScrollBar::valueChanged);
        ASSERT_TRUE(bar.setRange64(0, c.shrunk));
        EXPECT_EQ(bar.value64(), c.shrunk) << c.shrunk;
        ASSERT_FALSE(spy.isEmpty()) << c.shrunk;
        EXPECT_EQ(spy.last().at(0).toLongLong(), c.shrunk);
        EXPECT_EQ(bar.value(), bar.maximum()) << "the slider shows the value at the end";
        // A step from there stays within the range.
        bar.triggerAction(QAbstractSlider::SliderSingleStepAdd);
        EXPECT_LE(bar.value64(), c.shrunk);
    }

    // A grown wide range keeps the value and moves the slider to where the
    // value now sits.
    ScrollBar bar(Qt::Vertical);
    ASSERT_TRUE(bar.setRange64(0, 4000000000LL));
    ASSERT_TRUE(bar.setValue64(2000000000LL));
    ASSERT_TRUE(bar.setRange64(0, 8000000000LL));
    EXPECT_EQ(bar.value64(), 2000000000LL);
    // 2000000000 is half of the old range and a quarter of the new one; the tolerance of 1 allows
    // for rounding.
    EXPECT_NEAR(bar.value(), ScrollBar::kSliderMax / 4, 1);
}

} // namespace test_ScrollBarTest
