// The editor core's mouse clicks, pointer drags, copies, pastes and drops,
// driven through its own entry points with explicit times and points.
#include "text/editor/tests/TestEditor.h"

#include "text/document/Document.h"
#include "text/document/SciEvents.h"
#include "text/editor/Selection.h"
#include "text/storage/UndoHistory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace test_MouseAndPasteTest {

namespace {

// Presses, moves and releases are fed to the editor with points computed from text positions and
// with times passed as numbers, so click sequences and drags do not depend on a clock or a real
// pointer. Copies, pastes and drops are then called directly with bytes, lengths and flags.
// Results are read from the document text, the main range and, where a step must be undoable as
// one or leave no trace, the undo history. The fixture's editor is shared by the helpers, and a
// test that needs to catch the start of a drag builds its own.
constexpr int32_t kShift = 0x02000000;
constexpr int32_t kControl = 0x04000000;

struct MouseFixture : ::testing::Test {
    // Undo collection is off while the text goes in, so loading is not recorded as a step; the
    // tests that call undo() once or compare entry counts rely on that.
    void load(const char* text)
    {
        doc().setUndoCollection(false);
        editor.setText(text);
        doc().setUndoCollection(true);
        editor.moveCaretTo(SelectionPosition(0), 0);
    }
    Document& doc() { return *editor.document(); }
    std::string text() { return doc().textRange(0, -1); }
    // A point inside the cell of the character at the position.
    Editor::Point at(int64_t position)
    {
        const Editor::Point p = editor.pointFromPosition(SelectionPosition(position));
        // The offset keeps the point off the cell's left and top edges, where it could resolve to
        // a neighbouring character or line.
        return Editor::Point{p.x + 2.0, p.y + editor.lineHeight() / 2.0};
    }
    // The release follows one time unit after the press at the same point, so it is never a drag.
    // Callers choose the time: clicks 10 apart at one place form a sequence.
    void click(int64_t position, int64_t time, int32_t modifiers = 0)
    {
        editor.buttonDown(at(position), time, modifiers);
        editor.buttonUp(at(position), time + 1, modifiers);
    }
    // Anchor comes first, so a selection made backwards differs from the same text selected
    // forwards.
    std::pair<int64_t, int64_t> main()
    {
        const SelectionRange r = editor.selection().mainRange();
        return {r.anchor().position(), r.caret().position()};
    }

