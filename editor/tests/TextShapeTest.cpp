/*
 * Checks what is guessed about a text's layout from its bytes: the style of its line ends, and the
 * width and kind of its indentation. The indentation test first runs a LineEndScanner over the
 * text, because the detection takes the line ends as an input.
 */
#include "editor/TextShape.h"

#include "app/Tovik.h"
#include "text/storage/LineEndScanner.h"

#include <gtest/gtest.h>

namespace test_TextShapeTest {

// The most frequent style wins. On a tie, one CRLF beats one LF, and two LF beat two CR. Text
// without a line end gives SYSTEM.
TEST(TextShape, LineEndStyleIsTheMajoritys)
{
    const struct {
        QByteArray text;
        int eol;
    } rows[] = {
        {"a\r\nb\nc\n", Tovik::LF},
        {"a\r\nb\n", Tovik::CRLF},
        {"a\rb\rc\nd\n", Tovik::LF},
        {"a\rb\rc\n", Tovik::CR},
        {"no line end", Tovik::SYSTEM},
        {QByteArray(15, 'x') + "\r\n" + QByteArray(15, 'y') + "\r\n", Tovik::CRLF}, // pairs across blocks
        {QByteArray(15, 'x') + "\r" + QByteArray(15, 'y') + "\r", Tovik::CR},
    };
    for (const auto& row : rows)
        EXPECT_EQ(TextShape::detectEol(row.text.constData(), row.text.size()), row.eol) << row.text.constData();
}

// Tabs leave the tab size open at -1 with an indent of 0, and a tab after other characters widens
// the position to Anywhere. One indented line is too little to judge by.
TEST(TextShape, IndentationIsReadFromLeadingBlanks)
{
    const struct {
        QByteArray text;
        bool found;
        int tab;
        int indent;
        int position;
    } rows[] = {
        {"int f()\n{\n    a();\n    if (b) {\n        c();\n    }\n}\n", true, 4, 4, Tovik::Nowhere},
        {"f()\n{\n\ta();\n\tif (b) {\n\t\tc();\n\t}\n}\n", true, -1, 0, Tovik::LeadingPosition},
        {"f()\n{\n\ta();\tx\n\tif (b) {\n\t\tc();\n\t}\n}\n", true, -1, 0, Tovik::Anywhere},
        {"no\nindented\nlines\n", false, 0, 0, 0},
        {"  one", false, 0, 0, 0},
    };
    LineEndScanner scanner(true);
    for (const auto& row : rows) {
        TextShape::Indentation found;
        const QByteArray ends = scanner.scan(0, row.text.constData(), row.text.size());
        ASSERT_EQ(TextShape::detectIndentation(row.text, ends, &found), row.found) << row.text.constData();
        // The remaining fields mean nothing when no indentation was found.
        if (!row.found)
            continue;
        EXPECT_EQ(found.tabSize, row.tab) << row.text.constData();
        EXPECT_EQ(found.indentSize, row.indent) << row.text.constData();
        EXPECT_EQ(found.useTabPosition, row.position) << row.text.constData();
    }
}

} // namespace test_TextShapeTest
