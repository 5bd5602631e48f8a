// Visible range, position rules and scroll requests: a 100 x 100 view with
// 10-pixel lines (10 lines on screen) over the fixed test layout.
#include "text/editor/tests/TestEditor.h"

#include "app/Tovik.h"
#include "text/document/Document.h"
#include "text/editor/Selection.h"
#include "text/layout/ScrollState.h"
#include "text/layout/ViewStyle.h"
#include "text/layout/ViewUpdateGuard.h"

#include <gtest/gtest.h>

#include <string>

namespace test_ScrollRequestTest {

namespace {

struct ScrollFixture : ::testing::Test {
    ScrollFixture() : window(Window::Rectangle{0, 0, 100, 100})
    {
        editor.setMainWindow(&window);
        editor.viewStyle().lineHeight = 10;
        editor.viewStyle().textPadding = 0;
        editor.viewStyle().refreshMetrics();
        std::string text;
        for (int i = 0; i < 100; ++i)
            text += "line" + std::to_string(i) + "\n";
        editor.setText(text.c_str());
    }
    int64_t lineStart(int64_t line) { return editor.document()->positionFromLine(line); }

    // Declared before the editor, which is given its address, so the window is built first and
    // destroyed last.
    RecordingWindow window;
    TestEditor editor;
};

} // namespace

TEST_F(ScrollFixture, EnsureLineVisibleCentresOnlyALineThatIsNotShown)
{
    struct Case {
        int64_t line;
        int64_t top;
    } cases[] = {{5, 0}, {50, 45}, {47, 45}, {99, 91}}; // 91: the bar's end, 101 lines, 10 on screen
    for (const Case& c : cases) {
        editor.ensureLineVisible(c.line);
        EXPECT_EQ(editor.topDisplayLine(), c.top) << c.line;
    }
}

TEST_F(ScrollFixture, RequestsInsideOneGuardAreCarriedOutOnceAtTheOutermostExit)
{
    {
        ViewUpdateGuard outer(&editor.scrollState(), 0);
        editor.scrollToEnd();
        // While the guard lives the request is only kept, so the top line still reads 0; the end
        // of the block carries it out.
        EXPECT_EQ(editor.topDisplayLine(), 0);
    }
    EXPECT_EQ(editor.topDisplayLine(), 91); // 101 display lines, 10 on screen
    EXPECT_NE(editor.changeReasons() & Tovik::VerticalScrollChanged, 0);
}

TEST_F(ScrollFixture, LineToScreenLocationIsRemembered)
{
    editor.scrollLineToLocation(50, Tovik::DocumentLine, Tovik::CenterLocation);
    EXPECT_EQ(editor.topDisplayLine(), 45);
    EXPECT_EQ(editor.lastScreenLocation(), int(Tovik::CenterLocation));
    editor.scrollLineToLocation(50, Tovik::VisibleLine, Tovik::BottomLocation);
    EXPECT_EQ(editor.topDisplayLine(), 41);
}

TEST_F(ScrollFixture, VisibilityOfPositions)
{
    editor.setTopDisplayLine(91);
    EXPECT_TRUE(editor.isPositionVisible(SelectionPosition(editor.document()->length()), false));
    EXPECT_FALSE(editor.isPositionVisible(SelectionPosition(lineStart(90)), false));
    EXPECT_EQ(editor.visibleEnd().virtualSpace(), SelectionPosition::kMaxVirtualSpace);
    editor.setTopDisplayLine(0);
    EXPECT_TRUE(editor.isPositionVisible(SelectionPosition(lineStart(9)), false));
    EXPECT_FALSE(editor.isPositionVisible(SelectionPosition(lineStart(10)), false));
    EXPECT_FALSE(editor.isPositionVisible(SelectionPosition(-1), false));
    EXPECT_EQ(editor.lastVisibleDisplayLine(false), 9);
}

TEST_F(ScrollFixture, ShowCaretLeavesTheViewWhenOneOfSeveralCaretsIsShown)
{
    editor.selection().setMultipleCaret(true);
    editor.moveCaretTo(SelectionPosition(lineStart(60)), Tovik::StreamSelection);
    editor.addCaret(SelectionPosition(lineStart(3)), Tovik::StreamSelection);
    editor.addCaret(SelectionPosition(lineStart(80)), Tovik::StreamSelection);
    editor.showCaret();
    EXPECT_EQ(editor.topDisplayLine(), 0);
    editor.selection().setMultipleCaret(false);
    editor.selection().setMainIndex(2);
    editor.showCaret();
    EXPECT_TRUE(editor.isPositionVisible(SelectionPosition(lineStart(80)), false));
}

TEST_F(ScrollFixture, MoveCaretInsideViewCollapsesToTheTopShownLine)
{
    editor.setSelection(SelectionPosition(lineStart(2)), SelectionPosition(lineStart(2) + 3), Tovik::StreamSelection);
    editor.setTopDisplayLine(40);
    EXPECT_TRUE(editor.moveCaretInsideView());
    const SelectionRange range = editor.selection().mainRange();
    EXPECT_EQ(range.caret().position(), lineStart(40) + 3);
    EXPECT_TRUE(range.isEmpty(true));
    // The caret is now inside the view, so a second call has nothing to move and says so.
    EXPECT_FALSE(editor.moveCaretInsideView());
}

TEST_F(ScrollFixture, TextColumnCapacityIsAtLeastOne)
{
    // Twelve whole columns of 8 pixels fit into 100, less one: 11. A width of 0 would give -1 by
    // the same sum, which is raised to 1.
    EXPECT_EQ(editor.textColumnCapacity(), 100 / 8 - 1);
    RecordingWindow narrow(Window::Rectangle{0, 0, 0, 100});
    editor.setMainWindow(&narrow);
    EXPECT_EQ(editor.textColumnCapacity(), 1);
}

TEST_F(ScrollFixture, PositionRulesKeepCharactersWholeAndSnapHexDigits)
{
    // Bytes 1 and 2 form one character, so position 2 is inside it and must go to 3 or back to 1.
    // The z also ends the hex escape; a letter from a to f there would be read as part of it.
    editor.setText("a\xC3\xA9z");
    EXPECT_EQ(editor.constrainPosition(SelectionPosition(2), 1, true).position(), 3);
    EXPECT_EQ(editor.constrainPosition(SelectionPosition(2), -1, true).position(), 1);
    editor.applyContentKind(Editor::BinaryContent);
    editor.setOvertype(false);
    // In binary content the virtual space of 1 names the second digit of a byte. In insert mode
    // the caret may not stay between the digits, so it goes to the next byte or to the start of
    // its own.
    EXPECT_EQ(editor.constrainPosition(SelectionPosition(1, 1), 1, true), SelectionPosition(2));
    EXPECT_EQ(editor.constrainPosition(SelectionPosition(1, 1), -1, true), SelectionPosition(1));
    const SelectionPosition end = editor.displayLineBoundary(SelectionPosition(0), false);
    // The text has four bytes, and the end of the line is the second digit of the last one, byte
    // 3, not position 4.
    EXPECT_EQ(end, SelectionPosition(3, 1));
}

} // namespace test_ScrollRequestTest
