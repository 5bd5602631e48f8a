#include "actions/ActionsLayer.h"
#include "app/SuperApplication.h"
#include "editor/EditorView.h"
#include "editor/EditorWindow.h"
#include "editor/grep/GrepRunner.h"
#include "editor/grep/GrepView.h"
#include "kit/KitClasses.h"
#include "kit/KitHooks.h"
#include "kit/MainWindow.h"
#include "panes/SearchPane.h"
#include "testing/TestSupport.h"
#include "text/layout/StandardLayoutFactory.h"

#include <memory>

// The program's application object with the editor kit, its key bindings
// and actions, the search pane and find in files, put together as the
// program does, without the deferred start-up.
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
    // Key presses reach the key maps through the application's own filter,
    // which the program's start-up installs.
    application->installEventFilter(application);
    KitHooks::Hooks hooks;
    installActionsLayer(hooks);
    KitHooks::install(hooks);
    KitClasses::registerWindow<EditorWindow>(QStringLiteral("Editor"));
    KitClasses::registerView<EditorView>(QStringLiteral("Editor"));
    KitClasses::registerView<GrepView>(QStringLiteral("::"));
    KitClasses::registerPane<SearchPane>(QStringLiteral("SearchPane"));
    FindInFilesRunner::install(std::make_unique<GrepRunner>());
    return application;
}
