// What a host can ask for with huge numbers: every rectangle, cursor address
// and margin is cut to the screen before anything is sized from it. The build
// stops on the first undefined-behaviour report, so an overflow fails the run.
#include "TermFixture.h"

#include "terminal/emulator/TermLine.h"

#include <gtest/gtest.h>

namespace test_HostLimitsTest {

namespace {

// Screen rows 2 to 4, columns 3 to 7 (0-based) as margins, origin mode on.
const QByteArray originMargins = "\x1b[?69h\x1b[3;5r\x1b[4;8s\x1b[?6h";

} // namespace

TEST(HostLimits, RectanglesAreCutToTheScreen)
{
    struct Case {
        const char* name;
        QByteArray stream;
        QStringList rows;
    } cases[] = {
        {"fill to the largest corner", "\x1b[88;1;1;2147483647;2147483647$x", {"XXXXXXXXXX", "XXXXXXXXXX", "XXXXXXXXXX"}},
        {"fill to a far corner", "\x1b[88;2;3;999999999;999999999$x", {"", "  XXXXXXXX", "  XXXXXXXX"}},
        {"fill as a rectangle", "\x1b[2*x\x1b[88;2;9;2147483647;2147483647$x", {"", "        XX", "        XX"}},
        {"fill starting past the edges", "\x1b[88;2147483647;2147483647;2147483647;2147483647$x", {"", "", ""}},
        {"fill from a negative corner", "ab\x1b[88;-2147483648;-2147483648;1;1$x", {"ab", "", ""}},
        {"erase", "abc\r\ndef\x1b[1;2;2147483647;2147483647$z", {"a", "d"}},
        {"selective erase", "abc\x1b[1;2;2147483647;2147483647${", {"a"}},
        {"erase as a rectangle", "\x1b[2*xabc\x1b[1;2;2147483647;2147483647$z", {"a"}},
        {"attributes as a rectangle", "\x1b[2*xab\x1b[1;1;2147483647;2147483647;1$r", {"ab"}},
        {"reverse attributes as a rectangle", "\x1b[2*xab\x1b[1;1;2147483647;2147483647;1$t", {"ab"}},
        {"copy from a huge area", "abc\x1b[1;1;2147483647;2147483647;1;2;1;1$v", {"abc", "abc"}},
        {"copy to a huge place", "abc\x1b[1;1;1;3;1;2147483647;2147483647;1$v", {"abc", ""}},
        {"origin fill", originMargins + "\x1b[88;1;1;2147483647;2147483647$x", {"", "", "   XXXXX", "   XXXXX", "   XXXXX"}},
        {"origin fill from a huge corner", originMargins + "\x1b[88;2147483647;2147483647;2147483647;2147483647$x",
            {"", "", "", "", ""}},
        {"origin fill as a rectangle", originMargins + "\x1b[2*x\x1b[88;3;5;2147483647;2147483647$x",
            {"", "", "", "", "       X"}},
        {"origin copy", originMargins + "\x1b[88;1;1;1;1$x\x1b[2147483647;2147483647;2147483647;2147483647;1;"
                                        "2147483647;2147483647;1$v\x1b[1;1;1;1;1;2;2;1$v",
            {"", "", "   X", "    X"}},
    };
    for (const Case& c : cases) {
        const int rows = c.rows.size() > 3 ? 5 : 3;
        TermFixture t(rows, 10);
        t.feed(c.stream);
        for (int r = 0; r < c.rows.size(); ++r)
            EXPECT_EQ(t.row(r), c.rows[r]) << c.name << " row " << r;
    }
    // Attributes reach the last column and row, and no further.
    TermFixture t(3, 10);
    t.feed("\x1b[2*x\x1b[2;9;2147483647;2147483647;1$r");
    EXPECT_TRUE(t.attributesAt(2, 9) & TermAttr::Bold);
    EXPECT_FALSE(t.attributesAt(0, 9) & TermAttr::Bold);
    EXPECT_FALSE(t.attributesAt(2, 7) & TermAttr::Bold);
    // The checksum of a huge area is that of the whole screen.
    t.feed("\x1b[Habc");
    EXPECT_EQ(t.ask("\x1b[1;1;1;1;2147483647;2147483647*y"), t.ask("\x1b[1;1;1;1;3;10*y"));
    EXPECT_EQ(t.ask("\x1b[1;1;2147483647;2147483647;2147483647;2147483647*y"), "\x1bP1!~0000\x1b\\");
    t.feed(originMargins);
    EXPECT_EQ(t.ask("\x1b[1;1;1;1;2147483647;2147483647*y"), t.ask("\x1b[1;1;1;1;3;5*y"));
}

TEST(HostLimits, CursorAddressesSaturate)
{
    struct Case {
        const char* name;
        QByteArray stream;
        int row;
        int column;
    } cases[] = {
        {"CUP", "\x1b[2147483647;2147483647H", 4, 9},
        {"HVP", "\x1b[2147483647;2147483647f", 4, 9},
        {"CUP in origin mode", originMargins + "\x1b[2147483647;2147483647H", 4, 7},
        {"HVP in origin mode", originMargins + "\x1b[2147483647;2147483647f", 4, 7},
        {"VPA in origin mode", originMargins + "\x1b[2147483647d", 4, 3},
        {"HPA in origin mode", originMargins + "\x1b[2147483647`", 2, 7},
        {"CHA in origin mode", originMargins + "\x1b[2147483647G", 2, 7},
        {"relative moves in origin mode", originMargins + "\x1b[2147483647B\x1b[2147483647C", 4, 7},
        {"backward moves in origin mode", originMargins + "\x1b[3;3H\x1b[2147483647A\x1b[2147483647D", 2, 3},
        {"relative position in origin mode", originMargins + "\x1b[2147483647e\x1b[2147483647a", 4, 7},
        {"next line in origin mode", originMargins + "\x1b[2147483647E", 4, 3},
        {"huge margins", "\x1b[?69h\x1b[2147483646;2147483647r\x1b[2147483646;2147483647s\x1b[?6h\x1b[2;2H", 1, 1},
        {"margins then a huge address", "\x1b[?69h\x1b[4;2147483647r\x1b[5;2147483647s\x1b[?6h"
                                        "\x1b[2147483647;2147483647H", 4, 9},
        {"tab stops", originMargins + "\x1b[2147483647I", 2, 7},
        {"back tab stops", originMargins + "\x1b[2147483647Z", 2, 3},
        {"restored presentation state", "\x1b[3;3H\x1bP1$t-2147483648;-2147483648\x1b\\", 0, 0},
        {"restored presentation state, far", "\x1bP1$t2147483647;2147483647\x1b\\", 4, 9},
        {"repeat", "a\x1b[2147483647b", 4, 1},
    };
    for (const Case& c : cases) {
        TermFixture t(5, 10);
        t.feed(c.stream);
        EXPECT_EQ(t.screen().cursorRow(), c.row) << c.name;
        EXPECT_EQ(t.screen().cursorColumn(), c.column) << c.name;
    }
}

TEST(HostLimits, ScrolledTextBetweenRefreshesStaysWithinTheLimit)
{
    // A few bytes each that push a whole 400-row screen into the history.
    struct Case {
        const char* name;
        QByteArray piece;
        QByteArray lastLine;
    } cases[] = {
        {"alignment pattern then erase display", "\x1b#8\x1b[2J", QByteArray(80, 'E') + '\n'},
        {"one character on the last row then erase display", "\x1b[400H.\x1b[2J", ".\n"},
        {"coloured text then erase display", "\x1b[H\x1b[41mab\x1b[m\x1b[2J", "ab\n"},
    };
    for (const Case& c : cases) {
        TermFixture t(400, 80);
        const int limit = 1000; // the fixture's
        QByteArray stream;
        while (stream.size() < 64 * 1024)
            stream += c.piece;
        t.feed(stream);
        // The refresh trims to the limit whatever happened before it: only the
        // snapshot still in progress shows what was held in the meantime.
        const TerminalSnapshot& held = t.core().snapshotInProgress();
        EXPECT_LE(held.scrolledLineCount, 2 * limit) << c.name;
        EXPECT_LE(held.scrolledText.size(), 2 * limit * 81) << c.name;
        QSharedPointer<TerminalSnapshot> snapshot = t.refresh();
        EXPECT_EQ(snapshot->scrolledLineCount, limit) << c.name;
        EXPECT_EQ(snapshot->scrolledText.count('\n'), limit) << c.name;
        EXPECT_LE(snapshot->scrolledText.size(), limit * 81) << c.name;
        EXPECT_TRUE(snapshot->scrolledText.endsWith(c.lastLine)) << c.name;
        if (snapshot->scrolledAttributes) {
            // The runs still describe the text they came with.
            EXPECT_NE(snapshot->scrolledAttributes->valueAt(snapshot->scrolledText.size() - 2), 0u) << c.name;
            EXPECT_NE(snapshot->scrolledAttributes->valueAt(0), 0u) << c.name;
        }
    }
    // A real screenful scrolled out by an erase still reaches the history whole.
    TermFixture t(3, 10);
    t.feed("one\r\ntwo\r\nthree\x1b[2J");
    QSharedPointer<TerminalSnapshot> snapshot = t.refresh();
    EXPECT_EQ(snapshot->scrolledText, "one\ntwo\nthree\n");
    EXPECT_EQ(snapshot->scrolledLineCount, 3);
}

TEST(HostLimits, ALineThatNeverEndsStaysWithinTheLimitInBytes)
{
    // Each piece writes a screenful of one character without ending the line:
    // 12.8 MB of one logical line from 56 KB. The history keeps lines, so the
    // line must reach it in pieces for the limit to bound the bytes.
    const int limit = 50;
    TermFixture t(40, 80, "xterm", "UTF-8", limit);
    t.feed(QByteArray("x\x1b[2147483647b").repeated(4000));
    const int64_t piece = Term::historyLineBytes + 80;
    const TerminalSnapshot& held = t.core().snapshotInProgress();
    EXPECT_LE(held.scrolledLineCount, 2 * limit);
    EXPECT_LE(held.scrolledText.size(), (2 * limit + 1) * piece);
    QSharedPointer<TerminalSnapshot> snapshot = t.refresh();
    EXPECT_EQ(snapshot->scrolledLineCount, limit);
    const QList<QByteArray> lines = snapshot->scrolledText.split('\n');
    ASSERT_EQ(lines.size(), limit + 1);
    for (int i = 0; i < limit; ++i) {
        // The newest piece is what scrolled out since the last cut.
        if (i + 1 < limit) {
            EXPECT_GE(lines[i].size(), Term::historyLineBytes) << "line " << i;
        }
        EXPECT_LT(lines[i].size(), piece) << "line " << i;
        EXPECT_EQ(lines[i].count('x'), lines[i].size()) << "line " << i;
    }
}

// A host that printed cursor queries in a loop left a backlog of them for one
// read: each was answered, and the megabytes of answers fed its shell for
// minutes after the loop was interrupted. A read gets a bounded share of
// whole answers; the next read is answered again.
TEST(HostLimits, TheAnswersToOneReadAreBounded)
{
    TermFixture t(5, 10);
    const QByteArray answer = "\x1b[1;1R";
    const QByteArray answers = t.ask(QByteArray("\x1b[6n").repeated(100000));
    EXPECT_GE(answers.size(), answer.size());
    EXPECT_LE(answers.size(), SuperCommander::maxRepliesPerRead);
    EXPECT_EQ(answers, answer.repeated(answers.size() / answer.size()));
    EXPECT_EQ(t.ask("\x1b[6n"), answer);
}

} // namespace test_HostLimitsTest
