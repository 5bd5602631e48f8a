// "Transpose Text" over characters, words and lines, through its key commands.
#include "text/editor/tests/TestEditor.h"

#include "text/document/Document.h"
#include "text/editor/Selection.h"

#include <gtest/gtest.h>

#include <string>

namespace test_TransposeTest {

namespace {

// The commands share one argument, a signed count: positive moves the piece towards the end of the
// text, negative towards the start.
constexpr int32_t kCharacters = 20182;
constexpr int32_t kWords = 20183;
constexpr int32_t kLines = 20184;

struct TransposeFixture : ::testing::Test {
    // Sets the text only; the tests place the selection themselves, since they check where it ends
    // up.
    void load(const std::string& text)
    {
        editor.loadText(text);
    }
    Document& doc() { return *editor.document(); }
    std::string text() { return doc().textRange(0, -1); }

    TestEditor editor;
};

} // namespace

TEST_F(TransposeFixture, PiecesChangePlacesAndTheSelectionFollowsItsText)
{
    struct Case {
        const char* name;
        int32_t message;
        const char* text;
        int64_t anchor;
        int64_t caret;
        int64_t count;
        const char* expected;
        int64_t anchorAfter;
        int64_t caretAfter;
    };
    // Expected positions are byte offsets of the moved piece. With "abcd" and the caret at 2,
    // forward moves b past c, so b is selected at 2 to 3; backward moves c before b and selects c
    // at 1 to 2. The text is "acbd" both times. A count of 2 swaps the first and third words and
    // leaves the second in the middle. A moved line keeps the offsets inside it: 2 to 3 in "bb"
    // becomes 4 to 5.
    const Case cases[] = {
        {"caret between b and c, forward", kCharacters, "abcd", 2, 2, 1, "acbd", 2, 3},
        {"caret between b and c, backward", kCharacters, "abcd", 2, 2, -1, "acbd", 1, 2},
        {"caret at the end, forward does nothing", kCharacters, "abcd", 4, 4, 1, "abcd", 4, 4},
        {"caret at the end, backward takes the last two", kCharacters, "abcd", 4, 4, -1, "abdc", 2, 3},
        {"a two-byte character moves whole", kCharacters, "a\xC3\xA9z", 3, 3, 1, "az\xC3\xA9", 2, 4},
        {"selected word with the next one", kWords, "foo bar", 0, 3, 1, "bar foo", 4, 7},
        {"first word with the third", kWords, "one two six", 0, 3, 2, "six two one", 8, 11},
        {"last word with the one before", kWords, "one two", 4, 7, -1, "two one", 0, 3},
        {"line 0 up does nothing", kLines, "a\nb\nc", 0, 0, -1, "a\nb\nc", 0, 0},
        {"last line down does nothing", kLines, "a\nb\nc", 4, 4, 1, "a\nb\nc", 4, 4},
        {"middle line down", kLines, "a\nbb\nc\n", 2, 3, 1, "a\nc\nbb\n", 4, 5},
        {"last line without line end up", kLines, "a\nb\nc", 4, 5, -1, "a\nc\nb", 2, 3},
        {"line above the last down", kLines, "a\nb\nc", 2, 2, 1, "a\nc\nb", 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load(c.text);
        editor.setSelection(SelectionPosition(c.anchor), SelectionPosition(c.caret), c.anchor == c.caret ? 0 : 1);
        editor.sendMessage(c.message, QVariant(static_cast<qlonglong>(c.count)), QVariant());
        EXPECT_EQ(text(), c.expected);
        EXPECT_EQ(editor.selection().anchorPositionAt(0), c.anchorAfter);
        EXPECT_EQ(editor.selection().caretPositionAt(0), c.caretAfter);
        // A case that changes nothing has no step to take back. In the others both pieces must
        // return with a single undo.
        if (text() != c.text) {
            editor.undo();
            EXPECT_EQ(text(), c.text) << "one undo step";
        }
    }
}

TEST_F(TransposeFixture, TwoBlocksMoveDownWithoutDisturbingEachOther)
{
    load("a1\na2\nx\nb1\nb2\ny\nz");
    editor.setSelection(SelectionPosition(0), SelectionPosition(5), 1);   // a1, a2
    editor.addSelection(SelectionPosition(8), SelectionPosition(13), 1);  // b1, b2
    // Each block trades places with the one line below it, x or y. Both x and y are two bytes long
    // with their line end, so the blocks go from 0 and 8 to 2 and 10.
    editor.sendMessage(kLines, QVariant(qlonglong(1)), QVariant());
    EXPECT_EQ(text(), "x\na1\na2\ny\nb1\nb2\nz");
    // Reading the text under each selection shows that it moved along with its block, without
    // fixing the offsets.
    EXPECT_EQ(doc().textRange(editor.selection().startAt(0).position(), editor.selection().endAt(0).position()),
              "a1\na2");
    EXPECT_EQ(doc().textRange(editor.selection().startAt(1).position(), editor.selection().endAt(1).position()),
              "b1\nb2");
}

} // namespace test_TransposeTest
