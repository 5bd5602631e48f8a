// Caret moves and selection extension by motion units, through the key
// commands that scripts and key bindings send.
#include "text/editor/tests/MotionMarkedText.h"
#include "text/editor/tests/TestEditor.h"

#include "text/document/Document.h"
#include "text/editor/MotionUnit.h"
#include "text/editor/Selection.h"
#include "text/editor/ViMotionEngine.h"
#include "text/layout/ScrollState.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace test_MotionEngineTest {

namespace {

// Marked texts are loaded into an editor, moved by a key command and read back as marked text, so
// an expected result shows text, anchor and caret in one string. The move messages take a unit
// number and a signed count, and most callers here get the number by sending the unit's name
// through the lookup message first. Tests on several carets, virtual space or scrolling read the
// selection or the top line directly, because the marked form can't show those. Digit cells and a
// few edge cases are checked by calling the motion engine without a message. Tables reload the
// editor for each row, so no row depends on the one before.
constexpr int32_t kMoveTo = 20192;
constexpr int32_t kSelectTo = 20193;
constexpr int32_t kSelectColumnTo = 20194;
constexpr int32_t kUnitLookup = 20226;

struct MotionFixture : ::testing::Test {
    // A text without '^' gets its anchor from the caret, which is how the type argument is chosen:
    // "ab|c" gives 2 and 2 and passes 0, while "a^bc|de" gives 1 and 3 and passes 1. The text must
    // be loaded first, since the positions refer to the new text.
    void load(const std::string& marked)
    {
        const MotionMarkedText m = MotionMarkedText::parse(marked);
        editor.loadText(m.text);
        editor.setSelection(SelectionPosition(m.anchor), SelectionPosition(m.caret), m.anchor == m.caret ? 0 : 1);
    }
    Document& doc() { return *editor.document(); }
    // Reads the main range alone and drops virtual space, so two selections that differ just in
    // extra carets or in columns past a line end give the same string.
    std::string marked()
    {
        const SelectionRange r = editor.selection().mainRange();
        return MotionMarkedText::mark(doc().textRange(0, -1), r.anchor().position(), r.caret().position());
    }
    // Asks the editor by message instead of calling MotionUnit, so the rows also cover the lookup
    // that goes with the move commands.
    int32_t unit(const char* name)
    {
        return editor.sendMessage(kUnitLookup, QVariant(QByteArray(name)), QVariant()).toInt();
    }
    // The count travels as a 64-bit value. The rows with the smallest and largest int64_t need
    // that, because a narrower type would change them before they reached the engine.
    void send(int32_t message, const char* unitName, int64_t count)
    {
        editor.sendMessage(message, QVariant(unit(unitName)), QVariant(static_cast<qlonglong>(count)));
    }

    TestEditor editor;
};

} // namespace

TEST(MotionUnitNames, LookupIgnoresAsciiCaseAndKnowsNoSentenceName)
{
    // A name has to match as a whole: case is ignored, but a space inside or after it makes it
    // unknown, and unknown names give 0.
    const struct {
        const char* name;
        int32_t unit;
    } cases[] = {
        {"char", 1},       {"LineEnd", 10},        {"LINEEND", 10},   {"stutteredpage", 13},
        {"documentend", 23}, {"", 0},              {"line end", 0},   {"sentence", 0},
        {"lineend ", 0},   {"paragraphcolumn", 15},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MotionUnit::fromName(QByteArray(c.name)), c.unit) << c.name;
}

