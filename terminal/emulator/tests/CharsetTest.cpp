// Character sets: designation, invocation, single shifts, national
// replacement, the user-preferred supplemental set and the set tables.
#include "TermFixture.h"

#include "app/Tovik.h"
#include "terminal/emulator/CharacterSets.h"

#include <gtest/gtest.h>

namespace test_CharsetTest {

TEST(Charsets, DesignateInvokeAndShift)
{
    struct Case {
        const char* name;
        QByteArray stream;
        QString row;
    } cases[] = {
        {"G0 special graphics", "\x1b(0q\x1b(Bq", QString::fromUtf8("\xe2\x94\x80q")},
        {"G1 by SO, back by SI", "\x1b)0\x0ex\x0fx", QString::fromUtf8("\xe2\x94\x82x")},
        {"user-preferred into G2 by SS2", "\x1b*<\x1bN((", QString::fromUtf8("\xc2\xa4(")},
        {"national set off", "\x1b(K[", "["},
        {"national set on", "\x1b[?42h\x1b(K[", QString::fromUtf8("\xc3\x84")},
        {"Finnish by either designator", "\x1b[?42h\x1b(5[\x1b(C[", QString::fromUtf8("\xc3\x84\xc3\x84")},
        {"96-set only into G1-G3", "\x1b-A\x0e\x41\x0f\x1b(L\x41", QString::fromUtf8("\xc3\x81" "A")},
        {"LS2 and LS3", "\x1b*0\x1b+>\x1bnq\x1bo\x44", QString::fromUtf8("\xe2\x94\x80\xce\x94")},
        {"technical and supplemental gaps", "\x1b(>\x35\x1b(%5~", QString::fromUtf8("\xef\xbf\xbd\xef\xbf\xbd")},
        {"unknown designator and intermediate", "\x1b(!Zq\x1b(0\x1b$0q", QString::fromUtf8("q\xe2\x94\x80")},
    };
    for (const Case& c : cases) {
        TermFixture t(2, 20, "xterm", "ISO-8859-1");
        t.feed(c.stream);
        EXPECT_EQ(t.row(0), c.row) << c.name;
    }
}

TEST(Charsets, EightBitBytesAndUtf8)
{
    // A byte from 0x80 always uses GR, even with a single shift pending, and
    // still clears the shift.
    TermFixture latin(2, 20, "xterm", "ISO-8859-1");
    latin.feed("\x1b*0\x1b+B\x1bO\xf1q");
    EXPECT_EQ(latin.row(0), QString::fromUtf8("\xe2\x94\x80q"));
    // In UTF-8 text a set in GR never takes the bytes of a character apart.
    TermFixture utf8(2, 20, "xterm", "UTF-8");
    utf8.feed("\x1b*0\xc3\xa9");
    EXPECT_EQ(utf8.row(0), QString::fromUtf8("\xc3\xa9"));
}

TEST(Charsets, SupplementalSetAndConformanceLevels)
{
    TermFixture t(2, 20);
    // DECAUPSS: a 96-character designator is one byte; "%5" is no such set.
    t.feed("\x1bP1!u%5\x1b\\");
    EXPECT_EQ(t.screen().charsets().sets[4], Tovik::DecSupplemental);
    EXPECT_EQ(t.ask("\x1b[&u"), "\x1bP0!u%5\x1b\\");
    t.feed("\x1bP1!uA\x1b\\");
    EXPECT_EQ(t.screen().charsets().sets[4], Tovik::IsoLatin1Supplemental);
    EXPECT_EQ(t.ask("\x1b[&u"), "\x1bP1!uA\x1b\\");
    // ANSI conformance level 1 on xterm (level 4): Latin-1 into G1 and GR.
    t.feed("\x1b L");
    EXPECT_EQ(t.screen().charsets().sets[1], Tovik::IsoLatin1Supplemental);
    EXPECT_EQ((t.screen().shiftState() >> 2) & 3, 1);
    // On a VT220 (level 2) nothing changes.
    TermFixture vt(2, 20, "vt220");
    vt.core().setAnsiConformanceLevel(1);
    EXPECT_EQ(vt.screen().charsets().sets[1], Tovik::DecSpecial);
}

TEST(Charsets, Tables)
{
    EXPECT_EQ(CharacterSets::find("5", false), Tovik::DecFinnish);
    EXPECT_EQ(CharacterSets::find("A", false), Tovik::DecBritish);
    EXPECT_EQ(CharacterSets::find("A", true), Tovik::IsoLatin1Supplemental);
    EXPECT_EQ(CharacterSets::find("L", false), Tovik::CharsetUnknown);
    EXPECT_EQ(CharacterSets::designator(Tovik::DecSwedish), "H");
    EXPECT_EQ(CharacterSets::designator(Tovik::UserSupplemental), "<");
    EXPECT_FALSE(CharacterSets::isNinetySix(Tovik::UserSupplemental));
    struct Mapping {
        int charset;
        unsigned char c;
        uint16_t expected;
    } mappings[] = {
        {Tovik::DecSpecial, 0x60, 0x2666},
        {Tovik::DecSpecial, 0x5F, 0},
        {Tovik::DecTechnical, 0x44, 0x0394},
        {Tovik::DecTechnical, 0x20, 0},
        {Tovik::DecSupplemental, 0x7E, 0xFFFD},
        {Tovik::DecSupplemental, 0x57, 0x0152},
        {Tovik::DecSupplemental, 0x41, 0x00C1},
        {Tovik::DecSwiss, 0x5F, 0x00E8},
        {Tovik::DecGerman, 0x41, 0},
        {Tovik::IsoGreekSupplemental, 0x41, 0x0391},
        {Tovik::IsoCyrillicSupplemental, 0x30, 0x0410},
        {Tovik::IsoHebrewSupplemental, 0x60, 0x05D0},
        {Tovik::UserSupplemental, 0x28, 0x00A4},
        {Tovik::Ascii, 0x41, 0},
    };
    for (const Mapping& m : mappings)
        EXPECT_EQ(CharacterSets::map(m.charset, m.c, Tovik::DecSupplemental), m.expected) << m.charset << " " << int(m.c);
}

} // namespace test_CharsetTest
