/*
 * Compares the proxy style with a plain fusion style, so the expected values follow the base style
 * and are not fixed numbers.
 */
#include "widgets/ProxyStyle.h"

#include <QStyleFactory>

#include <gtest/gtest.h>

#include <memory>

namespace test_ProxyStyleTest {

TEST(ProxyStyleTest, AdjustsScrollBarsAndHints)
{
    ProxyStyle style("fusion");
    std::unique_ptr<QStyle> fusion(QStyleFactory::create("fusion"));
    // The cast cuts off the fraction after scaling: a base extent of 16 would give 12.8 and so 12.
    EXPECT_EQ(style.pixelMetric(QStyle::PM_ScrollBarExtent),
              static_cast<int>(fusion->pixelMetric(QStyle::PM_ScrollBarExtent) * 0.8));
    EXPECT_EQ(style.pixelMetric(QStyle::PM_ScrollBarSliderMin),
              static_cast<int>(fusion->pixelMetric(QStyle::PM_ScrollBarSliderMin) * 0.8));
    EXPECT_GE(style.pixelMetric(QStyle::PM_TabBarTabHSpace), 8);
    EXPECT_EQ(style.pixelMetric(QStyle::PM_ButtonMargin), fusion->pixelMetric(QStyle::PM_ButtonMargin));
    EXPECT_EQ(style.styleHint(QStyle::SH_Menu_Scrollable), 1);
    EXPECT_EQ(style.styleHint(QStyle::SH_ScrollBar_ContextMenu), 0);
}

} // namespace test_ProxyStyleTest
