// The editor widget in a real window on X, driven by xdotool: what only a
// window system decides (key events with their text, click timing, pointer
// grabs, the PRIMARY selection and the clipboard as other programs see it).
// Kept to one window and one pass, since it runs in CI. On a machine without
// a display the runner test at the bottom starts this binary under xvfb-run.
#include "testing/TestSupport.h"
#include "testing/XKeyEvents.h"
#include "text/document/Document.h"
#include "text/editor/Selection.h"
#include "text/layout/ViewStyle.h"
#include "text/widgets/tests/EditorWidgetFixture.h"
#include "text/widgets/tests/xvfb/XReplyWaits.h"

#include <QApplication>
#include <QClipboard>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace test_EditorUnderXTest {

namespace {

// The tools come with scripts/setup: a machine without them cannot run these
// tests, and that must show as a failure rather than pass unseen.
std::string missingTool(const char* tool)
{
    return std::string(tool) + " is not installed (scripts/setup installs it)";
}

bool moveTo(const QPoint& global)
{
    return TestSupport::xdotool({"mousemove", "--sync", QString::number(global.x()), QString::number(global.y())});
}

QByteArray xclip(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("xclip"), arguments);
    // xclip asks this program for the data: keep its event loop turning.
    TestSupport::waitUntil([&] { return process.state() == QProcess::NotRunning; }, 10000);
    return process.readAllStandardOutput();
}

class EditorUnderX : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!TestSupport::underX())
            GTEST_SKIP() << "needs an X display; EditorUnderXRun starts one";
        for (const char* tool : {"xdotool", "xclip"})
            ASSERT_FALSE(QStandardPaths::findExecutable(tool).isEmpty()) << missingTool(tool);
        shown.reset(new ShownEditor(400, 120));
        shown->view.move(40, 40);
        shown->view.activateWindow();
        shown->widget->setFocus();
        ASSERT_TRUE(TestSupport::waitUntil([&] { return shown->widget->hasFocus(); }));
        TestSupport::spin(50);
    }

    EditorPlatform* editor() { return shown->widget->editor(); }
    std::string text() { return editor()->document()->textRange(0, -1); }
    std::pair<int64_t, int64_t> selected()
    {
        const SelectionRange r = editor()->selection().mainRange();
        return {r.startPosition(), r.endPosition()};
    }
    // The middle of the character at the position, on the screen.
    QPoint screenPoint(int64_t position)
    {
        const Editor::Point p = editor()->pointFromPosition(SelectionPosition(position));
        const QPoint local(int(p.x) + 2, int(p.y) + editor()->lineHeight() / 2);
        return shown->widget->viewport()->mapToGlobal(local);
    }
    // Waits out the double-click interval, so that the next press starts a new sequence.
    static void pause() { TestSupport::spin(QApplication::doubleClickInterval() + 50); }

    std::unique_ptr<ShownEditor> shown;
};

} // namespace

