#include "app/SuperApplication.h"
#include "kit/KitWindow.h"
#include "kit/MainWindow.h"
#include "testing/TestSupport.h"

// The program's application object with its real windows, without the deferred
// start-up: each test prepares its profile and then starts up itself.
QApplication* createTestApplication(int& argc, char** argv)
{
    auto* application = new SuperApplication(argc, argv, SuperApplication::StartUp::Manual);
    application->setup(nullptr);
    application->setWindowFactory([] { return new MainWindow; });
    application->setActiveKitOf([](AbstractMainWindow* window) -> QObject* {
        auto* mainWindow = qobject_cast<MainWindow*>(window);
        return mainWindow ? mainWindow->activeKit() : nullptr;
    });
    application->setQuitOnLastWindowClosed(false);
    return application;
}
