/*
 * Checks typing, overtyping, new lines, hex digits and clearing by calling the editor directly. A
 * test loads a text, places carets or switches a mode, acts, and then compares the text, the
 * carets, the undo entries or the recorded events. load() has to come first: it leaves undo
 * collection on and the event list empty, so what is counted later belongs to the test's own
 * action. Cases in a loop share one editor, so they set or restore the modes they depend on.
 */
#include "text/editor/tests/TestEditor.h"

#include "app/Tovik.h"
#include "text/document/Document.h"
#include "text/document/SciEvents.h"
#include "text/editor/Selection.h"
#include "text/layout/ViewStyle.h"
#include "text/storage/UndoHistory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace test_TypingTest {

namespace {

// A mask for addNotificationBits(), which the tests that look at character reports call after
// load().
constexpr uint64_t kCharAddedBit = uint64_t(1) << 1;

// An editor over a text that is at its save point, with no undo history.
struct TypingFixture : ::testing::Test {
    void load(const char* text)
    {
        // With collection off, putting in the text records no undo entry; otherwise the entry
        // counts in the tests would include it.
        doc().setUndoCollection(false);
        editor.setText(text);
        doc().setUndoCollection(true);
        doc().setSavePoint();
        // setText() has already emptied the list, but the calls after it may post events of their
        // own.
        editor.events.clear();
    }
    void type(const std::string& text)
    {
        // One call for each byte, as if keys were pressed one by one. That suits ASCII only; a
        // longer character has to reach typeText() whole, in one call.
        for (char c : text)
            editor.typeText(&c, 1, false);
    }
    Document& doc() { return *editor.document(); }
    std::string text() { return doc().textRange(0, -1); }
    int64_t caret(int index) { return editor.selection().caretPositionAt(static_cast<uint32_t>(index)); }
    int32_t undoEntries() { return doc().undoHistory()->entryCount(); }
    // The pointers belong to the events in editor.events, so they must not be used after that list
    // is cleared or the text is loaded again.
    std::vector<const SciCharAddedEvent*> charsAdded()
    {
        std::vector<const SciCharAddedEvent*> found;
        for (const auto& event : editor.events)
            if (int(event->type()) == SciEventType::CharAdded)
                found.push_back(static_cast<const SciCharAddedEvent*>(event.data()));
        return found;
    }

    TestEditor editor;
};

} // namespace

TEST_F(TypingFixture, WordsTypedOneByOneUndoAsWordsWithTheSpaceBeforeThem)
{
    load("");
    type("abc def");
    EXPECT_EQ(text(), "abc def");
    // Seven characters make two entries, "abc" and " def": the space opens the second one, so the
    // first undo leaves "abc" with no blank behind it.
    EXPECT_EQ(undoEntries(), 2);
    EXPECT_EQ(UndoHistory::nameOf(static_cast<int>(doc().undoHistory()->entry(0).nameId())), "Insert Text");
    editor.undo();
    EXPECT_EQ(text(), "abc");
    EXPECT_EQ(caret(0), 3);
    editor.undo();
    EXPECT_EQ(text(), "");
    // Takes both entries forward in one call and puts the caret behind the last character, at 7.
    editor.redo(2);
    EXPECT_EQ(text(), "abc def");
    EXPECT_EQ(caret(0), 7);
    EXPECT_EQ(undoEntries(), 2) << "undo and redo record nothing";
}