TEST_F(EditorUnderX, TypingClickingDraggingAndBothClipboards)
{
    // Typing, and a tab that must not move the focus.
    ASSERT_TRUE(TestSupport::xdotool({"type", "--delay", "5", "alpha beta"}));
    ASSERT_TRUE(TestSupport::xdotool({"key", "Tab"}));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return text() == "alpha beta\t"; })) << text();
    shown->setText("alpha beta gamma\nsecond line\n");

    // Clicking by character, word and line.
    ASSERT_TRUE(moveTo(screenPoint(8)));
    ASSERT_TRUE(TestSupport::xdotool({"click", "1"}));
    EXPECT_TRUE(TestSupport::waitUntil([&] { return selected() == std::make_pair<int64_t, int64_t>(8, 8); }));
    pause();
    ASSERT_TRUE(TestSupport::xdotool({"click", "--repeat", "2", "--delay", "40", "1"}));
    EXPECT_TRUE(TestSupport::waitUntil([&] { return selected() == std::make_pair<int64_t, int64_t>(6, 10); }))
        << selected().first << ".." << selected().second;
    pause();
    ASSERT_TRUE(TestSupport::xdotool({"click", "--repeat", "3", "--delay", "40", "1"}));
    EXPECT_TRUE(TestSupport::waitUntil([&] { return selected() == std::make_pair<int64_t, int64_t>(0, 17); }));
    pause();

    // Dragging a selection; the release offers it as PRIMARY. (A press inside
    // the selected line would start a drag of it instead.)
    editor()->moveCaretTo(SelectionPosition(20), 0);
    ASSERT_TRUE(moveTo(screenPoint(0)));
    ASSERT_TRUE(TestSupport::xdotool({"mousedown", "1"}));
    for (int64_t p : {2, 4, 5}) {
        moveTo(screenPoint(p));
        TestSupport::spin(30);
    }
    // Held moves are thinned out; the tick catches up with where the pointer stands.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return selected() == std::make_pair<int64_t, int64_t>(0, 5); }))
        << selected().first << ".." << selected().second;
    ASSERT_TRUE(TestSupport::xdotool({"mouseup", "1"}));
    EXPECT_TRUE(TestSupport::waitUntil([&] { return selected() == std::make_pair<int64_t, int64_t>(0, 5); }));
    // The release reaches the editor through the X server after the
    // selection itself is already there.
    EXPECT_TRUE(TestSupport::waitUntil([] { return xclip({"-selection", "primary", "-o"}) == "alpha"; }))
        << "copy on release: " << xclip({"-selection", "primary", "-o"}).constData();
    pause();

    // The owner is asked before a mouse selection becomes PRIMARY; declined,
    // PRIMARY keeps what it had.
    std::vector<int64_t> asked;
    editor()->setAutomaticCopyCheck([&](int64_t bytes) {
        asked.push_back(bytes);
        return false;
    });
    editor()->moveCaretTo(SelectionPosition(20), 0);
    ASSERT_TRUE(moveTo(screenPoint(6)));
    ASSERT_TRUE(TestSupport::xdotool({"mousedown", "1"}));
    for (int64_t p : {8, 9, 10}) {
        moveTo(screenPoint(p));
        TestSupport::spin(30);
    }
    ASSERT_TRUE(TestSupport::waitUntil([&] { return selected() == std::make_pair<int64_t, int64_t>(6, 10); }))
        << selected().first << ".." << selected().second;
    ASSERT_TRUE(TestSupport::xdotool({"mouseup", "1"}));
    EXPECT_TRUE(TestSupport::waitUntil([&] { return !asked.empty(); })) << "the release asks";
    EXPECT_TRUE((selected() == std::make_pair<int64_t, int64_t>(6, 10)));
    EXPECT_EQ(asked, std::vector<int64_t>{4});
    EXPECT_EQ(xclip({"-selection", "primary", "-o"}), QByteArray("alpha")) << "declined";
    editor()->setAutomaticCopyCheck(nullptr);
    pause();

    // Middle click pastes PRIMARY where it is clicked.
    ASSERT_TRUE(moveTo(screenPoint(24)));
    ASSERT_TRUE(TestSupport::xdotool({"click", "2"}));
    EXPECT_TRUE(TestSupport::waitUntil([&] { return text() == "alpha beta gamma\nsecond alphaline\n"; })) << text();

    // A line copy reaches the real clipboard with our markers, and comes back as a line.
    editor()->moveCaretTo(SelectionPosition(2), 0);
    editor()->copy();
    const QByteArray targets = xclip({"-selection", "clipboard", "-t", "TARGETS", "-o"});
    EXPECT_TRUE(targets.contains("TovikEditLineSelect")) << targets.constData();
    EXPECT_TRUE(targets.contains("MSDEVLineSelect")) << targets.constData();
    EXPECT_EQ(xclip({"-selection", "clipboard", "-o"}), QByteArray("alpha beta gamma\n"));
    editor()->moveCaretTo(SelectionPosition(20), 0);
    editor()->paste();
    EXPECT_EQ(text(), "alpha beta gamma\nalpha beta gamma\nsecond alphaline\n");

    // Beyond the end of a line the middle click pastes there, after blanks up to the click.
    const QByteArray primary = xclip({"-selection", "primary", "-o"});
    ASSERT_FALSE(primary.isEmpty());
    const Editor::Point lineEnd = editor()->pointFromPosition(SelectionPosition(50));
    const QPoint beyond(int(lineEnd.x + 3 * editor()->viewStyle().spaceWidth) + 1,
                        int(lineEnd.y) + editor()->lineHeight() / 2);
    ASSERT_TRUE(moveTo(shown->widget->viewport()->mapToGlobal(beyond)));
    ASSERT_TRUE(TestSupport::xdotool({"click", "2"}));
    const std::string spaced = "alpha beta gamma\nalpha beta gamma\nsecond alphaline   " + primary.toStdString() + "\n";
    EXPECT_TRUE(TestSupport::waitUntil([&] { return text() == spaced; })) << text();
    pause();

    // Autoscroll: the button held below the view keeps scrolling while the pointer stands still.
    QByteArray many;
    for (int i = 0; i < 200; ++i)
        many += "line " + QByteArray::number(i) + "\n";
    shown->setText(many);
    pause();
    ASSERT_TRUE(moveTo(screenPoint(0)));
    ASSERT_TRUE(TestSupport::xdotool({"mousedown", "1"}));
    const QRect view(shown->widget->viewport()->mapToGlobal(QPoint(0, 0)), shown->widget->viewport()->size());
    moveTo(QPoint(view.left() + 20, view.bottom() + 30));
    EXPECT_TRUE(TestSupport::waitUntil([&] { return editor()->topDisplayLine() >= 5; }))
        << "top line " << editor()->topDisplayLine();
    ASSERT_TRUE(TestSupport::xdotool({"mouseup", "1"}));
    EXPECT_GT(selected().second, 60) << "the selection followed the scrolling";

    // The wheel scrolls back.
    ASSERT_TRUE(moveTo(view.center()));
    const int64_t before = editor()->topDisplayLine();
    ASSERT_TRUE(TestSupport::xdotool({"click", "--repeat", "3", "4"}));
    EXPECT_TRUE(TestSupport::waitUntil([&] { return editor()->topDisplayLine() < before; }));
}

