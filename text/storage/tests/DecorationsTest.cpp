/*
 * Checks two ways of marking text. Grep output with two-byte marker prefixes goes through
 * appendMarked and has to come out as plain text plus one kind per byte. Decoration layers over a
 * 40-byte host have to keep separate marks apart, follow length changes and refuse a fill once the
 * ids run out. The layer tests get a layer by name, fill it through DecorationLayers and read the
 * values back from its runs.
 */
#include "text/storage/CSuperBuffer32.h"
#include "text/storage/DecorationLayers.h"
#include "text/storage/GrepSnapshot.h"
#include "text/storage/RunStyles.h"
#include "text/storage/StorageHost.h"

#include <gtest/gtest.h>

namespace test_DecorationsTest {

namespace {
// Lets a test write the two-byte prefix ESC BS as a single '<', so "ab<" stands for four bytes.
QByteArray marked(const char* text)
{
    QByteArray bytes(text);
    bytes.replace("<", "\x1B\x08");
    return bytes;
}

std::vector<int> kinds(const GrepSnapshot& snapshot)
{
    std::vector<int> result;
    for (int i = 0; i < snapshot.text().size(); ++i)
        result.push_back(snapshot.kindAt(i));
    return result;
}

struct TextHost : StorageHost {
    // The text member is already constructed when this body runs, and the temporary array lives to
    // the end of the statement, so its pointer stays valid for both calls.
    TextHost() { text.applyChange(text.describeChange(0, QByteArray(40, 'x').constData(), 40, 0)); }
    LineMarkers* lineMarkers() override { return nullptr; }
    MarginTexts* marginTexts() override { return nullptr; }
    LineStateFlags* lineStates() override { return nullptr; }
    bool recordsUndo() const override { return false; }
    bool snapshotsSuppressed() const override { return false; }
    CSuperBufferBase* storage() const override { return const_cast<CSuperBuffer32*>(&text); }
    CSuperBuffer32 text{nullptr};
};
} // namespace

TEST(GrepSnapshot, MarkersBecomeHighlights)
{
    // A prefix followed by 0, 1, 2 or 3 vanishes from the text, while <7 and a prefix at the very
    // end stay as bytes. In the fourth row the later <0 stays too, which gives ten bytes of kind
    // 0.
    const struct {
        const char* input;
        QByteArray text;
        std::vector<int> kinds;
    } cases[] = {
        {"abc<1def<0ghi", "abcdefghi", {0, 0, 0, 1, 1, 1, 0, 0, 0}},
        {"ab<2<0cd", "abcd", {0, 0, 0, 0}},
        {"ab<3cd", "abcd", {0, 0, 0, 0}},
        {"ab<7cd<0", marked("ab<7cd<0"), std::vector<int>(10, 0)},
        {"ab<", marked("ab<"), {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        GrepSnapshot snapshot;
        snapshot.appendMarked(marked(c.input));
        EXPECT_EQ(snapshot.text(), c.text) << c.input;
        EXPECT_EQ(kinds(snapshot), c.kinds) << c.input;
    }
    // Two appends share one snapshot. The <x leaves no bytes behind, and the 3 that opens the
    // second append has kind 0 although ab before it had kind 1.
    GrepSnapshot snapshot;
    snapshot.appendMarked(marked("12<1ab<x"));
    snapshot.appendMarked(marked("3<2c<x"));
    EXPECT_EQ(snapshot.text(), QByteArray("12ab3c"));
    EXPECT_EQ(kinds(snapshot), (std::vector<int>{0, 0, 1, 1, 0, 2}));
}

TEST(GrepSnapshot, SearchedBytesThatHoldMarkersLoseNothing)
{
    // The line ends in a bare prefix, directly before the real <1, so escaping must keep the two
    // from running together. Expected are 21 bytes of kind 0, 5 of kind 1 and 21 of kind 0.
    const QByteArray line = marked("a<1 tricky<0 line<");
    const QByteArray match = marked("x<2y");
    GrepSnapshot snapshot;
    snapshot.appendMarked(GrepSnapshot::escape(line) + marked("<1") + GrepSnapshot::escape(match) + marked("<0") +
                          GrepSnapshot::escape(line));
    EXPECT_EQ(snapshot.text(), line + match + line);
    std::vector<int> expected(static_cast<size_t>(line.size()), 0);
    expected.insert(expected.end(), static_cast<size_t>(match.size()), 1);
    expected.insert(expected.end(), static_cast<size_t>(line.size()), 0);
    EXPECT_EQ(kinds(snapshot), expected);
}

TEST(DecorationLayers, AdjacentEqualMarksStayApart)
{
    TextHost host;
    DecorationLayers decorations(&host);
    Uint32SkipRunStyles* find = decorations.layer("Find", true);
    EXPECT_EQ(decorations.layer("Find", true), find);
    EXPECT_EQ(find->length(), 40);
    // Both marks have the same style, name and text and meet at 15. Their values must still
    // differ, or the runs would merge and two matches would look like one.
    decorations.fillRange(find, 10, 5, 8, "grep.match", "");
    decorations.fillRange(find, 15, 5, 8, "grep.match", "");
    EXPECT_NE(find->valueAt(12), find->valueAt(17));
    EXPECT_EQ(decorations.layerNameOfValue(find->valueAt(12)), QByteArray("grep.match"));
    EXPECT_EQ(DecorationLayers::indicatorOfValue(find->valueAt(12)), 8u);
    decorations.fillRange(find, 12, 2, 8, "grep.match", "");
    EXPECT_EQ(find->runCount(), 6); // [0,10) [10,12) [12,14) [14,15) [15,20) [20,40)
    EXPECT_NE(find->valueAt(12), find->valueAt(11));
    EXPECT_NE(find->valueAt(12), find->valueAt(14));
    EXPECT_TRUE(decorations.textOfValue(find->valueAt(12)).isEmpty());

    decorations.applyLengthChange(11, 3); // typing inside a mark
    EXPECT_EQ(find->valueAt(11), 0u);
    EXPECT_NE(find->valueAt(10), 0u);
    EXPECT_NE(find->valueAt(14), 0u);
    // The host text is not changed, but the layer now spans 40 + 3 = 43, so this clears all of it
    // and leaves a single run.
    decorations.fillRange(find, 0, 43, 0, "", "");
    EXPECT_EQ(find->runCount(), 1);

    Uint32SkipRunStyles* inserted = decorations.layer("Diff", false);
    decorations.fillRange(inserted, 0, 3, 1, "text.inserted", "hover text");
    EXPECT_EQ(decorations.layerNameOfValue(inserted->valueAt(1)), QByteArray("text.inserted"));
    EXPECT_EQ(decorations.textOfValue(inserted->valueAt(1)), QByteArray("hover text"));
    // Find was created with true and goes; Diff was created with false and stays.
    decorations.removeDefaultLayers();
    ASSERT_EQ(decorations.paintOrder().size(), 1u);
    EXPECT_EQ(decorations.paintOrder().front(), inserted);
}

TEST(DecorationLayers, RunningOutOfIdsIsReported)
{
    TextHost host;
    DecorationLayers decorations(&host);
    Uint32SkipRunStyles* layer = decorations.layer("Mark", true);
    int refused = -1;
    // A false return ends the loop only when an error is set as well. The bound of 1100 lies above
    // the 1023 texts that fit, so the refusal is reached.
    for (int i = 0; i < 1100 && refused < 0; ++i)
        if (!decorations.fillRange(layer, 1, 1, 1, "style", "text " + QByteArray::number(i)) &&
            !decorations.error().isEmpty())
            refused = i;
    EXPECT_EQ(refused, 1023); // ids 1..1023 for texts, id 0 is the empty text
    // The refused fill must leave the old value in place: the last text accepted was number 1022.
    const uint32_t kept = layer->valueAt(1);
    EXPECT_EQ(decorations.textOfValue(kept), QByteArray("text 1022"));
}

} // namespace test_DecorationsTest