TEST_F(TypingFixture, ThreeCaretsTypeAsOneActionAndUndoTogether)
{
    load("one\ntwo\nthree");
    editor.setSelection(SelectionPosition(3), SelectionPosition(3), SelectionRange::Caret);
    editor.addCaret(SelectionPosition(7), SelectionRange::Caret);
    editor.addCaret(SelectionPosition(13), SelectionRange::Caret);
    const std::string wide = "\xC3\xA9"; // two bytes: the later carets must move by both
    editor.typeText(wide.data(), 2, false);
    // Each insertion pushes the later carets on by two bytes: 3 becomes 5, 7 becomes 7 + 4 = 11
    // and 13 becomes 13 + 6 = 19.
    EXPECT_EQ(text(), "one\xC3\xA9\ntwo\xC3\xA9\nthree\xC3\xA9");
    ASSERT_EQ(editor.selection().rangeCount(), 3);
    EXPECT_EQ(caret(0), 5);
    EXPECT_EQ(caret(1), 11);
    EXPECT_EQ(caret(2), 19);
    EXPECT_EQ(undoEntries(), 1);
    // Only the low two bits of the state matter here: 2 after the edit, 1 once undo has brought
    // back the saved text.
    for (int64_t line = 0; line < 3; ++line)
        EXPECT_EQ(doc().lineState(line) & 3, 2) << "line " << line << " changed since the save";

    editor.undo();
    EXPECT_EQ(text(), "one\ntwo\nthree");
    // Undo restores all three carets at their old places, not just the text.
    ASSERT_EQ(editor.selection().rangeCount(), 3);
    EXPECT_EQ(caret(0), 3);
    EXPECT_EQ(caret(1), 7);
    EXPECT_EQ(caret(2), 13);
    for (int64_t line = 0; line < 3; ++line)
        EXPECT_EQ(doc().lineState(line) & 3, 1) << "line " << line << " as saved again";
    editor.redo();
    EXPECT_EQ(caret(2), 19);
}

TEST_F(TypingFixture, CharAddedReportsTheCharacterBeforeTheInsertion)
{
    struct Case {
        const char* typed;
        bool raw;
        int32_t code;
    };
    // The code of the second case is built from the payload bits: 3 * 64 + 41 = 233. In raw mode
    // the same two bytes are joined unchanged, the first in the high half: 0xC3A9. The parenthesis
    // after 0xC3 is no continuation byte, so the lead byte alone is the code, yet the length still
    // counts both bytes.
    const Case cases[] = {
        {"x", false, 'x'},
        {"\xC3\xA9", false, 233},        // two-byte UTF-8
        {"\xE2\x82\xAC", false, 0x20AC}, // three-byte UTF-8
        {"\xC3(", false, 0xC3},          // no continuation: the lead byte
        {"\xC3\xA9", true, 0xC3A9},      // raw: the first two bytes
    };
    for (const Case& c : cases) {
        load("ab");
        editor.addNotificationBits(kCharAddedBit);
        editor.moveCaretTo(SelectionPosition(1), SelectionRange::Caret);
        const int64_t length = static_cast<int64_t>(std::strlen(c.typed));
        editor.typeText(c.typed, length, c.raw);
        const auto added = charsAdded();
        // One call gives one report however many bytes it carries. The position is where the
        // insertion began, 1, and not the caret after it.
        ASSERT_EQ(added.size(), 1u) << c.typed;
        EXPECT_EQ(added[0]->ch, c.code) << c.typed;
        EXPECT_EQ(added[0]->position, 1) << c.typed;
        EXPECT_EQ(added[0]->length, length) << c.typed;
    }
}

TEST_F(TypingFixture, ReadOnlyTextRefusesTypingAndNewLinesWithoutAnAction)
{
    load("abc");
    // The reports are switched on first; with them off, an empty event list would prove little.
    editor.addNotificationBits(kCharAddedBit | (uint64_t(1) << 43));
    // Comes after load(), which has to change the text itself.
    doc().setReadOnly(true);
    editor.typeText("x", 1, false);
    editor.insertNewLine();
    editor.clearAll();
    EXPECT_EQ(text(), "abc");
    EXPECT_TRUE(editor.events.empty()) << "not even the read-only report: nothing reached the document";
    EXPECT_EQ(undoEntries(), 0);
    EXPECT_FALSE(editor.selectionEditable());
}

