/*
 * Pins the exact drawing calls a marker makes for its symbol, its level and an attached picture.
 * colouredMarker builds a marker with a distinct colour per role, and drawn paints it on a fresh
 * MarkerRecordingSurface and returns the recorded calls. The tests compare whole lists, so an
 * extra call, a missing one or a changed order fails. Expected coordinates follow from the cell's
 * size and the fixed 10-pixel character width of the surface.
 */
#include "text/layout/MarkerDefinition.h"

#include "MarkerRecordingSurface.h"

#include <QFont>

#include <gtest/gtest.h>

namespace test_MarkerSymbolTest {

namespace {

MarkerDefinition colouredMarker(int32_t symbol)
{
    // Four different colours, so an entry shows which field the drawing used. The symbol is set
    // directly and no picture is attached, which matters for the two picture symbols.
    MarkerDefinition marker;
    marker.symbol = symbol;
    marker.fore = QColor("#ff0000");
    marker.back = QColor("#00ff00");
    marker.highlightColour = QColor("#0000ff");
    marker.errorColour = QColor("#ffff00");
    return marker;
}

QStringList drawn(const MarkerDefinition& marker, Window::Rectangle cell = {0, 0, 16, 16}, int level = 0)
{
    MarkerRecordingSurface surface;
    // The 12 is the baseline offset from the cell's top, seen as "at 12" in the text entries.
    marker.draw(surface, cell, QFont(), level, 12);
    return surface.calls;
}

} // namespace

// A 16 × 16 cell at (0, 0): cx 7, cy 8, d2 6, d4 3, b 5, m 4.
TEST(MarkerSymbolTest, EverySymbolInASixteenPixelCell)
{
    const QString colours = " #ff0000/#00ff00";
    const QString fullBox = "fill 0,0,16,16 #00ff00";
    // The circle is cx ± d2 by cy ± d2: 7 - 6 = 1, 8 - 6 = 2, 7 + 6 = 13, 8 + 6 = 14. The minus
    // spans cx ± b and cy ± 1, so 2 to 12 and 7 to 9. Pixmap and RGBA symbols without a picture
    // fall back to the full box, as do 25, 9999 and -3, while 21 and 22 draw nothing.
    const struct {
        int32_t symbol;
        QStringList calls;
    } cases[] = {
        {MarkerDefinition::SymbolNone, {}},
        {MarkerDefinition::SymbolCircle, {"ellipse 1,2,13,14" + colours}},
        {MarkerDefinition::SymbolRoundedBox, {"roundRectangle 1,1,15,15" + colours}},
        {MarkerDefinition::SymbolArrowRight, {"polygon 4,2 4,14 10,8" + colours}},
        {MarkerDefinition::SymbolSmallBox, {"rectangle 1,3,15,13" + colours}},
        {MarkerDefinition::SymbolShortArrowRight, {"polygon 7,14 13,8 7,2 7,5 4,5 4,11 7,11 7,14" + colours}},
        {MarkerDefinition::SymbolArrowDown, {"polygon 1,5 13,5 7,11" + colours}},
        {MarkerDefinition::SymbolArrowUp, {"polygon 1,11 13,11 7,5" + colours}},
        {MarkerDefinition::SymbolMinus, {"polygon 2,7 12,7 12,9 2,9" + colours}},
        {MarkerDefinition::SymbolPlus, {"polygon 2,7 6,7 6,3 8,3 8,7 12,7 12,9 8,9 8,13 6,13 6,9 2,9" + colours}},
        {MarkerDefinition::SymbolLineUp, {"line 7,0 7,8 #ff0000 w1"}},
        {MarkerDefinition::SymbolLineDown, {"line 7,8 7,16 #ff0000 w1"}},
        {MarkerDefinition::SymbolLineRight, {"line 7,8 14,8 #ff0000 w1"}},
        {MarkerDefinition::SymbolBoxMinus, {"rectangle 1,2,14,15" + colours, "fill 3,8,12,9 #ff0000"}},
        {MarkerDefinition::SymbolBoxPlus,
         {"fill 1,2,14,15 #ff0000", "fill 7,4,8,13 #00ff00", "fill 3,8,12,9 #00ff00"}},
        {MarkerDefinition::SymbolLineBackground, {}},
        {MarkerDefinition::SymbolDots,
         {"fill 1,11,3,13 #ff0000", "fill 6,11,8,13 #ff0000", "fill 11,11,13,13 #ff0000"}},
        {MarkerDefinition::SymbolChevrons,
         {"line 5,8 0,3 #ff0000 w1", "line 5,8 0,13 #ff0000 w1", "line 9,8 4,3 #ff0000 w1",
          "line 9,8 4,13 #ff0000 w1", "line 13,8 8,3 #ff0000 w1", "line 13,8 8,13 #ff0000 w1"}},
        {MarkerDefinition::SymbolPixmap, {fullBox}},
        {MarkerDefinition::SymbolFullBox, {fullBox}},
        {MarkerDefinition::SymbolLeftBar, {"fill 0,0,4,16 #00ff00"}},
        {21, {}},
        {22, {}},
        {MarkerDefinition::SymbolRgbaImage, {fullBox}},
        {MarkerDefinition::SymbolBookmark, {"polygon 0,4 13,4 9,8 13,12 0,12" + colours}},
        {25, {fullBox}},
        {9999, {fullBox}},
        {-3, {fullBox}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.symbol);
        EXPECT_EQ(drawn(colouredMarker(c.symbol)), c.calls);
    }
}

TEST(MarkerSymbolTest, LevelsSmallCellsAndCharacters)
{
    // Level 1 puts the highlight colour in place of the fore colour, for the outline and the dash
    // alike; the back colour stays.
    EXPECT_EQ(drawn(colouredMarker(MarkerDefinition::SymbolBoxMinus), {0, 0, 16, 16}, 1),
              QStringList({"rectangle 1,2,14,15 #0000ff/#00ff00", "fill 3,8,12,9 #0000ff"}));
    // Level 2 takes the error colour, and the line becomes 2 wide instead of 1.
    EXPECT_EQ(drawn(colouredMarker(MarkerDefinition::SymbolLineDown), {0, 0, 16, 16}, 2),
              QStringList({"line 7,8 7,16 #ffff00 w2"}));
    // Only the first entry is compared: the box itself, which this symbol fills with the fore
    // role.
    EXPECT_EQ(drawn(colouredMarker(MarkerDefinition::SymbolBoxPlus), {0, 0, 16, 16}, 1).first(),
              "fill 1,2,14,15 #0000ff");

    // Four pixels wide: minDim 3, yet d2 stays 2.
    EXPECT_EQ(drawn(colouredMarker(MarkerDefinition::SymbolCircle), {0, 0, 4, 16}),
              QStringList({"ellipse -1,6,3,10 #ff0000/#00ff00"}));

    // Characters measure 10 pixels here: centred in a wide cell, cut to a
    // narrow one, baseline at the cell's top plus the offset.
    const int32_t letterA = MarkerDefinition::SymbolCharacterBase + 'A';
    // (20 - 10) / 2 = 5 pixels are left on each side, so the text runs from 5 to 15. The cell
    // loses one pixel at top and bottom.
    EXPECT_EQ(drawn(colouredMarker(letterA), {0, 0, 20, 16}),
              QStringList({"clip 5,1,15,15", "text 5,1,15,15 at 12 \"A\" #ff0000/#00ff00"}));
    // Only 6 pixels are there for a 10-pixel character, so the rectangle takes the cell's full
    // width, 30 to 36, and the clip cuts the rest.
    EXPECT_EQ(drawn(colouredMarker(letterA), {30, 0, 36, 16}),
              QStringList({"clip 30,1,36,15", "text 30,1,36,15 at 12 \"A\" #ff0000/#00ff00"}));
}

TEST(MarkerSymbolTest, PicturesDrawWhenAttached)
{
    // Starts as a circle, so the test sees that attaching a picture also changes the symbol.
    MarkerDefinition marker = colouredMarker(MarkerDefinition::SymbolCircle);
    EXPECT_TRUE(marker.setPixmap("/* XPM */ {\"2 1 1 1\", \"a c #123456\", \"aa\"};").isEmpty());
    EXPECT_EQ(marker.symbol, MarkerDefinition::SymbolPixmap);
    // Centred: (16 - 2) / 2 = 7 across, and (16 - 1) / 2 = 7.5 goes down to 7. Two neighbouring
    // pixels of one colour make a single fill.
    EXPECT_EQ(drawn(marker), QStringList({"fill 7,7,9,8 #123456"}));

    // Unreadable text still replaces the picture, which then draws nothing.
    EXPECT_FALSE(marker.setPixmap("/* XPM */ {\"2 1 1 1\"").isEmpty());
    ASSERT_TRUE(marker.pixmap);
    EXPECT_TRUE(marker.pixmap->isEmpty());
    // An attached but empty picture draws nothing, unlike a missing one, which gives the full box.
    EXPECT_TRUE(drawn(marker).isEmpty());

    // 32 × 32 at scale 2 in a 16-pixel cell: placed at (0, 0), drawn unscaled.
    EXPECT_TRUE(marker.setRgbaImage(32, 32, 2.0f, nullptr).isEmpty());
    EXPECT_EQ(marker.symbol, MarkerDefinition::SymbolRgbaImage);
    // 32 / 2.0 = 16 fills the cell exactly, while the call still carries the unscaled 32 × 32
    // sides and 32 × 32 × 4 = 4096 bytes.
    EXPECT_EQ(drawn(marker), QStringList({"rgba 0,0,16,16 32x32 4096"}));
    // A 4 × 2 image at scale 1 sits centred.
    EXPECT_TRUE(marker.setRgbaImage(4, 2, 1.0f, nullptr).isEmpty());
    // (16 - 4) / 2 = 6 and (16 - 2) / 2 = 7 give the corner; 4 × 2 × 4 = 32 bytes.
    EXPECT_EQ(drawn(marker), QStringList({"rgba 6,7,10,9 4x2 32"}));
}

} // namespace test_MarkerSymbolTest
