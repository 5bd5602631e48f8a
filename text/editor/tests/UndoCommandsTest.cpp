/*
 * Checks undo and redo through an editor and the document it owns. A fixture loads three short
 * lines outside the undo history, so each test starts with nothing to undo and a clean save state.
 * The tests then type, undo and redo, and compare the text, the selection, the line change marks
 * and the save-state reports. Those reports are read from the editor's recorded events, which pile
 * up until they are drained.
 */
#include "text/editor/tests/TestEditor.h"

#include "text/document/Document.h"
#include "text/document/SciEvents.h"
#include "text/document/UndoGroupGuard.h"
#include "text/editor/Selection.h"
#include "text/storage/UndoHistory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace test_UndoCommandsTest {

namespace {

struct UndoFixture : ::testing::Test {
    UndoFixture()
    {
        // Collection is off while the text is set, so the load is no undo step. The save point
        // follows the text, and the events are cleared last so that nothing from the setup shows
        // up in a test.
        doc().setUndoCollection(false);
        editor.setText("alpha\nbeta\ngamma\n");
        doc().setUndoCollection(true);
        doc().setSavePoint();
        editor.events.clear();
    }
    Document& doc() { return *editor.document(); }
    std::string text() { return doc().textRange(0, -1); }
    // The modified flags of the save-state reports since the last call.
    std::vector<bool> saveReports()
    {
        // Draining the events makes each call cover only what happened since the one before; a
        // test may also call this just to drop reports.
        std::vector<bool> reports;
        for (const auto& event : editor.events)
            if (int(event->type()) == SciEventType::SaveStateChange)
                reports.push_back(static_cast<SciSaveStateChangeEvent*>(event.data())->dirty);
        editor.events.clear();
        return reports;
    }

    TestEditor editor;
};

} // namespace

TEST_F(UndoFixture, StepsStopAtEitherEndOfTheHistory)
{
    editor.moveCaretTo(SelectionPosition(0), SelectionRange::Caret);
    editor.typeText("x", 1, false);
    editor.insertNewLine();
    // Typing and the line break must be two entries, or the step counts below would not overshoot:
    // 3 undos and 5 redos against 2 entries.
    ASSERT_EQ(doc().undoHistory()->entryCount(), 2);
    editor.undo(3);
    EXPECT_EQ(text(), "alpha\nbeta\ngamma\n");
    EXPECT_FALSE(doc().canUndo());
    editor.redo(5);
    EXPECT_EQ(text(), "x\nalpha\nbeta\ngamma\n");
    EXPECT_FALSE(doc().canRedo());
    editor.undo(0);
    editor.undo(-2);
    EXPECT_EQ(text(), "x\nalpha\nbeta\ngamma\n");
    EXPECT_EQ(doc().undoHistory()->entryCount(), 2);
}

TEST_F(UndoFixture, UndoOnAFreshHistoryLeavesTheSelectionAlone)
{
    editor.setSelection(SelectionPosition(2), SelectionPosition(8), SelectionRange::StreamSelection);
    editor.undo();
    editor.redo();
    EXPECT_EQ(editor.selection().anchorPositionAt(0), 2);
    EXPECT_EQ(editor.selection().caretPositionAt(0), 8);
}

TEST_F(UndoFixture, UndoRestoresTheSelectionBeforeAndRedoTheOneAfter)
{
    editor.setSelection(SelectionPosition(6), SelectionPosition(10), SelectionRange::StreamSelection);
    editor.typeText("BETA!", 5, false);
    EXPECT_EQ(text(), "alpha\nBETA!\ngamma\n");
    // Moving the caret away first proves that undo takes the selection from the history. "beta"
    // spans 6 to 10, and the five typed characters end at 11.
    editor.moveCaretTo(SelectionPosition(0), SelectionRange::Caret);
    editor.undo();
    EXPECT_EQ(text(), "alpha\nbeta\ngamma\n");
    EXPECT_EQ(editor.selection().anchorPositionAt(0), 6);
    EXPECT_EQ(editor.selection().caretPositionAt(0), 10);
    editor.redo();
    EXPECT_EQ(editor.selection().rangeCount(), 1);
    EXPECT_EQ(editor.selection().caretPositionAt(0), 11);
    EXPECT_EQ(editor.selection().anchorPositionAt(0), 11);
}

TEST_F(UndoFixture, TheSavePointIsReportedWhenUndoLeavesOrReachesIt)
{
    editor.moveCaretTo(SelectionPosition(5), SelectionRange::Caret);
    editor.typeText("!", 1, false);
    EXPECT_EQ(saveReports(), std::vector<bool>{true});
    // The low two bits of the line state hold the change mark: 2 for changed since the save, 1 for
    // changed but saved.
    EXPECT_EQ(doc().lineState(0) & 3, 2);
    editor.undo();
    EXPECT_EQ(saveReports(), std::vector<bool>{false});
    EXPECT_EQ(doc().lineState(0) & 3, 1) << "the change mark goes back to saved";
    editor.redo();
    EXPECT_EQ(saveReports(), std::vector<bool>{true});
    doc().setSavePoint();
    saveReports();
    editor.undo();
    EXPECT_EQ(saveReports(), std::vector<bool>{true}) << "undoing past the save leaves the saved text";
}

TEST_F(UndoFixture, RefusedInsideAnOpenGroupAndOnReadOnlyText)
{
    editor.moveCaretTo(SelectionPosition(0), SelectionRange::Caret);
    editor.typeText("x", 1, false);
    {
        // The inner block ends the group before the read-only half begins, so each refusal has a
        // single cause.
        UndoGroupGuard group(&doc(), "Outer", 0);
        editor.undo();
    }
    EXPECT_EQ(text(), "xalpha\nbeta\ngamma\n");
    doc().setReadOnly(true);
    // Position 3 is neither the caret before typing (0) nor the one after (1), so a restored
    // selection would show.
    editor.moveCaretTo(SelectionPosition(3), SelectionRange::Caret);
    editor.undo();
    EXPECT_EQ(text(), "xalpha\nbeta\ngamma\n");
    EXPECT_EQ(editor.selection().caretPositionAt(0), 3) << "a refused undo keeps the caret";
    EXPECT_TRUE(doc().canUndo());
}

} // namespace test_UndoCommandsTest
