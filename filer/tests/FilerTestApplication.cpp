#include "app/SuperApplication.h"
#include "kit/MainWindow.h"
#include "kit/tests/KitTestClasses.h"
#include "testing/TestSupport.h"

#include <QFont>

// The filer's widgets take icons and settings from the program's own
// application object and sit in the window framework's view groups (its test
// kits); crumbs are measured, so the font is pinned.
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
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(9);
    QApplication::setFont(font);
    return application;
}
