/*
 * Drives UndoHistory through UndoTestDocument and compares the text, the history's position and
 * the stored records with what the same edits should leave. The current index names the last
 * applied entry and is one less than the number of applied entries, so expected states are looked
 * up at index + 1. In performUndoRedo false means undo and true redo. Changes made outside an
 * action leave no entry, which is how the tests fill a document before the action they examine.
 * Tests of large records start the next step at once, without waiting for the record.
 */
#include "StorageTestSupport.h"
#include "UndoTestDocument.h"

#include "text/storage/PackedDeltaReader.h"
#include "text/storage/PackedInteger.h"
#include "text/storage/StoredUndoRecord.h"
#include "text/storage/UndoAction.h"
#include "text/storage/UndoModel.h"
#include "text/storage/UndoReplayReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace test_UndoHistoryTest {

using namespace StorageTest;

namespace {
// Builds the expected bytes of one run in a packed stream: the value alone when it occurs once,
// otherwise the value, a zero byte and the count. Ten times the value 3 thus gives 3, 0, 10, each
// number packed.
QByteArray packedGroup(uint64_t value, uint64_t repeats)
{
    QByteArray bytes;
    appendPackedInteger(value, bytes);
    if (repeats > 1) {
        bytes.append('\0');
        appendPackedInteger(repeats, bytes);
    }
    return bytes;
}
} // namespace

// Random scripts of actions (inserts, deletes and replaces, large and small,
// across CR LF), undone all the way and redone all the way, then walked back
// and forth: every state comes back byte for byte with an exact line index.
TEST(UndoHistory, RandomScriptsUndoAndRedoExactly)
{
    // Both seeds are fixed, so a failing script comes back the same on the next run.
    std::mt19937 random(77);
    uint32_t seed = 12;
    UndoTestDocument document;
    // The first state is the text before any entry, so states[i] is the text after i entries.
    std::vector<QByteArray> states{document.contents()};
    // The state after each entry; a merged action replaces the last one.
    auto remember = [&] {
        // The first entry has index 0 and finds one state, so 0 + 1 == 1 adds a second. If the
        // next byte merges, the index stays 0 while there are two states, and the last one is
        // overwritten. An action that stored nothing also lands there and rewrites the same text.
        if (document.history.currentIndex() + 1 == static_cast<int32_t>(states.size()))
            states.push_back(document.contents());
        else
            states.back() = document.contents();
    };
    for (int action = 0; action < 250; ++action) {
        if (random() % 4 == 0) {
            // Typing, merged into runs where the rules allow.
            const int64_t at = random() % (document.text->length() + 1);
            // The limit is drawn anew on each pass; the first pass always runs because the limit
            // is at least 1.
            for (int i = 0; i < 1 + static_cast<int>(random() % 6); ++i) {
                document.type("ab \r\n."[random() % 6], std::min(at + i, document.text->length()));
                remember();
            }
        } else {
            document.history.beginAction(random() % 2 ? "Replace Text" : nullptr);
            for (int change = 0; change < 1 + static_cast<int>(random() % 5); ++change) {
                const int64_t length = document.text->length();
                const int64_t position = random() % (length + 1);
                // Usually at most 11 bytes, but up to 599 in every twentieth action, and capped so
                // that the range ends within the text.
                const int64_t deleted = random() % 2 ? std::min<int64_t>(random() % (action % 20 ? 12 : 600), length - position) : 0;
                // About one change in three inserts nothing; every twenty-fifth action may ask for
                // up to 899 bytes instead of 7.
                const QByteArray inserted = randomText(seed, random() % 3 ? static_cast<int>(random() % (action % 25 ? 8 : 900)) : 0);
                if (deleted || !inserted.isEmpty())
                    document.replaceRange(position, deleted, inserted);
                // A forward delete right after, at the end of the inserted text.
                if (random() % 5 == 0 && position + inserted.size() < document.text->length())
                    document.replaceRange(position + inserted.size(), 1, "");
            }
            // False forbids merging, so an action that changed something becomes an entry of its
            // own.
            document.history.endAction(false);
            remember();
        }
    }
    const int32_t entries = document.history.entryCount();
    // One state more than entries, for the text before the first of them.
    ASSERT_EQ(static_cast<size_t>(entries + 1), states.size());
    for (int32_t i = entries; i > 0; --i) {
        ASSERT_TRUE(document.performUndoRedo(false));
        ASSERT_TRUE(matches(*document.text, states[static_cast<size_t>(i - 1)], &document)) << "undo to " << i - 1;
    }
    EXPECT_FALSE(document.history.canUndo());
    for (int32_t i = 1; i <= entries; ++i) {
        ASSERT_TRUE(document.performUndoRedo(true));
        ASSERT_TRUE(matches(*document.text, states[static_cast<size_t>(i)], &document)) << "redo to " << i;
    }
    for (int step = 0; step < 300; ++step) {
        // The coin picks a direction, and the other one is taken when that end of the history is
        // reached. With everything undone, a draw for undo finds canUndo false and turns into a
        // redo, so a step can fail only through a fault in the replay.
        const bool redo = random() % 2 ? document.history.canRedo() : !document.history.canUndo();
        ASSERT_TRUE(document.performUndoRedo(redo));
        ASSERT_EQ(document.contents(), states[static_cast<size_t>(document.history.currentIndex() + 1)]) << step;
    }
}

