/*
 * Checks the editor's core by driving a TestEditor and reading the effects back from its
 * selection, its document's text and undo history, the events it posted and the rectangles its
 * window recorded. Most tests share a fixture with fixed geometry, and the pixel values they
 * expect rest on it. Edits made directly on the document reach the editor as one of the document's
 * watchers, which is how carets move and lines are redrawn. Where recorded rectangles or events
 * are counted, the lists are cleared after the setup, or the notification bits are turned on only
 * then.
 */
#include "text/editor/tests/TestEditor.h"

#include "app/Tovik.h"
#include "text/document/Document.h"
#include "text/document/SciEvents.h"
#include "text/editor/EditScope.h"
#include "text/editor/SelectionChangeGuard.h"
#include "text/editor/Selection.h"
#include "text/layout/ScrollState.h"
#include "text/layout/ViewStyle.h"
#include "text/storage/StoredUndoRecord.h"
#include "text/storage/UndoHistory.h"

#include <gtest/gtest.h>

#include <QEvent>

namespace test_EditorCoreTests {

namespace {

// A 100 x 100 client with 10-pixel lines and a 20-pixel margin strip.
struct EditorFixture : ::testing::Test {
    EditorFixture() : window(Window::Rectangle{0, 0, 100, 100})
    {
        editor.setMainWindow(&window);
        editor.viewStyle().lineHeight = 10;
        editor.viewStyle().largestMarkerHeight = 10;
        // One symbol margin of 19 pixels after the 1-pixel blank, the text right after it.
        ViewMargin strip;
        strip.setType(Tovik::MarginSymbol);
        strip.setWidth(19);
        editor.viewStyle().margins = {strip};
        editor.viewStyle().textPadding = 0;
        // Has to come after the margins and padding are set, since the text's left edge is derived
        // from them: 1 + 19 = 20.
        editor.viewStyle().refreshMetrics();
    }
    Document& doc() { return *editor.document(); }
    // Returns a copy, so a test calls it again after a change instead of keeping the result.
    SelectionRange mainRange() { return editor.selection().mainRange(); }

