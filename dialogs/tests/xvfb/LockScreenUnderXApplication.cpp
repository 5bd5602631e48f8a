#include "app/SuperApplication.h"
#include "kit/KitClasses.h"
#include "kit/MainWindow.h"
#include "terminal/view/TerminalView.h"
#include "terminal/view/TerminalWindow.h"
#include "testing/TestSupport.h"
#include "text/layout/StandardLayoutFactory.h"

// The program's application object with its real windows and terminal
// classes, without the deferred start-up: the test prepares its profile and
// then starts up itself.
QApplication* createTestApplication(int& argc, char** argv)
{
    static StandardLayoutFactory layoutFactory;
    LayoutFactory::install(&layoutFactory);
    auto* application = new SuperApplication(argc, argv, SuperApplication::StartUp::Manual);
    application->setup(nullptr);
    application->setWindowFactory([] { return new MainWindow; });
    application->setActiveKitOf([](AbstractMainWindow* window) -> QObject* {
        auto* mainWindow = qobject_cast<MainWindow*>(window);
        return mainWindow ? mainWindow->currentKit(false) : nullptr;
    });
    application->setQuitOnLastWindowClosed(false);
    KitClasses::registerWindow<TerminalWindow>(QStringLiteral("Terminal"));
    KitClasses::registerView<TerminalView>(QStringLiteral("Terminal"));
    return application;
}
