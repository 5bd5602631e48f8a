#include "RecordingWatcher.h"

#include "text/document/Document.h"

#include <gtest/gtest.h>

#include <new>

namespace test_ReplaceFailureTest {

// An allocation failure while an edit is being reported reaches the caller as
// the exception (never as a success), and the document takes later edits.
TEST(DocumentReplaceFailure, FailureReachesTheCallerAndLaterEditsStillApply)
{
    auto document = std::make_shared<Document>();
    RecordingWatcher watcher(document);
    document->insertString(0, "abc");
    int failures = 1;
    watcher.onChanged = [&failures](const ChangeRecord&) {
        if (failures-- > 0)
            throw std::bad_alloc();
    };

    EXPECT_THROW(document->insertString(3, "d"), std::bad_alloc);

    EXPECT_TRUE(document->insertString(0, "x"));
    EXPECT_TRUE(document->deleteChars(0, 1));
    EXPECT_TRUE(document->insertString(document->length(), "!"));
    EXPECT_EQ(document->textRange(0, -1), "abcd!");
}

} // namespace test_ReplaceFailureTest
