/*
 * Tests the in-memory text storage by making edits and comparing the outcome with a plain
 * QByteArray model or with worked positions. Each test builds its own storage; those that look at
 * markers, margin texts or line states also give it a BasicStorageHost, the others pass null.
 * Together they cover line ends that edits split or join, refused changes, reads across the gap,
 * snapshots, memory use, and line data that moves with its text.
 */
#include "StorageTestSupport.h"

#include "text/storage/BasicStorageHost.h"
#include "text/storage/CSuperBuffer32.h"
#include "text/storage/LinePartition.h"
#include "text/storage/Snapshot.h"

#include <gtest/gtest.h>

#include <random>

namespace test_CSuperBuffer32Test {

using namespace StorageTest;

namespace {
// One edit: the text before it, the byte offset where it starts, the bytes it removes there and
// the bytes it puts in their place. The name appears in failure messages.
struct Edit {
    const char* name;
    QByteArray before;
    int64_t position;
    int64_t deleted;
    QByteArray inserted;
};
} // namespace

// The line-end cases: every CR, LF and CR LF that an edit makes, splits or joins.
TEST(CSuperBuffer32, LineIndexFollowsLineEndEdits)
{
    // In the first case, X between CR and LF turns one line end into two, so two lines become
    // three. In "CR and LF meet", removing XY joins two line ends into one pair, so three lines
    // become two. "Delete across lines" removes offsets 1 to 7 and leaves "a\ne".
    const Edit edits[] = {
        {"split CR LF", "A\r\nB", 2, 0, "X"},
        {"LF after lone CR", "A\rB", 2, 0, "\nC"},
        {"CR before LF", "AB\nC", 2, 0, "X\r"},
        {"CR and LF meet", "A\rXY\nB", 2, 2, ""},
        {"CR LF loses LF", "A\r\nB", 2, 1, ""},
        {"64 bytes, no line end", "ab\ncd", 1, 0, QByteArray(64, 'x')},
        {"65 bytes, no line end", "ab\ncd", 1, 0, QByteArray(65, 'x')},
        {"replace across a pair", "A\rXY\nB", 2, 2, "Z"},
        {"replace making a pair", "A\rXY\nB", 2, 3, "\n"},
        {"CR into a split pair", "A\r\nB", 2, 0, "\r"},
        {"LF into a split pair", "A\r\nB", 2, 0, "\nX"},
        {"delete the CR of a pair", "A\r\nB", 1, 1, ""},
        {"delete across lines", "a\nb\r\nc\rd\ne", 1, 7, ""},
        {"replace lines by lines", "a\nb\r\nc\rd\ne", 2, 5, "1\r2\n3\r\n"},
        {"insert at the start", "\nx", 0, 0, "\r"},
        {"append after CR", "x\r", 2, 0, "\n"},
    };
    for (const Edit& e : edits) {
        // A new host and storage for each case, so that no case inherits the index or the gap of
        // the one before.
        BasicStorageHost host;
        CSuperBuffer32 storage(&host);
        ASSERT_TRUE(edit(storage, 0, 0, e.before));
        ASSERT_TRUE(edit(storage, e.position, e.deleted, e.inserted)) << e.name;
        QByteArray expected = e.before;
        expected.replace(static_cast<int>(e.position), static_cast<int>(e.deleted), e.inserted);
        EXPECT_TRUE(matches(storage, expected, &host)) << e.name;
    }
}

TEST(CSuperBuffer32, RandomEditsKeepTheIndexExact)
{
    uint32_t seed = 2024;
    // The fixed seed repeats the same draws on each run, so a failing step can be reached again.
    std::mt19937 random(3);
    BasicStorageHost host;
    CSuperBuffer32 storage(&host);
    QByteArray model;
    for (int step = 0; step < 3000; ++step) {
        // The range includes the text's length, so some edits append.
        const int64_t position = model.isEmpty() ? 0 : random() % (model.size() + 1);
        // About a third of the steps ask for a deletion of 0 to 11 bytes, cut to what follows the
        // position; at the very end that leaves 0.
        const int64_t deleted = random() % 3 == 0 ? std::min<int64_t>(random() % 12, model.size() - position) : 0;
        // A quarter of the steps insert nothing, the others 0 to 5 bytes, or up to 199 on each
        // fiftieth step.
        const QByteArray text = randomText(seed, random() % 4 == 0 ? 0 : static_cast<int>(random() % (step % 50 == 0 ? 200 : 6)));
        if (deleted == 0 && text.isEmpty())
            continue;
        ASSERT_TRUE(edit(storage, position, deleted, text));
        model.replace(static_cast<int>(position), static_cast<int>(deleted), text);
        // Comparing everything after each edit would be slow. The last multiple of 20 is 2980, so
        // the check after the loop covers the edits that follow it.
        if (step % 20 == 0) {
            ASSERT_TRUE(matches(storage, model, &host)) << step;
        }
    }
    EXPECT_TRUE(matches(storage, model, &host));
}

TEST(CSuperBuffer32, LineQueries)
{
    CSuperBuffer32 storage(nullptr);
    // The lines start at 0, 4, 7 and 10. The last one is empty, because the text ends with a line
    // end at 8 and 9.
    edit(storage, 0, 0, "ab\r\ncd\ne\r\n");
    EXPECT_EQ(storage.lineCount(), 4);
    EXPECT_EQ(storage.lineEndLength(0), 2);
    EXPECT_EQ(storage.lineEndLength(1), 1);
    EXPECT_EQ(storage.lineEndLength(3), 0); // the last line, even after a line end
    EXPECT_EQ(storage.lineEndLength(-1), 0);
    EXPECT_EQ(storage.lineEnd(0), 2);
    EXPECT_EQ(storage.lineEnd(3), 10);
    EXPECT_EQ(storage.lineText(0, false), QByteArray("ab"));
    EXPECT_EQ(storage.lineText(0, true), QByteArray("ab\r\n"));
    EXPECT_EQ(storage.lineText(3, true), QByteArray());
    // A line number past the last one gives the text's length.
    EXPECT_EQ(storage.positionFromLine(99), 10);
}

TEST(CSuperBuffer32, LineIndexOffKeepsLinesButMarksTheChange)
{
    BasicStorageHost host;
    CSuperBuffer32 storage(&host);
    storage.setLineIndexEnabled(false);
    edit(storage, 0, 0, "a\nb\nc");
    // The text has two line ends, but with the index off they are not counted.
    EXPECT_EQ(storage.lineCount(), 1);
    EXPECT_EQ(storage.length(), 5);
    EXPECT_EQ(host.states.array().valueAt(0), 6);
}

TEST(CSuperBuffer32, BadChangesAreRefused)
{
    CSuperBuffer32 storage(nullptr);
    edit(storage, 0, 0, "hello");
    // The text is 5 bytes long, so position 6 lies past its end, and deleting 4 bytes at 2 asks
    // for one more than the 3 that are left.
    const struct {
        int64_t position, inserted, deleted;
    } cases[] = {{-1, 1, 0}, {6, 1, 0}, {2, 0, 4}, {2, -1, 0}, {2, 0, -1}, {0, int64_t(INT32_MAX), 0}};
    // Only 8 bytes stand behind each change, while the last case claims INT32_MAX of them: it has
    // to be refused by its numbers, before any byte is copied.
    const QByteArray text(8, 'x');
    for (const auto& c : cases) {
        TextChange change;
        change.position = c.position;
        change.insertedLength = c.inserted;
        change.deletedLength = c.deleted;
        change.inserted = text.constData();
        EXPECT_FALSE(storage.checkChange(change).isEmpty()) << c.position;
        // applyChange must refuse by itself too, not rely on callers asking checkChange first.
        EXPECT_FALSE(storage.applyChange(change));
    }
    EXPECT_EQ(contents(storage), QByteArray("hello"));
}

TEST(CSuperBuffer32, ByteAccessAroundTheGap)
{
    CSuperBuffer32 storage(nullptr);
    edit(storage, 0, 0, "0123456789abcdefghijklmnopqrstuvwxyz");
    edit(storage, 20, 0, "_"); // the gap now sits after position 20
    // Removing the underscore restores the 36 characters but leaves the gap at 20, which the
    // checks below depend on.
    edit(storage, 20, 1, "");
    int64_t start = 0, end = 0;
    // A range pointer covers the unbroken run around a position: 19 lies in the run before the
    // gap, 20 in the one after it.
    storage.rangePointer(19, &start, &end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 20);
    storage.rangePointer(20, &start, &end);
    EXPECT_EQ(start, 20);
    EXPECT_EQ(end, 36);
    // The position just past the text is still readable and holds a zero.
    EXPECT_EQ(*storage.rangePointer(36, &start, &end), 0);
    EXPECT_EQ(start, 36);
    // Bytes 10 to 25 lie on both sides of the gap, so the block has to be put together. At 31 only
    // five bytes are left and zeros fill the other eleven.
    EXPECT_EQ(QByteArray(storage.block16At(10), 16), QByteArray("abcdefghijklmnop"));
    EXPECT_EQ(QByteArray(storage.block16At(31), 16), QByteArray("vwxyz") + QByteArray(11, '\0'));
    EXPECT_TRUE(storage.matchesText("ghijklmn", 16, 24));
    // Only the last byte differs, and it lies behind the gap, so comparing just the part before
    // the gap would miss it.
    EXPECT_FALSE(storage.matchesText("ghijklmX", 16, 24));
    EXPECT_EQ(storage.charAt(-1), 0);
    EXPECT_EQ(storage.charAt(36), 0);
}

TEST(CSuperBuffer32, SnapshotsKeepTheirText)
{
    CSuperBuffer32 storage(nullptr);
    edit(storage, 0, 0, "0123456789abcdefghij");
    std::unique_ptr<Snapshot> snapshot = storage.createSnapshot();
    EXPECT_TRUE(storage.isShared());
    edit(storage, 5, 3, "XYZW");
    // The first edit after a snapshot separates the storage from the shared bytes; the snapshot
    // keeps the old ones.
    EXPECT_FALSE(storage.isShared());
    edit(storage, 0, 0, "+");
    EXPECT_EQ(snapshot->length(), 20);
    EXPECT_EQ(QByteArray(snapshot->rangePointer(0, 20), 20), QByteArray("0123456789abcdefghij"));
    EXPECT_EQ(contents(storage), QByteArray("+01234XYZW89abcdefghij"));
    // A range across the gap comes back as a zero-terminated copy.
    std::unique_ptr<Snapshot> second = storage.createSnapshot();
    const char* across = second->rangePointer(0, 22);
    // Built from the bare pointer, the QByteArray ends at the first zero, so equality also proves
    // that the copy is terminated right after its 22 bytes.
    EXPECT_EQ(QByteArray(across), contents(storage));
}

// A terminal's scrollback appends a refresh's lines and drops as many of its
// oldest: once settled it neither gives memory back nor grows again, yet a
// text that lost most of its bytes still gives them back.
TEST(CSuperBuffer32, ATextTrimmedAsFastAsItGrowsKeepsItsMemory)
{
    CSuperBuffer32 storage(nullptr);
    const QByteArray line = QByteArray("alpha bravo charlie delta echo foxtrot golf hotel india juliett\n");
    ASSERT_TRUE(edit(storage, 0, 0, line.repeated(100000)));
    int64_t settled = 0;
    QByteArray scrolled;
    for (int refresh = 0; refresh < 8; ++refresh) {
        // The line has 64 bytes. The appends cycle through 40,000, 55,000 and 70,000 lines plus
        // one digit, so refresh 2 is the first of the largest size.
        scrolled = QByteArray::number(refresh) + line.repeated(40000 + 15000 * (refresh % 3));
        ASSERT_TRUE(edit(storage, storage.length(), 0, scrolled));
        // Taken at the peak, before the trim, to show that later appends fit into the memory
        // already there.
        const int64_t grown = storage.allocatedBytes();
        ASSERT_TRUE(edit(storage, 0, scrolled.size(), ""));
        // By now the largest append has been seen, so no later refresh should need more room.
        if (refresh == 2)
            settled = storage.allocatedBytes();
        if (refresh > 2) {
            EXPECT_EQ(grown, settled) << refresh;
            EXPECT_EQ(storage.allocatedBytes(), settled) << refresh;
        }
    }
    EXPECT_EQ(storage.length(), line.size() * 100000);
    EXPECT_TRUE(contents(storage).endsWith(scrolled));

    // Keeps the first and the last 1,000 bytes; the limit below allows less than twice what
    // remains.
    ASSERT_TRUE(edit(storage, 1000, storage.length() - 2000, ""));
    EXPECT_LT(storage.allocatedBytes(), 4000);
    EXPECT_EQ(storage.length(), 2000);
}

TEST(CSuperBuffer32, MarkersAndMarginTextsFollowLines)
{
    BasicStorageHost host;
    CSuperBuffer32 storage(&host);
    EXPECT_EQ(host.markers.addMarker(0, 1), -1); // a fresh one-line document
    edit(storage, 0, 0, "l0\nl1\nl2\nl3\nl4\nl5\nl6\n");
    // The handle stays with its marker while the marker's line number changes.
    const int32_t four = host.markers.addMarker(4, 1);
    const int32_t five = host.markers.addMarker(5, 2);
    host.margins.setText(4, "four");
    host.margins.setText(5, "five");
    // Removing line 5 (joining it to line 4) keeps both markers on line 4, line 5's first.
    edit(storage, storage.positionFromLine(5) - 1, 1, "");
    EXPECT_EQ(host.markers.lineFromHandle(four), 4);
    EXPECT_EQ(host.markers.lineFromHandle(five), 4);
    EXPECT_EQ(host.markers.markersOf(4)->first()->handle, five);
    EXPECT_EQ(QByteArray(host.margins.text(4), host.margins.length(4)), QByteArray("five"));
    // Inserting a line end at the start of line 4 keeps its markers with its text.
    edit(storage, storage.positionFromLine(4), 0, "new\n");
    EXPECT_EQ(host.markers.lineFromHandle(four), 5);
    EXPECT_TRUE(matches(storage, contents(storage), &host));
}

} // namespace test_CSuperBuffer32Test
