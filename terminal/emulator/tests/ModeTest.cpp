// ANSI, DEC private and xterm modes: what they change and what DECRQM says.
#include "TermFixture.h"

#include "terminal/emulator/TermLine.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace test_ModeTest {

namespace {

// Feeds mode changes to a fixture terminal and checks them from two sides: the reply to a mode
// request, and the state, signals or screen contents the mode should alter. The helpers build the
// request, the change and the expected reply, whose value is 1 for set, 2 for reset, 4 for
// permanently reset and 0 for not recognised. Within a test the terminal is shared, so each step
// starts from the modes, margins and cursor that the previous one left.
QByteArray decReport(int mode, int value)
{
    return "\x1b[?" + QByteArray::number(mode) + ";" + QByteArray::number(value) + "$y";
}

QByteArray ansiReport(int mode, int value)
{
    return "\x1b[" + QByteArray::number(mode) + ";" + QByteArray::number(value) + "$y";
}

QByteArray set(int mode, bool on)
{
    return "\x1b[?" + QByteArray::number(mode) + (on ? "h" : "l");
}

QByteArray request(int mode)
{
    return "\x1b[?" + QByteArray::number(mode) + "$p";
}

} // namespace

// Each mode is set, then reset, on one terminal, so it is off again before the next is tried. For
// mode 1 the first round sends "\x1b[?1h\x1b[?1$p" and expects "\x1b[?1;1$y".
TEST(Modes, PrivateModesReportWhatWasSet)
{
    const int modes[] = {1, 4, 5, 6, 7, 8, 18, 19, 25, 42, 66, 67, 69, 95, 9, 30, 40, 45, 1000, 1001, 1002, 1003, 1004,
        1005, 1006, 1007, 1015, 2004};
    TermFixture t(24, 80);
    for (int mode : modes) {
        EXPECT_EQ(t.ask(set(mode, true) + request(mode)), decReport(mode, 1)) << mode;
        EXPECT_EQ(t.ask(set(mode, false) + request(mode)), decReport(mode, 2)) << mode;
    }
}

TEST(Modes, EffectsOfPrivateModes)
{
    TermFixture t(24, 80);
    // The spies must exist before the feed, since they record only signals emitted after they are
    // attached.
    QSignalSpy reversed(t.commander.get(), &SuperCommander::screenReversed);
    QSignalSpy caret(t.commander.get(), &SuperCommander::setCaretVisible);
    QSignalSpy pointer(t.commander.get(), &SuperCommander::setCursorShape);
    t.feed("\x1b[?1h\x1b[?66h\x1b[?5h\x1b[?25l\x1b[?1000h\x1b[?1003h\x1b[?67h\x1b[?95h");
    EXPECT_TRUE(t.core().applicationCursorKeys());
    EXPECT_TRUE(t.core().applicationKeypad());
    EXPECT_EQ(reversed.takeFirst().at(0).toBool(), true);
    EXPECT_EQ(caret.takeFirst().at(0).toBool(), false);
    ASSERT_EQ(pointer.size(), 1); // ?1003 changes no pointer shape
    EXPECT_EQ(pointer.takeFirst().at(0).toInt(), 0);
    // Both flags are the inverse of their mode: setting ?67 clears this one, and setting ?95
    // clears ClearOnColumnChange.
    EXPECT_FALSE(t.core().mode(Term::BackspaceAsDelete));
    EXPECT_FALSE(t.core().mode(Term::ClearOnColumnChange));
    // Origin mode homes to the margins; autowrap off keeps the last column.
    t.feed("\x1b[5;10r\x1b[?6h");
    // Margins are counted from 1 in the sequence and rows from 0 here, so top margin 5 is row 4.
    EXPECT_EQ(t.screen().cursorRow(), 4);
    t.feed("\x1b[?6l\x1b[?7l\x1b[1;79Habcd");
    // a lands in column 79 and b in column 80; c and then d overwrite b, leaving 78 blanks and
    // "ad".
    EXPECT_EQ(t.row(0), QString(78, ' ') + "ad");
    // DECLRMM drops double-width rows; its reset clears the side margins.
    t.feed("\x1b#6\x1b[?69h");
    EXPECT_FALSE(t.screen().lineAt(0).has(TermLine::DoubleWidth));
    // The side margins can be set because ?69 is still on from the step before; the reset must
    // then remove them.
    t.feed("\x1b[5;20s\x1b[?69l");
    EXPECT_FALSE(t.screen().has(TermScreen::LeftRightMargins));
}

TEST(Modes, ColumnSwitch)
{
    TermFixture t(10, 80);
    t.host.setOption("window.autoAdjustRowsAndColumns", true);
    // With ?40 off, ?3h is ignored: the width stays 80 and the mode reports as reset.
    t.feed("text\x1b[3;4r\x1b[2;2H\x1b[?40l\x1b[?3h");
    EXPECT_EQ(t.screen().columns(), 80);
    EXPECT_EQ(t.ask(request(3)), decReport(3, 2));
    // Once ?40 allows it, the switch also clears the text, homes the cursor and drops the 3;4
    // margins, so the bottom margin is the last of 10 rows, 9.
    t.feed("\x1b[?40h\x1b[?3h");
    EXPECT_EQ(t.screen().columns(), 132);
    EXPECT_EQ(t.row(0), "");
    EXPECT_EQ(t.screen().cursorRow(), 0);
    EXPECT_EQ(t.screen().marginBottom(), 9);
    EXPECT_EQ(t.ask(request(3)), decReport(3, 1));
    // With ?95 set the screen keeps its text.
    t.feed("kept\x1b[?95h\x1b[?3l");
    EXPECT_EQ(t.screen().columns(), 80);
    EXPECT_EQ(t.row(0), "kept");
}

