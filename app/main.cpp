#include "app/CrashHandler.h"
#include "app/SuperApplication.h"
#include "app/TerminationSignals.h"
#include "kit/MainWindow.h"
#include "widgets/ProxyStyle.h"

int main(int argc, char** argv)
{
    // Installed before anything else and removed last.
    CrashHandler crashHandler;
    int result = 0;
    {
        SuperApplication application(argc, argv);
        application.setWindowFactory([] { return new MainWindow; });
        application.setup(new ProxyStyle("fusion"));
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
