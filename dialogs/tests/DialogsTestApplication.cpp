#include "app/SuperApplication.h"
#include "testing/TestSupport.h"

// The dialogs act on the program's application object (the opacity dialog
// applies through it), so the tests run under it, without its deferred start-up.
QApplication* createTestApplication(int& argc, char** argv)
{
    auto* application = new SuperApplication(argc, argv, SuperApplication::StartUp::Manual);
    application->setup(nullptr);
    application->setQuitOnLastWindowClosed(false);
    return application;
}
