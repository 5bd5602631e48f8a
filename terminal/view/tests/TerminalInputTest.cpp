#include "TermViewFixture.h"

#include "app/CGlobalConfig.h"
#include "app/SuperApplication.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>

namespace test_TerminalInputTest {

// Keys and mouse events reach the widget the way the window system delivers
// them: to the text area, or to its viewport for the mouse.
class TerminalInputTest : public TermViewFixture {
protected:
    // A shell session whose host has set the modes; what the widget sends is
    // recorded from then on.
    TerminalWidget* openWithModes(const QString& modes, const std::function<void(Json::Value&)>& adjust = {})
    {
        const QString uuid = addShellSession(adjust);
        TerminalWidget* view = newWidget();
        if (!openAndWait(view, uuid))
            return nullptr;
        if (!modes.isEmpty()) {
            view->write(QStringLiteral("printf '%1'; echo mo''des\r").arg(modes));
            if (!waitForText(view, QStringLiteral("modes\n")))
                return nullptr;
        }
        QObject::connect(view, &TerminalWidget::writeRemote, [this](const QByteArray& bytes) { sent_ += bytes; });
        return view;
    }

    static void press(TerminalWidget* view, int key, Qt::KeyboardModifiers modifiers, const QString& text,
        bool autoRepeat = false)
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers, text, autoRepeat);
        QApplication::sendEvent(view->edit(), &event);
    }

    QByteArray sent_;
};

TEST_F(TerminalInputTest, PeerTypedKeysRunACommand)
{
    TerminalWidget* view = openWithModes(QString());
    ASSERT_NE(view, nullptr);
    QTest::keyClicks(view->edit(), QStringLiteral("echo ke''ys"));
    QTest::keyClick(view->edit(), Qt::Key_Return);
    EXPECT_TRUE(waitForText(view, QStringLiteral("keys\n"))) << text(view).toStdString();
    EXPECT_EQ(sent_, QByteArray("echo ke''ys\r"));
}

TEST_F(TerminalInputTest, PeerKeyEncodingFollowsTheSettingsAndTheHostsModes)
{
    struct Case {
        const char* name;
        const char* modes; // printf format the host runs first
        const char* backspaceKey;
        int key;
        Qt::KeyboardModifiers modifiers;
        const char* text;
        bool autoRepeat;
        QByteArray expected;
    } cases[] = {
        {"alt letter gets ESC", "", nullptr, Qt::Key_X, Qt::AltModifier, "x", false, "\x1bx"},
        {"ctrl alt letter gets no ESC", "", nullptr, Qt::Key_X, Qt::ControlModifier | Qt::AltModifier, "x", false, "\x18"},
        {"backspace setting wins", "\\033[?67l", "8", Qt::Key_Backspace, Qt::NoModifier, "\b", false, "\b"},
        {"backspace as delete", "\\033[?67l", nullptr, Qt::Key_Backspace, Qt::NoModifier, "\b", false, "\x7f"},
        {"new line mode", "\\033[20h", nullptr, Qt::Key_Return, Qt::NoModifier, "\r", false, "\r\n"},
        {"repeat while auto-repeat is off", "\\033[?8l", nullptr, Qt::Key_A, Qt::NoModifier, "a", true, ""},
        {"locked keyboard", "\\033[2h", nullptr, Qt::Key_A, Qt::NoModifier, "a", false, ""},
    };
    for (const Case& c : cases) {
        sent_.clear();
        TerminalWidget* view = openWithModes(QString::fromLatin1(c.modes), [&c](Json::Value& session) {
            if (c.backspaceKey)
                session["terminal.backspaceKey"] = c.backspaceKey;
        });
        ASSERT_NE(view, nullptr) << c.name;
        sent_.clear();
        press(view, c.key, c.modifiers, QString::fromLatin1(c.text), c.autoRepeat);
        EXPECT_EQ(sent_, c.expected) << c.name;
        view->write(QStringLiteral("\003"));
    }
}

