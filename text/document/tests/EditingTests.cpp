/*
 * Checks how edits change a Document's text, undo history and save point, and what its watchers
 * hear of them. A typical test loads text through documentWith, attaches a RecordingWatcher,
 * edits, and compares the recorded calls, kept as strings in order, with the expected ones. The
 * event objects stay in documentEvents, where their fields can be read after the calls are taken.
 * Some events are sent only if setNotificationBits has asked for them, so a test that expects one
 * must set its bit before the edit.
 */
#include "RecordingWatcher.h"

#include "text/document/Document.h"
#include "text/document/SciEvents.h"
#include "text/document/UndoGroupGuard.h"
#include "text/storage/UndoHistory.h"

#include <gtest/gtest.h>

namespace test_EditingTests {

namespace {

// Widened before the shift, because bits 40 and 43 lie beyond a 32-bit int. The first lets event
// 1044 through, the second event 1047.
const uint64_t kTextChangeBit = uint64_t(1) << 40;
const uint64_t kReadOnlyBit = uint64_t(1) << 43;

std::shared_ptr<Document> documentWith(const std::string& text)
{
    // Loaded as a file is: unrecorded, so the document starts at its save point.
    auto document = std::make_shared<Document>();
    // Recording goes off before the chunk arrives, so the load makes no undo entry, and on again
    // before the caller's first edit.
    document->setUndoCollection(false);
    document->appendLoadedChunk(0, false, false, QByteArray::fromStdString(text), QByteArray());
    document->setUndoCollection(true);
    document->deleteUndoHistory();
    return document;
}

std::string textOf(const Document& document)
{
    return document.textRange(0, -1);
}

} // namespace

TEST(DocumentEditing, PrimitiveRefusesEveryChangeOutsideTheTextAndChangesNothing)
{
    struct Case {
        const char* name;
        int64_t position;
        int64_t insertLength;
        const char* text;
        int64_t deleteLength;
    };
    // The text has 10 bytes, so position 11 and a deletion of 5 from 7, ending at 12, fall outside
    // it. 5 + INT64_MAX overflows int64_t, so a bounds check cannot rest on that sum. The last
    // case lies inside the text but still returns false, since it neither inserts nor removes.
    const Case cases[] = {
        {"negative position", -1, 1, "x", 0},
        {"negative position with deletion", -3, 0, nullptr, 2},
        {"negative insert length", 2, -2, "x", 0},
        {"negative delete length", 2, 1, "x", -1},
        {"position past the end", 11, 1, "x", 0},
        {"deletion past the end", 7, 0, nullptr, 5},
        {"deletion that overflows", 5, 0, nullptr, INT64_MAX},
        {"huge position", INT64_MAX, 1, "x", 0},
        {"insertion without bytes", 3, 2, nullptr, 0},
        {"nothing to do", 3, 0, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto document = documentWith("0123456789");
        RecordingWatcher watcher(document);
        // With the bit set, a text change event sent by mistake would show up among the calls that
        // must be empty.
        document->setNotificationBits(kTextChangeBit);
        EXPECT_FALSE(document->replaceRange(c.position, c.insertLength, c.text, c.deleteLength));
        EXPECT_EQ(textOf(*document), "0123456789");
        EXPECT_FALSE(document->canUndo());
        EXPECT_TRUE(watcher.takeCalls().isEmpty());
        EXPECT_EQ(document->lineCount(), 1);
    }
}

TEST(DocumentEditing, ReadOnlyRefusalIsReportedOnceAndOnlyToListeners)
{
    auto document = documentWith("abc");
    RecordingWatcher watcher(document);
    document->setReadOnly(true);
    EXPECT_FALSE(document->insertString(1, "x"));
    EXPECT_TRUE(watcher.takeCalls().isEmpty());
    document->setNotificationBits(kReadOnlyBit);
    // A watcher that reacts to the refusal with another change is refused silently.
    int nestedTries = 0;
    // Starts true, so the false checked below can only come from the nested call.
    bool nestedResult = true;
    watcher.onDocumentEvent = [&](const QSharedPointer<QEvent>&) {
        ++nestedTries;
        nestedResult = document->insertString(0, "nested");
    };
    EXPECT_FALSE(document->deleteChars(0, 1));
    // A reported nested refusal would run this handler again from inside itself, so a single try
    // shows that it went unreported.
    EXPECT_EQ(nestedTries, 1);
    EXPECT_FALSE(nestedResult);
    EXPECT_EQ(watcher.takeCalls(), QStringList{"event 1047"});
    EXPECT_EQ(textOf(*document), "abc");
}

TEST(DocumentEditing, ChangeTooLargeForTheHistoryIsAppliedAndDropsTheHistoryFirst)
{
    auto document = documentWith("0123456789");
    RecordingWatcher watcher(document);
    document->setSavePoint();
    // An entry that an undo after the large change would replay at the wrong place.
    ASSERT_TRUE(document->insertString(0, "ab"));
    document->undoHistory()->setActionTextLimit(4);
    watcher.takeCalls();
    // Removes 6 bytes, over the limit of 4, so this step cannot be recorded: "ab0123456789"
    // becomes "ab6789".
    ASSERT_TRUE(document->deleteChars(2, 6));
    EXPECT_EQ(textOf(*document), "ab6789");
    EXPECT_FALSE(document->canUndo());
    EXPECT_TRUE(document->undoHistoryDropped());
    EXPECT_EQ(document->savePointRelation(false), 1) << "the dropped history must not look saved";
    const QStringList calls = watcher.takeCalls();
    EXPECT_EQ(calls.filter("event 1049").size(), 1);
    // indexOf gives -1 for a missing string, so this check also fails if the change was never
    // reported.
    EXPECT_LT(calls.indexOf("event 1049"), calls.indexOf("changed 2 +0 -6")) << "dropped before the change";
    // Later edits are recorded from the text as it now is.
    ASSERT_TRUE(document->insertString(0, "x"));
    // Just the "x" is counted; the entry for "ab" went with the dropped history.
    EXPECT_EQ(document->undoHistory()->entryCount(), 1);
    document->deleteUndoHistory();
    EXPECT_FALSE(document->undoHistoryDropped());
}

TEST(DocumentEditing, NotificationOrderOfOneInsertion)
{
    auto document = documentWith("");
    RecordingWatcher watcher(document);
    document->setNotificationBits(kTextChangeBit);
    ASSERT_TRUE(document->insertString(0, "abc"));
    const QStringList expected = {
        "group", "changed 0 +3 -0", "event 1044", "modified 0 +3 -0", "event 1046", "event 1034",
    };
    EXPECT_EQ(watcher.takeCalls(), expected);
    // The cast relies on event 1044 being the first document event, which holds only while
    // kTextChangeBit is set.
    auto* change = static_cast<SciTextChangeEvent*>(watcher.documentEvents[0].data());
    EXPECT_EQ(change->lines, 0);
    EXPECT_EQ(change->inserted, 3);
    EXPECT_EQ(UndoHistory::nameOf(document->undoHistory()->entry(0).nameId()), QByteArray("Insert Text"));
}

TEST(DocumentEditing, GroupCoalescesAdjacentChangesAndReportsOneSummary)
{
    auto document = documentWith("0123456789");
    RecordingWatcher watcher(document);
    document->setNotificationBits(kTextChangeBit);
    {
        // The guard closes the group in its destructor, so the block must end before the calls are
        // compared.
        UndoGroupGuard group(document.get(), "Typing", UndoGroupGuard::MayMerge);
        document->insertString(2, "a");
        document->insertString(3, "b");
        document->insertString(4, "\n");
        // The text is now "01ab\n23456789", and 10 is the place before the 7. That does not touch
        // the run from 2 to 5, so the run is reported as "modified 2 +3 -0" before this change is.
        document->insertString(10, "z");
        // A replacement in two steps: deletion at p, then insertion at p.
        document->deleteChars(12, 1);
        document->insertString(12, "XY");
    }
    // "changed" comes for each step, "modified" for each joined run, once a step falls elsewhere
    // or the group ends. The deletion and insertion at 12 join into +2 -1. Event 1044 comes once,
    // after the first step.
    const QStringList expected = {
        "group",
        "changed 2 +1 -0",
        "event 1044",
        "changed 3 +1 -0",
        "changed 4 +1 -0",
        "modified 2 +3 -0",
        "changed 10 +1 -0",
        "modified 10 +1 -0",
        "changed 12 +0 -1",
        "changed 12 +2 -0",
        "modified 12 +2 -1",
        "event 1046",
        "event 1034",
    };
    EXPECT_EQ(watcher.takeCalls(), expected);
    // Index 1 is event 1046, behind the one 1044. The runs insert 3 + 1 + 2 = 6 bytes and remove
    // 1, and the single "\n" takes the line count from 1 to 2.
    auto* summary = static_cast<SciTextMultiChangeEvent*>(watcher.documentEvents[1].data());
    EXPECT_EQ(summary->count, 6);
    EXPECT_EQ(summary->start, 2);
    EXPECT_EQ(summary->linesBefore, 1);
    EXPECT_EQ(summary->linesAfter, 2);
    EXPECT_EQ(summary->inserted, 6);
    EXPECT_EQ(summary->removed, 1);
    EXPECT_EQ(textOf(*document), "01ab\n23456z7XY9");
}

TEST(DocumentEditing, TextChangeEventsFollowTheMaskAndTheCoalesceSwitch)
{
    auto document = documentWith("");
    RecordingWatcher watcher(document);
    auto typeThree = [&] {
        UndoGroupGuard group(document.get(), "", UndoGroupGuard::MayMerge);
        document->insertString(0, "a");
        document->insertString(0, "b");
        document->insertString(0, "c");
    };
    auto count = [](const QStringList& calls, const QString& what) { return calls.filter(what).size(); };
    typeThree();
    QStringList calls = watcher.takeCalls();
    // Without the bit event 1044 is withheld, while the group's summary, 1046, still arrives.
    EXPECT_EQ(count(calls, "event 1044"), 0);
    EXPECT_EQ(count(calls, "event 1046"), 1);
    document->setNotificationBits(kTextChangeBit);
    document->setCoalesceTextChanges(false);
    typeThree();
    calls = watcher.takeCalls();
    // With coalescing off each of the three insertions sends its own 1044, where the six edits of
    // the group test shared one.
    EXPECT_EQ(count(calls, "event 1044"), 3);
}

TEST(DocumentEditing, WatcherCannotEditFromItsNotifications)
{
    auto document = documentWith("abc");
    RecordingWatcher watcher(document);
    bool nestedResult = true;
    // Runs while the insertion of "d" is still being reported. A nested edit that went through
    // would notify this handler again, and so on without end.
    watcher.onChanged = [&](const ChangeRecord&) { nestedResult = document->insertString(0, "nested"); };
    EXPECT_TRUE(document->insertString(3, "d"));
    EXPECT_FALSE(nestedResult);
    EXPECT_EQ(textOf(*document), "abcd");
}

TEST(DocumentEditing, LineFeedAfterLoneCarriageReturnJoinsIt)
{
    auto document = documentWith("a\rb");
    int64_t linesBefore = document->lineCount();
    EXPECT_EQ(linesBefore, 2);
    ChangeRecord seen;
    RecordingWatcher watcher(document);
    watcher.onChanged = [&](const ChangeRecord& change) { seen = change; };
    // Position 2 lies between the "\r" and the "b". The two characters become one CR LF line end,
    // so the delta is 0 and the count stays 2 although a line feed was added.
    document->insertString(2, "\n");
    EXPECT_TRUE(seen.joinsLineEnd);
    EXPECT_EQ(seen.lineDelta, 0);
    EXPECT_EQ(document->lineCount(), 2);
    EXPECT_EQ(document->lineText(1), QByteArray("b"));
}

TEST(DocumentEditing, SavePointIsReportedWhenLeftAndReached)
{
    auto document = documentWith("");
    RecordingWatcher watcher(document);
    document->setSavePoint();
    watcher.takeCalls();
    // Cleared as well as the calls, so that only events from the two insertions are counted.
    watcher.documentEvents.clear();
    document->insertString(0, "x");
    document->insertString(1, "y");
    int dirtyReports = 0;
    for (const auto& event : watcher.documentEvents) {
        // documentEvents mixes event classes and static_cast checks nothing, so the type has to be
        // tested first.
        if (int(event->type()) == SciEventType::SaveStateChange) {
            EXPECT_TRUE(static_cast<SciSaveStateChangeEvent*>(event.data())->dirty);
            ++dirtyReports;
        }
    }
    // Only "x" leaves the save point; "y" finds the text already unsaved and adds no report.
    EXPECT_EQ(dirtyReports, 1);
    // Forgetting the history does not make the changed text the saved one.
    watcher.documentEvents.clear();
    document->deleteUndoHistory();
    for (const auto& event : watcher.documentEvents)
        EXPECT_NE(int(event->type()), int(SciEventType::SaveStateChange));
    EXPECT_NE(document->savePointRelation(true), 0);
}

// A file loads without undo, into a text that may be read-only: it arrives
// whole and stays saved. Any other edit without undo is a change to save.
TEST(DocumentEditing, UnrecordedEditsLeaveTheSavePointAndLoadedChunksDoNot)
{
    auto document = std::make_shared<Document>();
    RecordingWatcher watcher(document);
    document->setReadOnly(true);
    document->setUndoCollection(false);
    EXPECT_TRUE(document->appendLoadedChunk(0, true, true, "one\n", QByteArray()));
    EXPECT_TRUE(document->appendLoadedChunk(4, true, true, "two\n", QByteArray()));
    EXPECT_EQ(textOf(*document), "one\ntwo\n");
    EXPECT_TRUE(document->isReadOnly());
    EXPECT_EQ(document->savePointRelation(true), 0);

    // Unlike a loaded chunk, insertString is refused on a read-only document, so the flag must
    // come off first. Undo collection stays off for the edit.
    document->setReadOnly(false);
    watcher.documentEvents.clear();
    EXPECT_TRUE(document->insertString(0, "x"));
    EXPECT_NE(document->savePointRelation(true), 0);
    std::vector<bool> reports;
    for (const auto& event : watcher.documentEvents) {
        if (int(event->type()) == SciEventType::SaveStateChange)
            reports.push_back(static_cast<SciSaveStateChangeEvent*>(event.data())->dirty);
    }
    EXPECT_EQ(reports, std::vector<bool>{true});
    document->setUndoCollection(true);
    document->deleteUndoHistory();
    EXPECT_NE(document->savePointRelation(true), 0) << "still not the file's text";
}

TEST(DocumentEditing, ActiveWatcherIsTheFocusedOneElseTheFirst)
{
    RecordingWatcher first;
    RecordingWatcher second;
    // Declared after the watchers and so destroyed before them: first is still attached then and
    // has to be alive to be told.
    Document document;
    EXPECT_EQ(document.activeWatcher(), nullptr);
    EXPECT_TRUE(document.addWatcher(&first));
    EXPECT_FALSE(document.addWatcher(&first));
    document.addWatcher(&second);
    EXPECT_EQ(document.activeWatcher(), &first);
    second.active = true;
    EXPECT_EQ(document.activeWatcher(), &second);
    EXPECT_TRUE(document.removeWatcher(&second));
    EXPECT_FALSE(document.removeWatcher(&second));
}

TEST(DocumentEditing, DestructionTellsRemainingWatchers)
{
    RecordingWatcher watcher;
    {
        // The block holds the only shared_ptr, so the document dies at its end while the watcher
        // lives on. Being watched must not keep a document alive.
        auto document = std::make_shared<Document>();
        document->addWatcher(&watcher);
        watcher.takeCalls();
    }
    EXPECT_EQ(watcher.takeCalls(), QStringList{"destroyed"});
}

} // namespace test_EditingTests