// Key events as the xcb platform makes them when its own keyboard state lags
// behind the server's: Shift in the modifiers and in the event's own state,
// but the key and text of the key without Shift.
TEST_F(EditorUnderX, ALaggingShiftTypesTheShiftedCharacter)
{
    const struct {
        const char* keysym;
        int key;
        const char* text;
    } lagging[] = {{"backslash", Qt::Key_Backslash, "\\"}, {"2", Qt::Key_2, "2"}};
    for (const auto& press : lagging) {
        const std::unique_ptr<QKeyEvent> event = TestSupport::xKeyEvent(
            press.keysym, TestSupport::kXShiftMask, press.key, Qt::ShiftModifier, QString::fromLatin1(press.text));
        ASSERT_NE(event, nullptr) << "no key of the server's map types " << press.keysym;
        QApplication::sendEvent(shown->widget, event.get());
    }
    EXPECT_EQ(text(), "|@");
}

// A paint over the area the paint before flushed starts without a round trip
// to the server, once the program has been idle: a typed key's echo paints
// its row again, and the backing store's wait for the server to have read
// the last image of that row fell into every key.
TEST_F(EditorUnderX, ARepaintAfterAnIdleMomentWaitsForNoReply)
{
    shown->setText("echo one two three");
    QWidget* viewport = shown->widget->viewport();
    const QRect row(0, 0, viewport->width(), editor()->lineHeight());
    viewport->repaint(row);
    for (int round = 0; round < 3; ++round) {
        TestSupport::spin(50);
        const int before = XReplyWaits::onGuiThread();
        viewport->repaint(row);
        EXPECT_EQ(XReplyWaits::onGuiThread() - before, 0) << "round " << round;
    }
}


TEST(EditorUnderXRun, EditorTestsPassOnAnXServer)
{
    if (TestSupport::underX())
        GTEST_SKIP() << "already on X: the tests above ran here";
    QStringList tools{"xdotool", "xclip"};
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        tools << "xvfb-run" << "Xvfb";
    for (const QString& tool : tools)
        ASSERT_FALSE(QStandardPaths::findExecutable(tool).isEmpty()) << missingTool(qPrintable(tool));
    TestSupport::expectPassUnderX("EditorUnderX.*", 3);
}

} // namespace test_EditorUnderXTest
