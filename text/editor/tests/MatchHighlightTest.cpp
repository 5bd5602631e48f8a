// Match highlighting through the document's scanners: which word at the caret
// is highlighted (and when nothing is), search results and their current
// match within the search scope, and the messages that carry the patterns.
#include "text/editor/tests/TestEditor.h"

#include "text/document/Document.h"
#include "text/document/DocumentRegex.h"
#include "text/document/MatchScanner.h"
#include "text/editor/SearchRequest.h"
#include "text/editor/Selection.h"

#include <QThreadPool>

#include <gtest/gtest.h>

#include <string>

namespace test_MatchHighlightTest {

namespace {

struct MatchHighlightFixture : ::testing::Test {
    void load(const std::string& text)
    {
        doc().replaceRange(0, static_cast<int64_t>(text.size()), text.data(), doc().length());
        editor.events.clear();
    }
    Document& doc() { return *editor.document(); }
    void caret(int64_t position) { editor.setSelection(SelectionPosition(position), SelectionPosition(position), 0); }
    // The matches of a slot once its scan is over; -1 while it has no pattern.
    int64_t matchesOf(int slot)
    {
        doc().threadPool()->waitForDone();
        MatchScanner* scanner = doc().matchScanner(slot);
        return scanner->hasPattern() ? scanner->matchCount(-1, -1, nullptr).first : -1;
    }
    std::shared_ptr<DeluxeRegex> regex(const char* pattern)
    {
        std::string error;
        return DocumentRegex::compile(pattern, false, doc().codecDescriptor(), &error);
    }

    TestEditor editor;
};

TEST_F(MatchHighlightFixture, TheWordAtTheCaretIsHighlightedOnlyWhenItIsAWholeSingleByteWord)
{
    const std::string longWord(200, 'w');
    // 0      7       15     22            36
    load("alpha  beta alpha na\xC3\xAFve alpha " + longWord + " beta\n");
    struct Case {
        int64_t caret;
        int64_t matches; // -1: nothing highlighted
    } cases[] = {
        {2, 3},      // inside "alpha"
        {0, 3},      // at its start
        {5, 3},      // at its end
        {6, -1},     // between two spaces
        {18, -1},    // "na" before a two-byte letter: not a whole word
        {22, -1},    // "ve" after it: not a whole word either
        {181, -1},   // 150 bytes into a 200-byte word: its start is out of reach
        {8, 2},      // "beta"
    };
    for (const Case& c : cases) {
        caret(c.caret);
        editor.highlightWordUnderCaret();
        EXPECT_EQ(matchesOf(0), c.matches) << c.caret;
    }
    // Two carets clear it.
    caret(2);
    editor.highlightWordUnderCaret();
    editor.addSelection(SelectionRange(SelectionPosition(9), SelectionPosition(9), 0));
    editor.highlightWordUnderCaret();
    EXPECT_EQ(matchesOf(0), -1);
}

TEST_F(MatchHighlightFixture, SwitchingWordHighlightingActsAtOnce)
{
    load("one two one\n");
    caret(1);
    editor.sendMessage(30067, true, QVariant());
    EXPECT_TRUE(editor.highlightsCaretWord());
    EXPECT_EQ(matchesOf(0), 2);
    editor.sendMessage(30067, false, QVariant());
    EXPECT_EQ(matchesOf(0), -1);
}

TEST_F(MatchHighlightFixture, SearchResultsCountTheCurrentMatchWithinTheScope)
{
    load("ab ab ab | ab ab\n");
    EXPECT_FALSE(editor.hasFoundMatches());
    editor.setSelection(SelectionPosition(3), SelectionPosition(5), 1);
    editor.sendMessage(20211, QVariant::fromValue(regex("ab")), false);
    doc().threadPool()->waitForDone();
    EXPECT_TRUE(editor.sendMessage(20217, QVariant(), QVariant()).toBool());
    EXPECT_FALSE(editor.sendMessage(20215, QVariant(), QVariant()).toBool());
    // Five matches, the selection on the second.
    EXPECT_EQ(editor.sendMessage(20216, QVariant(), QVariant()).toLongLong(), (int64_t(5) << 32) | 2);

    // In selection: only the matches inside the selected ranges count.
    editor.setSelection(SelectionPosition(0), SelectionPosition(8), 1);
    editor.highlightSearchResults(regex("a"), true);
    doc().threadPool()->waitForDone();
    EXPECT_EQ(editor.foundMatchAt() >> 32, 3);

    // A null pattern clears the results and the scope.
    editor.highlightSearchResults(nullptr, true);
    EXPECT_FALSE(editor.hasFoundMatches());
    EXPECT_TRUE(editor.searchScope().empty());
}

TEST_F(MatchHighlightFixture, MarksUseTheirOwnSlot)
{
    load("x y x y x\n");
    editor.sendMessage(20212, QVariant::fromValue(regex("x")), QVariant());
    EXPECT_EQ(matchesOf(1), 3);
    EXPECT_EQ(matchesOf(2), -1);
    editor.highlightMarks(nullptr);
    EXPECT_EQ(matchesOf(1), -1);
}

} // namespace

} // namespace test_MatchHighlightTest
