#include "app/SuperApplication.h"
#include "kit/MainWindow.h"
#include "kit/tests/KitTestClasses.h"
#include "testing/TestSupport.h"

// The program's application object with its real windows, without the deferred
// start-up: each test prepares its profile and then starts up itself. The kits'
// windows, views and panes are the test classes.
QApplication* createTestApplication(int& argc, char** argv)
{
    auto* application = new SuperApplication(argc, argv, SuperApplication::StartUp::Manual);
    application->setup(nullptr);
    application->setWindowFactory([] { return new MainWindow; });
    application->setActiveKitOf([](AbstractMainWindow* window) -> QObject* {
        auto* mainWindow = qobject_cast<MainWindow*>(window);
        return mainWindow ? mainWindow->currentKit(false) : nullptr;
    });
    application->setQuitOnLastWindowClosed(false);
    installTestKitClasses();
    return application;
}
