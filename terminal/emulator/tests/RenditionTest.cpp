// Renditions, conformance levels, 7- and 8-bit controls and the resets.
#include "TermFixture.h"

#include "app/Tovik.h"

#include <gtest/gtest.h>

namespace test_RenditionTest {

namespace {

TermAttributes fg(uint32_t value, bool rgb = false)
{
    return TermAttr::withForeground(0, value, rgb);
}

} // namespace

TEST(Renditions, GraphicRenditions)
{
    struct Case {
        const char* name;
        QByteArray stream;
        TermAttributes attributes;
    } cases[] = {
        {"bold brightens a normal colour", "\x1b[1;31mX", TermAttr::Bold | fg(10)},
        {"a later bold does not", "\x1b[31m\x1b[1mX", TermAttr::Bold | fg(2)},
        {"a host colour is not brightened", "\x1b]4;1;rgb:ff/00/00\x07\x1b[1;31mX", TermAttr::Bold | fg(0xff0000, true)},
        {"256 colours above 15 are RGB", "\x1b[38;5;196mX", fg(0xff0000, true)},
        {"256 colours up to 15 are theme slots", "\x1b[38;5;3mX", fg(4)},
        {"true colour", "\x1b[38;2;255;128;0mX", fg(0xff8000, true)},
        {"an incomplete 38 is two parameters", "\x1b[38;5mX", TermAttr::Blink},
        {"22 clears bold and faint", "\x1b[1m\x1b[2m\x1b[22mX", 0},
        {"fonts", "\x1b[12mX", 2},
        {"overline", "\x1b[53mX", TermAttr::Overline},
        {"bright background", "\x1b[101mX", TermAttr::withBackground(0, 10, false)},
    };
    for (const Case& c : cases) {
        TermFixture t(2, 10);
        t.feed(c.stream);
        EXPECT_EQ(t.attributesAt(0, 0), c.attributes) << c.name << std::hex << " got " << t.attributesAt(0, 0);
    }
}

TEST(Renditions, ColonFormsAddToWhatIsSet)
{
    // The ITU T.416 forms that programs send with colons: a colour with or
    // without its colour space, a palette index, an underline style. None
    // resets what was set before it.
    const TermAttributes bold = TermAttr::Bold;
    struct Case {
        const char* renditions;
        TermAttributes attributes;
    } cases[] = {
        {"38:2::255:100:0", bold | fg(0xff6400, true)},
        {"38:2:255:100:0", bold | fg(0xff6400, true)},
        {"38:2:1:255:100:0", bold | fg(0xff6400, true)},
        {"48:2::1:2:3", bold | TermAttr::withBackground(0, 0x010203, true)},
        {"38:5:196", bold | fg(0xff0000, true)},
        {"48:5:3", bold | TermAttr::withBackground(0, 4, false)},
        {"4:3", bold | TermAttr::Underline},
        {"4:1;3", bold | TermAttr::Underline | TermAttr::Italic},
        {"4;4:0", bold},
        {"58:2::1:2:3", bold},
        {"58:5:3;3", bold | TermAttr::Italic},
        {"58;5;3", bold},
        {"58;2;1;2;3", bold},
        {"4:9", bold},
        {"38:2:1", bold},
        {"31;38:5:2;4:5", bold | fg(3) | TermAttr::Underline},
    };
    for (const Case& c : cases) {
        TermFixture t(2, 10);
        t.feed("\x1b[1m\x1b[" + QByteArray(c.renditions) + "mX");
        EXPECT_EQ(t.attributesAt(0, 0), c.attributes) << c.renditions << std::hex << " got " << t.attributesAt(0, 0);
    }
}

TEST(Renditions, ConformanceAndControls)
{
    TermFixture t(4, 20);
    t.feed("\x1b G");
    EXPECT_TRUE(t.core().mode(Term::EightBitControls));
    t.feed("\x1b[1;1H\x1b[1m\x1b[63;1\"p");
    EXPECT_EQ(t.core().conformanceLevel(), 3);
    EXPECT_FALSE(t.core().mode(Term::EightBitControls));
    EXPECT_EQ(t.screen().attributes(), 0u); // a soft reset came first
    // A level beyond the type: nothing, but recorded.
    t.feed("\x1b[65\"p");
    EXPECT_EQ(t.core().conformanceLevel(), 3);
    EXPECT_EQ(t.ask("\x1bP$q\"p\x1b\\"), "\x1bP1$r65;0\"p\x1b\\");
    // At level 1 the host cannot select 8-bit controls.
    t.feed("\x1b[61\"p\x1b G");
    EXPECT_FALSE(t.core().mode(Term::EightBitControls));
    // A VT100 cannot change its level.
    TermFixture vt(4, 20, "vt100");
    vt.core().setConformanceLevel(62, 0);
    EXPECT_EQ(vt.core().conformanceLevel(), -1);
}

TEST(Renditions, Resets)
{
    TermFixture t(4, 20);
    t.feed("\x1b[?1049htext\x1b[2;5r\x1b[4m\x1b(0\x1b[?7l");
    EXPECT_EQ(t.ask("\x1b" "c"), "\x13\x11");
    EXPECT_FALSE(t.core().mode(Term::AlternateScreenActive));
    EXPECT_EQ(t.core().screen().usedRowCount(), 0);
    EXPECT_EQ(t.screen().cursorRow(), 0);
    EXPECT_EQ(t.screen().marginBottom(), 3);
    EXPECT_TRUE(t.screen().has(TermScreen::AutoWrap));
    EXPECT_EQ(t.screen().charsets().sets[0], Tovik::Ascii);

    // DECRC with nothing saved: origin off, home, default rendition and sets.
    TermFixture r(4, 20);
    r.feed("\x1b[2;3r\x1b[?6h\x1b[3;4H\x1b[7m\x1b(0\x1b" "8");
    EXPECT_FALSE(r.screen().has(TermScreen::OriginMode));
    EXPECT_EQ(r.screen().cursorRow(), 0);
    EXPECT_EQ(r.screen().attributes(), 0u);
    EXPECT_EQ(r.screen().charsets().sets[0], Tovik::Ascii);

    // DECSTR keeps the text and saves the cursor where it was.
    TermFixture s(4, 20);
    s.feed("kept\x1b[3;4H\x1b[1m\x1b[!p\x1b[H\x1b" "8");
    EXPECT_EQ(s.row(0), "kept");
    EXPECT_EQ(s.screen().cursorRow(), 2);
    EXPECT_EQ(s.screen().cursorColumn(), 3);
    EXPECT_EQ(s.screen().attributes(), 0u);
}

// After its first, a renditions sequence is handed to the core in place; the
// long way (taken whenever a term log is attached) must give the same cells
// and the same setting report.
TEST(Renditions, RepeatedSequencesActAsTheFirst)
{
    // Each line starts from no renditions: the colon form at its end adds to them.
    const QByteArray line = "\x1b[m\x1b[38;5;196ma\x1b[48;2;1;2;3mb\x1b[1;38;5;9mc\x1b[md\x1b[38;5;20me\x1b[;4mf"
                            "\x1b[48;2;9;8;7mg\x1b[3;;4mi\x1b[31m\x1b[99999999999;1mj\x1b[38:2:1:2:3mh\r\n";
    TermFixture inPlace(4, 20);
    TermFixture logged(4, 20);
    logged.log();
    inPlace.feed(line + line);
    logged.feed(line + line);
    for (int c = 0; c < 10; ++c) {
        EXPECT_EQ(inPlace.attributesAt(1, c), logged.attributesAt(1, c)) << "column " << c;
        EXPECT_EQ(inPlace.attributesAt(1, c), inPlace.attributesAt(0, c)) << "column " << c;
    }
    EXPECT_EQ(inPlace.ask("\x1bP$qm\x1b\\"), logged.ask("\x1bP$qm\x1b\\"));
    EXPECT_EQ(inPlace.ask("\x1bP$qm\x1b\\"), "\x1bP1$r38:2:1:2:3m\x1b\\");
}

} // namespace test_RenditionTest
