// Text objects around the carets, selected through key command 20191.
#include "text/editor/tests/MotionMarkedText.h"
#include "text/editor/tests/TestEditor.h"

#include "text/document/Document.h"
#include "text/editor/Selection.h"
#include "text/editor/ViMotionEngine.h"

#include <gtest/gtest.h>

#include <string>

namespace test_TextObjectTest {

namespace {

// The kind of object travels as the first message argument.
constexpr int32_t kSelectObject = 20191;

struct TextObjectFixture : ::testing::Test {
    void load(const std::string& marked)
    {
        // In the marked text '^' is the anchor and '|' the caret; a lone '|' means that both are
        // at the same place, which selects type 0 below instead of 1.
        const MotionMarkedText m = MotionMarkedText::parse(marked);
        editor.loadText(m.text);
        editor.setSelection(SelectionPosition(m.anchor), SelectionPosition(m.caret), m.anchor == m.caret ? 0 : 1);
    }
    Document& doc() { return *editor.document(); }
    std::string marked()
    {
        // Only the main range is marked, so a test with several carets has to read its ranges by
        // index.
        const SelectionRange r = editor.selection().mainRange();
        return MotionMarkedText::mark(doc().textRange(0, -1), r.anchor().position(), r.caret().position());
    }

    // GoogleTest builds a new fixture for each test, but the cases of a loop share this editor, so
    // load() sets both text and selection again.
    TestEditor editor;
};

} // namespace

TEST_F(TextObjectFixture, ObjectsAroundTheCaret)
{
    using E = ViMotionEngine;
    struct Case {
        const char* before;
        int32_t kind;
        const char* after;
    };
    // Text and selection are compared together, so a case also shows that the object command
    // leaves the text alone. A run of blanks counts as a word of its own. In the first indentation
    // case the block runs from 2 to 15: the empty line at 6 does not end it, the unindented "e" at
    // 15 does. CaretObject drops the selection and leaves the caret at 3.
    const Case cases[] = {
        {"one t|wo three", E::WordObject, "one ^two| three"},
        {"one two| three", E::WordObject, "one ^two| three"},
        {"a\n|  b", E::WordObject, "a\n^  |b"},
        {"a  |  b", E::WordObject, "a^    |b"},
        // A word that is already whole grows to the right.
        {"one ^two| three", E::WordObject, "one ^two |three"},
        {"x \xC3\xA9t|\xC3\xA9 y", E::WordObject, "x ^\xC3\xA9t\xC3\xA9| y"},
        {"ab\nc|d\nef", E::DocumentLinesObject, "ab\n^cd\n|ef"},
        {"ab\ncd\ne|f", E::DisplayLinesObject, "ab\ncd\n^ef|"},
        {"a^b\ncd\ne|f", E::DocumentLinesObject, "^ab\ncd\nef|"},
        {"ab\r\nc|d\r\nef", E::DisplayLinesObject, "ab\r\n^cd\r\n|ef"},
        // Indentation blocks take in blank lines and stop at a shallower line.
        {"a\n  b\n\n  |c\n  d\ne", E::IndentationObject, "a\n^  b\n\n  c\n  d\n|e"},
        {"a\n  b\n    |c\n  d", E::IndentationObject, "a\n  b\n^    c\n|  d"},
        {"a\n|\nb", E::IndentationObject, "a\n^\nb|"},
        // Paragraphs run from the paragraph position before to the one after.
        {"a\nb\n\nc\nd|\ne\n\nf", E::ParagraphObject, "a\nb\n\n^c\nd\ne\n|\nf"},
        {"a|\nb\n\nc", E::ParagraphObject, "^a\nb\n|\nc"},
        {"ab|c", E::DocumentObject, "^abc|"},
        {"a^bc|", E::CaretObject, "abc|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.before) + " kind " + std::to_string(c.kind));
        load(c.before);
        editor.sendMessage(kSelectObject, QVariant(c.kind), QVariant());
        EXPECT_EQ(marked(), c.after);
    }
}

TEST_F(TextObjectFixture, KindsWithoutAnObjectChangeNothing)
{
    // These calls go straight to the engine because its return value is part of the check; a
    // refused kind must also leave the caret between b and c.
    for (const int32_t kind : {0, 11, 255}) {
        load("ab|c");
        EXPECT_FALSE(editor.motionEngine().selectObject(kind)) << kind;
        EXPECT_EQ(marked(), "ab|c");
    }
    // Without language data there is no pair and no fold around the caret.
    load("(a|b)");
    EXPECT_FALSE(editor.motionEngine().selectObject(ViMotionEngine::PairObject));
    EXPECT_FALSE(editor.motionEngine().selectObject(ViMotionEngine::FoldObject));
    EXPECT_EQ(marked(), "(a|b)");
    // The kind is read from its low 8 bits.
    editor.sendMessage(kSelectObject, QVariant(0x100 | ViMotionEngine::DocumentObject), QVariant());
    // 0x100 lies above the low byte, so the kind is still DocumentObject and the range covers all
    // four characters, parentheses included.
    EXPECT_EQ(marked(), "^(ab)|");
}

TEST_F(TextObjectFixture, EveryRangeOfTheMainGroupGetsItsOwnObject)
{
    load("one |two three");
    // Position 9 is inside "three", which runs from 8 to 13, while the first caret at 4 touches
    // the start of "two", 4 to 7. Each caret grows to its own word and the two ranges stay apart.
    editor.addCaret(SelectionPosition(9), 0);
    EXPECT_TRUE(editor.motionEngine().selectObject(ViMotionEngine::WordObject));
    ASSERT_EQ(editor.selection().rangeCount(), 2);
    EXPECT_EQ(editor.selection().startAt(0).position(), 4);
    EXPECT_EQ(editor.selection().endAt(0).position(), 7);
    EXPECT_EQ(editor.selection().startAt(1).position(), 8);
    EXPECT_EQ(editor.selection().endAt(1).position(), 13);
}

} // namespace test_TextObjectTest
