/*
 * Checks that a button's menu property reports a Menu, gives null for a plain QMenu, and agrees
 * with the base class.
 */
#include "widgets/Menu.h"
#include "widgets/ToolButton.h"

#include <gtest/gtest.h>

#include <QMenu>

namespace test_ToolButtonTest {

TEST(ToolButtonTest, MenuPropertySeesOnlyMenus)
{
    ToolButton button;
    QMenu plain;
    // The base setter accepts any QMenu, including one the Menu-typed getter cannot return.
    button.QToolButton::setMenu(&plain);
    EXPECT_EQ(button.menu(), nullptr);
    EXPECT_EQ(button.property("menu").value<Menu*>(), nullptr);

    Menu menu("Items");
    EXPECT_TRUE(button.setProperty("menu", QVariant::fromValue(&menu)));
    EXPECT_EQ(button.menu(), &menu);
    EXPECT_EQ(button.QToolButton::menu(), &menu);
    EXPECT_EQ(button.property("menu").value<Menu*>(), &menu);
}

} // namespace test_ToolButtonTest
