/*
 * Exercises two per-line tables, one of markers found by handle or mask, one of margin texts with
 * their styles. Both grow only up to the highest line in use, and their entries must follow their
 * lines when lines are inserted or removed.
 */
#include "text/storage/LineMarkers.h"
#include "text/storage/MarginTexts.h"

#include <gtest/gtest.h>

namespace test_LineTablesTest {

TEST(LineMarkers, HandlesFindTheirLines)
{
    LineMarkers markers;
    markers.setLines(10);
    EXPECT_EQ(markers.addMarker(10, 1), -1);
    EXPECT_EQ(markers.addMarker(-1, 1), -1);
    const int32_t first = markers.addMarker(3, 1);
    EXPECT_EQ(first, 2);
    const int32_t second = markers.addMarker(3, 4);
    markers.addMarker(7, 4);
    EXPECT_EQ(markers.markerMask(3), (1 << 1) | (1 << 4));
    // The search includes its first line and runs forward: from 4 it meets the marker on 7, from 8
    // nothing.
    EXPECT_EQ(markers.markerNext(4, 1 << 4), 7);
    EXPECT_EQ(markers.markerNext(8, 1 << 4), -1);
    // Deleting by handle returns the line the marker was on, and the handle then finds no line.
    EXPECT_EQ(markers.deleteMarkerHandle(second), 3);
    EXPECT_EQ(markers.lineFromHandle(second), -1);
    EXPECT_TRUE(markers.deleteAllMarkers(4));
    EXPECT_EQ(markers.markerMask(7), 0);
    // Marker number -1 stands for whatever is on the line, so the next delete finds nothing left
    // and returns false.
    EXPECT_TRUE(markers.deleteMarker(3, -1, false));
    EXPECT_FALSE(markers.deleteMarker(3, 1, false));
    EXPECT_EQ(markers.lineFromHandle(first), -1);
}

TEST(LineMarkers, CountLinesPast32BitsAndKeepOnlyTheMarkedPart)
{
    LineMarkers markers;
    // Above 2147483647, the largest signed 32-bit value, so a narrower count would overflow.
    const int64_t lines = 3000000000;
    markers.setLines(lines);
    EXPECT_EQ(markers.lines(), lines);
    markers.addLines(-1);
    EXPECT_EQ(markers.lines(), lines - 1);
    markers.addLines(2);
    // A marker near the start of such a text costs slots up to its line only.
    const int32_t handle = markers.addMarker(5, 2);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(markers.tableLength(), 6);
    markers.insertLines(0, 2);
    EXPECT_EQ(markers.lineFromHandle(handle), 7);
    EXPECT_EQ(markers.markerNext(0, 1 << 2), 7);
    // Lines past the table have no markers; a slot past 32 bits cannot be made.
    EXPECT_EQ(markers.markerMask(lines - 5), 0);
    EXPECT_EQ(markers.addMarker(lines - 5, 1), -1);
    EXPECT_EQ(markers.addMarker(lines + 1, 1), -1);
}

TEST(MarginTexts, TextsMoveUpWithRemovedLines)
{
    MarginTexts texts;
    texts.setText(10, "ten\nlines");
    EXPECT_EQ(texts.tableLength(), 11);
    // One line feed inside the text makes two lines.
    EXPECT_EQ(texts.lineCount(10), 2);
    texts.setText(9, "nine");
    texts.removeLine(10); // the text of line 9 goes, line 10's moves up
    EXPECT_EQ(QByteArray(texts.text(9), texts.length(9)), QByteArray("ten\nlines"));
    EXPECT_EQ(texts.tableLength(), 10);

    // Styles set on a line without text leave its length at 0.
    texts.setStyles(2, nullptr);
    EXPECT_EQ(texts.length(2), 0);
    EXPECT_EQ(texts.style(2), MarginTexts::kPerCharacterStyles);
    texts.setText(2, "ab");
    // One style for each character of "ab", so index 1 is the style of the b.
    const unsigned char styles[] = {5, 6};
    texts.setStyles(2, styles);
    EXPECT_EQ(texts.styles(2)[1], 6);
    texts.setText(2, nullptr);
    EXPECT_EQ(texts.text(2), nullptr);
    EXPECT_EQ(texts.text(-1), nullptr);
}

} // namespace test_LineTablesTest