// A release of a key the host took goes no further than the terminal: it
// used to walk up every widget and filter of the window before the press's
// echo could be painted. A modifier's release still goes on.
TEST_F(TerminalInputTest, PeerAKeyReleaseStopsAtTheTerminalUnlessItIsAModifiers)
{
    TerminalWidget* view = openWithModes(QString());
    ASSERT_NE(view, nullptr);
    struct ReleaseCounter : QObject {
        int seen = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            seen += event->type() == QEvent::KeyRelease;
            return false;
        }
    } parent;
    view->installEventFilter(&parent);
    const struct {
        int key;
        const char* text;
        int expected;
    } cases[] = {{Qt::Key_A, "a", 0}, {Qt::Key_Return, "\r", 0}, {Qt::Key_Control, "", 1}, {Qt::Key_Shift, "", 1}};
    for (const auto& c : cases) {
        parent.seen = 0;
        QKeyEvent release(QEvent::KeyRelease, c.key, Qt::NoModifier, QString::fromLatin1(c.text));
        QApplication::sendEvent(view->edit(), &release);
        EXPECT_EQ(parent.seen, c.expected) << "key " << c.key;
    }
    view->removeEventFilter(&parent);
    EXPECT_TRUE(sent_.isEmpty());
}

TEST_F(TerminalInputTest, PeerAClosedSessionReconnectsOnEnterAndTypesNothing)
{
    TerminalWidget* view = openWithModes(QString());
    ASSERT_NE(view, nullptr);
    view->write(QStringLiteral("exit\r"));
    ASSERT_TRUE(TestSupport::waitUntil([view] { return view->sessionState() == Tovik::Unconnected; }, kSessionWaitMs));
    sent_.clear();
    QTest::keyClick(view->edit(), Qt::Key_A);
    EXPECT_TRUE(sent_.isEmpty());
    press(view, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    EXPECT_TRUE(sent_.isEmpty());
    EXPECT_TRUE(TestSupport::waitUntil([view] { return view->canWrite(); }, kSessionWaitMs));
}

TEST_F(TerminalInputTest, PeerMouseGoesToTheHostOnlyWhenItAsksAndTheUserAllows)
{
    // A full screen, so that the rows of the view are the rows of the screen.
    TerminalWidget* view = openWithModes(QString());
    ASSERT_NE(view, nullptr);
    view->write(QStringLiteral("seq 60; printf '\\033[?1000h'; echo rep''orting\r"));
    ASSERT_TRUE(waitForText(view, QStringLiteral("reporting\n")));
    int reported = 0;
    QObject::connect(view, &TerminalWidget::mouse, [&reported] { ++reported; });
    QWidget* area = view->edit()->viewport();
    const QPoint inside(30, 30);
    QTest::mouseClick(area, Qt::LeftButton, Qt::NoModifier, inside);
    EXPECT_EQ(reported, 2);
    EXPECT_TRUE(view->isMouseTracking());

    // A right click is not reported by default; with the paste action it
    // pastes the clipboard.
    QGuiApplication::clipboard()->setText(QStringLiteral("from clipboard"),
        QGuiApplication::clipboard()->supportsSelection() ? QClipboard::Selection : QClipboard::Clipboard);
    reported = 0;
    sent_.clear();
    view->setRightClickAction(QStringLiteral("PasteText"));
    QTest::mousePress(area, Qt::RightButton, Qt::NoModifier, inside);
    EXPECT_EQ(reported, 0);
    EXPECT_EQ(sent_, QByteArray("from clipboard"));

    // The user may switch reports of clicks off.
    superApp()->setOption("terminal.mouseTracking.click", false);
    reported = 0;
    QTest::mouseClick(area, Qt::LeftButton, Qt::NoModifier, inside);
    EXPECT_EQ(reported, 0);
    superApp()->setOption("terminal.mouseTracking.click", true);
}

} // namespace test_TerminalInputTest
