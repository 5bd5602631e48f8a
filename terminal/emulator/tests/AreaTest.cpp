// Erasing, rectangular areas, line sizes and the alignment pattern.
#include "TermFixture.h"

#include "terminal/emulator/TermLine.h"

#include <QSignalSpy>

#include <algorithm>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace test_AreaTest {

namespace {

constexpr TermAttributes boldUnderline = TermAttr::Bold | TermAttr::Underline;

bool marked(TermFixture& t, int row, int column, TermAttributes bits)
{
    return (t.attributesAt(row, column) & bits) == bits;
}

} // namespace

TEST(Areas, AttributeChangesFollowTheExtent)
{
    TermFixture t(6, 80);
    t.feed("\x1b[3;6;5;71;1;4$r");
    EXPECT_FALSE(marked(t, 2, 4, TermAttr::Bold));
    EXPECT_TRUE(marked(t, 2, 5, boldUnderline));
    EXPECT_TRUE(marked(t, 2, 79, boldUnderline));
    EXPECT_TRUE(marked(t, 3, 0, boldUnderline));
    EXPECT_TRUE(marked(t, 4, 70, boldUnderline));
    EXPECT_FALSE(marked(t, 4, 71, TermAttr::Bold));
    TermFixture r(6, 80);
    r.feed("\x1b[2*x\x1b[3;6;5;71;1;4$r");
    EXPECT_FALSE(marked(r, 2, 79, TermAttr::Bold));
    EXPECT_FALSE(marked(r, 3, 0, TermAttr::Bold));
    EXPECT_TRUE(marked(r, 3, 5, boldUnderline));
    EXPECT_TRUE(marked(r, 4, 70, boldUnderline));
    // Right of left covers nothing.
    r.feed("\x1b[1;10;1;5;7$r");
    EXPECT_FALSE(marked(r, 0, 7, TermAttr::Inverse));
}

TEST(Areas, AttributeListsAndToggles)
{
    TermFixture t(2, 10);
    t.feed("\x1b[1;4;5;7;31mAB\x1b[m\x1b[1;1;1;2$r");
    // Colours stay (bold brightened the red to slot 10).
    EXPECT_EQ(t.attributesAt(0, 0), TermAttr::withForeground(0, 10, false));
    t.feed("\x1b[H\x1b[1mC\x1b[m\x1b[1;1;1;1;0$t");
    EXPECT_EQ(t.attributesAt(0, 0), TermAttr::Underline | TermAttr::Blink | TermAttr::Inverse);
}

TEST(Areas, EraseFillAndCopy)
{
    struct Case {
        const char* name;
        QByteArray stream;
        QStringList rows;
    } cases[] = {
        {"erase writes spaces", "abc\x1b[1;1;1;2$z", {"  c"}},
        {"selective erase skips protected cells", "\x1b[1\"qP\x1b[0\"qQ\x1b[1;1;1;2${", {"P"}},
        {"fill with an accepted character", "\x1b[88;1;2;2;3$x", {" XX", " XX"}},
        {"fill refuses 127 and 128", "\x1b[127;1;1;1;1$x\x1b[128;1;1;1;1$x", {""}},
        {"fill with 160", "\x1b[160;1;1;1;1$x", {QString(QChar(0xA0))}},
        {"fill short form", "ab\x1b[;1;1;1;1$x", {" b"}},
        {"an explicit 0 is no row", "ab\x1b[88;0;1;1;1$x", {"ab"}},
        {"copy downwards over itself", "a\r\nb\x1b[1;1;2;1;1;2;1;1$v", {"a", "a", "b"}},
        {"copy past the right edge", "abc\x1b[1;1;1;3;1;1;9;1$v", {"abc     ab"}},
        {"copy to another page", "abc\x1b[1;1;1;3;1;2;1;2$v", {"abc", ""}},
        {"copy below the last row", "abc\x1b[1;1;1;3;1;9;1;1$v", {"abc"}},
    };
    for (const Case& c : cases) {
        TermFixture t(3, 10);
        t.feed(c.stream);
        for (int r = 0; r < c.rows.size(); ++r)
            EXPECT_EQ(t.row(r), c.rows[r]) << c.name << " row " << r;
    }
    // Erasing sets attributes 0 whatever the erase colours; empty cells stay
    // empty; a selective erase keeps attributes.
    TermFixture t(2, 10);
    t.host.setOption("terminal.eraseWithBackground", true);
    t.feed("\x1b[41mabc\x1b[1;1;1;5$z");
    EXPECT_EQ(t.attributesAt(0, 0), 0u);
    EXPECT_EQ(t.screen().lineAt(0).text[3], 0);
    t.feed("\x1b[H\x1b[1mQ\x1b[1;1;1;1${");
    EXPECT_EQ(t.screen().lineAt(0).text[0], ' ');
    EXPECT_TRUE(marked(t, 0, 0, TermAttr::Bold));
}

