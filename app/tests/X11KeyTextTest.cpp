#include "testing/TestSupport.h"
#include "testing/XKeyEvents.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace test_X11KeyTextTest {

// Key events as the xcb platform makes them when its own keyboard state lags
// behind the server's: Shift in the modifiers and in the event's own state,
// but the key and text of the key without Shift. A widget must receive what
// the event's own state types. On a machine without a display the runner
// below starts this binary again under a virtual X server.

namespace {

class KeyRecorder : public QWidget {
public:
    int key = 0;
    QString text;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        key = event->key();
        text = event->text();
    }
};

} // namespace

TEST(KeyTextUnderX, KeysTypeWhatTheirOwnStateTypes)
{
    if (!TestSupport::underX())
        GTEST_SKIP() << "needs an X display; KeyTextUnderXRun starts one";
    struct Case {
        const char* name;
        const char* keysym; // of the key pressed, unshifted
        uint32_t state;
        int key;
        Qt::KeyboardModifiers modifiers;
        const char* text;
        int wantedKey;
        const char* wantedText;
    } cases[] = {
        {"lagging Shift+\\", "backslash", TestSupport::kXShiftMask, Qt::Key_Backslash, Qt::ShiftModifier, "\\",
            Qt::Key_Bar, "|"},
        {"lagging Shift+2", "2", TestSupport::kXShiftMask, Qt::Key_2, Qt::ShiftModifier, "2", Qt::Key_At, "@"},
        {"Shift+\\ in step", "backslash", TestSupport::kXShiftMask, Qt::Key_Bar, Qt::ShiftModifier, "|", Qt::Key_Bar,
            "|"},
        {"a in step", "a", 0, Qt::Key_A, Qt::NoModifier, "a", Qt::Key_A, "a"},
    };
    KeyRecorder recorder;
    for (const Case& c : cases) {
        const std::unique_ptr<QKeyEvent> event =
            TestSupport::xKeyEvent(c.keysym, c.state, c.key, c.modifiers, QString::fromLatin1(c.text));
        ASSERT_NE(event, nullptr) << c.name << ": no key of the server's map types " << c.keysym;
        QApplication::sendEvent(&recorder, event.get());
        EXPECT_EQ(recorder.text.toStdString(), c.wantedText) << c.name;
        EXPECT_EQ(recorder.key, c.wantedKey) << c.name;
        EXPECT_EQ(event->modifiers(), c.modifiers) << c.name;
    }
}

TEST(KeyTextUnderX, OffXAKeyEventIsLeftAsItComes)
{
    if (TestSupport::underX())
        GTEST_SKIP() << "runs off X";
    KeyRecorder recorder;
    QKeyEvent lagging(QEvent::KeyPress, Qt::Key_Backslash, Qt::ShiftModifier, 51, '\\', TestSupport::kXShiftMask,
        QStringLiteral("\\"));
    QApplication::sendEvent(&recorder, &lagging);
    EXPECT_EQ(recorder.text.toStdString(), "\\");
    EXPECT_EQ(recorder.key, int(Qt::Key_Backslash));
}

TEST(KeyTextUnderXRun, KeysTypeWhatTheirOwnStateTypesOnAnXServer)
{
    if (TestSupport::underX())
        GTEST_SKIP() << "already on X: the test above ran here";
    TestSupport::expectPassUnderX("KeyTextUnderX.KeysTypeWhatTheirOwnStateTypes", 1);
}

} // namespace test_X11KeyTextTest
