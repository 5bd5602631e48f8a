#include "text/storage/LineMarkers.h"
#include "text/storage/MarginTexts.h"

#include <gtest/gtest.h>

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
    EXPECT_EQ(markers.markerNext(4, 1 << 4), 7);
    EXPECT_EQ(markers.markerNext(8, 1 << 4), -1);
    EXPECT_EQ(markers.deleteMarkerHandle(second), 3);
    EXPECT_EQ(markers.lineFromHandle(second), -1);
    EXPECT_TRUE(markers.deleteAllMarkers(4));
    EXPECT_EQ(markers.markerMask(7), 0);
    EXPECT_TRUE(markers.deleteMarker(3, -1, false));
    EXPECT_FALSE(markers.deleteMarker(3, 1, false));
    EXPECT_EQ(markers.lineFromHandle(first), -1);
}

TEST(MarginTexts, TextsMoveUpWithRemovedLines)
{
    MarginTexts texts;
    texts.setText(10, "ten\nlines");
    EXPECT_EQ(texts.tableLength(), 11);
    EXPECT_EQ(texts.lineCount(10), 2);
    texts.setText(9, "nine");
    texts.removeLine(10); // the text of line 9 goes, line 10's moves up
    EXPECT_EQ(QByteArray(texts.text(9), texts.length(9)), QByteArray("ten\nlines"));
    EXPECT_EQ(texts.tableLength(), 10);

    texts.setStyles(2, nullptr);
    EXPECT_EQ(texts.length(2), 0);
    EXPECT_EQ(texts.style(2), MarginTexts::kPerCharacterStyles);
    texts.setText(2, "ab");
    const unsigned char styles[] = {5, 6};
    texts.setStyles(2, styles);
    EXPECT_EQ(texts.styles(2)[1], 6);
    texts.setText(2, nullptr);
    EXPECT_EQ(texts.text(2), nullptr);
    EXPECT_EQ(texts.text(-1), nullptr);
}
