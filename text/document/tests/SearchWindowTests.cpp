#include "text/document/Document.h"
#include "text/document/DocumentRegex.h"
#include "text/document/UndoGroupGuard.h"

#include <gtest/gtest.h>

#include <string>

namespace test_SearchWindowTests {

// The document keeps the run of text its last search read from; the edits
// below free or rewrite that run, and the next search must not read it.

namespace {

DocumentRegex::Regex compiled(const Document& document, const char* pattern)
{
    std::string error;
    DocumentRegex::Regex regex = DocumentRegex::compile(pattern, false, document.codecDescriptor(), &error);
    EXPECT_TRUE(regex) << error;
    return regex;
}

} // namespace

TEST(DocumentSearchWindow, SearchAfterTheTextWasReplacedWholeReadsTheNewText)
{
    for (bool huge : {false, true}) {
        Document document;
        if (huge)
            document.setStorageKind(true);
        document.insertString(0, std::string(4000, 'a') + " word here");
        const DocumentRegex::Regex regex = compiled(document, "w[a-z]+");
        ASSERT_EQ(document.searchPattern(document.length(), 0, document.length(), regex), 4001);
        ASSERT_EQ(document.matchPatternAt(4001, document.length(), regex), 4);

        // Deleting everything and inserting a larger text gives the storage
        // new memory; the old run is gone.
        document.deleteChars(0, document.length());
        document.insertString(0, "wx " + std::string(200000, 'b'));
        EXPECT_EQ(document.searchPattern(document.length(), 0, document.length(), regex), 0) << huge;
        EXPECT_EQ(document.matchPatternAt(0, document.length(), regex), 2) << huge;
        EXPECT_EQ(document.matchPatternAt(4001, document.length(), regex), -1) << huge;
    }
}

TEST(DocumentSearchWindow, SameLengthEditIsSeenByTheNextSearch)
{
    // A one-byte replacement can leave the run at the same address and size:
    // what the matcher learnt of that run (no CR in it) no longer holds. CR LF
    // is one line end, so "$" does not stand between its two bytes.
    Document document;
    document.insertString(0, "a \n");
    const DocumentRegex::Regex regex = compiled(document, "\\r$");
    ASSERT_EQ(document.matchPatternAt(1, document.length(), regex), -1);
    document.replaceRange(1, 1, "\r", 1);
    EXPECT_EQ(document.matchPatternAt(1, document.length(), regex), -1);
    EXPECT_EQ(document.searchPattern(document.length(), 0, document.length(), regex), -1);
    document.replaceRange(2, 1, "x", 1);
    EXPECT_EQ(document.matchPatternAt(1, document.length(), regex), -1);
    EXPECT_EQ(document.searchPattern(document.length(), 0, document.length(), regex), -1);
    // Undo replays through its own change flow.
    ASSERT_TRUE(document.performUndoStep(false, nullptr, false));
    EXPECT_EQ(document.matchPatternAt(1, document.length(), regex), -1) << document.textRange(0, 3);
}

TEST(DocumentSearchWindow, LastMatchStaysReadableWhenAnEditGroupOpens)
{
    // Replace all opens its undo group after the first match is found and
    // before it reads that match's end for the replacement; the match lies
    // past the first run of the text.
    Document document;
    document.insertString(0, std::string(300000, ' ') + "key=value\n");
    const DocumentRegex::Regex regex = compiled(document, "([a-z]+)=([a-z]+)");
    ASSERT_EQ(document.searchPattern(document.length(), 0, document.length(), regex), 300000);
    UndoGroupGuard group(&document, "Replace All", UndoGroupGuard::ShiftMode);
    EXPECT_EQ(DocumentRegex::matchEnd(document.matchContext()), 300009);
}

} // namespace test_SearchWindowTests