TEST(UndoHistory, TypingMergesByWordsAndNeverAcrossASave)
{
    UndoTestDocument document;
    const char typed[] = "abc def";
    for (int i = 0; i < 7; ++i)
        document.type(typed[i], i);
    // The two entries are "abc" and " def": the space starts the second one, as the undo below
    // shows.
    EXPECT_EQ(document.history.entryCount(), 2);
    ASSERT_TRUE(document.performUndoRedo(false));
    EXPECT_EQ(document.contents(), QByteArray("abc"));
    // Brings back all seven bytes, so that the next byte can be typed at position 7.
    ASSERT_TRUE(document.performUndoRedo(true));

    document.type('\n', 7); // a line end never merges, nor does what follows it
    document.type('x', 8);
    EXPECT_EQ(document.history.entryCount(), 4);
    // The current index is 3 here, the entry of the x. Without the save the y could merge into
    // that entry, and the saved text could no longer be reached by undoing.
    document.history.setSavePoint();
    document.type('y', 9);
    EXPECT_EQ(document.history.entryCount(), 5);
    EXPECT_EQ(document.history.compareWithSavePoint(false), 1);

    // Undo to the save point, type: the cut-off entry goes, the save point stays.
    document.performUndoRedo(false);
    EXPECT_EQ(document.history.compareWithSavePoint(false), 0);
    // Cuts off the y at index 4 and takes its place, so the count stays 5 and the save point at
    // index 3 is untouched.
    document.type('z', 9);
    EXPECT_EQ(document.history.entryCount(), 5);
    EXPECT_EQ(document.history.savePoint(), 3);
    // A save point in the cut-off part is lost.
    document.performUndoRedo(false);
    document.performUndoRedo(false);
    // Two undos have gone back to index 2, so this byte cuts off index 3, the saved one. The new
    // entry takes that same index, which must not make it pass for the saved text.
    document.type('w', 8);
    EXPECT_EQ(document.history.savePoint(), UndoHistory::kUnreachableSavePoint);
    EXPECT_NE(document.history.compareWithSavePoint(false), 0);
}

