#include "testing/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <memory>

// Every test binary runs with a real application object, so widgets, timers
// and queued signals behave as they do in the program.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleTest(&argc, argv);
    std::unique_ptr<QApplication> application(createTestApplication(argc, argv));
    return RUN_ALL_TESTS();
}
