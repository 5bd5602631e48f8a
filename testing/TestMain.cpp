#include "testing/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>


// Every test binary runs with a real application object, so widgets, timers
// and queued signals behave as they do in the program.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleTest(&argc, argv);
    // The application object stays alive until the process ends: destroying it
    // makes the offscreen platform drop its screens without freeing them, which
    // the leak checker would report against every test binary.
    QApplication* application = createTestApplication(argc, argv);
    Q_UNUSED(application);
    return RUN_ALL_TESTS();
}