    // Declared before the editor, so it is built first and destroyed last: the editor holds its
    // address.
    RecordingWindow window;
    TestEditor editor;
};

int64_t undoEntries(Document& doc)
{
    return doc.undoHistory()->entryCount();
}

// Reads the newest entry, at index entryCount() - 1, so the history must not be empty.
QByteArray lastUndoName(Document& doc)
{
    UndoHistory* history = doc.undoHistory();
    return UndoHistory::nameOf(static_cast<int>(history->entry(history->entryCount() - 1).nameId()));
}

} // namespace

TEST(EditorCore, FreshEditorStartsInItsDocumentedState)
{
    TestEditor editor;
    EXPECT_EQ(editor.contentKind(), 1);
    EXPECT_EQ(editor.keyMode(), 2);
    // No notification is asked for at the start, which is why tests that expect events add bits
    // first.
    EXPECT_EQ(editor.notificationMask(), 0u);
    EXPECT_EQ(editor.caretState(), 4002); // period 500 ms, blinking, inactive
    EXPECT_EQ(editor.changeReasons(), int(Tovik::ContentChanged));
    // This editor was given no main window, and its client is then 1000 x 1000 rather than empty.
    const Editor::Rectangle client = editor.clientRectangle();
    EXPECT_EQ(client.left, 0.0);
    EXPECT_EQ(client.top, 0.0);
    EXPECT_EQ(client.right, 1000.0);
    EXPECT_EQ(client.bottom, 1000.0);
    EXPECT_EQ(editor.document()->watchers().size(), 1u);
}

TEST(EditorCore, AttachingNoDocumentGivesAFreshOneAndLeavesTheOldToItsOtherEditors)
{
    TestEditor first;
    TestEditor second;
    second.setDocument(first.sharedDocument());
    std::shared_ptr<Document> shared = first.sharedDocument();
    // Each attached editor counts as one watcher, so the shared document goes from 2 to 1 when the
    // second editor leaves.
    ASSERT_EQ(shared->watchers().size(), 2u);

    second.setDocument(nullptr);
    EXPECT_NE(second.document(), shared.get());
    EXPECT_EQ(second.document()->length(), 0);
    EXPECT_EQ(shared->watchers().size(), 1u);

    // The old document still edits, and its remaining editor follows.
    first.moveCaretTo(SelectionPosition(0), 0);
    ASSERT_TRUE(shared->insertString(0, "abc"));
    // The caret stood at the insertion point 0 and is carried behind the three new characters; the
    // detached editor must not move.
    EXPECT_EQ(first.selection().mainCaret().position(), 3);
    EXPECT_EQ(second.selection().mainCaret().position(), 0);
}

TEST(EditorCore, NotificationBitsReachTheDocumentCopy)
{
    TestEditor editor;
    // The cast comes before the shift because bit 40 does not fit a 32-bit integer, and the mask
    // has to stay 64 bits wide all the way to the document.
    editor.addNotificationBits(uint64_t(1) << 40);
    EXPECT_TRUE(editor.document()->testNotificationBits(uint64_t(1) << 40));
    editor.removeNotificationBits(uint64_t(1) << 40);
    EXPECT_FALSE(editor.document()->testNotificationBits(uint64_t(1) << 40));
}

// The text has 7 characters, so 8 comes back as 7. Virtual space normally survives only at a line
// end, such as position 3, and not when lines wrap. In hex mode it is the digit of a byte, so it
// is kept at position 1 but dropped at 7, where there is no byte.
TEST_F(EditorFixture, MakeValidRefusesOutsidePositionsAndDropsVirtualSpaceWhereItCannotBe)
{
    editor.setText("abc\ndef");
    struct Case {
        const char* name;
        SelectionPosition in;
        bool wrap;
        bool hex;
        int64_t position;
        int64_t virtualSpace;
    } cases[] = {
        {"negative", SelectionPosition(-5), false, false, 0, 0},
        {"past the end", SelectionPosition(8), false, false, 7, 0},
        {"virtual space mid-line", SelectionPosition(1, 3), false, false, 1, 0},
        {"virtual space at line end", SelectionPosition(3, 3), false, false, 3, 3},
        {"virtual space at line end, wrapped", SelectionPosition(3, 3), true, false, 3, 0},
        {"hex digit mid-text", SelectionPosition(1, 1), false, true, 1, 1},
        {"hex digit at the end", SelectionPosition(7, 1), false, true, 7, 0},
    };
    for (const Case& c : cases) {
        // Both modes are written for each case, so that wrapping or hex mode does not carry over
        // into the next.
        editor.lines().wrapMode_ = c.wrap ? 1 : 0;
        editor.setHexMode(c.hex);
        const SelectionPosition out = editor.makeValid(c.in);
        EXPECT_EQ(out.position(), c.position) << c.name;
        EXPECT_EQ(out.virtualSpace(), c.virtualSpace) << c.name;
    }
}

TEST_F(EditorFixture, PositionFromPointBelowTheTextIsTheEndOrInvalid)
{
    editor.setText("ab\ncd");
    // Line 1, column 1: x = margin + 10, y inside the second line.
    EXPECT_EQ(editor.positionFromPoint({31, 15}, false, 0, false).position(), 4);
    EXPECT_EQ(editor.positionFromPoint({31, 55}, false, 0, false).position(), 5);
    EXPECT_EQ(editor.positionFromPoint({31, 55}, true, 0, false).position(), -1);
    // In the margin strip with inside-text-only.
    EXPECT_EQ(editor.positionFromPoint({5, 5}, true, 0, false).position(), -1);

    const Editor::Point p = editor.pointFromPosition(SelectionPosition(4));
    EXPECT_EQ(p.x, 30.0);
    EXPECT_EQ(p.y, 10.0);
    // Position 6 lies past the end, which is 5. The answer is x = 0, not the text's left edge at
    // 20.
    EXPECT_EQ(editor.pointFromPosition(SelectionPosition(6)).x, 0.0);
}

// The editor keeps two positions, the selection's caret at 2 and the input position at 8, right
// behind the prompt. mainCaret() picks the input position only for a terminal in normal key mode;
// command mode goes back to the selection's caret without either having moved.
TEST_F(EditorFixture, TerminalInNormalKeyModeHasTheInputPositionAsMainCaret)
{
    editor.setText("prompt$ ls");
    editor.moveCaretTo(SelectionPosition(2), 0);
    editor.setInputPosition(SelectionPosition(8));
    EXPECT_EQ(editor.mainCaret().position(), 2);
    editor.setContentKind(Editor::TerminalContent);
    EXPECT_EQ(editor.mainCaret().position(), 8);
    editor.setKeyMode(Tovik::CommandMode);
    EXPECT_EQ(editor.mainCaret().position(), 2);
}

TEST_F(EditorFixture, RedrawsOutsideTheScreenInvalidateNothing)
{
    std::string text;
    for (int i = 0; i < 50; ++i)
        text += "line\n";
    editor.setText(text.c_str());
    window.invalidated.clear();
    // 10 lines of 10 pixels show; line 30 lies below them.
    EXPECT_FALSE(editor.redrawRange(doc().positionFromLine(30), doc().positionFromLine(31)));
    editor.redrawRectangle({200, 200, 300, 300});
    EXPECT_TRUE(window.invalidated.empty());

    EXPECT_TRUE(editor.redrawRange(doc().positionFromLine(2), doc().positionFromLine(3)));
    ASSERT_EQ(window.invalidated.size(), 1u);
    EXPECT_EQ(window.invalidated[0].top, 20.0);
    EXPECT_EQ(window.invalidated[0].bottom, 40.0);
}

TEST_F(EditorFixture, MarkerChangesRepaintTheMarginUnlessTheSymbolIsDrawnInTheText)
{
    editor.setText("a\nb\nc\n");
    // Marker 5 is shown by no margin, so it is drawn in the line itself.
    editor.viewStyle().margins[0].mask = ~(1u << 5);
    // The mask was changed behind the style's back, so the metrics have to be refreshed before it
    // counts.
    editor.viewStyle().refreshMetrics();
    struct Case {
        int marker;
        double right;
    } cases[] = {{1, 20.0}, {5, 100.0}};
    for (const Case& c : cases) {
        // Removing the previous marker may itself redraw, so it comes before the list is cleared.
        // Marker 1 then repaints only the strip up to x = 20, marker 5 the line across the whole
        // width of 100.
        doc().deleteAllMarkers(-1);
        window.invalidated.clear();
        editor.events.clear();
        doc().addMarker(1, c.marker);
        // The marker bit is clear in the mask: the line is still redrawn, nothing posted.
        ASSERT_FALSE(window.invalidated.empty()) << c.marker;
        EXPECT_EQ(window.invalidated.back().right, c.right) << c.marker;
        EXPECT_EQ(window.invalidated.back().top, 10.0) << c.marker;
        EXPECT_TRUE(editor.events.empty()) << c.marker;
    }
    // With this bit on, the same kind of change is posted. The events were last cleared in the
    // loop, so the list must hold exactly this one.
    editor.addNotificationBits(uint64_t(1) << 22);
    doc().addMarker(2, 1);
    EXPECT_EQ(editor.eventTypes(), std::vector<int>{SciEventType::MarkerAdded});
}

TEST_F(EditorFixture, PaintHandshake)
{
    // A paint begun over the whole client refuses to be abandoned and goes on.
    editor.beginPaint({0, 0, 100, 100}, true);
    EXPECT_FALSE(editor.abandonPaint());
    EXPECT_EQ(editor.paintState(), Editor::Painting);
    editor.endPaint();

    // A partial paint can be abandoned. Its lower edge counts as inside: a rectangle down to 30 is
    // contained, one down to 31 is not, and an empty rectangle is contained as well.
    editor.beginPaint({0, 0, 100, 30}, false);
    EXPECT_TRUE(editor.paintContains({0, 0, 0, 0}));
    EXPECT_TRUE(editor.paintContains({10, 10, 50, 30}));
    EXPECT_FALSE(editor.paintContains({10, 10, 50, 31}));
    EXPECT_TRUE(editor.abandonPaint());
    EXPECT_EQ(editor.paintState(), Editor::PaintAbandoned);
    editor.endPaint();
}

TEST_F(EditorFixture, EditBelowARunningPaintAbandonsItAndAsksForARepaint)
{
    editor.setText("a\nb\nc\nd\n");
    editor.beginPaint({0, 0, 100, 10}, false);
    doc().insertString(doc().positionFromLine(3), "x");
    EXPECT_EQ(editor.paintState(), Editor::PaintAbandoned);
    EXPECT_TRUE(editor.repaintRequested());
    editor.endPaint();
}

TEST_F(EditorFixture, PreviewHoldsAtMostSixteenLines)
{
    editor.setText("a\nb\nc");
    EXPECT_EQ(editor.previewLineCount(), 3);
    std::string text;
    for (int i = 0; i < 999; ++i)
        text += "\n";
    editor.setText(text.c_str());
    EXPECT_EQ(editor.previewLineCount(), 16);
    EXPECT_EQ(editor.previewTopLine(0.5), 500 - 8);
}

TEST_F(EditorFixture, NestedEditScopesMakeOneActionAndOneGroupReport)
{
    editor.setText("");
    editor.addNotificationBits(uint64_t(1) << 42);
    // Counted after setText, so entries from loading the text do not take part in the comparison.
    const int64_t before = undoEntries(doc());
    {
        // The outer scope has no name, so the action takes the one of the inner scope.
        EditScope outer(&editor, "", 12, 2);
        doc().insertString(0, "a");
        {
            EditScope inner(&editor, "Insert Text", 12, 2);
            doc().insertString(1, "b\n");
        }
        // Inserted after the inner scope has closed. Only the outermost scope may end the action;
        // otherwise this "c" would become a second undo entry and the group would count 2 changes
        // instead of 3.
        doc().insertString(3, "c");
    }
    EXPECT_EQ(doc().textRange(0, doc().length()), "ab\nc");
    EXPECT_EQ(undoEntries(doc()), before + 1);
    EXPECT_EQ(lastUndoName(doc()), QByteArray("Insert Text"));
    int groups = 0;
    for (const auto& e : editor.events) {
        if (e->type() == QEvent::Type(SciEventType::TextMultiChange)) {
            ++groups;
            // The cast is valid only because the event's type was compared just before.
            EXPECT_EQ(static_cast<SciTextMultiChangeEvent*>(e.data())->count, 3);
        }
    }
    EXPECT_EQ(groups, 1);
    EXPECT_TRUE(editor.changeReasons() & Tovik::SelectionChanged);
}

TEST_F(EditorFixture, GroupOfOneChangeIsNotReportedAsAGroup)
{
    editor.addNotificationBits(uint64_t(1) << 42);
    // Writes into an empty document, so there is nothing to delete and the action holds a single
    // insertion. The bit for group reports is on, so it cannot be what keeps the report back.
    editor.replaceSelection("x", -1, false);
    for (int type : editor.eventTypes())
        EXPECT_NE(type, SciEventType::TextMultiChange);
}

TEST_F(EditorFixture, FreezingTheRangesKeepsThemWhileTheTextChanges)
{
    editor.setText("abc");
    editor.moveCaretTo(SelectionPosition(1), 0);
    {
        SelectionChangeGuard freeze(&editor, SelectionChangeGuard::FreezeRanges);
        // Freezing is not counted as an open selection change, so the depth stays 0 while the
        // guard lives.
        EXPECT_EQ(editor.selection().changeDepth(), 0);
        // Inserted before the caret, which would normally move from 1 to 3. The guard leaves it at
        // 1, and once the block ends the next insertion moves it to 2 again.
        doc().insertString(0, "xx");
    }
    EXPECT_EQ(editor.selection().mainCaret().position(), 1);
    doc().insertString(0, "y");
    EXPECT_EQ(editor.selection().mainCaret().position(), 2);
}

TEST_F(EditorFixture, ReplaceSelectionWritesAtEveryCaretInOneAction)
{
    editor.setText("a\nb\nc");
    editor.moveCaretTo(SelectionPosition(0), 0);
    editor.addCaret(SelectionPosition(2), 0);
    editor.addCaret(SelectionPosition(4), 0);
    const int64_t before = undoEntries(doc());
    editor.replaceSelection(">", -1, false);
    EXPECT_EQ(doc().textRange(0, doc().length()), ">a\n>b\n>c");
    EXPECT_EQ(undoEntries(doc()), before + 1);
    EXPECT_EQ(lastUndoName(doc()), QByteArray("Replace Text"));
    std::vector<int64_t> carets;
    for (int i = 0; i < editor.selection().rangeCount(); ++i)
        carets.push_back(editor.selection().caretAt(static_cast<uint32_t>(i)).position());
    // Sorted so that the test does not depend on the order in which the selection stores its
    // ranges. Each caret stands behind its own insertion and is shifted by the ones before it: 0 +
    // 1, 2 + 2, 4 + 3.
    std::sort(carets.begin(), carets.end());
    EXPECT_EQ(carets, (std::vector<int64_t>{1, 4, 7}));
}

// At 0 the "a" is replaced. At 3 the next character is the line end, which must not be typed over,
// or the line would join the one below.
TEST_F(EditorFixture, OvertypeReplacesOneCharacterButAppendsAtTheLineEnd)
{
    struct Case {
        int64_t caret;
        const char* expected;
    } cases[] = {{0, "xbc\n"}, {3, "abcx\n"}};
    for (const Case& c : cases) {
        // The previous case leaves overtype on; it is switched off first so that the text is
        // loaded in insert mode each time.
        editor.setOvertype(false);
        editor.setText("abc\n");
        editor.setOvertype(true);
        editor.moveCaretTo(SelectionPosition(c.caret), 0);
        editor.replaceSelection("x", 1, false);
        EXPECT_EQ(doc().textRange(0, doc().length()), c.expected) << c.caret;
    }
}

TEST_F(EditorFixture, ReplacementInVirtualSpaceFillsItWithWhitespace)
{
    editor.setText("ab\n");
    editor.selection().setVirtualSpaceEnabled(true);
    editor.moveCaretTo(SelectionPosition(2, 3), 0);
    editor.replaceSelection("x", 1, false);
    // The document fills by its tab settings: "x" lands in column 5 all the same.
    EXPECT_EQ(doc().textRange(0, doc().length()), "ab\t x\n");
    // The tab runs from column 2 to 4 and the blank to 5, so behind "x" the caret is at column 6.
    // The virtual columns are now real characters, hence no virtual space is left.
    EXPECT_EQ(doc().columnOfPosition(editor.selection().mainCaret().position()), 6);
    EXPECT_EQ(editor.selection().mainCaret().virtualSpace(), 0);
}

TEST_F(EditorFixture, ReadOnlyDocumentRefusesTheReplacement)
{
    editor.setText("abc");
    doc().setReadOnly(true);
    SelectionRange range(SelectionPosition(0), SelectionPosition(1), 1);
    // The range is made by hand and is not the editor's selection, so this checks the refusal in
    // replaceRangeText itself, apart from the path through replaceSelection.
    EXPECT_FALSE(editor.replaceRangeText(range, "x", 1, true, false));
    editor.replaceSelection("x", 1, false);
    EXPECT_EQ(doc().textRange(0, doc().length()), "abc");
}

// The first byte is 0x12. Typing "4" replaces its high digit, giving 0x42 with the caret on digit
// 1 of the same byte; typing "41" replaces both, giving 0x41, and moves to digit 0 of the next
// byte. The length stays 2 in both cases.
TEST_F(EditorFixture, HexTypingOverwritesDigitsWithinTheCell)
{
    struct Case {
        const char* typed;
        char expected;
        int64_t caret;
        int64_t digit;
    } cases[] = {{"4", 0x42, 0, 1}, {"41", 0x41, 1, 0}};
    for (const Case& c : cases) {
        editor.setOvertype(false);
        editor.setText("\x12\x34");
        editor.setHexMode(true);
        editor.setHexLayout(16, 2);
        editor.setOvertype(true);
        editor.moveCaretTo(SelectionPosition(0), 0);
        editor.insertHexText(c.typed, -1);
        EXPECT_EQ(doc().length(), 2) << c.typed;
        EXPECT_EQ(doc().charAt(0), c.expected) << c.typed;
        EXPECT_EQ(doc().charAt(1), '\x34') << c.typed;
        EXPECT_EQ(editor.selection().mainCaret().position(), c.caret) << c.typed;
        EXPECT_EQ(editor.selection().mainCaret().virtualSpace(), c.digit) << c.typed;
        // Left before the next case, so that its setText runs outside hex mode.
        editor.setHexMode(false);
    }
}

TEST_F(EditorFixture, ShiftClickStyleSettersAndRangeAccessorsRefuseOutsidePositions)
{
    editor.setText("hello");
    editor.setSelection(SelectionPosition(1), SelectionPosition(3), 1);
    // -1 addresses the main range, and index 5 does not exist. These accessors refuse a bad
    // position or index and leave the range as it was, while setMainCaret and setSelection below
    // clamp: -7 becomes 0 and 50 becomes 5.
    EXPECT_FALSE(editor.setRangeCaret(-1, SelectionPosition(99)));
    EXPECT_FALSE(editor.setRangeAnchor(5, SelectionPosition(0)));
    EXPECT_EQ(mainRange().caret().position(), 3);
    EXPECT_TRUE(editor.setRangeStart(-1, SelectionPosition(0)));
    EXPECT_EQ(mainRange().anchor().position(), 0);

    editor.setMainCaret(SelectionPosition(-7), 1);
    EXPECT_EQ(mainRange().caret().position(), 0);
    editor.setSelection(SelectionPosition(2), SelectionPosition(50), 1);
    EXPECT_EQ(mainRange().caret().position(), 5);
}

TEST_F(EditorFixture, RestoringASelectionPastTheEndKeepsTheCurrentOne)
{
    editor.setText("0123456789");
    editor.setSelection(SelectionPosition(8), SelectionPosition(9), 1);
    const QByteArray far = editor.serializeSelection();
    editor.setSelection(SelectionPosition(1), SelectionPosition(2), 1);
    const QByteArray near = editor.serializeSelection();
    // Five characters remain, so the saved range from 8 to 9 no longer fits, while the one from 1
    // to 2 still does. An empty array is refused as well.
    doc().deleteChars(5, 5);
    EXPECT_FALSE(editor.restoreSelection(far));
    EXPECT_EQ(mainRange().caret().position(), 2);
    EXPECT_FALSE(editor.restoreSelection(QByteArray()));
    // The selection still equals the saved one at this point; moving the caret away makes the
    // restore below visible.
    editor.moveCaretTo(SelectionPosition(0), 0);
    EXPECT_TRUE(editor.restoreSelection(near));
    EXPECT_EQ(mainRange().anchor().position(), 1);
}

TEST_F(EditorFixture, RememberedScrollPositionAndPairRegionsFollowModifications)
{
    editor.setText("0123456789");
    struct Case {
        int64_t remembered;
        int64_t position;
        int64_t inserted;
        int64_t removed;
        int64_t expected;
    } cases[] = {
        {8, 2, 0, 3, 5},  // behind a deletion
        {3, 2, 0, 3, 2},  // inside a deletion
        {3, 2, 2, 3, 4},  // inside a replacement: to its start, then past the insertion
        {1, 2, 4, 0, 1},  // before the change
    };
    for (const Case& c : cases) {
        editor.scrollState().setRememberedPosition(c.remembered);
        ChangeRecord change;
        change.position = c.position;
        change.insertedLength = c.inserted;
        change.deletedLength = c.removed;
        // The record goes straight to the editor and the text itself stays unchanged, so each case
        // starts from the same document. For the first, 8 lies behind the 3 deleted characters and
        // becomes 8 - 3 = 5.
        editor.modified(change);
        EXPECT_EQ(editor.scrollState().rememberedPosition(), c.expected) << c.remembered << " " << c.position;
    }
}

TEST_F(EditorFixture, BlinkingTextRedrawsOnlyItsOwnRuns)
{
    editor.setText("aaaa\nbbbb\ncccc\n");
    ASSERT_TRUE(doc().setAttributeRange(6, 2, 0x40 | 0x3));
    ASSERT_TRUE(doc().setAttributeRange(11, 2, 0x3));
    int64_t start = -1;
    int64_t end = -1;
    ASSERT_TRUE(doc().attributeRunAround(7, &start, &end));
    EXPECT_EQ(start, 6);
    EXPECT_EQ(end, 8);
    ASSERT_TRUE(doc().attributeRunAround(0, &start, &end));
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 6);
    // No character stands at the document's end, so there is no run to report.
    EXPECT_FALSE(doc().attributeRunAround(doc().length(), &start, &end));

    window.invalidated.clear();
    editor.setTextBlinkSeen(true);
    editor.redrawBlinkingText();
    ASSERT_EQ(window.invalidated.size(), 1u);
    EXPECT_EQ(window.invalidated[0].top, 10.0);
    EXPECT_EQ(window.invalidated[0].bottom, 20.0);
    // Redrawing also clears the flag set before it.
    EXPECT_FALSE(editor.textBlinkSeen());
}

} // namespace test_EditorCoreTests
