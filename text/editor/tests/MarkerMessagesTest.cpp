/*
 * Sends marker messages by number to a TestEditor and reads their effect from the ViewStyle that
 * the editor exposes by reference. The first test follows accepted symbols, XPM pictures and raw
 * pixels into the marker table and the largest marker height; the second shows that refused input
 * leaves markers as they were. Image messages depend on their order: width, height and scale are
 * stored first and take effect when the pixels arrive.
 */
#include "text/editor/tests/TestEditor.h"

#include "text/layout/ViewStyle.h"

#include <gtest/gtest.h>

namespace test_MarkerMessagesTest {

namespace {

const QByteArray kTallXpm = "/* XPM */ {\"2 3 1 1\", \"a c #FF0000\", \"aa\", \"aa\", \"aa\"};";

} // namespace

TEST(MarkerMessagesTest, SymbolsAndPicturesReachTheViewStyle)
{
    TestEditor editor;
    ViewStyle& style = editor.viewStyle();

    editor.sendMessage(2040, qlonglong(4), qlonglong(MarkerDefinition::SymbolBookmark));
    EXPECT_EQ(style.markers[4].symbol, MarkerDefinition::SymbolBookmark);
    EXPECT_EQ(editor.sendMessage(2529, qlonglong(4), QVariant()).toInt(), int(MarkerDefinition::SymbolBookmark));

    editor.sendMessage(2049, qlonglong(2), kTallXpm);
    EXPECT_EQ(style.markers[2].symbol, MarkerDefinition::SymbolPixmap);
    ASSERT_TRUE(style.markers[2].pixmap);
    EXPECT_EQ(style.markers[2].pixmap->width, 2);
    EXPECT_EQ(style.largestMarkerHeight, 3);

    // Width 2, height 5 and a scale in percent (200 becomes 2.0) must precede 2626, which carries
    // just the pixels: 2 * 5 * 4 = 40 bytes.
    editor.sendMessage(2624, 2.0, QVariant());
    editor.sendMessage(2625, 5.0, QVariant());
    editor.sendMessage(2651, 200.0f, QVariant());
    editor.sendMessage(2626, qlonglong(3), QByteArray(2 * 5 * 4, '\x40'));
    EXPECT_EQ(style.markers[3].symbol, MarkerDefinition::SymbolRgbaImage);
    ASSERT_TRUE(style.markers[3].image);
    EXPECT_EQ(style.markers[3].image->height, 5);
    EXPECT_FLOAT_EQ(style.markers[3].image->scale, 2.0f);
    EXPECT_EQ(style.largestMarkerHeight, 5);

    // No pixels: a blank image of the size last given.
    editor.sendMessage(2626, qlonglong(5), QVariant());
    ASSERT_TRUE(style.markers[5].image);
    EXPECT_EQ(style.markers[5].image->pixelBytes, QByteArray(40, '\0'));
}

TEST(MarkerMessagesTest, RefusedNumbersAndPicturesChangeNothing)
{
    TestEditor editor;
    ViewStyle& style = editor.viewStyle();
    editor.sendMessage(2040, qlonglong(32), qlonglong(MarkerDefinition::SymbolBookmark));
    editor.sendMessage(2040, qlonglong(-1), qlonglong(MarkerDefinition::SymbolBookmark));
    editor.sendMessage(2049, qlonglong(32), kTallXpm);
    editor.sendMessage(2626, qlonglong(32), QVariant());
    // SymbolCircle is what an untouched marker holds, so walking the whole table also catches a
    // refused number that was wrapped onto another marker.
    for (const MarkerDefinition& marker : style.markers) {
        EXPECT_EQ(marker.symbol, MarkerDefinition::SymbolCircle);
        EXPECT_FALSE(marker.pixmap);
        EXPECT_FALSE(marker.image);
    }
    EXPECT_EQ(editor.sendMessage(2529, qlonglong(32), QVariant()).toInt(), 0);

    // Bytes that do not make the announced image leave the marker alone.
    editor.sendMessage(2624, 4.0, QVariant());
    editor.sendMessage(2625, 4.0, QVariant());
    // A 4 by 4 image needs 4 * 4 * 4 = 64 bytes, so 63 is one short. The next attempt has the
    // right length but follows a scale of zero, and the marker still stays as it was.
    editor.sendMessage(2626, qlonglong(1), QByteArray(63, '\x01'));
    editor.sendMessage(2651, 0.0f, QVariant());
    editor.sendMessage(2626, qlonglong(1), QByteArray(64, '\x01'));
    EXPECT_EQ(style.markers[1].symbol, MarkerDefinition::SymbolCircle);
    EXPECT_FALSE(style.markers[1].image);

    // The lines form never crosses: text without the mark is an empty picture.
    editor.sendMessage(2049, qlonglong(6), QByteArray("2 1 1 1"));
    ASSERT_TRUE(style.markers[6].pixmap);
    EXPECT_TRUE(style.markers[6].pixmap->isEmpty());
}

} // namespace test_MarkerMessagesTest
