/*
 * Builds a menu purely by calling its methods by name, then compares the menu's action list with
 * the actions those calls took or returned. The order of the calls is the expected order of the
 * actions.
 */
#include "widgets/Menu.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMetaMethod>

namespace test_MenuTest {

// Scripts reach the menu through the meta-object: invoke by name as they do.
TEST(MenuTest, ScriptOperationsBuildTheMenu)
{
    Menu menu("Top");
    // Both pointer types must be known to the meta-type system by these names to serve as
    // arguments and results of such calls.
    EXPECT_NE(QMetaType::type("Menu*"), QMetaType::UnknownType);
    EXPECT_NE(QMetaType::type("QAction*"), QMetaType::UnknownType);

    QAction* action = nullptr;
    // invokeMethod returns false when no invokable method fits the name and argument types.
    ASSERT_TRUE(QMetaObject::invokeMethod(&menu, "addAction", Q_RETURN_ARG(QAction*, action),
                                          Q_ARG(QIcon, QIcon()), Q_ARG(QString, "First")));
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), "First");

    // Still owned by the test: the menu only lists it. Declared after the menu, it is destroyed
    // first and takes itself out.
    QAction external("External");
    ASSERT_TRUE(QMetaObject::invokeMethod(&menu, "addAction", Q_ARG(QAction*, &external)));

    const int separator = menu.metaObject()->indexOfMethod("addSeparator()");
    ASSERT_GE(separator, 0);
    // The invokable form returns nothing, unlike QMenu's own addSeparator, so the call below asks
    // for no result.
    EXPECT_EQ(menu.metaObject()->method(separator).returnType(), QMetaType::Void);
    ASSERT_TRUE(QMetaObject::invokeMethod(&menu, "addSeparator"));

    Menu sub("Sub");
    QAction* subAction = nullptr;
    ASSERT_TRUE(QMetaObject::invokeMethod(&menu, "addMenu", Q_RETURN_ARG(QAction*, subAction),
                                          Q_ARG(Menu*, &sub)));
    ASSERT_NE(subAction, nullptr);
    EXPECT_EQ(subAction->menu(), &sub);

    QAction* section = nullptr;
    ASSERT_TRUE(QMetaObject::invokeMethod(&menu, "addSection", Q_RETURN_ARG(QAction*, section),
                                          Q_ARG(QIcon, QIcon()), Q_ARG(QString, "Part")));
    ASSERT_NE(section, nullptr);

    const QList<QAction*> actions = menu.actions();
    ASSERT_EQ(actions.size(), 5);
    EXPECT_EQ(actions[0], action);
    EXPECT_EQ(actions[1], &external);
    EXPECT_TRUE(actions[2]->isSeparator());
    EXPECT_EQ(actions[3], subAction);
    EXPECT_EQ(actions[4], section);
}

} // namespace test_MenuTest
