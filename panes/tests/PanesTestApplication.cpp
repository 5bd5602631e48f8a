#include "app/SuperApplication.h"
#include "testing/TestSupport.h"

// The panes follow setting changes announced by the program's own
// application object, so their tests run under it, without its start-up.
QApplication* createTestApplication(int& argc, char** argv)
{
    auto* application = new SuperApplication(argc, argv, SuperApplication::StartUp::Manual);
    application->setup(nullptr);
    return application;
}
