// A terminal tab on X sends the host what a key's own state types. Key events
// are made as the xcb platform makes them when its own keyboard state lags
// behind the server's: Shift in the modifiers and in the event's own state,
// but the key and text of the key without Shift. On a machine without a
// display the runner at the bottom starts this binary again under xvfb-run.

#include "terminal/view/tests/TermViewFixture.h"
#include "testing/XKeyEvents.h"

#include <gtest/gtest.h>

#include <QApplication>

namespace test_LaggingShiftUnderXTest {

class LaggingShiftUnderX : public TermViewFixture {
protected:
    void SetUp() override
    {
        if (!TestSupport::underX())
            GTEST_SKIP() << "needs an X display; LaggingShiftUnderXRun starts one";
    }
};

TEST_F(LaggingShiftUnderX, TheHostGetsTheShiftedCharacters)
{
    TerminalWidget* view = newWidget();
    ASSERT_TRUE(openAndWait(view, addShellSession()));
    QByteArray sent;
    QObject::connect(view, &TerminalWidget::writeRemote, [&sent](const QByteArray& bytes) { sent += bytes; });
    const struct {
        const char* keysym;
        int key;
        const char* text;
    } lagging[] = {{"backslash", Qt::Key_Backslash, "\\"}, {"2", Qt::Key_2, "2"}};
    for (const auto& press : lagging) {
        const std::unique_ptr<QKeyEvent> event = TestSupport::xKeyEvent(
            press.keysym, TestSupport::kXShiftMask, press.key, Qt::ShiftModifier, QString::fromLatin1(press.text));
        ASSERT_NE(event, nullptr) << "no key of the server's map types " << press.keysym;
        QApplication::sendEvent(view->edit(), event.get());
    }
    EXPECT_EQ(sent, QByteArray("|@"));
    EXPECT_TRUE(waitForText(view, QStringLiteral("|@"))) << text(view).toStdString();
}

TEST(LaggingShiftUnderXRun, TheTestPassesOnAnXServer)
{
    if (TestSupport::underX())
        GTEST_SKIP() << "already on X: the test above ran here";
    TestSupport::expectPassUnderX("LaggingShiftUnderX.*", 1);
}

} // namespace test_LaggingShiftUnderXTest