TEST_F(TypingFixture, OvertypeReplacesOneCharacterBeforeTheLineEndOnly)
{
    struct Case {
        const char* text;
        int64_t anchor;
        int64_t caret;
        const char* typed;
        const char* expected;
    };
    const Case cases[] = {
        {"ab", 0, 0, "x", "xb"},
        {"ab\ncd", 2, 2, "x", "abx\ncd"},            // at the line end it inserts
        {"abcd", 1, 3, "x", "axd"},                  // a selection is replaced, nothing more
        {"a\xC3\xA9z", 1, 1, "x", "axz"},            // a whole two-byte character goes
    };
    for (const Case& c : cases) {
        load(c.text);
        // Set after the text is loaded and taken back at the end of the case, because the next one
        // uses the same editor.
        editor.setOvertype(true);
        editor.setSelection(SelectionPosition(c.anchor), SelectionPosition(c.caret), SelectionRange::StreamSelection);
        editor.typeText(c.typed, 1, false);
        EXPECT_EQ(text(), c.expected) << c.text;
        editor.setOvertype(false);
    }
}

TEST_F(TypingFixture, OvertypedCharactersFollowEachOther)
{
    load("abcd\nef");
    editor.setOvertype(true);
    editor.setSelection(SelectionPosition(1), SelectionPosition(1), SelectionRange::StreamSelection);
    for (const char* typed : {"x", "\xC3\xA9", "y", "z", "w"})
        editor.typeText(typed, static_cast<int64_t>(std::strlen(typed)), false);
    // From 1 on, x replaces b, the two-byte character replaces c and y replaces d. The line end is
    // never overwritten, so z and w are inserted before it. The caret ends at 1 + 1 + 2 + 1 + 1 +
    // 1 = 7, counted in bytes.
    EXPECT_EQ(text(), "ax\xC3\xA9yzw\nef") << "each character takes the place of the next one, then inserts at the line end";
    EXPECT_EQ(editor.selection().mainCaret().position(), 7);
}

TEST_F(TypingFixture, OvertypeInHexModeIsABlockCaretAndInsertDropsTheDigitOffsets)
{
    load("abcdef");
    editor.applyContentKind(Editor::BinaryContent);
    // Binary content turns overtyping on by itself, which the rest of the test builds on.
    ASSERT_TRUE(editor.overtype());
    // In hex mode the virtual space of a position is the digit within the byte: (2, 1) is the
    // second digit of the byte at 2. Inserting has no use for that offset, so switching overtype
    // off must bring it back to 0.
    editor.moveCaretTo(SelectionPosition(2, 1), SelectionRange::Caret);
    ASSERT_EQ(editor.selection().mainCaret().virtualSpace(), 1) << "on the second digit";
    editor.setOvertype(false);
    EXPECT_EQ(editor.selection().mainCaret(), SelectionPosition(2)) << "inserting goes by whole bytes";
    EXPECT_EQ(editor.selection().mainCaret().x(), -1.0);
    EXPECT_EQ(editor.viewStyle().caretShape, Tovik::LineCaret);
    editor.setOvertype(true);
    EXPECT_EQ(editor.viewStyle().caretShape, Tovik::BlockCaret);

    // Outside hex mode the switch leaves the caret's look to its setting.
    editor.applyContentKind(Editor::TextContent);
    editor.setCaretShape(Tovik::UnderlineCaret);
    // Flips whatever state the change of content left, so this is a real switch in either case.
    editor.setOvertype(!editor.overtype());
    EXPECT_EQ(editor.viewStyle().caretShape, Tovik::UnderlineCaret);
}

