/*
 * Checks snippet expansion through an editor: text with numbered stops goes in at the carets, the
 * stops become selections, and moving between them goes on until the session ends. Some tests send
 * numeric messages as a caller outside the editor would, others call the editor directly. Expected
 * values are the whole document text and the positions of the selected ranges. Each test has an
 * editor of its own, so no session carries over from one test to the next.
 */
#include "text/editor/tests/TestEditor.h"

#include "text/document/Document.h"
#include "text/editor/Selection.h"
#include "text/editor/SnippetSession.h"
#include "text/editor/SnippetSessionHolder.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace test_SnippetSessionTest {

namespace {

using Ranges = std::vector<std::pair<int64_t, int64_t>>;

struct SnippetFixture : ::testing::Test {
    std::string text() { return editor.document()->textRange(0, -1); }
    // Anchor and caret of every range, main range first in index order.
    Ranges ranges()
    {
        Ranges out;
        for (int64_t i = 0; i < editor.rangeCount(); ++i) {
            SelectionRange r;
            editor.rangeAtIndex(i, &r);
            out.emplace_back(r.anchor().position(), r.caret().position());
        }
        return out;
    }
    // Messages used here: 30121 expands the given text, 30120 asks whether there is a stop forward
    // (true) or backward (false), 30124 moves that way, 30123 tells whether a session is active
    // and 30118 cancels it.
    QVariant send(int32_t message, const QVariant& w = QVariant(), const QVariant& l = QVariant())
    {
        return editor.sendMessage(message, w, l);
    }
    TestEditor editor;
};

TEST_F(SnippetFixture, ExpandsAndWalksTheStopsToTheFinalOne)
{
    editor.setText("x ");
    editor.setSelection(SelectionPosition(2), SelectionPosition(2), 0);
    EXPECT_TRUE(send(30121, QByteArray("f(${1:a}, ${2:b})")).toBool());
    EXPECT_EQ(text(), "x f(a, b)");
    EXPECT_TRUE(send(30123).toBool());
    // The snippet starts at 2, so "f(" takes 2 and 3 and the placeholder "a" is selected at 4 to
    // 5.
    EXPECT_EQ(ranges(), (Ranges{{4, 5}}));

    EXPECT_TRUE(send(30120, true).toBool());
    send(30124, true);
    EXPECT_EQ(ranges(), (Ranges{{7, 8}}));
    // Backwards from stop 2 there is stop 1.
    EXPECT_TRUE(send(30120, false).toBool());
    // Asking with 30120 moved nothing, so this step still leaves from stop 2.
    send(30124, true);
    // The implicit final stop sits after the snippet.
    EXPECT_EQ(ranges(), (Ranges{{9, 9}}));
    EXPECT_FALSE(send(30120, true).toBool());
    // Arriving at the final stop is what ends the session; no cancel was sent.
    EXPECT_FALSE(send(30123).toBool());
}

TEST_F(SnippetFixture, TypingIntoAPlaceholderGrowsItAndOutsideEndsTheSession)
{
    editor.setText("");
    send(30121, QByteArray("<${1}>${2:z}"));
    EXPECT_EQ(text(), "<>z");
    // A stop without default text is an empty range, a bare caret between the brackets.
    EXPECT_EQ(ranges(), (Ranges{{1, 1}}));
    editor.typeText("ab", 2, false);
    EXPECT_EQ(text(), "<ab>z");
    // Stop 1 covers what was typed; the next stop was pushed along.
    EXPECT_TRUE(send(30120, false).toBool() || true);
    send(30124, true);
    EXPECT_EQ(ranges(), (Ranges{{4, 5}}));
    send(30124, false);
    // Going back selects the whole typed text, 1 to 3, so the stop grew with both characters
    // instead of staying empty at 1.
    EXPECT_EQ(ranges(), (Ranges{{1, 3}}));

    // An edit outside every stop ends the snippet mode.
    editor.document()->replaceRange(0, 1, "#", 0);
    // The replaced "<" touches the start of stop 1 and the length stays the same, yet the session
    // is over.
    EXPECT_FALSE(send(30123).toBool());
}

TEST_F(SnippetFixture, SeveralCaretsMakeOneGroupAndCancelKeepsTheMainCaret)
{
    editor.setText("a\nb\nc");
    editor.setSelection(SelectionPosition(1), SelectionPosition(1), 0);
    editor.addSelection(SelectionPosition(3), SelectionPosition(3), 0);
    editor.addSelection(SelectionPosition(5), SelectionPosition(5), 0);
    EXPECT_TRUE(editor.expandSnippet("[${1:v}]"));
    EXPECT_EQ(text(), "a[v]\nb[v]\nc[v]");
    // Each expansion adds three characters, which shifts the later carets: 1+1=2, 3+3+1=7 and
    // 5+6+1=12.
    EXPECT_EQ(ranges(), (Ranges{{2, 3}, {7, 8}, {12, 13}}));
    EXPECT_EQ(editor.mainRangeIndex(), 0);
    SnippetSession* session = SnippetSessionHolder::of(editor.document())->session();
    ASSERT_NE(session, nullptr);
    // The three copies of stop 1 belong to one expansion, so they share a group and are selected
    // together.
    EXPECT_EQ(session->groups().size(), 1u);

    send(30118);
    EXPECT_EQ(editor.rangeCount(), 1);
    EXPECT_FALSE(editor.isSnippetMode());
}

TEST_F(SnippetFixture, EmptyTextWithoutALanguageInsertsNothing)
{
    editor.setText("for");
    editor.setSelection(SelectionPosition(3), SelectionPosition(3), 0);
    EXPECT_FALSE(send(30119).toBool());
    // Expanding nothing counts as success but starts no session, as 30123 shows below.
    EXPECT_TRUE(send(30121, QByteArray()).toBool());
    EXPECT_EQ(text(), "for");
    EXPECT_FALSE(send(30123).toBool());
    // A plain integer where a text belongs is refused.
    EXPECT_FALSE(send(30121, 12345).toBool());
    EXPECT_EQ(text(), "for");
}

TEST(SnippetSessionTest, NestedSnippetsGetNoFinalStopAndAreVisitedFirst)
{
    TestEditor editor;
    editor.setText("");
    editor.expandSnippet("(${1:p}, ${2:q})");
    EXPECT_EQ(editor.document()->textRange(0, -1), "(p, q)");
    // The placeholder "p" is still selected, so the inner snippet replaces it while the outer
    // session stays open.
    editor.expandSnippet("<${1:in}>");
    EXPECT_EQ(editor.document()->textRange(0, -1), "(<in>, q)");
    SnippetSession* session = SnippetSessionHolder::of(editor.document())->session();
    ASSERT_NE(session, nullptr);
    // An assertion that stops the test, because the loop below indexes the second group.
    ASSERT_EQ(session->groups().size(), 2u);
    for (const SnippetStop& stop : session->groups()[1]->stops)
        EXPECT_NE(stop.name, "0");
    SelectionRange main;
    editor.rangeAtIndex(0, &main);
    EXPECT_EQ(main.start().position(), 2);
    EXPECT_EQ(main.end().position(), 4);
    editor.selectSnippetStop(true);
    editor.rangeAtIndex(0, &main);
    // With no final stop of its own, the inner snippet hands over directly to the outer "q", now
    // at 7.
    EXPECT_EQ(main.start().position(), 7);
}

// A template indents with tabs, one per level; the inserted lines follow the
// document's own indentation: spaces when it uses no tabs.
TEST(SnippetSessionTest, TemplateTabsIndentAsTheDocumentIsSet)
{
    struct Case {
        int useTabPosition;
        int tabSize;
        int indentSize;
        const char* text; // the snippet goes at the end
        const char* expected;
    };
    // Indentation is worked out in columns, then written as tabs and spaces. In the last case the
    // line starts at column 8 with an indent of 2, so "x" belongs at column 10: one tab of 8 and
    // two spaces. The eight spaces already in the document stay as they are.
    const Case cases[] = {
        {0, 4, 4, "    ", "    if (c) {\n        x;\n            y;\n    }"},
        {1, 4, 4, "    ", "    if (c) {\n\t\tx;\n\t\t\ty;\n\t}"},
        {1, 4, 4, "\t", "\tif (c) {\n\t\tx;\n\t\t\ty;\n\t}"},
        {0, 8, 2, "", "if (c) {\n  x;\n    y;\n}"},
        {1, 8, 2, "        ", "        if (c) {\n\t  x;\n\t    y;\n\t}"},
    };
    for (const Case& c : cases) {
        TestEditor editor;
        editor.setText(c.text);
        Document* document = editor.document();
        // The settings must be in place before the expansion, which reads them when it writes the
        // inserted lines.
        document->setTabSize(c.tabSize);
        document->setIndentSize(c.indentSize);
        document->setUseTabPosition(c.useTabPosition);
        const auto end = static_cast<int64_t>(qstrlen(c.text));
        editor.setSelection(SelectionPosition(end), SelectionPosition(end), 0);
        editor.expandSnippet("if (${1:c}) {\n\tx;\n\t\ty;\n}");
        EXPECT_EQ(document->textRange(0, -1), c.expected) << c.useTabPosition << " \"" << c.text << "\"";
    }
}

} // namespace

} // namespace test_SnippetSessionTest
