// Insertion on behalf of scripts, loaders and the search results view.
#include "text/editor/tests/TestEditor.h"

#include "text/document/Document.h"
#include "text/editor/Selection.h"
#include "text/layout/ViewStyle.h"
#include "text/storage/DecorationLayers.h"
#include "text/storage/GrepSnapshot.h"
#include "text/storage/RunStyles.h"
#include "text/storage/UndoHistory.h"

#include <gtest/gtest.h>

#include <string>

namespace test_InsertionTest {

namespace {

struct InsertionFixture : ::testing::Test {
    void load(const std::string& text)
    {
        editor.loadText(text);
    }
    Document& doc() { return *editor.document(); }
    std::string text() { return doc().textRange(0, -1); }

    // GoogleTest builds a new fixture for each test, so no caret, text or undo entry carries over
    // from one test to the next.
    TestEditor editor;
};

} // namespace

TEST_F(InsertionFixture, AddTextWritesAtEveryCaretAsOneAction)
{
    load("a\nb\nc");
    // In "a\nb\nc" the offsets 1, 3 and 5 are the ends of the three lines, so each caret appends
    // to its own letter.
    editor.setSelection(SelectionPosition(1), SelectionPosition(1), 0);
    editor.addCaret(SelectionPosition(3), 0);
    editor.addCaret(SelectionPosition(5), 0);
    editor.sendMessage(2001, QByteArray("xy"), QVariant(2));
    EXPECT_EQ(text(), "axy\nbxy\ncxy");
    // A single undo has to take back all three insertions, which holds only if they were recorded
    // as one action.
    editor.undo();
    EXPECT_EQ(text(), "a\nb\nc");
}

TEST_F(InsertionFixture, AppendingKeepsALoneCaretAtTheStartAndOtherwiseFollowsTheText)
{
    load("");
    editor.setSelection(SelectionPosition(0), SelectionPosition(0), 0);
    editor.appendText(0, "abc", 3);
    EXPECT_EQ(editor.selection().caretPositionAt(0), 0);
    editor.sendMessage(2282, QByteArray("def"), QVariant(3));
    EXPECT_EQ(text(), "abcdef");
    // With the caret at 1, text put in at 0 pushes it along to 2. The empty document above is the
    // exception, where the caret at 0 stayed in front of the new text.
    editor.setSelection(SelectionPosition(1), SelectionPosition(1), 0);
    editor.appendText(0, "<", 1);
    EXPECT_EQ(text(), "<abcdef");
    EXPECT_EQ(editor.selection().caretPositionAt(0), 2);
    // Position -1 stands for the end of the text here, so "!" lands after the "f".
    editor.sendMessage(30021, QVariantList{qlonglong(-1), QByteArray("!"), true}, QVariant());
    EXPECT_EQ(text(), "<abcdef!");
}

TEST_F(InsertionFixture, GrepBlockMarksItsMatchesAndAnswersTheNextPosition)
{
    load(std::string(100, '.'));
    // The decoration styles the scheme gives "grep.match", "text.removed" and "text.inserted".
    editor.viewStyle().indicatorDecorations = {7, 11, 9};
    auto block = QSharedPointer<GrepSnapshot>::create();
    // "abc" plain, then "MATCH" highlighted as a match (kind 1).
    block->appendMarked(QByteArray("abc\x1b\x08" "1MATCH\x1b\x08" "0\n"));
    ASSERT_EQ(block->text(), QByteArray("abcMATCH\n"));
    // Position 100 is the end of the dots. The block's text without its marks is 9 bytes long, so
    // the reply is 109.
    const QVariant next = editor.sendMessage(30065, QVariant(qlonglong(100)), QVariant::fromValue(block));
    EXPECT_EQ(next.toLongLong(), 100 + block->text().size());
    Uint32SkipRunStyles* layer = doc().decorations()->layer(QByteArrayLiteral("Grep"), true);
    // The block starts at 100: "abc" covers 100 to 102, "MATCH" 103 to 107 and the line feed 108.
    // Both edges of the match are probed, and 7 is the first of the three decorations set above.
    EXPECT_EQ(DecorationLayers::indicatorOfValue(layer->valueAt(102)), 0u);
    EXPECT_EQ(DecorationLayers::indicatorOfValue(layer->valueAt(103)), 7u);
    EXPECT_EQ(DecorationLayers::indicatorOfValue(layer->valueAt(107)), 7u);
    EXPECT_EQ(layer->valueAt(108), 0u);
}

} // namespace test_InsertionTest