TEST_F(TypingFixture, OvertypeOnWhileWrappingTakesCaretsOffTheWrapEnds)
{
    struct Case {
        int32_t wrap;
        bool on;
        bool stays;
    };
    // Only switching overtype on while lines wrap clears the wrap-end flag. Switching it off, or
    // switching it on without wrapping, leaves the flag alone.
    for (const Case c : {Case{Tovik::WordWrap, true, false}, Case{Tovik::WordWrap, false, true},
                         Case{Tovik::NoWrap, true, true}}) {
        load("abcdef ghijkl");
        // Starts from the opposite state, so that the later call really changes something.
        editor.setOvertype(!c.on);
        // The test's line model never breaks a line; it only reports this mode, which is all the
        // switch needs to see.
        editor.lines().wrapMode_ = c.wrap;
        // The third argument puts a position at a wrap end. Anchor and caret both carry it, since
        // both are checked afterwards.
        editor.setSelection(SelectionPosition(7, 0, true), SelectionPosition(7, 0, true),
                            SelectionRange::StreamSelection);
        ASSERT_TRUE(editor.selection().mainRange().caret().atWrapEnd());
        editor.setOvertype(c.on);
        const SelectionRange range = editor.selection().mainRange();
        EXPECT_EQ(range.caret().atWrapEnd(), c.stays) << c.wrap << c.on;
        EXPECT_EQ(range.anchor().atWrapEnd(), c.stays) << c.wrap << c.on;
        editor.lines().wrapMode_ = Tovik::NoWrap;
    }
}

TEST_F(TypingFixture, TheOvertypeSwitchShowsTheCaretAtOnceOnItsLine)
{
    // The window lives in this test's body while the editor belongs to the fixture and lasts
    // longer, so the editor has to let go of it at the end.
    RecordingWindow window(Editor::Rectangle{0, 0, 400, 300});
    editor.setMainWindow(&window);
    load("one\ntwo\nthree\nfour");
    editor.moveCaretTo(SelectionPosition(5), SelectionRange::Caret);
    editor.setHasFocus(true);
    // The test editor's setTicking() does nothing, so the blink is driven by hand. The limit of 10
    // ends the loop even if the caret never goes dark, and the assertion below then reports it.
    for (int i = 0; i < 10 && (editor.caretState() & Editor::CaretPhaseOn); ++i)
        editor.tick();
    ASSERT_FALSE(editor.caretState() & Editor::CaretPhaseOn) << "the blink hid the caret";
    // Loading, focus and blinking may have asked for repaints too; from here on the list holds
    // only those of the switch.
    window.invalidated.clear();

    editor.setOvertype(true);
    EXPECT_TRUE(editor.caretState() & Editor::CaretActive);
    EXPECT_TRUE(editor.caretState() & Editor::CaretPhaseOn) << "the new caret shows at once";
    ASSERT_FALSE(window.invalidated.empty());
    // The middle of the line "two", which holds position 5. Testing the middle avoids depending on
    // exactly where a rectangle's edges fall.
    const double y = editor.pointFromPosition(SelectionPosition(5)).y + editor.lineHeight() / 2.0;
    for (const Editor::Rectangle& r : window.invalidated)
        EXPECT_TRUE(r.top <= y && y < r.bottom) << "only the caret's line: " << r.top << ".." << r.bottom;
    editor.setMainWindow(nullptr);
}

TEST_F(TypingFixture, NewLinesUseTheDocumentModeAndFilesKeepTheirOwn)
{
    load("ab\r\ncd");
    EXPECT_EQ(editor.lineEndMode(), Tovik::LF) << "new documents end lines the system's way";
    EXPECT_EQ(editor.lineEndString(0), QByteArray("\r\n")) << "a line keeps its own line end";
    EXPECT_EQ(editor.lineEndString(1), QByteArray()) << "the last line has none";
    editor.moveCaretTo(SelectionPosition(1), SelectionRange::Caret);
    editor.insertNewLine();
    // The new line end is the document's LF although the line being split ends in CRLF, and that
    // CRLF stays as it was.
    EXPECT_EQ(text(), "a\nb\r\ncd");
    EXPECT_EQ(caret(0), 2);
    EXPECT_EQ(UndoHistory::nameOf(static_cast<int>(doc().undoHistory()->entry(0).nameId())), "Insert New Line");

    editor.setLineEndMode(Tovik::CRLF);
    EXPECT_EQ(editor.lineEndString(-1), QByteArray("\r\n"));
    editor.setLineEndMode(7);
    EXPECT_EQ(editor.lineEndMode(), Tovik::CRLF) << "unknown modes are ignored";
    editor.setLineEndMode(Tovik::SYSTEM);
    // SYSTEM is resolved when it is set, so the mode reads back as LF and not as SYSTEM.
    EXPECT_EQ(editor.lineEndMode(), Tovik::LF);
    // A line past the end has no line end to give, so the answer is empty, as for the last line.
    EXPECT_EQ(editor.lineEndString(99), QByteArray());
}