TEST(Areas, CopiesMatchAReadThenWriteModelWhateverTheOverlap)
{
    // Rows are copied in place, in an order chosen by the direction: every
    // cell must still come from the screen as it was before the copy.
    struct Cell {
        uint16_t code;
        TermAttributes attributes;
        uint16_t second;
        std::vector<uint16_t> marks;
        bool operator==(const Cell& o) const
        {
            return code == o.code && attributes == o.attributes && second == o.second && marks == o.marks;
        }
    };
    constexpr int rows = 9;
    constexpr int columns = 16;
    auto cells = [](TermFixture& t) {
        std::vector<std::vector<Cell>> out(rows);
        for (int r = 0; r < rows; ++r) {
            const TermLine& line = t.screen().lineAt(r);
            for (int c = 0; c < columns; ++c) {
                const TermCell& cell = line.cells[size_t(c)];
                out[size_t(r)].push_back({line.text[size_t(c)], cell.attributes, cell.second,
                    cell.extension ? *cell.extension : std::vector<uint16_t>()});
            }
        }
        return out;
    };
    std::mt19937 rng(8117);
    auto below = [&rng](int n) { return int(rng() % uint32_t(n)); };
    static const char* const texts[] = {"a", "b", "\xE4\xB8\xAD", "e\xCC\x81", "\xF0\x9F\x98\x80", "o\xCC\x82\xCC\x83"};
    TermFixture t(rows, columns);
    QByteArray fill;
    for (int k = 0; k < rows * columns * 2 / 3; ++k)
        fill += "\x1b[3" + QByteArray::number(below(8)) + "m" + texts[below(6)];
    t.feed(fill + "\x1b[m");
    for (int round = 0; round < 300; ++round) {
        const int top = below(rows), left = below(columns);
        const int bottom = top + below(rows - top), right = left + below(columns - left);
        const int toRow = below(rows), toColumn = below(columns);
        std::vector<std::vector<Cell>> expected = cells(t);
        const std::vector<std::vector<Cell>> before = expected;
        for (int r = top; r <= bottom && toRow + r - top < rows; ++r) {
            for (int c = left; c <= right && toColumn + c - left < columns; ++c)
                expected[size_t(toRow + r - top)][size_t(toColumn + c - left)] = before[size_t(r)][size_t(c)];
        }
        const QByteArray copy = "\x1b[" + QByteArray::number(top + 1) + ';' + QByteArray::number(left + 1) + ';'
            + QByteArray::number(bottom + 1) + ';' + QByteArray::number(right + 1) + ";1;"
            + QByteArray::number(toRow + 1) + ';' + QByteArray::number(toColumn + 1) + ";1$v";
        t.feed(copy);
        ASSERT_TRUE(cells(t) == expected) << "round " << round << ": " << copy.mid(1).constData();
        // Export reads marks only from lines flagged as holding some.
        for (int r = 0; r < rows; ++r) {
            const TermLine& line = t.screen().lineAt(r);
            const bool marks = std::any_of(line.cells.begin(), line.cells.end(), [](const TermCell& c) { return c.hasExtra(); });
            ASSERT_TRUE(!marks || line.has(TermLine::Extended)) << "round " << round << " row " << r;
        }
    }
}

TEST(Areas, OriginModeAreas)
{
    TermFixture t(12, 30);
    t.feed("\x1b[?69h\x1b[6;11r\x1b[4;21s\x1b[?6h\x1b[88;1;1;1;4$x");
    EXPECT_EQ(t.row(5), "   XXXX");
    EXPECT_EQ(t.row(0), "");
    // The checksum sees the same cells.
    EXPECT_EQ(t.ask("\x1b[1;1;1;1;1;1*y"), "\x1bP1!~FFA8\x1b\\");
}