// The saved text is gone once a new edit cuts it off, or once an edit goes
// past a history that does not collect: no state reached afterwards, not even
// "everything undone", may read as saved until the next save.
TEST(UndoHistory, NoStateReadsAsSavedOnceTheSavedTextIsOutOfReach)
{
    {
        UndoTestDocument document;
        document.type('a', 0);
        document.type('\n', 1);
        document.history.setSavePoint();
        ASSERT_TRUE(document.performUndoRedo(false));
        ASSERT_TRUE(document.performUndoRedo(false));
        // The save was at index 1 with the text "a" and a line end. Both entries are undone, so
        // this new entry at index 0 cuts the saved one off.
        document.type('b', 0);
        EXPECT_NE(document.history.compareWithSavePoint(false), 0) << "b";
        ASSERT_TRUE(document.performUndoRedo(false));
        EXPECT_EQ(document.contents(), QByteArray());
        EXPECT_NE(document.history.compareWithSavePoint(false), 0) << "everything undone";
        document.history.setSavePoint();
        EXPECT_EQ(document.history.compareWithSavePoint(false), 0) << "saved again";
    }
    {
        UndoTestDocument document;
        document.type('a', 0);
        document.history.setSavePoint();
        document.history.setCollecting(false);
        document.history.beginAction("Insert Text");
        // Recorded nowhere, so the index stays where the save was made although the text is now
        // "ab". The index alone can't tell the two apart.
        document.replaceRange(1, 0, "b");
        document.history.endAction(false);
        EXPECT_EQ(document.history.entryCount(), 1) << "nothing recorded";
        EXPECT_NE(document.history.compareWithSavePoint(true), 0) << "edited without collecting";
        document.history.setCollecting(true);
        // Takes away the a at position 0 and leaves the b, a text that was never saved.
        ASSERT_TRUE(document.performUndoRedo(false));
        EXPECT_NE(document.history.compareWithSavePoint(true), 0) << "undone past the uncollected edit";
        document.history.setSavePoint();
        EXPECT_EQ(document.history.compareWithSavePoint(true), 0) << "saved again";
    }
}

TEST(UndoHistory, FirstNonEmptyNameWinsAndEmptyActionsLeaveNothing)
{
    UndoTestDocument document;
    // Four nested actions with a null, an empty and two real names; the first name that is not
    // empty is kept for the whole group.
    document.history.beginAction(nullptr);
    document.history.beginAction("");
    document.history.beginAction("Outer Name");
    document.history.beginAction("Inner Name");
    document.replaceRange(0, 0, "text");
    document.history.endAction(false);
    document.history.endAction(false);
    // Two of the four levels are still open, and only the outermost end stores the entry.
    EXPECT_EQ(document.history.entryCount(), 0); // inner ends store nothing
    document.history.endAction(false);
    document.history.endAction(false);
    ASSERT_EQ(document.history.entryCount(), 1);
    EXPECT_EQ(UndoHistory::nameOf(static_cast<int>(document.history.entry(0).nameId())), QByteArray("Outer Name"));

    // Leaves one redoable entry, which the empty action that follows must not cut off.
    document.performUndoRedo(false);
    document.history.beginAction("Nothing");
    document.history.endAction(false);
    EXPECT_TRUE(document.history.canRedo()); // no redoable entry was cut off
    document.history.endAction(false);        // extra ends are ignored

    document.history.setCollecting(false);
    document.replaceRange(0, 0, "x");
    EXPECT_EQ(document.history.entryCount(), 1);

    // True asks for the redo side, where the undone entry now stands.
    const std::unique_ptr<UndoModel> model = document.history.undoModel(true);
    ASSERT_EQ(model->rowCount(), 1);
    EXPECT_EQ(model->nameAt(0), QByteArray("Outer Name"));
    EXPECT_GE(model->timeAt(0).toMSecsSinceEpoch(), UndoHistory::baseTime());
}

TEST(UndoHistory, SelectionsComeBackWithTheirSide)
{
    UndoTestDocument document;
    document.selection = "before";
    document.history.beginAction("Insert Text");
    document.replaceRange(0, 0, "hello");
    // Changed while the action is open, so the selection taken at its start differs from the one
    // taken at its end. Undo must bring back the first and redo the second.
    document.selection = "after";
    document.history.endAction(false);
    document.performUndoRedo(false);
    EXPECT_EQ(document.restoredSelection, QByteArray("before"));
    document.performUndoRedo(true);
    EXPECT_EQ(document.restoredSelection, QByteArray("after"));
}

TEST(UndoRecord, OneTypedByteIsSeventeenBytes)
{
    UndoTestDocument document;
    // An empty selection keeps its bytes out of the record's size.
    document.selection.clear();
    document.states.setBits(0, LineStateFlags::ChangedSinceSave, 0, 1); // no line to record
    document.history.beginAction(nullptr);
    document.replaceRange(0, 0, "a");
    document.history.endAction(false);
    const StoredUndoRecord& record = document.history.entry(0);
    EXPECT_FALSE(record.isCompressed());
    // The sum is 5 preamble values, 8 sizes and 4 stream parts, one byte apiece, with no deleted
    // text to add.
    EXPECT_EQ(record.data.size(), 17);
}

