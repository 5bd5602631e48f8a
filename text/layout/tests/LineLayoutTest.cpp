/*
 * Checks how LineLayout fetches text and cuts it into styled runs, with LineLayoutTestHost giving
 * the answers. One test compares the text window with the document on both sides of a storage
 * split. The others call prepare for a range and then ensureRunAt, after which runStart, runEnd,
 * runKind and style describe the run that holds the position.
 */
#include "LineLayoutTestHost.h"

#include "text/layout/LineLayout.h"

#include <gtest/gtest.h>

namespace test_LineLayoutTest {

TEST(LineLayout, WindowIsTheStorageWhereContiguousAndAnExactCopyWhereSplit)
{
    LineLayoutTestHost host(std::string(4000, 'a'));
    Document* document = host.document();
    // An insertion in the middle leaves the storage split around its gap.
    document->insertString(2000, "XYZ");
    int64_t pieceStart = 0;
    int64_t pieceEnd = 0;
    // Reports the bounds of the contiguous piece that holds the first byte; pieceEnd is then the
    // split that the cases below straddle or touch.
    ASSERT_NE(document->rangePointer(0, 1, &pieceStart, &pieceEnd), nullptr);
    ASSERT_LT(pieceEnd, document->length()) << "the storage was expected to be split";

    struct Case {
        int64_t from;
        int64_t to;
        bool copied;
    };
    const Case cases[] = {
        {10, 20, false},
        {pieceEnd - 5, pieceEnd + 5, true},
        {pieceEnd - 1, pieceEnd + 1, true},
        {pieceEnd - 8, pieceEnd, false},
    };
    for (const Case& c : cases) {
        LineLayout layout(host, false);
        layout.ensureTextWindow(c.from, c.to);
        EXPECT_EQ(layout.ownsWindow(), c.copied) << c.from;
        ASSERT_LE(layout.windowStart(), c.from);
        ASSERT_GE(layout.windowEnd(), c.to);
        // A window straight onto the storage may reach past the range asked for, so exact bounds
        // are required only of a copy.
        if (c.copied) {
            EXPECT_EQ(layout.windowStart(), c.from);
            EXPECT_EQ(layout.windowEnd(), c.to);
        }
        EXPECT_EQ(std::string(layout.windowBytes(c.from), size_t(c.to - c.from)), document->textRange(c.from, c.to));
    }
}

TEST(LineLayout, BracketInsideAttributedRunIsItsOwnSegmentAndTheAttributeResumes)
{
    LineLayoutTestHost host("0123456789abcdef");
    Document* document = host.document();
    document->setAttributeRange(0, 10, 0x4);
    document->setAttributeRange(10, 4, 0x8);
    host.brackets = {{4, 5}};

    LineLayout layout(host, false);
    layout.prepare(0, 16);
    EXPECT_EQ(layout.segmentAt(3) & 0x3F, LineLayout::KindAttributed);
    EXPECT_EQ(layout.segmentAt(4) & 0x3F, LineLayout::KindBracket);
    EXPECT_EQ(layout.segmentAt(5) & 0x3F, LineLayout::KindAttributed);
    // Neighbouring attribute runs are kept apart by the counter bits.
    EXPECT_EQ(layout.segmentAt(10) & 0x3F, LineLayout::KindAttributed);
    EXPECT_NE(layout.segmentAt(9), layout.segmentAt(10));
    EXPECT_EQ(layout.segmentAt(15), 0);

    layout.ensureRunAt(4);
    EXPECT_EQ(layout.runStart(), 4);
    EXPECT_EQ(layout.runEnd(), 5);
    EXPECT_EQ(layout.style(), host.schemeStyle(QStringLiteral("pair.highlight")));
    // The bracket at 4 cuts the attribute run 0 to 10, so position 6 lies in a run that starts at
    // 5, not at 0.
    layout.ensureRunAt(6);
    EXPECT_EQ(layout.runStart(), 5);
    EXPECT_EQ(layout.runEnd(), 10);
    EXPECT_EQ(layout.style(), host.schemeStyle(QStringLiteral("attributed")));
}

TEST(LineLayout, HotSpotWithoutItsSchemeStyleUsesTheDefaultStyle)
{
    LineLayoutTestHost host("hot spot here");
    host.hot = {4, 8};
    LineLayout layout(host, true);
    layout.prepare(0, 13);
    layout.ensureRunAt(5);
    EXPECT_EQ(layout.runKind(), LineLayout::KindHotSpot);
    // The host registers no hot-spot style, so its schemeStyle falls back to text.default;
    // text.controlChar is registered and is found under its own name.
    EXPECT_EQ(layout.style(), host.schemeStyle(QStringLiteral("text.default")));
    EXPECT_EQ(layout.styleForKind(LineLayout::KindControl), host.schemeStyle(QStringLiteral("text.controlChar")));
}

} // namespace test_LineLayoutTest