TEST(Areas, ErasingTheHistoryTakesTheRowsAClearJustSavedWithIt)
{
    // The view erases its history when the signal arrives, before this
    // refresh reaches it: rows saved earlier in the refresh must not follow.
    TermFixture t(4, 10);
    QSignalSpy erased(t.commander.get(), &SuperCommander::scrollbackErased);
    t.feed("a\r\nb\r\nc");
    t.refresh();
    t.feed("\x1b[H\x1b[2J\x1b[3Jd");
    QSharedPointer<TerminalSnapshot> snapshot = t.refresh();
    EXPECT_EQ(erased.size(), 1);
    EXPECT_EQ(snapshot->scrolledLineCount, 0);
    EXPECT_TRUE(snapshot->scrolledText.isEmpty());
    EXPECT_EQ(t.row(0), "d");
    // Rows saved after the erase stay.
    t.feed("\x1b[3J\x1b[2Je");
    EXPECT_EQ(t.refresh()->scrolledLineCount, 1);
}

TEST(Areas, EraseInLineAndDisplay)
{
    TermFixture t(6, 10);
    QSignalSpy erased(t.commander.get(), &SuperCommander::scrollbackErased);
    // EL 0 on the last column with a pending wrap keeps the character.
    t.feed("0123456789\x1b[K");
    EXPECT_EQ(t.row(0), "0123456789");
    t.feed("\x1b[1;10H\x1b[K");
    EXPECT_EQ(t.row(0), "012345678");
    // ECH 0 erases one cell.
    t.feed("\x1b[1;1H\x1b[0X");
    EXPECT_EQ(t.row(0), " 12345678");
    t.run("eraseCharacter", {{"count", "-1"}});
    EXPECT_EQ(t.row(0), " 12345678");
    // ED 3 only asks for the scrollback to go.
    t.feed("\x1b[3J");
    EXPECT_EQ(erased.size(), 1);
    EXPECT_EQ(t.row(0), " 12345678");
    // ED 1 from column 0 of row 5 saves rows 0 to 4 first.
    t.refresh();
    t.feed("\r\na\r\nb\r\nc\r\nd\x1b[6;1H\x1b[1J");
    QSharedPointer<TerminalSnapshot> snapshot = t.refresh();
    EXPECT_EQ(snapshot->scrolledLineCount, 5);
    EXPECT_EQ(t.row(4), "");
    // On the alternate screen nothing is saved.
    t.feed("\x1b[?1049hx\x1b[2J");
    EXPECT_EQ(t.refresh()->scrolledLineCount, 0);
}

TEST(Areas, ProtectedCells)
{
    // A VT-family type honours guarded areas in normal erases.
    TermFixture vt(2, 10, "vt220");
    vt.feed("\x1bVab\x1bWcd\x1b[1;1H\x1b[K");
    EXPECT_EQ(vt.row(0), "ab");
    // Selective erases skip what DECSCA protected.
    TermFixture t(2, 10);
    t.feed("\x1b[1\"qab\x1b[0\"qcd\x1b[1;1H\x1b[?K");
    EXPECT_EQ(t.row(0), "ab");
}

TEST(Areas, LineSizesAndAlignment)
{
    TermFixture t(3, 10);
    t.feed("\x1b#6");
    EXPECT_TRUE(t.screen().lineAt(0).has(TermLine::DoubleWidth));
    // A cursor address and a run of text on a double-width row stop at its
    // half width, also when the row is reached from another one.
    t.feed("\x1b[2;9H\x1b[1;9H");
    EXPECT_EQ(t.screen().cursorColumn(), 4);
    t.feed("\x1b[2;1H\x1b[1;4Hxyz");
    EXPECT_EQ(t.screen().cursorColumn(), 4);
    t.feed("\x1b#3");
    EXPECT_TRUE(t.screen().lineAt(0).has(TermLine::DoubleHeightTop));
    t.feed("\x1b#5");
    EXPECT_FALSE(t.screen().lineAt(0).has(TermLine::DoubleWidth | TermLine::DoubleHeightTop));
    t.feed("\x1b[?69h\x1b#6");
    EXPECT_FALSE(t.screen().lineAt(0).has(TermLine::DoubleWidth));
    t.feed("\x1b[?69l\x1b[2;3r\x1b[2;2H\x1b#8");
    EXPECT_EQ(t.row(0), "EEEEEEEEEE");
    EXPECT_EQ(t.row(2), "EEEEEEEEEE");
    EXPECT_EQ(t.screen().cursorRow(), 0);
    EXPECT_EQ(t.screen().marginBottom(), 2);
}

} // namespace test_AreaTest
