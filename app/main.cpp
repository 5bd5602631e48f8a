#include "actions/SoundPlayer.h"
#include "app/ApplicationTheme.h"
#include "app/CrashHandler.h"
#include "app/SuperApplication.h"
#include "app/TerminationSignals.h"
#include "dialogs/PasswordPromptDialogs.h"
#include "dialogs/WindowOpacityDialog.h"
#include "kit/KitWindow.h"
#include "kit/MainWindow.h"
#include "lang/grammar/ColorSchemeFactory.h"
#include "session/CTerminalConfig.h"
#include "text/layout/StandardLayoutFactory.h"
#include "widgets/ProxyStyle.h"

int main(int argc, char** argv)
{
    // Installed before anything else and removed last.
    CrashHandler crashHandler;
    int result = 0;
    {
        // Every editor takes its display-line model from the installed factory.
        static StandardLayoutFactory layoutFactory;
        LayoutFactory::install(&layoutFactory);
        SuperApplication application(argc, argv);
        application.setWindowFactory([] { return new MainWindow; });
        application.setActiveKitOf([](AbstractMainWindow* window) -> QObject* {
            auto* mainWindow = qobject_cast<MainWindow*>(window);
            return mainWindow ? mainWindow->activeKit() : nullptr;
        });
        ApplicationTheme::instance()->setColorSchemeFactory(colorSchemeFactory());
        application.setSoundPlayer([&application](const QString& file) { SoundPlayer::play(file, &application); });
        application.setup(new ProxyStyle("fusion"));
        installPasswordDialogs();
        // The session store imports the user's other clients' sessions on the first start.
        CTerminalConfig::registerBuiltInImporters();
        installWindowOpacityDialog();
        TerminationSignals terminationSignals;
        QObject::connect(&terminationSignals, &TerminationSignals::terminationRequested, &application, [&] {
            if (application.windows().isEmpty())
                SuperApplication::quit();
            else
                application.exit();
        });
        result = application.exec();
    }
    return result;
}