TEST_F(MotionFixture, CaretsMoveAndSelectionsExtendByUnits)
{
    struct Case {
        const char* before;
        int32_t message;
        const char* unit;
        int64_t count;
        const char* after;
    };
    // Where a selection collapses first, the rest of the count still moves the caret: "^ab|cdef"
    // with 3 goes to the end at 2, then two characters on to 4. Line moves that overshoot stop at
    // the first or last line and keep the column, as with -9 and the largest count. Repeating
    // "linestart" 5 times stays in the same line.
    const Case cases[] = {
        {"ab|c", kMoveTo, "char", 1, "abc|"},
        {"ab|c", kMoveTo, "char", -2, "|abc"},
        {"|abc", kMoveTo, "char", -1, "|abc"},
        // A selection collapses first; that uses one unit of the count.
        {"a^bc|de", kMoveTo, "char", 1, "abc|de"},
        {"a^bc|de", kMoveTo, "char", -1, "a|bcde"},
        {"^ab|cdef", kMoveTo, "char", 3, "abcd|ef"},
        // Characters move whole: UTF-8 sequences, combining marks, CR LF.
        {"a|\xC3\xA9z", kMoveTo, "char", 1, "a\xC3\xA9|z"},
        {"a\xC3\xA9|z", kMoveTo, "char", -1, "a|\xC3\xA9z"},
        {"|e\xCC\x81x", kMoveTo, "char", 1, "e\xCC\x81|x"},
        {"e\xCC\x81|x", kMoveTo, "char", -1, "|e\xCC\x81x"},
        {"|\xF0\x9F\x98\x80x", kMoveTo, "char", 1, "\xF0\x9F\x98\x80|x"},
        {"a|\r\nb", kMoveTo, "char", 1, "a\r\n|b"},
        {"a\r\n|b", kMoveTo, "char", -1, "a|\r\nb"},
        {"ab|\r\ncd", kMoveTo, "line", 1, "ab\r\ncd|"},
        // Words, line ends, the document ends.
        {"|one two three four", kMoveTo, "wordstart", 3, "one two three |four"},
        {"one two thr|ee", kMoveTo, "wordstart", -1, "one two |three"},
        {"o|ne two", kMoveTo, "wordend", 1, "one| two"},
        {"ab|c\ndef", kMoveTo, "lineend", 1, "abc|\ndef"},
        {"abc\nde|f", kMoveTo, "linestart", 5, "abc\n|def"},
        {"ab|c\ndef", kMoveTo, "documentend", 1, "abc\ndef|"},
        {"abc\nde|f", kMoveTo, "DocumentStart", 1, "|abc\ndef"},
        // Home goes to the first non-blank character, then to the line start.
        {"  ab|c", kMoveTo, "linehome", 1, "  |abc"},
        {"  |abc", kMoveTo, "linehome", 1, "|  abc"},
        // A vertical move keeps its column over a shorter line.
        {"abc|d\nx\nabcd", kMoveTo, "line", 2, "abcd\nx\nabc|d"},
        {"abcd\nx\nab|cd", kMoveTo, "line", -9, "ab|cd\nx\nabcd"},
        {"a|b\ncd", kMoveTo, "line", std::numeric_limits<int64_t>::max(), "ab\nc|d"},
        // Moving by paragraph lands on the text; extending stops at the line start.
        {"|a\nb\n\n  c", kMoveTo, "paragraph", 2, "a\nb\n\n  |c"},
        {"|a\nb\n\n  c", kSelectTo, "paragraph", 2, "^a\nb\n\n|  c"},
        // Extending keeps the anchor.
        {"ab|cd", kSelectTo, "char", 2, "ab^cd|"},
        {"ab|cd\nefgh", kSelectTo, "line", 1, "ab^cd\nef|gh"},
        {"one |two three", kSelectTo, "wordstart", -1, "|one ^two three"},
        {"ab|cd", kSelectColumnTo, "char", -1, "a|b^cd"},
        // A huge count of a per-step unit ends where the unit cannot move.
        {"a|bc", kMoveTo, "char", std::numeric_limits<int64_t>::max(), "abc|"},
        {"a|bc", kMoveTo, "char", std::numeric_limits<int64_t>::min(), "|abc"},
        // Units that are not units, and a count of 0, move nothing.
        {"a|bc", kMoveTo, "sentence", 1, "a|bc"},
        {"a|bc", kMoveTo, "char", 0, "a|bc"},
        {"a^b|c", kSelectTo, "nothing", 1, "a^b|c"},
    };
    for (const Case& c : cases) {
        // The marked result alone does not tell which row failed, as several rows share a start
        // text; the trace adds the unit and the count.
        SCOPED_TRACE(std::string(c.before) + " " + c.unit + " " + std::to_string(c.count));
        load(c.before);
        send(c.message, c.unit, c.count);
        EXPECT_EQ(marked(), c.after);
    }
}