TEST(UndoRecord, CompressedOnlyAbove80Bytes)
{
    // The two sides of the limit: 17 + 63 = 80 bytes stay plain, 17 + 64 = 81 are compressed.
    for (int deleted : {63, 64}) {
        UndoTestDocument document;
        document.selection.clear();
        document.replaceRange(0, 0, QByteArray(100, 'q'));
        document.history.beginAction(nullptr);
        document.replaceRange(0, deleted, "");
        document.history.endAction(false);
        // 5 preamble values, 8 sizes, 4 one-byte stream parts and the deleted text.
        EXPECT_EQ(document.history.entry(0).isCompressed(), 17 + deleted > 80) << deleted;
        // Both forms must give the deleted bytes back, not just differ in the flag.
        document.performUndoRedo(false);
        EXPECT_EQ(document.contents(), QByteArray(100, 'q'));
    }
}

TEST(UndoRecord, EqualReplacementsPackIntoSingleGroups)
{
    UndoTestDocument document;
    // 110 bytes, so the last replacement, of 3 bytes at 100, still lies within the text.
    document.replaceRange(0, 0, QByteArray("0123456789").repeated(11));
    document.history.beginAction("Replace Text");
    for (int i = 1; i <= 10; ++i)
        document.replaceRange(i * 10, 3, "XYZ");
    document.history.endAction(false);
    // A copy, so that decoding does not work on the history's own entry.
    StoredUndoRecord record = document.history.entry(0);
    UndoAction action;
    ASSERT_TRUE(record.decode(action));
    // Positions are kept as distances from the one before: 10, 20 up to 100 become ten times 10,
    // which is a single group. The lengths are ten times 3 in the same way.
    EXPECT_EQ(action.positions.bytes(), packedGroup(foldSigned(10), 10));
    EXPECT_EQ(action.insertedLengths.bytes(), packedGroup(3, 10));
    EXPECT_EQ(action.deletedLengths.bytes(), packedGroup(3, 10));
    // All ten changes delete "012", so the bytes are stored once and each change points to offset
    // 0.
    EXPECT_EQ(action.textOffsets.bytes(), packedGroup(0, 10));
    EXPECT_EQ(action.deletedText, QByteArray("012"));
}

TEST(UndoRecord, AFailedDecompressionStopsTheReplayAndKeepsTheHistory)
{
    UndoTestDocument document;
    document.replaceRange(0, 0, QByteArray("some text that is long enough to be compressed\n").repeated(20));
    document.history.beginAction("Delete Text");
    document.replaceRange(0, 500, "");
    document.history.endAction(false);
    ASSERT_TRUE(document.history.entry(0).isCompressed());
    // Damage the stored bytes the way a bad memory or a bug would.
    StoredUndoRecord& stored = const_cast<StoredUndoRecord&>(document.history.entry(0));
    stored.data[stored.data.size() / 2] = static_cast<char>(stored.data[stored.data.size() / 2] ^ 0x55);
    stored.data.chop(3);
    const QByteArray damaged = stored.data;
    const QByteArray text = document.contents();
    // The replay stops before the first change reaches the text. The checks below want an error
    // message, the entry still counted as applied, its bytes still as damaged and marked
    // compressed, and the text unchanged.
    EXPECT_FALSE(document.performUndoRedo(false));
    EXPECT_FALSE(document.history.replayError().isEmpty());
    EXPECT_EQ(document.history.currentIndex(), 0);
    EXPECT_EQ(document.history.entry(0).data, damaged);
    EXPECT_TRUE(document.history.entry(0).isCompressed());
    EXPECT_EQ(document.contents(), text);
}

