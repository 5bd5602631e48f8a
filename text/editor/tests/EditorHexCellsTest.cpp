// The cells of the fixed-width (hex) layout: the digits of a byte in the
// editor's number base and the characters of the text column.
#include "text/editor/tests/TestEditor.h"

#include "text/document/Document.h"
#include "text/layout/ViewStyle.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

namespace test_EditorHexCellsTest {

namespace {

// Every digit cell of the byte at position, stepping the cursor as the painter does.
QString digitsOf(const TestEditor& editor, int64_t position)
{
    SelectionPosition cursor(position);
    QString all;
    while (cursor.position() == position) {
        QString digit;
        editor.nextHexDigit(&cursor, &digit);
        all += digit;
    }
    return all;
}

} // namespace

TEST(EditorHexCells, DigitsAreTheByteInTheBaseZeroPaddedToTheCell)
{
    struct Case {
        int32_t base;
        int64_t position;
        const char* digits;
    } cases[] = {
        {16, 0, "0A"}, {16, 1, "41"}, {16, 4, "FF"}, {10, 0, "010"}, {10, 4, "255"},
        {2, 0, "00001010"}, {36, 4, "73"}, {8, 1, "101"},
    };
    TestEditor editor;
    editor.setText("\x0A" "A\xC3\xA9\xFF");
    editor.applyContentKind(Editor::BinaryContent);
    for (const Case& c : cases) {
        editor.setHexBase(c.base);
        EXPECT_EQ(digitsOf(editor, c.position), QString::fromLatin1(c.digits)) << c.base << " " << c.position;
    }
}

TEST(EditorHexCells, TheCursorStepsDigitByDigitAndEveryDigitTakesTheCellWidth)
{
    TestEditor editor;
    editor.setText("AB");
    editor.applyContentKind(Editor::BinaryContent);
    SelectionPosition cursor(0);
    QString digit;
    EXPECT_EQ(editor.nextHexDigit(&cursor, &digit), editor.viewStyle().averageCharWidth);
    EXPECT_EQ(cursor, SelectionPosition(0, 1));
    editor.nextHexDigit(&cursor, &digit);
    EXPECT_EQ(cursor, SelectionPosition(1, 0));
    EXPECT_EQ(cursor.x(), -1.0);
}

TEST(EditorHexCells, TextCellsShowPrintableCharactersAndDotsForTheRest)
{
    struct Case {
        int64_t position;
        QString text;
        int64_t next;
    } cases[] = {
        {0, QStringLiteral("."), 1},        // a control character
        {1, QStringLiteral("A"), 2},
        {2, QString(QChar(0xE9)), 4},       // one character of two bytes
        {3, QStringLiteral(" "), 4},        // its second byte, reached at a row start
        {4, QStringLiteral("."), 5},        // a byte that does not decode
        {5, QStringLiteral(" "), 6},        // past the end
    };
    TestEditor editor;
    editor.setText("\x0A" "A\xC3\xA9\xFF");
    editor.applyContentKind(Editor::BinaryContent);
    for (const Case& c : cases) {
        SelectionPosition cursor(c.position);
        QString text;
        EXPECT_GT(editor.nextTextCell(&cursor, &text), 0.0) << c.position;
        EXPECT_EQ(text, c.text) << c.position;
        EXPECT_EQ(cursor.position(), c.next) << c.position;
    }
}

TEST(EditorHexCells, AByteThatStartsNoWellFormedCharacterIsOneDotAndTheNextIsReadOnItsOwn)
{
    // Walks the text column from the first byte as the painter does.
    struct Case {
        QByteArray bytes;
        QString cells;
    } cases[] = {
        {QByteArray("\x03\x00>\x00\xD0" "a\x00", 7), QStringLiteral("..>..a.")},
        {QByteArray("\xD8\x02" "b"), QStringLiteral("..b")},
        {QByteArray("\xC0" "6"), QStringLiteral(".6")},
        {QByteArray("\xE2\x82" "A"), QStringLiteral("..A")},          // cut short: each byte its own dot
        {QByteArray("\xE2\x82\xAC" "A"), QString(QChar(0x20AC)) + "A"}, // whole: one cell
        {QByteArray("\xEF\xBF\xBD" "x"), QStringLiteral(".x")},        // a real replacement character
        {QByteArray("x\xC3"), QStringLiteral("x.")},                   // a lead at the end
    };
    for (const Case& c : cases) {
        TestEditor editor;
        editor.document()->replaceRange(0, c.bytes.size(), c.bytes.constData(), editor.document()->length());
        editor.applyContentKind(Editor::BinaryContent);
        SelectionPosition cursor(0);
        QString cells;
        while (cursor.position() < c.bytes.size()) {
            QString text;
            editor.nextTextCell(&cursor, &text);
            cells += text;
        }
        EXPECT_EQ(cells, c.cells) << c.bytes.toHex().constData();
    }
}

} // namespace test_EditorHexCellsTest
