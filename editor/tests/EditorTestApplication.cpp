#include "app/SuperApplication.h"
#include "editor/EditorView.h"
#include "editor/EditorWindow.h"
#include "kit/KitClasses.h"
#include "kit/MainWindow.h"
#include "testing/TestSupport.h"
#include "text/layout/StandardLayoutFactory.h"

// The program's application object (its file watcher follows the views'
// files) with its real main windows and the editor's classes, without the
// deferred start-up.
QApplication* createTestApplication(int& argc, char** argv)
{
    // Every editor takes its display-line model from the installed factory.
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
    KitClasses::registerWindow<EditorWindow>(QStringLiteral("Editor"));
    KitClasses::registerView<EditorView>(QStringLiteral("Editor"));
    return application;
}
