#include "TermFixture.h"

#include "terminal/emulator/TermLine.h"

#include <gtest/gtest.h>

TEST(TextInput, AutowrapAndPendingWrap)
{
    TermFixture t(4, 10);
    t.feed("\x1b[1;10Ha");
    EXPECT_EQ(t.screen().cursorColumn(), 9);
    EXPECT_TRUE(t.screen().has(TermScreen::PendingWrap));
    t.feed("bc");
    EXPECT_TRUE(t.screen().lineAt(0).has(TermLine::Wrapped));
    EXPECT_EQ(t.row(1), "bc");

    TermFixture off(4, 10);
    off.feed("\x1b[?7l\x1b[1;10Habc");
    EXPECT_EQ(off.row(0), "         c");
    EXPECT_EQ(off.screen().cursorColumn(), 9);
    EXPECT_EQ(off.row(1), "");
}

TEST(TextInput, WideCharacters)
{
    TermFixture t(4, 10);
    t.feed("\x1b[1;5H\xE4\xB8\xAD");
    EXPECT_EQ(t.screen().lineAt(0).text[4], TermLine::WidePlaceholder);
    EXPECT_EQ(t.screen().lineAt(0).text[5], 0x4E2D);
    EXPECT_EQ(t.screen().cursorColumn(), 6);
    // One column left before the edge: it is blanked and the character wraps.
    t.feed("\x1b[2;10H\xE4\xB8\xAD");
    EXPECT_EQ(t.screen().lineAt(1).text[9], 0);
    EXPECT_EQ(t.screen().lineAt(2).text[1], 0x4E2D);
    // Above the BMP, width 1: high surrogate in the row, low surrogate in the cell.
    t.feed("\r\n\xF0\x9D\x90\x80");
    const TermLine& line = t.screen().lineAt(3);
    EXPECT_EQ(line.text[0], 0xD835);
    EXPECT_EQ(line.cells[0].second, 0xDC00);
    EXPECT_EQ(line.codePointAt(0), 0x1D400u);
    // Without autowrap a wide character that cannot fit is dropped, not looped on.
    TermFixture off(2, 10);
    off.feed("\x1b[?7l\x1b[1;10H\xE4\xB8\xAD" "x");
    EXPECT_EQ(off.row(0), "         x");
}

TEST(TextInput, CombiningMarks)
{
    TermFixture t(4, 10);
    t.feed("e\xCC\x81x");
    const TermLine& line = t.screen().lineAt(0);
    ASSERT_TRUE(line.cells[0].extension);
    EXPECT_EQ(line.cells[0].extension->at(0), 0x301);
    EXPECT_EQ(t.screen().cursorColumn(), 2);
    EXPECT_EQ(t.row(0), QString::fromUtf8("e\xCC\x81x"));
    // At column 0 after a soft wrap the mark joins the previous row's last cell.
    t.feed("\x1b[2;10Ha");
    t.feed("\xCC\x81");
    ASSERT_TRUE(t.screen().lineAt(1).cells[9].extension);
    // Without a wrapped previous row it is dropped.
    t.feed("\x1b[4;1H\xCC\x81" "z");
    EXPECT_EQ(t.row(3), "z");
}

TEST(TextInput, InsertModeRepeatAndLastCharacter)
{
    TermFixture t(4, 80);
    t.feed(QByteArray(80, '0'));
    t.feed("\x1b[1;6H\x1b[4hx\x1b[4l");
    EXPECT_EQ(t.row(0), "00000x" + QString(74, '0'));
    EXPECT_EQ(t.screen().lineAt(0).length(), 80);

    TermFixture rep(4, 20);
    rep.feed("a\x1b[3b\x1b[3b");
    EXPECT_EQ(rep.row(0), "aaaa");
    rep.feed("\r\nab\rc");
    EXPECT_EQ(rep.row(1), "cb");
    EXPECT_EQ(rep.core().lastCharacter(), uint32_t('c'));
    // A repeat count from the host is clamped to what the screen holds.
    rep.feed("\x1b[2147483647b");
    EXPECT_EQ(rep.row(2), QString(20, 'c'));
}

TEST(TextInput, SingleShiftAppliesToOneCharacter)
{
    TermFixture t(4, 20);
    t.screen().charsets().sets[2] = Tovik::DecSpecial;
    t.screen().setShiftState(uint8_t(t.screen().shiftState() | (2 << 4)));
    t.feed("qq");
    EXPECT_EQ(t.row(0), QString::fromUtf8("\xE2\x94\x80q"));
}
