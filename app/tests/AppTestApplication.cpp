#include "app/SuperApplication.h"
#include "testing/TestSupport.h"

// The application tests run under the program's own application object, without
// its deferred start-up: each test sets up the profile it needs first.
QApplication* createTestApplication(int& argc, char** argv)
{
    auto* application = new SuperApplication(argc, argv, SuperApplication::StartUp::Manual);
    application->setup(nullptr);
    return application;
}
