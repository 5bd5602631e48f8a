/*
 * Builds the application object the actions tests run in and registers their test classes once it
 * is set up.
 */
#include "actions/tests/ActionsTestClasses.h"
#include "app/SuperApplication.h"
#include "testing/TestSupport.h"

QApplication* createTestApplication(int& argc, char** argv)
{
    auto* application = new SuperApplication(argc, argv, SuperApplication::StartUp::Manual);
    application->setup(nullptr);
    registerActionsTestClasses();
    return application;
}
