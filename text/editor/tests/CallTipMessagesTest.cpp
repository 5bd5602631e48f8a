/*
 * Exercises the call tip through the editor's numbered messages: 2200 opens it, 2201 closes it,
 * 2202 tells whether it is active and 2203 which position it is bound to. The fixture's editor
 * records each tip window's rectangle in tipWindows and reported events in events, so the tests
 * compare messages sent with state, geometry and notifications. A tip has to be opened before the
 * state messages and key commands are tried on it. The rule for flipping a tip over its line is
 * also checked directly, on plain rectangles.
 */
#include "text/editor/tests/PopupTestEditor.h"

#include "text/editor/PopupPlacement.h"
#include "text/layout/CallTip.h"

#include <gtest/gtest.h>

namespace test_CallTipMessagesTest {

namespace {

struct CallTipFixture : ::testing::Test {
    QVariant send(int32_t message, const QVariant& w = QVariant(), const QVariant& l = QVariant())
    {
        return editor.sendMessage(message, w, l);
    }
    void caretAt(int64_t position) { editor.setSelection(SelectionPosition(position), SelectionPosition(position), 0); }
    bool active() { return send(2202).toBool(); }

    PopupTestEditor editor;
};

TEST_F(CallTipFixture, OpeningTheTipBindsItToTheMainCaretAndShowsTheTextAsItIs)
{
    editor.setText("call(x, y)");
    caretAt(5);
    EXPECT_FALSE(active());
    // Markup in a language's signature is text like any other.
    EXPECT_EQ(send(2200, 4, QString("f(<b>int</b> a)")), QVariant(0));
    EXPECT_TRUE(active());
    // The tip is bound to the caret at 5, not to the 4 passed with the message; that 4, the
    // opening parenthesis, decides where the window goes.
    EXPECT_EQ(send(2203).toLongLong(), 5);
    EXPECT_EQ(editor.callTip().text(), QByteArray("f(<b>int</b> a)"));
    ASSERT_EQ(editor.tipWindows.size(), 1u);
    const Editor::Point at = editor.pointFromPosition(SelectionPosition(4));
    EXPECT_EQ(editor.tipWindows[0].left, at.x - CallTip::insetX);
    EXPECT_GT(editor.tipWindows[0].top, at.y);
}

// Each row: a message with its parameters, then the state it leaves.
TEST_F(CallTipFixture, MessagesSetTheTipsState)
{
    editor.setText("call(x, y)");
    caretAt(5);
    send(2200, 4, QByteArray("f(a, b)"));
    // Rows build on each other, because the tip is opened once and not reset: the highlight 2 to 7
    // set by the second row is expected in all later ones. In the first row the end 3 lies before
    // the start 5, and the highlight becomes the empty 5 to 5.
    struct Row {
        int32_t message;
        QVariant w;
        QVariant l;
        int32_t highlightStart, highlightEnd, tabSize;
        bool above;
        int64_t start;
    } rows[] = {
        {2204, 5, 3, 5, 5, 0, false, 5},
        {2204, 2, 7, 2, 7, 0, false, 5},
        {2212, 24, QVariant(), 2, 7, 24, false, 5},
        {2213, true, QVariant(), 2, 7, 24, true, 5},
        {2214, 9, QVariant(), 2, 7, 24, true, 9},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(send(r.message, r.w, r.l), QVariant(0)) << r.message;
        const CallTip& tip = editor.callTip();
        EXPECT_EQ(tip.startHighlight(), r.highlightStart) << r.message;
        EXPECT_EQ(tip.endHighlight(), r.highlightEnd) << r.message;
        EXPECT_EQ(tip.tabSize(), r.tabSize) << r.message;
        EXPECT_EQ(tip.above(), r.above) << r.message;
        EXPECT_EQ(send(2203).toLongLong(), r.start) << r.message;
    }
    // None of the state messages closes the tip, even after 2214 moved its start to 9, past the
    // caret at 5.
    EXPECT_TRUE(active());
    send(2201);
    EXPECT_FALSE(active());
}

// Only a position and text are taken: an address for the text, or a
// position outside the document, opens nothing.
TEST_F(CallTipFixture, WronglyTypedOrPlacedRequestsAreInert)
{
    editor.setText("abc");
    // The text has 3 bytes, so 99 lies past its end and -1 before its start. A refused request
    // answers 0 just like an accepted one, so only the active query and the window list show the
    // difference.
    struct Case {
        QVariant w;
        QVariant l;
    } cases[] = {{1, QVariant(qulonglong(0x7f0012345678))}, {1, QVariant()}, {99, QByteArray("f()")},
                 {-1, QByteArray("f()")}, {QString("x"), QByteArray("f()")}};
    for (const Case& c : cases) {
        EXPECT_EQ(send(2200, c.w, c.l), QVariant(0));
        EXPECT_FALSE(active()) << c.w.toString().toStdString();
    }
    EXPECT_TRUE(editor.tipWindows.empty());
}

TEST_F(CallTipFixture, KeyCommandsCloseTheTipExceptMovesAndDeletingBackInsideIt)
{
    // The tip is bound to 5 in each case. Deleting back from 6 ends at 5 and keeps it, while
    // deleting from 5 would end at 4, before the start, and closes it. Message 2342 keeps the tip
    // only with the parameter 1.
    struct Case {
        const char* name;
        int32_t message;
        QVariant w;
        int64_t caret;
        bool staysOpen;
    } cases[] = {
        {"move", 20192, 1, 6, true},
        {"extend", 20193, 2, 6, true},
        {"overtype", 2324, QVariant(), 6, true},
        {"first parameter 1", 2342, 1, 6, true},
        {"delete back after the start", 2326, QVariant(), 6, true},
        {"delete back at the start", 2326, QVariant(), 5, false},
        {"delete back before the start", 2344, QVariant(), 4, false},
        {"cancel", 2325, QVariant(), 6, false},
        {"scroll", 2342, QVariant(), 6, false},
    };
    for (const Case& c : cases) {
        PopupTestEditor local;
        local.setText("call(x, y)");
        local.setSelection(SelectionPosition(5), SelectionPosition(5), 0);
        local.sendMessage(2200, 4, QByteArray("f(a, b)"));
        // The caret moves after the tip is open, so the tip stays bound to 5 whatever the case's
        // caret is.
        local.setSelection(SelectionPosition(c.caret), SelectionPosition(c.caret), 0);
        local.sendMessage(c.message, c.w, QVariant());
        EXPECT_EQ(local.sendMessage(2202, QVariant(), QVariant()).toBool(), c.staysOpen) << c.name;
    }
}

TEST_F(CallTipFixture, ATipLeavingTheTextAreaGoesToTheOtherSideOfTheLine)
{
    using R = PopupPlacement::Rectangle;
    // The last argument of callTip is a line height of 10. A tip 30 high at 190 would end at 220,
    // past 200, so it moves up by 30 + 10 to 150. One at -20 moves down by the same 40 to 20. A
    // tip of 250 fits on neither side and is left alone.
    const R area{0, 0, 300, 200};
    struct Case {
        const char* name;
        R tip;
        R expected;
    } cases[] = {
        {"inside stays", R{10, 50, 90, 80}, R{10, 50, 90, 80}},
        {"below the bottom goes above", R{10, 190, 90, 220}, R{10, 150, 90, 180}},
        {"above the top goes below", R{10, -20, 90, 10}, R{10, 20, 90, 50}},
        {"taller than the area stays", R{10, 150, 90, 400}, R{10, 150, 90, 400}},
    };
    for (const Case& c : cases) {
        const R r = PopupPlacement::callTip(c.tip, area, 10);
        EXPECT_EQ((std::vector<double>{r.left, r.top, r.right, r.bottom}),
                  (std::vector<double>{c.expected.left, c.expected.top, c.expected.right, c.expected.bottom}))
            << c.name;
    }
}

TEST_F(CallTipFixture, ATipNearTheBottomOfTheViewOpensAboveTheCaretLine)
{
    const double h = editor.lineHeight();
    RecordingWindow window(Editor::Rectangle{0, 0, 400, 30 * h});
    editor.setMainWindow(&window);
    std::string lines;
    for (int i = 0; i < 30; ++i)
        lines += "x\n";
    editor.setText(lines.c_str());
    const int64_t position = editor.document()->positionFromLine(28);
    caretAt(position);
    send(2200, qint64(position), QByteArray("f(a)"));
    ASSERT_EQ(editor.tipWindows.size(), 1u);
    const Editor::Point line = editor.pointFromPosition(SelectionPosition(position));
    EXPECT_LT(editor.tipWindows[0].top, line.y);
    EXPECT_LE(editor.tipWindows[0].bottom, line.y + h);
    // The window is local to this test while the editor is a fixture member that outlives it, so
    // the pointer must be taken back.
    editor.setMainWindow(nullptr);
}

TEST_F(CallTipFixture, ClicksAreReportedOnlyToListeners)
{
    editor.callTipClicked();
    EXPECT_TRUE(editor.events.empty());
    send(30004, qulonglong(1));
    editor.callTipClicked();
    // Exactly one event: the click made before 30004 switched reporting on is not delivered later.
    // The type is asserted first because the cast below relies on it.
    ASSERT_EQ(editor.eventTypes(), std::vector<int>{1001});
    EXPECT_EQ(static_cast<const SciCalltipClickEvent*>(editor.events[0].data())->button, 0);
}

} // namespace

} // namespace test_CallTipMessagesTest