    TestEditor editor;
};

TEST_F(MouseFixture, ClickSequenceSelectsCharacterWordLineThenCaretAgain)
{
    load("alpha beta\ngamma\n");
    struct Step {
        int64_t anchor;
        int64_t caret;
        int32_t unit;
    };
    // Position 7 is inside "beta", which spans 6 to 10. The third click takes the line with its
    // line end, 0 to 11, and the fourth starts over with a plain caret.
    const Step steps[] = {{7, 7, 0}, {6, 10, 1}, {0, 11, 2}, {7, 7, 0}};
    int64_t time = 1000;
    for (const Step& s : steps) {
        click(7, time);
        time += 10;
        EXPECT_EQ(main(), std::make_pair(s.anchor, s.caret)) << "unit " << s.unit;
        EXPECT_EQ(editor.selectionUnit(), s.unit);
    }
}

TEST_F(MouseFixture, PressesFartherThanThreePixelsApartStartNewSequences)
{
    load("alpha beta\n");
    const Editor::Point p = at(7);
    editor.buttonDown(p, 1000, 0);
    editor.buttonUp(p, 1001, 0);
    editor.buttonDown(Editor::Point{p.x + 3.0, p.y}, 1010, 0);
    EXPECT_EQ(editor.selectionUnit(), Editor::WordUnit) << "3 pixels still count as the same place";
    editor.buttonUp(Editor::Point{p.x + 3.0, p.y}, 1011, 0);
    // This press is 7 pixels from the first and 4 from the second, so it is too far from either,
    // although the time would still allow a third click.
    editor.buttonDown(Editor::Point{p.x + 7.0, p.y}, 1020, 0);
    EXPECT_EQ(editor.selectionUnit(), Editor::CharacterUnit);
}

TEST_F(MouseFixture, ShiftExtendsAndControlAddsACaret)
{
    load("alpha beta gamma\n");
    click(2, 1000);
    click(8, 5000, kShift);
    EXPECT_EQ(main(), std::make_pair(int64_t(2), int64_t(8)));
    // Control adds a range and keeps the selection from 2 to 8, so the new caret is found at index
    // 1.
    click(13, 9000, kControl);
    ASSERT_EQ(editor.selection().rangeCount(), 2);
    EXPECT_EQ(editor.selection().caretPositionAt(1), 13);
}

TEST_F(MouseFixture, HeldButtonDragSelectsAndArmedClickWithoutMovingPlacesCaret)
{
    load("alpha beta gamma\n");
    editor.buttonDown(at(1), 1000, 0);
    EXPECT_TRUE(editor.capture);
    // Every second held move is handled: the first one and then every other.
    editor.mouseMove(at(9), 0);
    editor.mouseMove(at(10), 0);
    editor.mouseMove(at(12), 0);
    editor.buttonUp(at(12), 1100, 0);
    EXPECT_EQ(main(), std::make_pair(int64_t(1), int64_t(12)));
    EXPECT_FALSE(editor.capture);

    // A press inside the selection arms a drag; released in place it is a click.
    editor.buttonDown(at(5), 5000, 0);
    // Position 5 lies within 1 to 12. The press can't place the caret yet, because the selection
    // is needed if the pointer moves on; the release decides.
    EXPECT_EQ(editor.dragState(), Editor::DragArmed);
    EXPECT_EQ(main(), std::make_pair(int64_t(1), int64_t(12))) << "armed: selection kept";
    editor.buttonUp(at(5), 5001, 0);
    EXPECT_EQ(main(), std::make_pair(int64_t(5), int64_t(5)));
}

// A selection that cannot be copied whole is not dragged at all, so that a
// move can never delete more than it carried; the person learns why.
TEST_F(MouseFixture, MovingAnArmedPressPastTheThresholdStartsADragWithTheSelection)
{
    // Records the drag text and the number of starts in place of a real drag, so the outcome can
    // be checked at once.
    struct DragEditor : TestEditor {
        void startDrag() override { ++drags, dragged = dragText().bytes; }
        int drags = 0;
        QByteArray dragged;
    };
    // "beta" has 4 bytes, so a limit of 4 just lets it through and 3 is one byte short.
    for (const int64_t limit : {int64_t(4), int64_t(3)}) {
        DragEditor drag;
        drag.setCopyLimit(limit);
        drag.setText("alpha beta\n");
        drag.setSelection(SelectionPosition(6), SelectionPosition(10), 1);
        const Editor::Point p = drag.pointFromPosition(SelectionPosition(7));
        const double y = p.y + drag.lineHeight() / 2.0;
        drag.buttonDown(Editor::Point{p.x + 2, y}, 1000, 0);
        drag.mouseMove(Editor::Point{p.x + 4, y}, 0);
        EXPECT_EQ(drag.drags, 0) << "within the threshold";
        // The earlier move was 2 pixels from the press; this one is 38 and passes the threshold.
        // Capture ends here whether the drag starts or is refused.
        drag.mouseMove(Editor::Point{p.x + 40, y}, 0);
        EXPECT_FALSE(drag.capture);
        if (limit == 4) {
            EXPECT_EQ(drag.dragged, QByteArray("beta"));
            continue;
        }
        EXPECT_EQ(drag.drags, 0) << "too large to carry";
        EXPECT_EQ(drag.dragState(), Editor::NoDrag);
        const std::vector<int> types = drag.eventTypes();
        EXPECT_EQ(std::count(types.begin(), types.end(), int(SciEventType::CopyRefused)), 1);
        // After a refusal the release must not count as a click, which would collapse the
        // selection as a release in place does.
        drag.buttonUp(Editor::Point{p.x + 40, y}, 1100, 0);
        EXPECT_EQ(drag.document()->textRange(0, -1), "alpha beta\n");
        EXPECT_EQ(drag.selection().mainRange().startPosition(), 6) << "the selection stays";
        EXPECT_EQ(drag.selection().mainRange().endPosition(), 10);
    }
}

TEST_F(MouseFixture, CopyWithoutSelectionTakesTheCaretLineAsALineCopy)
{
    load("one\ntwo");
    editor.moveCaretTo(SelectionPosition(5), 0);
    CopiedText copied;
    // The caret is in "two", the last line, which has no line end of its own. A line copy needs
    // one so that it can be pasted as a whole line.
    editor.copySelectionText(&copied, QByteArray(), false);
    EXPECT_EQ(copied.bytes, QByteArray("two\n")) << "a line end is added to the last line";
    EXPECT_TRUE(copied.isLineCopy());
    // With the last argument true, an empty selection gives nothing instead of falling back to the
    // caret line.
    EXPECT_EQ(editor.copySelectionText(nullptr, QByteArray(), true), 0);

    editor.setSelection(SelectionPosition(0), SelectionPosition(3), 1);
    editor.addSelection(SelectionPosition(4), SelectionPosition(7), 1);
    editor.copySelectionText(&copied, QByteArray(), false);
    EXPECT_EQ(copied.bytes, QByteArray("one\ntwo"));
    // A separator takes the place of the line end that joined the two ranges in the copy before.
    editor.copySelectionText(&copied, QByteArray(", "), false);
    EXPECT_EQ(copied.bytes, QByteArray("one, two"));
    EXPECT_FALSE(copied.isLineCopy());
}

TEST_F(MouseFixture, SplitPiecesKeepsLineEndsAndHonoursTheLimit)
{
    struct Case {
        const char* text;
        int64_t limit;
        std::vector<int64_t> starts;
    };
    // The results are the offsets where pieces start. In the fourth text CR LF counts as one line
    // end and a lone CR as another, giving 0, 3 and 5, and the final line end opens no further
    // piece. A limit of 0 means none; three pieces against a limit of 2 give an empty list, not
    // the first two.
    const Case cases[] = {
        {"", 0, {0}},
        {"a", 0, {0}},
        {"a\n", 0, {0}},
        {"a\r\nb\rc\n", 0, {0, 3, 5}},
        {"a\nb\nc", 2, {}},
        {"a\nb", 2, {0, 2}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Editor::splitPieces(c.text, int64_t(std::strlen(c.text)), c.limit), c.starts) << c.text;
}

TEST_F(MouseFixture, LinePasteGoesAboveTheCaretLineAsOneUndoStep)
{
    load("one\ntwo\n");
    editor.moveCaretTo(SelectionPosition(5), 0);
    // The line goes in at 4, the start of the caret's line, and gets a line end. That makes 4
    // bytes, which push the caret from 5 to 9.
    editor.insertPastedText("new", 3, true, false, false);
    EXPECT_EQ(text(), "one\nnew\ntwo\n");
    EXPECT_EQ(editor.selection().mainCaret().position(), 9) << "the caret stays in its line";
    editor.undo();
    EXPECT_EQ(text(), "one\ntwo\n");
}

TEST_F(MouseFixture, PiecesAreSpreadOverCaretsOnlyWhenTheCountsMatch)
{
    load("a\nb\nc\n");
    auto threeCarets = [&] {
        // Positions 1, 3 and 5 are the ends of the three lines.
        editor.moveCaretTo(SelectionPosition(1), 0);
        editor.addCaret(SelectionPosition(3), 0);
        editor.addCaret(SelectionPosition(5), 0);
    };
    threeCarets();
    editor.insertPastedText("1\n2\n3\n", 6, false, false, false);
    EXPECT_EQ(text(), "a1\nb2\nc3\n");
    load("a\nb\nc\n");
    threeCarets();
    // Two pieces can't be shared among three carets, so each caret gets the whole text, line end
    // included.
    editor.insertPastedText("x\ny", 3, false, false, false);
    EXPECT_EQ(text(), "ax\ny\nbx\ny\ncx\ny\n");
}

TEST_F(MouseFixture, ColumnPasteExtendsTheColumnPastTheDocumentEnd)
{
    load("ab\ncd");
    editor.setSelection(SelectionPosition(1), SelectionPosition(1), 0);
    // Pieces go below one another in column 1. There is no third line, so one is added and padded
    // with a space to bring "3" into that column.
    editor.insertPastedText("1\n2\n3\n", 6, false, true, false);
    EXPECT_EQ(text(), "a1b\nc2d\n 3");
}

TEST_F(MouseFixture, PasteKeepsNulBytesAndLargeTextsAndLeavesOvertypeAsItWas)
{
    load("xy");
    editor.moveCaretTo(SelectionPosition(1), 0);
    editor.setOvertype(true);
    const char withNul[] = {'a', '\0', 'b'};
    editor.insertPastedText(withNul, 3, false, false, false);
    // The length is given because a string built from the literal alone would end at the NUL byte.
    EXPECT_EQ(text(), std::string("xa\0by", 5)) << "inserted, not overwritten";
    EXPECT_TRUE(editor.overtype());

    const std::string big(3 * 1024 * 1024, 'z');
    editor.insertPastedText(big.data(), int64_t(big.size()), false, false, false);
    EXPECT_EQ(doc().length(), int64_t(5 + big.size()));

    doc().setReadOnly(true);
    // Taken after the accepted pastes, so any entry added by the refused one shows up in the
    // comparison.
    const int32_t entries = doc().undoHistory()->entryCount();
    editor.insertPastedText("q", 1, false, false, false);
    EXPECT_EQ(doc().length(), int64_t(5 + big.size()));
    EXPECT_EQ(doc().undoHistory()->entryCount(), entries) << "no undo action for a refused paste";
}

TEST_F(MouseFixture, MoveDropDeletesOnceIsOneUndoStepAndSelectsTheDroppedText)
{
    load("alpha beta gamma");
    editor.setSelection(SelectionPosition(6), SelectionPosition(11), 1); // "beta "
    // These two calls put the editor in the state of a running drag whose text was dropped
    // outside, which dropText() has to clear.
    editor.setDragState(Editor::Dragging);
    editor.setDropWentOutside(true);
    // Removing the 5 bytes at 6 shifts the target from 16 to 11, so the dropped text ends up
    // selected from 11 to 16.
    editor.dropText(SelectionPosition(16), "beta ", 5, true, false);
    EXPECT_EQ(text(), "alpha gammabeta ");
    EXPECT_FALSE(editor.dropWentOutside()) << "the drag must not delete the moved text again";
    EXPECT_EQ(main(), std::make_pair(int64_t(11), int64_t(16)));
    EXPECT_FALSE(editor.dragPosition().isValid());
    editor.undo();
    EXPECT_EQ(text(), "alpha beta gamma");
}

TEST_F(MouseFixture, DropOnTheSelectionsOwnEdgeChangesNothing)
{
    load("alpha beta gamma");
    editor.setSelection(SelectionPosition(6), SelectionPosition(10), 1);
    const int32_t entries = doc().undoHistory()->entryCount();
    // Both edges are tried, as moving the text to its own start or end would put it back where it
    // was; even then no undo entry may appear.
    for (int64_t edge : {6, 10})
        editor.dropText(SelectionPosition(edge), "beta", 4, true, false);
    EXPECT_EQ(text(), "alpha beta gamma");
    EXPECT_EQ(main(), std::make_pair(int64_t(6), int64_t(10)));
    EXPECT_EQ(doc().undoHistory()->entryCount(), entries);

    // The fourth argument is false here, which makes the drop a copy, so "beta" stays selected
    // text that is not removed.
    editor.dropText(SelectionPosition(0), "new ", 4, false, false);
    EXPECT_EQ(text(), "new alpha beta gamma") << "a copy drop leaves the source alone";
}

} // namespace

} // namespace test_MouseAndPasteTest
