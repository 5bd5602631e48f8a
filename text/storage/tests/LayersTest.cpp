/*
 * Checks how per-character attributes, per-character times and per-line state bytes keep their
 * values when text or lines are inserted, removed or replaced. The two text layers take a host
 * pointer and a length, and a recording host stands in for the editor so that their range
 * notifications can be inspected. Each layer is filled first, then told of an edit as a position,
 * an inserted length and a removed length, and read back at the shifted positions. The line-state
 * tests need no host; they compare the plain and run-based forms of one array.
 */
#include "text/storage/AttributeLayer.h"
#include "text/storage/LineStateFlags.h"
#include "text/storage/StorageHost.h"
#include "text/storage/TimestampLayer.h"

#include <gtest/gtest.h>

#include <QDateTime>

namespace test_LayersTest {

namespace {
// Returns null for the markers, margin texts and line states, so a layer under test works with no
// sibling stores. Only the notifications are kept.
struct RecordingHost : StorageHost {
    LineMarkers* lineMarkers() override { return nullptr; }
    MarginTexts* marginTexts() override { return nullptr; }
    LineStateFlags* lineStates() override { return nullptr; }
    bool recordsUndo() const override { return true; }
    bool snapshotsSuppressed() const override { return false; }
    void notifyRange(int type, int64_t start, int64_t end) override { events.push_back({type, start, end}); }
    QString dateFormat(int) const override { return QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"); }
    // Holds type, start and end in call order; the end is exclusive, so filling 10 characters from
    // 5 records 5 and 15.
    std::vector<std::tuple<int, int64_t, int64_t>> events;
};
} // namespace

TEST(AttributeLayer, ReplacedTextCarriesNoAttribute)
{
    RecordingHost host;
    AttributeLayer layer(&host, 20);
    EXPECT_TRUE(layer.fillRange(5, 0xABC, 10));
    ASSERT_EQ(host.events.size(), 1u);
    EXPECT_EQ(host.events[0], std::make_tuple(1035, int64_t(5), int64_t(15)));
    // Filling with the value already there reports no change.
    EXPECT_FALSE(layer.fillRange(5, 0xABC, 10));
    // The length goes 20 - 3 + 5 = 22. The attributed run 5 to 15 keeps its first character, and
    // its tail, once 9 to 15, now starts at 11.
    layer.followChange(6, 5, 3); // three attributed characters become five
    EXPECT_EQ(layer.length(), 22);
    for (int64_t p = 6; p < 11; ++p)
        EXPECT_EQ(layer.valueAt(p), 0u) << p;
    EXPECT_EQ(layer.valueAt(5), 0xABCu);
    EXPECT_EQ(layer.valueAt(11), 0xABCu);
}

// A host that rewrites attributed text sends the attributes again, and the
// underline colours only where they still are: what was there goes with them.
TEST(AttributeLayer, UnderlineColoursSplitRunsAndGoWithTheAttributesOrTheText)
{
    RecordingHost host;
    AttributeLayer layer(&host, 20);
    layer.fillRange(0, 0x20, 20);
    layer.fillUnderlineRange(4, 0xF00, 4);
    layer.fillUnderlineRange(8, 0x0F0, 4);
    int64_t start = 0;
    int64_t end = 0;
    // The attribute is 0x20 throughout, so only the underline colours can end a run here: 8 to 12
    // is one colour, 12 to 20 has none.
    layer.runAround(9, &start, &end);
    EXPECT_EQ(std::make_pair(start, end), std::make_pair(int64_t(8), int64_t(12)));
    layer.runAround(15, &start, &end);
    EXPECT_EQ(std::make_pair(start, end), std::make_pair(int64_t(12), int64_t(20)));

    layer.followChange(0, 2, 0); // two characters in front
    EXPECT_EQ(layer.underlineAt(6), 0xF00u);
    EXPECT_EQ(layer.underlineAt(5), 0u);
    host.events.clear();
    // The attribute value is unchanged, yet the fill still notifies, because it clears the colour
    // at 6 to 10. The neighbouring colour from 10 on must survive.
    layer.fillRange(6, 0x20, 4); // the same attribute, sent again
    EXPECT_EQ(host.events.size(), 1u);
    EXPECT_EQ(layer.underlineAt(6), 0u);
    EXPECT_EQ(layer.underlineAt(10), 0x0F0u);
    layer.followChange(10, 1, 1); // a replaced character
    EXPECT_EQ(layer.underlineAt(10), 0u);
    EXPECT_EQ(layer.underlineAt(11), 0x0F0u);
}

TEST(TimestampLayer, LatestTimeOfTheRunsInARange)
{
    RecordingHost host;
    TimestampLayer layer(&host, 30);
    // Arguments are start, length and steps; a step counts 8 milliseconds, so 10, 30 and 20 steps
    // read back as 80, 240 and 160.
    layer.setSteps(0, 10, 10);
    layer.setSteps(10, 10, 30);
    layer.setSteps(20, 10, 20);
    // Bases are epoch times less the layer's age, so the test reads them back.
    layer.setFirstBase(1600000000000);
    layer.setSecondBase(1700000000000);
    const int64_t first = layer.firstBase();
    const int64_t second = layer.secondBase();
    ASSERT_LE(first, 1600000000000);
    // An empty range still answers with the run at its position.
    EXPECT_EQ(layer.latestTime(TimestampLayer::FirstBase, 0, 0), first + 80);
    // The range touches all three runs, and the middle one wins: the result is the largest time,
    // not the last run's.
    EXPECT_EQ(layer.latestTime(TimestampLayer::FirstBase, 5, 25), first + 240);
    // The end is exclusive, so the run starting at 10 with 240 is left out.
    EXPECT_EQ(layer.latestTime(TimestampLayer::FirstBase, 0, 10), first + 80);
    EXPECT_EQ(layer.latestTime(TimestampLayer::FirstBase, 22, 30), first + 160);
    EXPECT_EQ(layer.latestTime(TimestampLayer::SecondBase, 5, 25), second + 240);
    // The text shows the time to the millisecond, not just its year.
    EXPECT_EQ(layer.timestampText(TimestampLayer::SecondBase, 5, 25, 0),
              QDateTime::fromMSecsSinceEpoch(second + 240).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
    // Inserted text takes the time of the run it extends.
    layer.followChange(25, 4, 0);
    EXPECT_EQ(layer.length(), 34);
    EXPECT_EQ(layer.latestTime(TimestampLayer::FirstBase, 26, 29), first + 160);
    // With no base set there is no time to show, so the text is empty.
    TimestampLayer fresh(&host, 5);
    EXPECT_TRUE(fresh.timestampText(TimestampLayer::SecondBase, 0, 5, 0).isEmpty());
}

TEST(LineStateFlags, ConvertsToRunsAtTheThresholdKeepingValues)
{
    // Exactly at the threshold the array is still plain; the single insertion below takes it over
    // and converts it.
    LineStateArray array(LineStateArray::kConversionThreshold, 0);
    for (int64_t i = 0; i < 1000; ++i)
        array.setValue(i, static_cast<unsigned char>(i % 3));
    EXPECT_FALSE(array.isRunStore());
    array.insertEntries(500, 1, 9);
    EXPECT_TRUE(array.isRunStore());
    EXPECT_EQ(array.count(), LineStateArray::kConversionThreshold + 1);
    // Entries after the inserted 9 move up by one, so entry 501 holds what entry 500 held, 500 % 3
    // = 2.
    for (int64_t i = 0; i < 1001; ++i)
        EXPECT_EQ(array.valueAt(i), i == 500 ? 9 : (i < 500 ? i % 3 : (i - 1) % 3)) << i;
}

TEST(LineStateFlags, SetBitsAgreesInBothForms)
{
    LineStateArray plain(10, 1);
    LineStateArray runs(LineStateArray::kConversionThreshold + 1, 1);
    EXPECT_TRUE(plain.setBits(2, 6, 1, 3));
    EXPECT_TRUE(runs.setBits(2, 6, 1, 3));
    for (int64_t i = 0; i < 10; ++i)
        EXPECT_EQ(plain.valueAt(i), runs.valueAt(i)) << i;
    EXPECT_EQ(plain.valueAt(3), 6);
    // Repeating the same call changes nothing and says so.
    EXPECT_FALSE(plain.setBits(2, 6, 1, 3));
    LineStateFlags flags(5);
    flags.array().insertEntries(1, 4, 2);
    // Reset drops the inserted entries and leaves one, holding the default 5 given at
    // construction.
    flags.reset();
    EXPECT_EQ(flags.array().count(), 1);
    EXPECT_EQ(flags.array().valueAt(0), 5);
}

} // namespace test_LayersTest
