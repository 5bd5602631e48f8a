#include "TermFixture.h"

#include "terminal/emulator/TermLine.h"

#include <gtest/gtest.h>

namespace test_TextInputTest {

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

// Marks belong to the cell they were written on: a row that scrolls off and
// comes back cleared, or a cell written over with plain text, keeps none.
TEST(TextInput, MarksGoWithTheCellsTheyWereOn)
{
    TermFixture t(2, 10);
    t.feed("e\xCC\x81" "a\xCC\x88\r\n");
    t.feed("x\r\n"); // the marked row scrolls off; its line comes back as row 1
    t.feed("abc");
    for (int c = 0; c < 10; ++c)
        EXPECT_FALSE(t.screen().lineAt(1).cells[size_t(c)].extension) << "column " << c;
    EXPECT_EQ(t.row(1), "abc");

    t.feed("\x1b[1;1Ho\xCC\x82\x1b[1;1Hzz");
    EXPECT_FALSE(t.screen().lineAt(0).cells[0].extension);
    EXPECT_EQ(t.row(0), "zz");
}

// Where UTF-8 text ends and a control begins, whether the bytes come in one
// read or one at a time: malformed and cut characters, C1 bytes as text, and
// C1 bytes as controls once the host selects 8-bit controls.
TEST(TextInput, Utf8TextEndsWhereAControlBegins)
{
    const QString bad(QChar(0xFFFD));
    struct Case {
        const char* bytes;
        QString row;
        int red; // the columns written in red, one bit each
    } cases[] = {
        // A character cut short waits for the bytes after the control.
        {"\xE4\xB8\x1b[31mx", bad + bad + "x", 0b111},
        {"a\xC3\xA9\xE4\xB8\xAD\x1b[31mb", QString::fromUtf8("a\xC3\xA9\xE4\xB8\xAD") + "b", 0b10000},
        {"a\xC3\xA9\x9b" "31mb", QString::fromUtf8("a\xC3\xA9") + bad + "31mb", 0},
        {"\xF0\x9F\x98\x80\x07\xE4\xB8\xAD\r\n", QString::fromUtf8("\xF0\x9F\x98\x80\xE4\xB8\xAD"), 0},
        {"\x1b G" "a\xC3\xA9\x9b" "31mb", QString::fromUtf8("a\xC3\xA9") + "b", 0b100},
    };
    for (const Case& c : cases) {
        for (int chunk : {4096, 1}) {
            TermFixture t(3, 20);
            const QByteArray bytes(c.bytes);
            for (int at = 0; at < bytes.size(); at += chunk)
                t.feed(bytes.mid(at, chunk));
            EXPECT_EQ(t.row(0), c.row) << QByteArray(c.bytes).toHex().constData() << " chunk " << chunk;
            for (int col = 0; col < 8; ++col) {
                const bool red = TermAttr::foreground(t.attributesAt(0, col)) != 0;
                EXPECT_EQ(red, ((c.red >> col) & 1) != 0) << QByteArray(c.bytes).toHex().constData() << " chunk " << chunk
                                             << " column " << col;
            }
        }
    }
}

} // namespace test_TextInputTest
