#include "app/SuperApplication.h"
#include "kit/MainWindow.h"
#include "testing/TestProfile.h"
#include "testing/TestSupport.h"

#include <gtest/gtest.h>

#include <QScreen>
#include <QWindow>

namespace test_ScreenChangeTest {

// The off-screen platform has one screen and no way to move a window to
// another, so the native window's own announcement of a new screen is raised
// by hand; everything from there on is the toolkit's and the window's.
TEST(MainWindowScreen, MovingToAnotherScreenAnnouncesBothThemeSettings)
{
    TestProfile profile;
    MainWindow window;
    window.initialize();
    window.show();
    ASSERT_NE(window.windowHandle(), nullptr);
    // The window listens from the first turn of the event loop on.
    TestSupport::spin(10);

    QList<QByteArray> announced;
    const QMetaObject::Connection connection = QObject::connect(superApp(), &SuperApplication::optionChanged,
        [&](const QByteArray& name, const QVariant&) { announced.append(name); });
    Q_EMIT window.windowHandle()->screenChanged(window.windowHandle()->screen());
    QObject::disconnect(connection);

    EXPECT_EQ(announced, (QList<QByteArray>{"application.themeGui", "application.themeText"}));
}

} // namespace test_ScreenChangeTest
