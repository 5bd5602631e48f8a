// Content kinds and the fixed-width (hex) layout.
#include "text/editor/tests/TestEditor.h"

#include "app/Tovik.h"
#include "text/document/Document.h"
#include "text/editor/Selection.h"
#include "text/layout/ViewStyle.h"

#include <gtest/gtest.h>

namespace test_ContentKindTest {

TEST(ContentKind, BinaryTurnsHexModeOnWithBaseSixteen)
{
    TestEditor editor;
    editor.applyContentKind(Editor::BinaryContent);
    EXPECT_TRUE(editor.hexMode());
    EXPECT_TRUE(editor.overtype());
    EXPECT_EQ(editor.hexBase(), 16);
    EXPECT_EQ(editor.hexDigits(), 2);
}

TEST(ContentKind, HexModeTypesOverWithABlockCaretAndTextInsertsWithALine)
{
    TestEditor editor;
    // The underline is neither shape checked below, so both checks show that the switch sets the
    // shape itself and does not bring an earlier one back.
    editor.setCaretShape(Tovik::UnderlineCaret);
    editor.applyHexMode(true);
    EXPECT_EQ(editor.viewStyle().caretShape, Tovik::BlockCaret);
    EXPECT_TRUE(editor.overtype());
    editor.applyHexMode(false);
    EXPECT_EQ(editor.viewStyle().caretShape, Tovik::LineCaret);
    EXPECT_FALSE(editor.overtype());
}

TEST(ContentKind, SettingTheSameKindAgainDoesNothing)
{
    TestEditor editor;
    editor.setText("abc");
    editor.applyContentKind(Editor::TextContent);
    // The undo entry made by setText has to survive: a repeated kind must not reset the document.
    EXPECT_TRUE(editor.document()->canUndo());
    EXPECT_FALSE(editor.document()->isReadOnly());
}

// A cell takes the fewest digits that can write 256 byte values: 10 * 10 = 100 is too few, so base
// 10 needs 3, while 4 to the power of 4 is exactly 256.
TEST(ContentKind, DigitsPerCellFollowTheBase)
{
    struct Case {
        int32_t base;
        int32_t digits;
    } cases[] = {{16, 2}, {10, 3}, {8, 3}, {4, 4}, {2, 8}, {36, 2}};
    TestEditor editor;
    for (const Case& c : cases) {
        editor.setHexBase(c.base);
        EXPECT_EQ(editor.hexDigits(), c.digits) << c.base;
    }
    // 37 and 1 are refused and leave the 36 of the last case above, so that case has to stay last;
    // 36 is just the current value again.
    for (int32_t refused : {37, 1, 36}) {
        editor.setHexBase(refused);
        EXPECT_EQ(editor.hexBase(), 36);
    }
}

TEST(ContentKind, ASmallerBaseClampsCaretDigitsAndHexOffDropsThem)
{
    TestEditor editor;
    editor.setText("abcdef");
    editor.applyContentKind(Editor::BinaryContent);
    editor.setHexBase(2);
    // In hex mode virtual space is the digit within the cell: digit 5 fits the 8 digits of base 2,
    // but base 16 has only digits 0 and 1.
    editor.moveCaretTo(SelectionPosition(2, 5), Tovik::StreamSelection);
    EXPECT_EQ(editor.selection().mainCaret().virtualSpace(), 5);
    editor.setHexBase(16);
    EXPECT_EQ(editor.selection().mainCaret().virtualSpace(), 1);
    editor.applyHexMode(false);
    EXPECT_EQ(editor.selection().mainCaret().virtualSpace(), 0);
}

// Two gaps add up, one before a group and one that ignores groups: with 12 columns in groups of 3,
// column 4 still gets a unit, and with 8 columns in groups of 4, column 4 gets 1 + 1 = 2.
TEST(ContentKind, GapsBeforeColumns)
{
    struct Case {
        int32_t columns;
        int32_t group;
        int64_t column;
        double units;
    } cases[] = {{16, 1, 0, 0}, {16, 1, 1, 1}, {16, 1, 7, 1}, {16, 1, 8, 2}, {16, 1, 15, 1},
                 {12, 3, 4, 1}, {12, 3, 8, 1},  {12, 3, 3, 1},  {12, 3, 9, 1},  {12, 3, 5, 0},
                 {8, 4, 4, 2},  {8, 4, 5, 0}};
    for (const Case& c : cases) {
        TestEditor editor;
        editor.setHexColumns(c.columns);
        editor.setHexGroup(c.group);
        EXPECT_EQ(editor.columnGapUnits(SelectionPosition(c.column)), c.units * editor.viewStyle().spaceWidth)
            << c.columns << "/" << c.group << " column " << c.column;
        // Same column one row down, but on the cell's second digit: a gap stands only before the
        // first.
        EXPECT_EQ(editor.columnGapUnits(SelectionPosition(c.column + c.columns, 1)), 0.0);
    }
}

TEST(ContentKind, FixedLineWidthIsCachedUntilASettingChanges)
{
    TestEditor editor;
    editor.applyContentKind(Editor::BinaryContent);
    ViewStyle& style = editor.viewStyle();
    // 16 cells of 2 digits, 4 gaps of frame, 15 group gaps and one more before column 8.
    const double expected = 16 * style.averageCharWidth * 2 + 4 * style.spaceWidth + 16 * style.spaceWidth;
    EXPECT_EQ(editor.fixedLineWidth(), expected);
    // Written straight into the style, past the editor's setters, so the cached width has to come
    // back although the cells are now wider.
    style.averageCharWidth = 100;
    EXPECT_EQ(editor.fixedLineWidth(), expected);
    editor.setHexColumns(8);
    EXPECT_NE(editor.fixedLineWidth(), expected);
}

} // namespace test_ContentKindTest
