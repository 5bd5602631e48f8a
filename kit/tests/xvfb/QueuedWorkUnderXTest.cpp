// Work run between the steps of a refresh leaves user input for later; on a
// real X server a key that arrived meanwhile must still reach its field once
// the refresh is over, with nothing else happening to wake the program. On a
// machine without a display the runner test at the bottom starts this binary
// again under xvfb-run.

#include "kit/QueuedWork.h"
#include "testing/TestSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

namespace test_QueuedWorkUnderXTest {

TEST(QueuedWorkUnderX, AKeyThatArrivedDuringTheWorkReachesItsFieldAfter)
{
    if (!TestSupport::underX())
        GTEST_SKIP() << "needs an X display; QueuedWorkUnderXRun starts one";
    // No blinking caret: its repaints would wake the program and hide a key held back.
    QApplication::setCursorFlashTime(0);
    QLineEdit field;
    field.setGeometry(100, 100, 300, 40);
    field.show();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return field.isVisible(); }));
    for (const char* key : {"a", "b", "c"}) {
        field.clear();
        ASSERT_TRUE(TestSupport::waitUntil([&] {
            TestSupport::xdotool({"windowfocus", "--sync", QString::number(field.winId())});
            return field.hasFocus();
        }));
        TestSupport::spin(100);
        ASSERT_TRUE(TestSupport::xdotool({"key", key}));
        // The connection's reader thread takes the key in meanwhile; the work
        // then runs before the loop has handled it. (Should the thread get no
        // processor that long, the key comes after the work and proves nothing.)
        QThread::msleep(300);
        runQueuedWorkWithoutInput();
        EXPECT_TRUE(TestSupport::waitUntil([&] { return field.text() == QLatin1String(key); }, 5000))
            << key << ": the field has \"" << qPrintable(field.text()) << '"';
    }
}

TEST(QueuedWorkUnderXRun, TheQueuedWorkTestPassesOnAnXServer)
{
    if (TestSupport::underX())
        GTEST_SKIP() << "already on X: the test above ran here";
    ASSERT_FALSE(QStandardPaths::findExecutable("xdotool").isEmpty()) << "xdotool is not installed (scripts/setup)";
    TestSupport::expectPassUnderX("QueuedWorkUnderX.*", 1);
}

} // namespace test_QueuedWorkUnderXTest
