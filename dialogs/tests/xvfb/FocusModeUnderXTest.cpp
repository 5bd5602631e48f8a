// Focus mode on a real X server with a window manager: entering it makes the
// main window cover the screen and hides the bars the settings name; leaving
// it gives the window back its place and size, as the X server sees them.

#include "app/SuperApplication.h"
#include "dialogs/FocusModeDialog.h"
#include "dialogs/tests/xvfb/XWindowGeometry.h"
#include "kit/KitHooks.h"
#include "kit/KitWindow.h"
#include "kit/MainWindow.h"
#include "testing/TestProfile.h"
#include "testing/TestSupport.h"
#include "widgets/StatusBar.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QRect>
#include <QScreen>

namespace test_FocusModeUnderXTest {

TEST(FocusModeUnderX, FullScreenWhileOnAndTheOldGeometryAfter)
{
    if (!TestSupport::underX())
        GTEST_SKIP() << "needs an X display; DialogsUnderXRun starts one";
    TestProfile profile;
    // Saved before the dialog's installation changes the hooks, and put back at the end for tests
    // that run later in this process.
    const KitHooks::Hooks before = KitHooks::hooks();
    installFocusModeDialog();
    SuperApplication* app = superApp();
    app->setOption("focusMode.showFocusModeDialog", true);
    // Names under "set" are switched on in focus mode and those under "unset" off: here full
    // screen on, status bar hidden.
    app->setOption("focusMode.settings", QVariantMap{{"set", QStringList{"Terminal.FullScreenMode"}},
                                            {"unset", QStringList{"Terminal.StatusBar"}}});
    app->initialize();
    QPointer<MainWindow> main = qobject_cast<MainWindow*>(app->windows().value(0));
    ASSERT_NE(main, nullptr);
    KitWindow* kit = main->findKit(QStringLiteral("Terminal"));
    ASSERT_NE(kit, nullptr);
    main->setGeometry(60, 60, 640, 400);
    // A geometry request reaches the X server asynchronously, so the test waits for the size to
    // show there.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return xGeometryOf(main).size() == QSize(640, 400); }));
    // The size can be right before the window manager has finished placing the window; the pause
    // lets the position settle before it is recorded.
    TestSupport::spin(300);
    // Read back instead of assuming 60,60, because the window manager may place the window
    // elsewhere.
    const QRect normal = xGeometryOf(main);
    const QRect screen = main->screen()->geometry();
    // If both were equal, the later waits could not tell full screen from restored.
    ASSERT_NE(normal, screen);
    ASSERT_TRUE(kit->kitStatusBar() && kit->kitStatusBar()->isVisible());

    main->setFocusMode(true);
    QPointer<FocusModeDialog> dialog = main->findChild<FocusModeDialog*>();
    ASSERT_NE(dialog, nullptr) << "the setting asks for the dialog";
    // Accepting the dialog leaves focus mode on, and the full-screen change then has to arrive
    // from the X server.
    dialog->accept();
    EXPECT_TRUE(main->focusMode());
    EXPECT_TRUE(TestSupport::waitUntil([&] { return xGeometryOf(main) == screen; }))
        << "on X: " << qPrintable(QString("%1,%2 %3x%4").arg(xGeometryOf(main).x()).arg(xGeometryOf(main).y())
                                   .arg(xGeometryOf(main).width()).arg(xGeometryOf(main).height()));
    EXPECT_FALSE(kit->kitStatusBar()->isVisible());

    main->setFocusMode(false);
    EXPECT_FALSE(main->focusMode());
    EXPECT_TRUE(TestSupport::waitUntil([&] { return xGeometryOf(main) == normal; }))
        << "on X: " << qPrintable(QString("%1,%2 %3x%4").arg(xGeometryOf(main).x()).arg(xGeometryOf(main).y())
                                   .arg(xGeometryOf(main).width()).arg(xGeometryOf(main).height()));
    EXPECT_TRUE(kit->kitStatusBar()->isVisible());

    KitHooks::install(before);
    app->exit();
    // Windows may take a while to close after exit(), so they are awaited before the closed ones
    // are cleared.
    TestSupport::waitUntil([app] { return app->windows().isEmpty(); });
    app->clearClosedWindows();
}

} // namespace test_FocusModeUnderXTest
