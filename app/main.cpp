#include "actions/ActionsLayer.h"
#include "actions/MenuBuilder.h"
#include "actions/SoundPlayer.h"
#include "app/ApplicationTheme.h"
#include "app/CrashHandler.h"
#include "app/ProcessSetup.h"
#include "app/SuperApplication.h"
#include "app/TerminationSignals.h"
#include "dialogs/PasswordPromptDialogs.h"
#include "dialogs/SettingsDialogs.h"
#include "dialogs/WindowOpacityDialog.h"
#include "dialogs/session/SessionDialogs.h"
#include "editor/EditorView.h"
#include "editor/EditorWindow.h"
#include "editor/InterruptedSaves.h"
#include "editor/TextEncodings.h"
#include "editor/grep/GrepRunner.h"
#include "editor/grep/GrepView.h"
#include "filer/AddressBar.h"
#include "filer/FileViewBrowser.h"
#include "kit/KitClasses.h"
#include "kit/KitHooks.h"
#include "kit/KitSwitcher.h"
#include "kit/KitWindow.h"
#include "kit/MainWindow.h"
#include "lang/features/LanguageFeatures.h"
#include "lang/grammar/ColorSchemeFactory.h"
#include "lang/grammar/LanguageLoaders.h"
#include "panes/ExplorerPane.h"
#include "panes/FilerPane.h"
#include "panes/KitBar.h"
#include "panes/OutlinePane.h"
#include "panes/OutputPane.h"
#include "panes/QuickBar.h"
#include "panes/SearchPane.h"
#include "panes/SenderPane.h"
#include "panes/SessionPane.h"
#include "panes/ShellPane.h"
#include "panes/TransferPane.h"
#include "session/CTerminalConfig.h"
#include "terminal/view/TerminalServices.h"
#include "terminal/view/TerminalView.h"
#include "terminal/view/TerminalWindow.h"
#include "text/layout/StandardLayoutFactory.h"
#include "transfer/TransferInstall.h"
#include "widgets/ProxyStyle.h"

#include <memory>

int main(int argc, char** argv)
{
    setUpProcess();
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
            return mainWindow ? mainWindow->currentKit(false) : nullptr;
        });
        KitHooks::Hooks hooks;
        installActionsLayer(hooks);
        hooks.encodings = Encoding::encodingNames;
        hooks.kitBar = [](MainWindow* window) -> KitSwitcher* { return new KitBar(window); };
        KitHooks::install(hooks);
        MenuBuilder::setAddressBarFactory([] { return new AddressBar; });
        KitClasses::registerWindow<TerminalWindow>(kitNameOf(KitKind::Terminal));
        KitClasses::registerView<TerminalView>(kitNameOf(KitKind::Terminal));
        KitClasses::registerWindow<EditorWindow>(kitNameOf(KitKind::Editor));
        KitClasses::registerView<EditorView>(kitNameOf(KitKind::Editor));
        // Internal urls ("::Find Result") open the result view of find in files.
        KitClasses::registerView<GrepView>(QStringLiteral("::"));
        FindInFilesRunner::install(std::make_unique<GrepRunner>());
        KitClasses::registerPane<ExplorerPane>(QStringLiteral("ExplorerPane"));
        KitClasses::registerPane<FilerPane>(QStringLiteral("FilerPane"));
        KitClasses::registerPane<OutlinePane>(QStringLiteral("OutlinePane"));
        KitClasses::registerPane<OutputPane>(QStringLiteral("OutputPane"));
        KitClasses::registerPane<SearchPane>(QStringLiteral("SearchPane"));
        KitClasses::registerPane<ShellPane>(QStringLiteral("ShellPane"));
        const QStringList terminalOnly{QStringLiteral("TerminalWindow")};
        KitClasses::registerPane<SenderPane>(QStringLiteral("SenderPane"), terminalOnly);
        KitClasses::registerPane<SessionPane>(QStringLiteral("SessionPane"), terminalOnly);
        KitClasses::registerPane<TransferPane>(QStringLiteral("TransferPane"), terminalOnly);
        TerminalServices::setBarMaker([](QWidget* window, const QString& name) -> QWidget* {
            return name == QLatin1String("QuickBar") ? new QuickBar(window) : nullptr;
        });
        // Every window has its editor beside its terminal, so that files open in
        // tabs of the running program; the terminal stays the current kit.
        QObject::connect(&application, &SuperApplication::windowAdded, [](AbstractMainWindow* window) {
            auto* mainWindow = qobject_cast<MainWindow*>(window);
            if (mainWindow && !mainWindow->findKit(kitNameOf(KitKind::Editor), false))
                mainWindow->addKit(kitNameOf(KitKind::Editor), false, QByteArray());
        });
        ApplicationTheme::instance()->setColorSchemeFactory(colorSchemeFactory());
        // Editor tabs and terminal views take their grammars from the language layer.
        installLanguageLoaders();
        installLanguageFeatures();
        application.setSoundPlayer([&application](const QString& file) { SoundPlayer::play(file, &application); });
        application.setup(new ProxyStyle("fusion"));
        installPasswordDialogs();
        // The session store imports the user's other clients' sessions on the first start.
        CTerminalConfig::registerBuiltInImporters();
        // A language system's own tools are read when a view first selects it.
        CTerminalConfig::installTerminalLanguageLoader();
        installWindowOpacityDialog();
        installSettingsDialogs();
        installSessionDialogs();
        installTransfers();
        FileViewBrowser::install();
        // Saves cut short by the last run are cleared up or offered back, on
        // the profile this copy holds.
        InterruptedSaves::offerOnceProfileHeld(&application);
        TerminationSignals terminationSignals;
        QObject::connect(&terminationSignals, &TerminationSignals::terminationRequested, &application, [&] {
            TerminalWindow::setUnattendedQuit(true);
            if (application.windows().isEmpty())
                SuperApplication::quit();
            else
                application.exit();
        });
        result = application.exec();
    }
    return result;
}