TEST_F(MotionFixture, UnitNumbersOutsideTheTableMoveNothing)
{
    // 0 is what an unknown name gives, and 24 is one past "documentend" at 23, so both sides of
    // the valid numbers are tried at their nearest value as well as far away.
    for (const int32_t number : {0, 24, -1, 1000}) {
        load("a|bc");
        // Sent directly because send() accepts names, and no name leads to numbers such as 24.
        editor.sendMessage(kMoveTo, QVariant(number), QVariant(qlonglong(1)));
        EXPECT_EQ(marked(), "a|bc") << number;
    }
}

TEST_F(MotionFixture, EveryCaretOfTheMainGroupMoves)
{
    load("|ab\ncd\nef");
    // The carets stand at the line starts 0, 3 and 6. The line ends are at 2, 5 and 8, which is 2
    // + 3 * i in the check below.
    editor.addCaret(SelectionPosition(3), 0);
    editor.addCaret(SelectionPosition(6), 0);
    send(kMoveTo, "lineend", 1);
    // Stops the test on a wrong count, since the loop then asks for ranges by index.
    ASSERT_EQ(editor.selection().rangeCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(editor.selection().caretPositionAt(static_cast<uint32_t>(i)), 2 + 3 * i) << i;
}

TEST_F(MotionFixture, VirtualSpaceGrowsAtTheLineEndAndShrinksColumnByColumn)
{
    load("ab|\ncd");
    editor.selection().setVirtualSpaceEnabled(true);
    // The caret is already at the line end, so both steps become columns of virtual space at
    // position 2; neither crosses to the next line.
    send(kMoveTo, "char", 2);
    SelectionPosition caret = editor.selection().mainCaret();
    EXPECT_EQ(caret.position(), 2);
    EXPECT_EQ(caret.virtualSpace(), 2);
    send(kMoveTo, "char", -1);
    caret = editor.selection().mainCaret();
    EXPECT_EQ(caret.position(), 2);
    EXPECT_EQ(caret.virtualSpace(), 1);

    // Without virtual space the same move leaves it at once.
    ViMotionEngine& engine = editor.motionEngine();
    // Starting three columns past the line end, a single step left drops all three and the
    // position stays 2, where the move above gave up one column.
    const SelectionPosition back = engine.moveBy(SelectionPosition(2, 3), MotionUnit::Char, -1, false);
    EXPECT_EQ(back, SelectionPosition(2));
}

TEST_F(MotionFixture, ColumnOfCaretsAtTheLineStartStaysWhenMovedLeft)
{
    // No marker is given, so parse() leaves caret and anchor at -1; the selection that matters is
    // set by the next call.
    load("ab\ncd\nef");
    editor.setSelection(SelectionPosition(0), SelectionPosition(6), SelectionRange::ColumnSelection);
    // Writes anchor, caret and type of each range, so the comparison also notices a lost range or
    // a column selection that turned into another type.
    auto ranges = [this]() {
        std::string out;
        const Selection& s = editor.selection();
        for (int i = 0; i < s.rangeCount(); ++i) {
            const SelectionRange r = s.rangeAt(static_cast<uint32_t>(i));
            out += std::to_string(r.anchor().position()) + "-" + std::to_string(r.caret().position()) + ":" +
                   std::to_string(r.type()) + " ";
        }
        return out;
    };
    const std::string before = ranges();
    // A plain caret at a line start would step back over the line end to the line above. Here that
    // would pull the carets at 3 and 6 out of their column, so the whole group has to stay.
    send(kMoveTo, "char", -1);
    EXPECT_EQ(ranges(), before);
}

TEST_F(MotionFixture, PageDownMovesOneLineMoreThanAPageAndScrollsAlike)
{
    const int64_t page = editor.motionEngine().linesPerPage();
    std::string text;
    for (int64_t i = 0; i < 3 * page + 10; ++i)
        text += "line\n";
    load("|" + text);
    send(kMoveTo, "page", 1);
    EXPECT_EQ(doc().lineFromPosition(editor.selection().mainCaret().position()), page + 1);
    EXPECT_EQ(editor.topDisplayLine(), page + 1);
    send(kMoveTo, "page", -1);
    EXPECT_EQ(doc().lineFromPosition(editor.selection().mainCaret().position()), 0);
}

TEST_F(MotionFixture, NavigationKeyCommandsAndMessagesReachTheirOperations)
{
    struct Case {
        const char* before;
        int32_t message;
        QVariant wParam;
        QVariant lParam;
        const char* after;
    };
    // The messages read their arguments differently, so each row carries its own variants. An
    // absent count for 20192 acts as 1, unlike an explicit 0, which moves nothing. For 30105 an
    // unsigned -1 is a huge line number and ends at the start of the last line, while -1 for 30106
    // leaves the caret alone.
    const Case cases[] = {
        {"ab|c", 2013, QVariant(), QVariant(), "^abc|"},
        {"ab|c", 2329, QVariant(), QVariant(), "ab\n|c"},
        {"ab|c", 2330, QVariant(), QVariant(), "ab\f|c"},
        {"ab|c\nde", 30105, QVariant(qulonglong(1)), QVariant(2), "abc\n|de"},
        {"ab|c\nde", 30105, QVariant(qulonglong(-1)), QVariant(0), "abc\n|de"},
        {"ab|c\nde", 30106, QVariant(qlonglong(5)), QVariant(), "abc\nd|e"},
        {"ab|c\nde", 30106, QVariant(qlonglong(-1)), QVariant(), "ab|c\nde"},
        {"one tw|o", 20191, QVariant(2), QVariant(), "one ^two|"},
        {"ab|c", 20192, QVariant(1), QVariant(), "abc|"},
        {"ab|c", 20193, QVariant(1), QVariant(qlonglong(-2)), "|ab^c"},
        {"ab|c", 20194, QVariant(1), QVariant(qlonglong(-1)), "a|b^c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.before) + " message " + std::to_string(c.message));
        load(c.before);
        editor.sendMessage(c.message, c.wParam, c.lParam);
        EXPECT_EQ(marked(), c.after);
    }

    load("one two|");
    // Position 6 lies inside "two", whose first character is at 4.
    EXPECT_EQ(editor.sendMessage(2266, QVariant(qlonglong(6)), QVariant(true)).toLongLong(), 4);

    load("ab|c");
    // Compared with the value before the message, so the check does not depend on the mode an
    // editor starts in.
    const bool overtype = editor.overtype();
    editor.sendMessage(2324, QVariant(), QVariant());
    EXPECT_NE(editor.overtype(), overtype);

    // A read-only text takes no form feed.
    load("ab|c");
    doc().setReadOnly(true);
    editor.events.clear();
    editor.sendMessage(2330, QVariant(), QVariant());
    doc().setReadOnly(false);
    EXPECT_EQ(marked(), "ab|c");
}

TEST_F(MotionFixture, LineScrollKeysMoveTheViewByOneLine)
{
    const int64_t page = editor.motionEngine().linesPerPage();
    std::string text;
    for (int64_t i = 0; i < 3 * page; ++i)
        text += "x\n";
    load("|" + text);
    editor.sendMessage(2342, QVariant(), QVariant());
    EXPECT_EQ(editor.topDisplayLine(), 1);
    EXPECT_EQ(doc().lineFromPosition(editor.selection().mainCaret().position()), 1)
        << "the caret follows into the view";
    editor.sendMessage(2343, QVariant(), QVariant());
    EXPECT_EQ(editor.topDisplayLine(), 0);
}

TEST_F(MotionFixture, FixedWidthCaretsWalkThroughTheDigitsOfACell)
{
    load("|ab");
    editor.applyContentKind(Editor::BinaryContent);
    // Both assertions guard the steps below, which count on two digits in a cell.
    ASSERT_TRUE(editor.hexMode());
    ASSERT_EQ(editor.hexDigits(), 2);
    ViMotionEngine& engine = editor.motionEngine();
    // In this mode the second number of a position is the digit inside the cell, not virtual space
    // past a line end. Two steps right go from (0, 0) over (0, 1) to (1, 0), the first digit of
    // the next byte.
    SelectionPosition p(0);
    p = engine.moveBy(p, MotionUnit::Char, 1, true);
    EXPECT_EQ(p, SelectionPosition(0, 1));
    p = engine.moveBy(p, MotionUnit::Char, 1, true);
    EXPECT_EQ(p, SelectionPosition(1, 0));
    p = engine.moveBy(p, MotionUnit::Char, -1, true);
    EXPECT_EQ(p, SelectionPosition(0, 1)) << "back from the first digit to the last digit of the cell before";
    // Word units mean nothing to bytes.
    EXPECT_EQ(engine.moveBy(SelectionPosition(0), MotionUnit::WordStart, 1, true), SelectionPosition(0));
}

} // namespace test_MotionEngineTest
