#include "app/SuperApplication.h"
#include "testing/TestSupport.h"

// The session dialog asks the program's application object for the master
// key and for settings, so the tests run under it, without its deferred start-up.
QApplication* createTestApplication(int& argc, char** argv)
{
    auto* application = new SuperApplication(argc, argv, SuperApplication::StartUp::Manual);
    application->setup(nullptr);
    application->setQuitOnLastWindowClosed(false);
    return application;
}