// An action over many megabytes (a sort of every line) is compressed on
// several threads: its frame must undo and redo as exactly as any other.
TEST(UndoRecord, AnActionOfManyMegabytesUndoesAndRedoesExactly)
{
    uint32_t seed = 12;
    // The deleted text alone is meant to pass the size from which compression uses threads, with a
    // mebibyte to spare.
    const QByteArray before = randomText(seed, static_cast<int>(StoredUndoRecord::kCompressOnThreadsFrom) + (1 << 20));
    QByteArray after = before;
    // Turns the bytes round, not the lines. The length stays the same, but a CR LF pair becomes LF
    // CR, so the line index changes as well.
    std::reverse(after.begin(), after.end());
    UndoTestDocument document;
    document.replaceRange(0, 0, before);
    document.history.beginAction("Reverse Lines");
    document.replaceRange(0, before.size(), after);
    document.history.endAction(false);
    ASSERT_TRUE(document.history.entry(0).isCompressed());
    ASSERT_TRUE(document.performUndoRedo(false));
    // Compared inside EXPECT_TRUE, because EXPECT_EQ would print megabytes of text on a failure.
    EXPECT_TRUE(document.contents() == before);
    ASSERT_TRUE(document.performUndoRedo(true));
    EXPECT_TRUE(document.contents() == after);
    EXPECT_TRUE(matches(*document.text, after));
}

// The record of a large action is made while editing goes on: an edit, an
// undo, a redo or a new branch that drops it may come before it is done.
TEST(UndoRecord, EditsAndReplaysWhileALargeRecordIsMadeStayExact)
{
    uint32_t seed = 21;
    const QByteArray before = randomText(seed, static_cast<int>(StoredUndoRecord::kCompressOnThreadsFrom) + 4096);
    QByteArray after = before;
    std::reverse(after.begin(), after.end());
    // Swaps the whole text in one action and returns as soon as it is ended, so the caller's next
    // step may come while the record is still being made.
    auto reverseAll = [&](UndoTestDocument& document) {
        document.history.beginAction("Reverse Lines");
        document.replaceRange(0, before.size(), after);
        document.history.endAction(false);
    };
    {
        // Typing at once after it, then undoing both.
        UndoTestDocument document;
        document.replaceRange(0, 0, before);
        reverseAll(document);
        document.type('x', 0);
        // Takes back only the x; the large action is its own entry and needs the second undo.
        ASSERT_TRUE(document.performUndoRedo(false));
        EXPECT_TRUE(document.contents() == after);
        ASSERT_TRUE(document.performUndoRedo(false));
        EXPECT_TRUE(document.contents() == before);
        ASSERT_TRUE(document.performUndoRedo(true));
        ASSERT_TRUE(document.performUndoRedo(true));
        EXPECT_TRUE(document.contents() == "x" + after);
        EXPECT_TRUE(matches(*document.text, "x" + after));
    }
    {
        // Undone, then a new edit drops the redo entry still being made.
        UndoTestDocument document;
        document.replaceRange(0, 0, before);
        reverseAll(document);
        ASSERT_TRUE(document.performUndoRedo(false));
        // Cuts off the undone large entry. The document then holds only the entry of the y, so one
        // undo brings back the first text and a second finds nothing.
        document.type('y', 3);
        EXPECT_FALSE(document.history.canRedo());
        ASSERT_TRUE(document.performUndoRedo(false));
        EXPECT_TRUE(document.contents() == before);
        EXPECT_FALSE(document.performUndoRedo(false));
        EXPECT_TRUE(document.contents() == before);
    }
    {
        // Undone and redone back to back, twice.
        UndoTestDocument document;
        document.replaceRange(0, 0, before);
        reverseAll(document);
        // The second round replays an entry that has already been through an undo and a redo.
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(document.performUndoRedo(false));
            EXPECT_TRUE(document.contents() == before) << round;
            ASSERT_TRUE(document.performUndoRedo(true));
            EXPECT_TRUE(document.contents() == after) << round;
        }
        // After the last redo the entry is back on the undo side, once, and in its compressed
        // form.
        EXPECT_EQ(document.history.listEntries(false).size(), 1u);
        EXPECT_TRUE(document.history.entry(0).isCompressed());
    }
    {
        // The history cleared before the record is done, as a text loaded
        // anew clears it: the next large action's record is whole.
        UndoTestDocument document;
        document.replaceRange(0, 0, before);
        reverseAll(document);
        // Clearing drops the entries but leaves the text reversed. The next action therefore goes
        // from after to before, and its undo must give after.
        document.history.clear();
        EXPECT_EQ(document.history.entryCount(), 0);
        document.history.beginAction("Reverse Lines");
        document.replaceRange(0, after.size(), before);
        document.history.endAction(false);
        ASSERT_TRUE(document.performUndoRedo(false));
        EXPECT_TRUE(document.contents() == after);
        EXPECT_TRUE(document.history.entry(0).isCompressed());
    }
    {
        // Closed before the record is done.
        UndoTestDocument document;
        document.replaceRange(0, 0, before);
        // The check is that leaving the scope ends cleanly. The history is declared after the text
        // in the document, so it is destroyed first, while the text still exists.
        reverseAll(document);
    }
}