TEST(Modes, AlternateScreen)
{
    TermFixture t(5, 20);
    // The cursor is put at row 1, column 2 counted from 0, so the checks after leaving show that
    // it was restored and not left where "alt" ended. The last sequence sets two modes at once.
    t.feed("main\x1b[2;3H\x1b[?1049;1h");
    EXPECT_TRUE(t.core().mode(Term::AlternateScreenActive));
    EXPECT_TRUE(t.core().applicationCursorKeys());
    t.feed("alt\x1b[?1049l");
    EXPECT_FALSE(t.core().mode(Term::AlternateScreenActive));
    EXPECT_EQ(t.row(0), "main");
    EXPECT_EQ(t.screen().cursorRow(), 1);
    EXPECT_EQ(t.screen().cursorColumn(), 2);
    // Without ?1046 the cursor is saved and the main screen stays.
    t.feed("\x1b[?1046l\x1b[?1049h");
    EXPECT_FALSE(t.core().mode(Term::AlternateScreenActive));
    // ?1048 reports as set because ?1049 still saved the cursor, although the screen did not
    // change.
    EXPECT_EQ(t.ask(request(1048)), decReport(1048, 1));
    EXPECT_EQ(t.ask(request(1046)), decReport(1046, 2));
}

TEST(Modes, UnknownAndFamilyModes)
{
    TermFixture vt(5, 20, "vt220");
    RecordingLog& log = vt.log();
    vt.feed("\x1b[?1000h");
    EXPECT_FALSE(vt.core().mode(Term::NormalMouse));
    EXPECT_TRUE(log.has("[NOT SUPPORTED] Set DEC Mode 1000"));
    // The VT220 has no DECRQM of its own: the command is run by name.
    vt.transport.takeWritten();
    vt.commander->requestDecMode(1000);
    EXPECT_EQ(vt.transport.takeWritten(), decReport(1000, 0));
    EXPECT_TRUE(log.has("[NOT SUPPORTED] Request Dec Modes (DECRQM), Mode 1000"));
    const int before = log.records.size();
    vt.commander->requestDecMode(10);
    EXPECT_EQ(vt.transport.takeWritten(), decReport(10, 0));
    EXPECT_EQ(log.records.size(), before); // answered without a notice
    // ERM is refused by the VT family.
    vt.feed("\x1b[6l");
    EXPECT_TRUE(vt.core().mode(Term::ProtectGuarded));
}

TEST(Modes, AnsiModes)
{
    TermFixture t(5, 20);
    struct Case {
        int mode;
        bool on;
        // The expected report after the change, which may differ from what was asked: setting mode
        // 3 still gives 2, and setting 18 still gives 4.
        int value;
    } cases[] = {{2, true, 1}, {2, false, 2}, {4, true, 1}, {4, false, 2}, {12, true, 1}, {12, false, 2},
        {20, true, 1}, {20, false, 2}, {3, true, 2}, {5, false, 4}, {18, true, 4}, {30, true, 0}, {8, true, 0}};
    for (const Case& c : cases) {
        const QByteArray change = "\x1b[" + QByteArray::number(c.mode) + (c.on ? "h" : "l");
        EXPECT_EQ(t.ask(change + "\x1b[" + QByteArray::number(c.mode) + "$p"), ansiReport(c.mode, c.value)) << c.mode;
    }
    t.feed("\x1b[12l");
    // Mode 12 works inversely: resetting it turns local echo on.
    EXPECT_TRUE(t.core().mode(Term::LocalEcho));
    t.feed("\x1b[12h\x1b[20h");
    EXPECT_TRUE(t.core().mode(Term::NewLineMode));
}

TEST(Modes, SaveAndRestore)
{
    TermFixture t(5, 20);
    // A second save replaces the first: autowrap is saved on, then saved off, switched on, and the
    // restore turns it off.
    t.feed("\x1b[?7s\x1b[?7l\x1b[?7s\x1b[?7h\x1b[?7r");
    EXPECT_FALSE(t.screen().has(TermScreen::AutoWrap));
    // A mode never saved keeps its state.
    t.feed("\x1b[?25l\x1b[?25r");
    EXPECT_FALSE(t.core().mode(Term::CursorVisible));
    // ?12: the steady block (2) reports as not blinking; setting it blinks.
    EXPECT_EQ(t.ask(request(12)), decReport(12, 2));
    // Attached only now, so the count of 1 belongs to ?12h alone.
    QSignalSpy style(t.commander.get(), &SuperCommander::setCaretStyle);
    t.feed("\x1b[?12h");
    // Style 2 becomes 1, the blinking form of the same block.
    EXPECT_EQ(t.screen().cursorStyle(), 1);
    ASSERT_EQ(style.size(), 1);
    EXPECT_TRUE(style.takeFirst().at(0).toBool());
}

} // namespace test_ModeTest
