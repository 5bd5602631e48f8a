// Deletion commands through their messages and key commands: characters,
// virtual space, indentation stops, lines, words and cut.
#include "text/editor/tests/TestEditor.h"

#include "text/document/Document.h"
#include "text/document/SciEvents.h"
#include "text/editor/Selection.h"
#include "text/storage/UndoHistory.h"

#include <gtest/gtest.h>

#include <string>

namespace test_DeletionTest {

namespace {

struct DeletionFixture : ::testing::Test {
    void load(const std::string& text)
    {
        editor.loadText(text);
        // Drops what loading posted, so a test sees only the events of its own commands.
        editor.events.clear();
    }
    Document& doc() { return *editor.document(); }
    std::string text() { return doc().textRange(0, -1); }

    TestEditor editor;
};

} // namespace

// Each case loads its text, places one selection, sends the message and compares text and caret. A
// single undo must then bring the text back, even where a command makes several changes.
TEST_F(DeletionFixture, CommandsDeleteWhatTheirRangeCovers)
{
    struct Case {
        const char* name;
        const char* text;
        int64_t anchor;
        int64_t caret;
        int64_t caretVirtualSpace;
        int32_t message;
        bool useTabStop;
        const char* expected;
        int64_t caretAfter;
    };
    const Case cases[] = {
        {"backspace in virtual space only removes a column", "ab\ncd", 2, 2, 4, 2326, false, "ab\ncd", 2},
        {"backspace at a line start joins the lines", "ab\r\ncd", 4, 4, 0, 2326, false, "abcd", 2},
        {"backspace that stops at line starts", "ab\r\ncd", 4, 4, 0, 2344, false, "ab\r\ncd", 4},
        {"backspace to the previous indentation stop", "        x", 8, 8, 0, 2326, true, "    x", 4},
        {"backspace over a character", "a\xC3\xA9", 3, 3, 0, 2326, false, "a", 1},
        {"delete in virtual space joins the next line at that column", "ab\ncd", 2, 2, 3, 2180, false, "ab   cd", 5},
        {"delete with a selection takes only the selection", "abcdef", 1, 3, 0, 2180, false, "adef", 1},
        {"delete line on a range ending at a line start", "0\n1\n2\n3x\n4\n5\n", 7, 11, 0, 20185, false,
         "0\n1\n2\n5\n", 6},
        {"delete line on the last line keeps the line end before it", "ab\ncd", 4, 4, 0, 20185, false, "ab\n", 3},
        {"delete line to start", "abc def", 5, 5, 0, 20186, false, "ef", 0},
        {"delete line to end", "abc def\nx", 2, 2, 0, 20187, false, "ab\nx", 2},
        {"delete word from its middle takes the blanks after it", "one two  three", 5, 5, 0, 20188, false,
         "one three", 4},
        {"delete word to start", "one two", 6, 6, 0, 20189, false, "one o", 4},
        {"delete word to end", "one two", 5, 5, 0, 20190, false, "one t", 5},
        {"cut without a selection takes the caret's line", "ab\ncd\nef", 4, 4, 0, 2177, false, "ab\nef", 3},
        {"cut on the last line keeps the line end before it", "ab\ncd", 4, 4, 0, 2177, false, "ab\n", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load(c.text);
        // One editor serves all the cases, so these settings are written again for each; otherwise
        // the tab stop case would change the backspaces after it.
        doc().setUseTabStop(c.useTabStop);
        doc().setIndentSize(4);
        doc().setUseTabPosition(0);
        editor.selection().setVirtualSpaceEnabled(true);
        const bool empty = c.anchor == c.caret;
        // An empty selection needs the same virtual space at both ends. An anchor left at column 0
        // with the caret at column 4 would be a range, and the command would act on that instead.
        editor.setSelection(SelectionPosition(c.anchor, empty ? c.caretVirtualSpace : 0),
                            SelectionPosition(c.caret, c.caretVirtualSpace), empty ? 0 : 1);
        editor.sendMessage(c.message, QVariant(), QVariant());
        EXPECT_EQ(text(), c.expected);
        EXPECT_EQ(editor.selection().caretPositionAt(0), c.caretAfter);
        // Two backspace cases leave the text as it was. An undo there would not be undoing the
        // command, so it is skipped.
        if (text() != c.text) {
            editor.undo();
            EXPECT_EQ(text(), c.text) << "one undo step";
        }
    }
}

// The table above compares only the position, which is 2 before and after; here both ends must
// step from virtual column 4 to 3, so the selection stays empty.
TEST_F(DeletionFixture, BackspaceInVirtualSpaceLeavesOneColumnLess)
{
    load("ab\ncd");
    editor.selection().setVirtualSpaceEnabled(true);
    editor.setSelection(SelectionPosition(2, 4), SelectionPosition(2, 4), 0);
    editor.sendMessage(2326, QVariant(), QVariant());
    EXPECT_EQ(editor.selection().caretVirtualSpaceAt(0), 3);
    EXPECT_EQ(editor.selection().anchorVirtualSpaceAt(0), 3);
}

// The carets stand before the three "b". Each deletion shifts the carets behind it, from 1, 5, 9
// to 1, 4, 7, so the backspace then finds the three "a". One undo takes back all three backspaces
// but not the delete before them.
TEST_F(DeletionFixture, SeveralCaretsEachDeleteOnce)
{
    load("abc\nabc\nabc");
    editor.setSelection(SelectionPosition(1), SelectionPosition(1), 0);
    editor.addCaret(SelectionPosition(5), 0);
    editor.addCaret(SelectionPosition(9), 0);
    editor.sendMessage(2180, QVariant(), QVariant());
    EXPECT_EQ(text(), "ac\nac\nac");
    editor.sendMessage(2326, QVariant(), QVariant());
    EXPECT_EQ(text(), "c\nc\nc");
    editor.undo();
    EXPECT_EQ(text(), "ac\nac\nac");
}

TEST_F(DeletionFixture, ReadOnlyTextIsLeftAloneAndCutReportsTheAttempt)
{
    load("ab\ncd");
    doc().setReadOnly(true);
    editor.addNotificationBits(~uint64_t(0));
    editor.events.clear();
    editor.setSelection(SelectionPosition(0), SelectionPosition(2), 1);
    for (int32_t message : {2180, 2326, 20185, 20188})
        editor.sendMessage(message, QVariant(), QVariant());
    EXPECT_EQ(text(), "ab\ncd");
    // Cleared again because the four commands above may have posted reports of their own; what is
    // found below has to come from the cut.
    editor.events.clear();
    editor.sendMessage(2177, QVariant(), QVariant());
    EXPECT_EQ(text(), "ab\ncd");
    bool reported = false;
    for (int type : editor.eventTypes())
        reported = reported || type == SciEventType::TryModifyReadOnly;
    EXPECT_TRUE(reported);
}

} // namespace test_DeletionTest
