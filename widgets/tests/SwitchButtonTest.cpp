/*
 * Checks that one icon name gives a checkable button two different pictures, one per checked
 * state, and that a theme change event makes it build a new icon whose two pictures match the old
 * ones.
 */
#include "widgets/SwitchButton.h"

#include "app/ThemeChangeEvent.h"
#include "KitIconTheme.h"

#include <gtest/gtest.h>

#include <QApplication>

namespace test_SwitchButtonTest {

namespace {
// Reads the checked state at the time of the call, so the same button gives a different image only
// if its icon holds separate On and Off pictures.
QImage shown(const SwitchButton& button)
{
    return button.icon()
        .pixmap(QSize(32, 32), QIcon::Normal, button.isChecked() ? QIcon::On : QIcon::Off)
        .toImage();
}
} // namespace

TEST(SwitchButtonTest, OnShowsTheDisabledRenderingAndSurvivesThemeChange)
{
    KitIconTheme theme;
    theme.writeGroup("tovik", {"searchCase"});
    theme.apply();
    ASSERT_FALSE(ApplicationTheme::instance()->icon("tovik::searchCase").isNull());

    SwitchButton button("tovik::searchCase");
    EXPECT_TRUE(button.isCheckable());
    EXPECT_TRUE(button.isFlat());
    EXPECT_EQ(button.focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(button.property("iconFile").toString(), "tovik::searchCase");

    const QImage off = shown(button);
    ASSERT_FALSE(off.isNull());
    button.setChecked(true);
    const QImage on = shown(button);
    EXPECT_NE(on, off);
    button.setChecked(false);
    EXPECT_EQ(shown(button), off);

    // Equal pictures alone would also pass if the event did nothing; a changed cache key shows the
    // icon was replaced.
    const qint64 before = button.icon().cacheKey();
    ThemeChangeEvent change;
    QApplication::sendEvent(&button, &change);
    EXPECT_TRUE(change.isAccepted());
    EXPECT_NE(button.icon().cacheKey(), before);
    EXPECT_EQ(shown(button), off);
    button.setChecked(true);
    EXPECT_EQ(shown(button), on);
}

} // namespace test_SwitchButtonTest
