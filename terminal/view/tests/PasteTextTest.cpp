/*
 * Pins down how pasted text is prepared for a terminal: line ends, multi-line detection, tab
 * expansion and control characters. The helpers are called separately on literal strings, so no
 * test depends on another. normalizeLineEnds edits its argument in place, while expandTabs and
 * neutralizeForBracket return the result.
 */
#include "terminal/view/PasteText.h"

#include <gtest/gtest.h>

namespace test_PasteTextTest {

TEST(PasteText, LineEndsBecomeCarriageReturns)
{
    QString text = QStringLiteral("a\r\nb\nc\rd");
    PasteText::normalizeLineEnds(text);
    EXPECT_EQ(text, QStringLiteral("a\rb\rc\rd"));
}

TEST(PasteText, WhatCountsAsSeveralLines)
{
    // One trailing line end, \r\n included, does not make a second line; "\n\n" still has one left
    // after that.
    struct Case {
        const char* text;
        bool multiLine;
    } cases[] = {
        {"one line", false},
        {"one line\n", false},
        {"one line\r\n", false},
        {"one\ntwo", true},
        {"one\r\ntwo", true},
        {"one\rtwo", true},
        {"\n\n", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PasteText::isMultiLine(QString::fromLatin1(c.text)), c.multiLine) << c.text;
}

TEST(PasteText, TabsExpandToTheNextStop)
{
    EXPECT_EQ(PasteText::expandTabs(QStringLiteral("a\tb"), 4), QStringLiteral("a   b"));
    EXPECT_EQ(PasteText::expandTabs(QStringLiteral("\tb"), 4), QStringLiteral("    b"));
    EXPECT_EQ(PasteText::expandTabs(QStringLiteral("abcd\te"), 4), QStringLiteral("abcd    e"));
    // The carriage return puts the column back to 0, so the tab yields four spaces, not the two
    // that column 2 would give.
    EXPECT_EQ(PasteText::expandTabs(QStringLiteral("ab\r\tc"), 4), QStringLiteral("ab\r    c"));
}

TEST(PasteText, ControlsAreFoundAndNeverCloseABracket)
{
    EXPECT_FALSE(PasteText::hasControls(QStringLiteral("tab\tcr\rlf\n")));
    EXPECT_TRUE(PasteText::hasControls(QStringLiteral("x\x1b[201~rm -rf ~\r")));
    EXPECT_TRUE(PasteText::hasControls(QStringLiteral("a\x03")));

    // 0x9b is appended as a QChar because a \x9b escape would swallow the hex digits 201 after it.
    const QString hostile = QStringLiteral("ls\x1b[201~\rrm x\x1b[2") + QChar(0x9b) + QStringLiteral("201~\x07 ok\t\r\n");
    const QString neutral = PasteText::neutralizeForBracket(hostile);
    EXPECT_FALSE(neutral.contains(QChar(0x1b)));
    EXPECT_FALSE(neutral.contains(QChar(0x9b) + QStringLiteral("201~")));
    EXPECT_FALSE(neutral.contains(QChar(0x07)));
    // Without its introducer the rest of a marker is plain text.
    EXPECT_EQ(neutral, QStringLiteral("ls[201~\rrm x[2201~ ok\t\r\n"));

    // End markers nested in each other cannot close ranks into a new one.
    const QString nested = QString(QChar(0x9b)) + QChar(0x9b) + QStringLiteral("201~201~");
    // Cutting out only the inner 0x9b 201~ would join the outer halves into a fresh marker.
    EXPECT_FALSE(PasteText::neutralizeForBracket(nested).contains(QChar(0x9b)));
}

} // namespace test_PasteTextTest
