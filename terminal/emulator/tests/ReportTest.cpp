// Replies to the host's requests, byte for byte.
#include "TermFixture.h"

#include <gtest/gtest.h>

namespace test_ReportTest {

// Setup and request are sent separately, so a case can put the terminal in a state first and then
// compare only the answer to its request. The comparison covers the whole reply, so an extra byte
// fails just as a missing one does.
TEST(Reports, RepliesByteExact)
{
    struct Case {
        const char* name;
        // Bytes that bring the terminal into the state the request asks about. With margins 5 to
        // 20 and origin mode on, for instance, the cursor sits at the top margin and its position
        // is reported relative to it, as 1;1.
        QByteArray setup;
        QByteArray request;
        // An empty reply means the terminal must stay silent. The checksums are negated sums in 16
        // bits: A is 0x41, and 0x10000 - 0x41 gives FFBF; bold adds 0x80, which gives FF3F. DECCIR
        // packs flags on top of 0x40, so bold, underline and reverse (1 + 2 + 8) come out as K.
        // The 8-bit replies are split into adjacent literals because a hex escape takes in every
        // hex digit that follows, and "\x9b0" would be read as one number.
        QByteArray reply;
    } cases[] = {
        {"DSR ok", "", "\x1b[5n", "\x1b[0n"},
        {"CPR", "\x1b[3;7H", "\x1b[6n", "\x1b[3;7R"},
        {"CPR in origin mode", "\x1b[5;20r\x1b[?6h", "\x1b[6n", "\x1b[1;1R"},
        {"DSR unknown", "", "\x1b[7n", ""},
        {"DSR without parameters", "", "\x1b[n", ""},
        {"DECXCPR", "\x1b[2;3H", "\x1b[?6n", "\x1b[?2;3;1R"},
        {"printer", "", "\x1b[?15n", "\x1b[?13n"},
        {"user-defined keys", "", "\x1b[?25n", "\x1b[?20n"},
        {"keyboard at level 4", "", "\x1b[?26n", "\x1b[?27;1;0;0n"},
        {"keyboard at level 2", "\x1b[62;1\"p", "\x1b[?26n", "\x1b[?27;1n"},
        {"keyboard at level 1", "\x1b[61\"p", "\x1b[?26n", ""},
        {"locator", "", "\x1b[?55n", "\x1b[?50n"},
        {"locator type", "", "\x1b[?56n", "\x1b[?57;1n"},
        {"macro space", "", "\x1b[?62n", "\x1b[0*{"},
        {"memory checksum", "", "\x1b[?63;7n", "\x1bP7!~0000\x1b\\"},
        {"memory checksum without id", "", "\x1b[?63n", ""},
        {"data integrity", "", "\x1b[?75n", "\x1b[?70n"},
        {"sessions", "", "\x1b[?85n", "\x1b[?83n"},
        {"DECREQTPARM 0", "", "\x1b[x", "\x1b[2;1;1;120;120;1;0x"},
        {"DECREQTPARM 1", "", "\x1b[1x", "\x1b[3;1;1;120;120;1;0x"},
        {"DECREQTPARM 2", "", "\x1b[2x", ""},
        {"DECRQDE", "", "\x1b[\"v", "\x1b[24;80;1;1;1\"w"},
        {"checksum of empty cells", "", "\x1b[1;1;1;1;2;2*y", "\x1bP1!~0000\x1b\\"},
        {"checksum of another page", "", "\x1b[1;2;1;1;2;2*y", ""},
        {"checksum of A", "A", "\x1b[1;1;1;1;1;1*y", "\x1bP1!~FFBF\x1b\\"},
        {"checksum of bold A", "\x1b[1mA", "\x1b[2;1;1;1;1;1*y", "\x1bP2!~FF3F\x1b\\"},
        {"DECRQSS SGR", "\x1b[1;31m", "\x1bP$qm\x1b\\", "\x1bP1$r1;31m\x1b\\"},
        {"DECRQSS SGR reset", "\x1b[1m\x1b[m", "\x1bP$qm\x1b\\", "\x1bP1$r0m\x1b\\"},
        {"DECRQSS long SGR after a short one", "\x1b[1m\x1b[38;2;10;20;30;48;2;40;50;60;1;3;4;9;53;38;5;200;48;5;100m",
            "\x1bP$qm\x1b\\", "\x1bP1$r38;2;10;20;30;48;2;40;50;60;1;3;4;9;53;38;5;200;48;5;100m\x1b\\"},
        {"DECRQSS short SGR after a long one", "\x1b[38;2;10;20;30;48;2;40;50;60;1;3;4;9;53;38;5;200;48;5;100m\x1b[4m",
            "\x1bP$qm\x1b\\", "\x1bP1$r4m\x1b\\"},
        {"DECRQSS unknown", "", "\x1bP$qx\x1b\\", "\x1bP0$rx\x1b\\"},
        {"DECRQSS margins", "\x1b[3;10r", "\x1bP$qr\x1b\\", "\x1bP1$r3;10r\x1b\\"},
        {"DECRQSS side margins", "", "\x1bP$qs\x1b\\", "\x1bP1$r1;80s\x1b\\"},
        {"DECRQSS side margins at level 3", "\x1b[63;1\"p", "\x1bP$qs\x1b\\", "\x1bP0$rs\x1b\\"},
        {"DECRQSS cursor style", "\x1b[4 q", "\x1bP$q q\x1b\\", "\x1bP1$r4 q\x1b\\"},
        {"DECRQSS conformance", "", "\x1bP$q\"p\x1b\\", "\x1bP1$r64;1\"p\x1b\\"},
        {"DECRQSS recorded conformance", "\x1b[65\"p", "\x1bP$q\"p\x1b\\", "\x1bP1$r65;0\"p\x1b\\"},
        {"DECRQSS protection", "\x1b[1\"q", "\x1bP$q\"q\x1b\\", "\x1bP1$r1\"q\x1b\\"},
        {"DECRQSS lines", "", "\x1bP$qt\x1b\\", "\x1bP1$r24t\x1b\\"},
        {"DECRQSS columns", "", "\x1bP$q$|\x1b\\", "\x1bP1$r80$|\x1b\\"},
        {"DECRQSS bells", "\x1b[1 t", "\x1bP$q t\x1b\\", "\x1bP1$r0 t\x1b\\"},
        {"DECRQSS not a selector", "", "\x1bP$qmm\x1b\\", ""},
        {"DECTABSR", "", "\x1b[2$w", "\x1bP2$u8/16/24/32/40/48/56/64/72\x1b\\"},
        {"DECCIR", "", "\x1b[1$w", "\x1bP1$u1;1;1;@;A;H;0;2;@;B0BB\x1b\\"},
        {"DECCIR with state", "\x1b[3;4H\x1b[1;4;7m\x1b[1\"q\x1b[?6h\x1b[?7l\x1b-A\x1bO\x1b~",
            "\x1b[1$w", "\x1bP1$u1;1;1;K;@;E;0;1;B;BABB\x1b\\"},
        {"DECRQLP without locator", "", "\x1b['|", "\x1b[0&w"},
        {"DECEFR without locator", "", "\x1b['w", "\x1b[0&w"},
        {"DECRQTSR", "", "\x1b[1$u", "\x1bP1$s\x1b\\"},
        {"DECRQTSR other", "", "\x1b[2$u", ""},
        {"tertiary DA", "", "\x1b[=c", "\x1bP!|00000000\x1b\\"},
        {"answerback unset", "", "\x05", ""},
        {"8-bit replies", "\x1b G", "\x1b[5n\x1b[1$u", "\x9b" "0n\x90" "1$s\x9c"},
        {"XTGETTCAP Co;TN", "", "\x1bP+q436f;544e\x1b\\", "\x1bP1+r436f=323536;544e=787465726d\x1b\\"},
        {"XTGETTCAP kf1", "", "\x1bP+q6b6631\x1b\\", "\x1bP1+r6b6631=1b4f50\x1b\\"},
        {"XTGETTCAP kf13 is Shift+F1", "", "\x1bP+q6b663133\x1b\\", "\x1bP1+r6b663133=1b5b313b3250\x1b\\"},
        {"XTGETTCAP ka1 from the keypad table", "", "\x1bP+q6b6131\x1b\\", "\x1bP1+r6b6131=1b4f77\x1b\\"},
        {"XTGETTCAP RGB", "", "\x1bP+q524742\x1b\\", "\x1bP0+r524742\x1b\\"},
        {"XTGETTCAP only the failing name", "", "\x1bP+q436f;6e6f\x1b\\", "\x1bP0+r6e6f\x1b\\"},
        {"XTGETTCAP odd hex", "", "\x1bP+q436\x1b\\", "\x1bP0+r\x1b\\"},
        {"XTGETTCAP empty", "", "\x1bP+q\x1b\\", "\x1bP0+r\x1b\\"},
        {"XTGETTCAP raw text", "", "\x1bP+q\x07hello\x1b\\", ""},
    };
    for (const Case& c : cases) {
        // A new terminal for each case keeps margins, conformance level, renditions and 8-bit
        // controls set by one case out of the next.
        TermFixture t(24, 80);
        t.feed(c.setup);
        // A mismatch is recorded under the case's name and the loop goes on, so one run shows all
        // the cases that differ.
        EXPECT_EQ(t.ask(c.request), c.reply) << c.name;
    }
}

// The option is set after the terminal has been built, so the answer to ENQ must follow a change
// made while it is running. The text goes out as UTF-8: the single character U+00E9 becomes the
// two bytes C3 A9.
TEST(Reports, AnswerbackIsTheUsersText)
{
    TermFixture t(24, 80);
    t.host.setOption("terminal.answerBack", QStringLiteral("r\u00e9ply"));
    EXPECT_EQ(t.ask("\x05"), "r\xc3\xa9ply");
}

// Reads the cursor report and the tab stop report from one terminal, restores them into a fresh
// one and expects that one to report the same bytes.
TEST(Reports, PresentationStateRoundTrip)
{
    TermFixture t(24, 80);
    // Turning origin mode on homes the cursor, so after all stops are cleared the first ESC H acts
    // at column 1 and the second at column 30. The report counts from 0, as the default 8/16/24
    // shows, hence the 29 expected below; the stop at the first column does not appear in it.
    t.feed("\x1b[3;4H\x1b[1;4;7m\x1b[1\"q\x1b[?6h\x1b[?7l\x1b-A\x1b+>\x1bO\x1b~\x1b[3g\x1bH\x1b[1;30H\x1bH");
    const QByteArray cursor = t.ask("\x1b[1$w");
    const QByteArray stops = t.ask("\x1b[2$w");
    ASSERT_TRUE(cursor.startsWith("\x1bP1$u"));
    TermFixture u(24, 80);
    // The restoring sequence takes the report's own data, with $t in place of $u; the leading 1 or
    // 2 says whether it is cursor information or tab stops.
    u.feed("\x1bP1$t" + cursor.mid(5, cursor.size() - 7) + "\x1b\\");
    u.feed("\x1bP2$t" + stops.mid(5, stops.size() - 7) + "\x1b\\");
    EXPECT_EQ(u.ask("\x1b[1$w"), cursor);
    EXPECT_EQ(u.ask("\x1b[2$w"), stops);
    EXPECT_EQ(stops, "\x1bP2$u29\x1b\\");
    // A text that ends early leaves the rest as it was.
    TermFixture v(24, 80);
    v.feed("\x1bP1$t5;6\x1b\\");
    // Only row and column were given. The fields after them equal those a fresh terminal reports
    // in the DECCIR case above.
    EXPECT_EQ(v.ask("\x1b[1$w"), "\x1bP1$u5;6;1;@;A;H;0;2;@;B0BB\x1b\\");
}

// A focus report needs two modes at once: 1004, which asks for it, and a mouse tracking mode such
// as 1000.
TEST(Reports, FocusNeedsMouseTracking)
{
    TermFixture t(4, 20);
    auto focus = [&t](bool in) {
        // Drops what was written earlier, so that the result holds only what this focus change
        // caused. The event loop then runs before the output is read, which gives queued work its
        // turn.
        t.transport.takeWritten();
        t.commander->asyncSetFocus(in);
        QCoreApplication::processEvents();
        return t.transport.takeWritten();
    };
    t.feed("\x1b[?1004h");
    EXPECT_EQ(focus(true), "");
    t.feed("\x1b[?1000h");
    // The terminal was already told it had focus in the silent call above; the repeated call must
    // still be reported now that both modes are on.
    EXPECT_EQ(focus(true), "\x1b[I");
    EXPECT_EQ(focus(false), "\x1b[O");
}

TEST(Reports, UnsupportedRequestsLeaveNotices)
{
    TermFixture t(4, 20);
    // The log has to be attached before the bytes are fed, or there would be nothing to record the
    // notices.
    RecordingLog& log = t.log();
    // Six sequences, one for each notice below and in the same order. A notice does not depend on
    // silence: the unknown DECRQSS selector and DECRQTSR are also answered, as the reply table
    // shows, while status request 7 gets no answer.
    t.feed("\x1b[7n\x1b[?99n\x1bP$qx\x1b\\\x1bP1$pabc\x1b\\\x1bP1;1|17/31\x1b\\\x1b[1$u");
    EXPECT_TRUE(log.has("[NOT SUPPORTED] Report Device Status 7"));
    EXPECT_TRUE(log.has("[NOT SUPPORTED] Report DEC Device Status 99"));
    EXPECT_TRUE(log.has("[NOT SUPPORTED] Request Selection Or Setting (DECRQSS), Final Char x"));
    EXPECT_TRUE(log.has("[NOT SUPPORTED] Restore Terminal State (DECRSTS)"));
    EXPECT_TRUE(log.has("[NOT SUPPORTED] Set User Defined Keys"));
    EXPECT_TRUE(log.has("[NOT SUPPORTED] Request Terminal State Report (DECRQTSR)"));
}

} // namespace test_ReportTest