// An undo takes the changes last to first, so the reader turns the order of the groups round when
// it is constructed, in the action's own streams and before an entry is read. The bytes within a
// group must keep their order: a value, zero and count read backwards would swap the value with
// the count.
TEST(UndoReplayReader, ReversesGroupsNotBytes)
{
    UndoTestDocument document;
    UndoAction action;
    // Three times 7 and then once 300, so the two groups differ in both value and layout.
    action.positions.setBytes(packedGroup(foldSigned(7), 3) + packedGroup(foldSigned(300), 1));
    UndoReplayReader reader(*document.text, action, false);
    EXPECT_EQ(action.positions.bytes(), packedGroup(foldSigned(300), 1) + packedGroup(foldSigned(7), 3));
}

TEST(UndoHistory, NamesThatRunOutAreReportedNotShared)
{
    // Names are shared by the whole process. These are taken first, so that the loop below can't
    // use up the ids that other tests need for them.
    for (const char* name : {"Insert Text", "Delete Text", "Replace Text", "Typing", "Outer Name", "Inner Name"})
        UndoHistory::nameId(name);
    int last = -1;
    // More names than there are ids; the loop leaves at the first refusal and keeps the last id
    // given out.
    for (int i = 0; i < 600; ++i) {
        const int id = UndoHistory::nameId("name " + QByteArray::number(i));
        if (id < 0)
            break;
        last = id;
    }
    EXPECT_EQ(last, 510);
    EXPECT_EQ(UndoHistory::nameId("one name too many"), -1);
    EXPECT_EQ(UndoHistory::nameId("Typing"), UndoHistory::nameId("Typing")); // known names still answer
    UndoTestDocument document;
    // False reports only the missing name. The action is open all the same, and its change is
    // recorded without a name instead of under another action's.
    EXPECT_FALSE(document.history.beginAction("one name too many"));
    document.replaceRange(0, 0, "x");
    document.history.endAction(false);
    EXPECT_EQ(document.history.entry(0).nameId(), UndoAction::kNoName);
}

TEST(UndoHistory, DroppingForAnUnrecordableChangeKeepsTheGroupAndUndoesOnlyWhatFollows)
{
    UndoTestDocument document;
    document.replaceRange(0, 0, "0123456789");
    document.history.setSavePoint();
    document.history.beginAction("Group");
    document.replaceRange(0, 0, "ab");
    // The change that could not be recorded: the history goes before it lands.
    document.history.dropForUnrecordableChange();
    document.history.setSuspended(true);
    // Removes "012345" from "ab0123456789" while recording is suspended, which leaves "ab6789".
    document.replaceRange(2, 6, "");
    document.history.setSuspended(false);
    document.replaceRange(0, 0, "x");
    document.history.endAction(false);
    EXPECT_EQ(document.contents(), QByteArray("xab6789"));
    ASSERT_EQ(document.history.entryCount(), 1);
    EXPECT_EQ(document.history.compareWithSavePoint(false), 1);
    ASSERT_TRUE(document.performUndoRedo(false));
    // Only the x is undone. The index is again the one at which the text was saved, yet the text
    // is not "0123456789", so the comparison must not give 0.
    EXPECT_EQ(document.contents(), QByteArray("ab6789"));
    EXPECT_FALSE(document.history.canUndo());
    EXPECT_EQ(document.history.compareWithSavePoint(false), 1) << "no undo reaches the saved text";
}

} // namespace test_UndoHistoryTest
