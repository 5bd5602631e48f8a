#include "actions/ActionsLayer.h"
#include "app/ApplicationTheme.h"
#include "app/SuperApplication.h"
#include "editor/EditorView.h"
#include "editor/EditorWindow.h"
#include "kit/KitClasses.h"
#include "kit/KitHooks.h"
#include "kit/MainWindow.h"
#include "lang/features/LanguageFeatures.h"
#include "lang/grammar/ColorSchemeFactory.h"
#include "lang/grammar/LanguageLoaders.h"
#include "testing/TestSupport.h"
#include "text/layout/StandardLayoutFactory.h"

// The program's application object with its main windows, the editor's
// classes, the shipped actions and the language layers, so that a test opens
// a file in an editor tab as a person does; without the deferred start-up.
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
    ApplicationTheme::instance()->setColorSchemeFactory(colorSchemeFactory());
    installLanguageLoaders();
    installLanguageFeatures();
    return application;
}