TEST_F(TypingFixture, NewLineInVirtualSpaceSplitsAtTheRealEnd)
{
    load("ab\ncd");
    editor.selection().setVirtualSpaceEnabled(true);
    // The caret stands three columns past the end of "ab". The split happens at 2, the columns are
    // not filled with blanks, and the caret lands at 3 with no virtual space left.
    editor.moveCaretTo(SelectionPosition(2, 3), SelectionRange::Caret);
    editor.insertNewLine();
    EXPECT_EQ(text(), "ab\n\ncd");
    EXPECT_EQ(caret(0), 3);
    EXPECT_EQ(editor.selection().caretVirtualSpaceAt(0), 0);
}

// Without indentation rules each new line keeps the indentation above it:
// an empty one in virtual space, carried text with the split line's blanks,
// one undo step for all carets.
TEST_F(TypingFixture, NewLinesWithoutRulesKeepTheIndentationAtEveryCaret)
{
    load("  a\n    c d\n");
    editor.setSelection(SelectionPosition(3), SelectionPosition(3), SelectionRange::Caret);
    editor.addCaret(SelectionPosition(10), SelectionRange::Caret);
    editor.insertNewLine();
    // The first caret opens an empty line, so its two columns of indentation stay virtual and no
    // blanks are written. The second carries "d" down, which needs four real blanks; the space
    // after "c" stays on the upper line.
    EXPECT_EQ(text(), "  a\n\n    c \n    d\n");
    ASSERT_EQ(editor.selection().rangeCount(), 2);
    EXPECT_EQ(caret(0), 4);
    EXPECT_EQ(editor.selection().caretVirtualSpaceAt(0), 2);
    // From 10 the caret moves by 1 for the first caret's line end, 1 for its own and 4 for the
    // blanks: 16.
    EXPECT_EQ(caret(1), 16);
    EXPECT_EQ(undoEntries(), 1);
    editor.undo();
    EXPECT_EQ(text(), "  a\n    c d\n");
}

TEST_F(TypingFixture, HexDigitsOutsideTheBaseChangeNothing)
{
    struct Case {
        int32_t base;
        const char* digits;
    };
    // "1G" starts with a valid digit, yet nothing may be written: the input counts as a whole. The
    // digit 9 is refused because the base is 8.
    for (const Case c : {Case{16, "G"}, Case{16, "1G"}, Case{8, "9"}}) {
        load("ab");
        editor.setHexLayout(c.base, 2);
        editor.setHexMode(true);
        editor.typeText(c.digits, static_cast<int64_t>(std::strlen(c.digits)), false);
        EXPECT_EQ(text(), "ab") << c.digits;
        EXPECT_EQ(undoEntries(), 0) << c.digits;
        // Back to plain text before the next case loads its own.
        editor.setHexMode(false);
    }
}

TEST_F(TypingFixture, ClearAllAndEmptyTypingDeleteAsOneUndoableStep)
{
    load("abc def");
    editor.setSelection(SelectionPosition(1), SelectionPosition(3), SelectionRange::StreamSelection);
    // Typing nothing over a selection deletes it: "bc", from 1 to 3, goes.
    editor.typeText("", 0, false);
    EXPECT_EQ(text(), "a def");
    editor.clearAll();
    EXPECT_EQ(text(), "");
    // The deletion and clearAll() are separate steps, so the first undo brings back "a def" and
    // the second the loaded text.
    editor.undo();
    EXPECT_EQ(text(), "a def");
    editor.undo();
    EXPECT_EQ(text(), "abc def");
}

} // namespace test_TypingTest
