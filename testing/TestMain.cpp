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
    // The application object stays alive until exit: destroying it leaves the
    // offscreen platform's screens unreachable, which the leak checker reports
    // against every test binary.
    static QApplication* application = createTestApplication(argc, argv);
    Q_UNUSED(application);
    return RUN_ALL_TESTS();
}
