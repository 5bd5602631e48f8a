// Recorded byte streams and the screens they must leave: text, renditions and cursor.
#include "TermFixture.h"

#include <QThread>

#include <atomic>

#include <gtest/gtest.h>

namespace test_StreamTest {

namespace {

// One cell to check, with zero-based row and column. The attributes are compared as a whole value,
// so a stray extra flag fails as surely as a missing one.
struct Expected {
    int row;
    int column;
    TermAttributes attributes;
};

// A stream fed in one read and what it must leave behind. Rows are listed from the top; rows left
// out at the end are not checked. Cursor positions are zero-based.
struct StreamCase {
    const char* name;
    QByteArray stream;
    QStringList rows;
    int cursorRow;
    int cursorColumn;
    std::vector<Expected> attributes;
};

// A palette colour is stored one above its index: SGR 31 is index 1 and gives fg(2), and together
// with bold it becomes the bright fg(10). With rgb set, the value is 0xRRGGBB.
TermAttributes fg(uint32_t value, bool rgb = false)
{
    return TermAttr::withForeground(0, value, rgb);
}

TermAttributes bg(uint32_t value, bool rgb = false)
{
    return TermAttr::withBackground(0, value, rgb);
}

} // namespace

TEST(Streams, ScreensAfterRecordedStreams)
{
    // Some results need tracing. In "sgr edge cases" the 38;5 lacks its colour number, so the 5
    // counts as blink, and the later 22 leaves that blink on. In "tabs and backspace" the only
    // stop left is column 19; d lands there and the cursor stays on it, so two backspaces reach
    // 17, where e goes. In "hostile counts" z is pushed out of the last column by the insert, and
    // inserting lines returns the cursor to column 0.
    const StreamCase cases[] = {
        {"shell prompt", "user@host:~$ ls\r\nfile1  file2\r\nuser@host:~$ ",
            {"user@host:~$ ls", "file1  file2", "user@host:~$"}, 2, 13, {}},
        {"colours", "\x1b[1;31mR\x1b[0m\x1b[38;5;196mX\x1b[38;2;255;128;0mT\x1b[44mB\x1b[0mN\x1b[1;38;5;3mY",
            {"RXTBNY"}, 0, 6,
            {{0, 0, TermAttr::Bold | fg(10)}, {0, 1, fg(0xff0000, true)}, {0, 2, fg(0xff8000, true)},
                {0, 3, fg(0xff8000, true) | bg(5)}, {0, 4, 0}, {0, 5, TermAttr::Bold | fg(4)}}},
        {"sgr edge cases", "\x1b[31m\x1b[1mA\x1b[0;38;5mB\x1b[1;2;22mC\x1b[38:2:1:2:3mD",
            {"ABCD"}, 0, 4,
            {{0, 0, TermAttr::Bold | fg(2)}, {0, 1, TermAttr::Blink}, {0, 2, TermAttr::Blink}, {0, 3, TermAttr::Blink | fg(0x010203, true)}}},
        {"full screen editor", "\x1b[?1049h\x1b[H\x1b[2J~\r\n~\x1b[1;5Hedit\x1b[4;1H\x1b[7m-- INSERT --\x1b[m\x1b[1;9H",
            {"~   edit", "~", "", "-- INSERT --"}, 0, 8, {{3, 0, TermAttr::Inverse}, {3, 12, 0}}},
        {"erase and insert", "abcdef\x1b[3G\x1b[K\r\n123456\x1b[1G\x1b[2@\x1b[4G\x1b[P\r\nxyz\x1b[1K",
            {"ab", "  13456", ""}, 2, 3, {}},
        // A region of two rows scrolls those two rows only.
        {"scroll region", "1\r\n2\r\n3\r\n4\x1b[2;3r\x1b[3;1H\n\nX",
            {"1", "", "X", "4"}, 2, 1, {}},
        {"tabs and backspace", "a\tb\x1b[3g\x1b[1;20H\x1bH\rc\td\x08\x08" "e",
            {"c       b        e d"}, 0, 18, {}},
        {"cjk emoji combining", "\xE4\xB8\xAD\xF0\x9F\x98\x80" "e\xCC\x81!", {QString::fromUtf8("\xE4\xB8\xAD\xF0\x9F\x98\x80" "e\xCC\x81!")}, 0, 6, {}},
        {"hostile counts", "\x1b[99999999A\x1b[2147483647C\x1b[-5B\x1b[9999;9999Hz\x1b[99999@\x1b[99999L",
            {"", "", "", ""}, 3, 0, {}},
    };
    for (const StreamCase& c : cases) {
        // Each case gets a new terminal, so modes, margins and tab stops set by one stream cannot
        // leak into the next.
        TermFixture t(4, 20);
        t.feed(c.stream);
        for (int r = 0; r < c.rows.size(); ++r)
            EXPECT_EQ(t.row(r), c.rows[r]) << c.name << " row " << r;
        EXPECT_EQ(t.screen().cursorRow(), c.cursorRow) << c.name;
        EXPECT_EQ(t.screen().cursorColumn(), c.cursorColumn) << c.name;
        for (const Expected& e : c.attributes)
            EXPECT_EQ(t.attributesAt(e.row, e.column), e.attributes)
                << c.name << " at " << e.row << "," << e.column << std::hex << " got " << t.attributesAt(e.row, e.column);
    }
}

TEST(Streams, RepliesGoOutThroughTheTransport)
{
    TermFixture t(4, 20);
    t.feed("\x1b[c\x1b[>c");
    // Taking the written bytes also empties the buffer, so the check after the reset sees only
    // what the reset sent.
    EXPECT_EQ(t.transport.takeWritten(), "\x1b[?64;1;2;6;9;15;18;21;22c\x1b[>41;354;0c");
    // A reset stops and restarts the host's output around the cleared screen.
    t.feed("text\x1b" "c");
    EXPECT_EQ(t.transport.takeWritten(), "\x13\x11");
    EXPECT_EQ(t.row(0), "");
    // A type with one entry ignores the secondary request.
    TermFixture vt(4, 20, "vt100");
    vt.feed("\x1b[c\x1b[>c");
    EXPECT_EQ(vt.transport.written(), "\x1b[?1;2c");
}

// The checks run inside the threads but report through an atomic counter, and the main thread
// makes the one assertion after both have finished.
TEST(Streams, SessionsShareOneTypeAcrossThreads)
{
    // Every session thread matches with the same compiled pattern through its own match data.
    std::atomic<int> good{0};
    std::atomic<int> ready{0};
    auto run = [&good, &ready] {
        TermFixture t(4, 40);
        // Both sessions exist before either reads, so that their reads overlap.
        ++ready;
        while (ready.load() < 2)
            QThread::yieldCurrentThread();
        int right = 0;
        for (int i = 0; i < 200; ++i) {
            // Clearing first makes each round draw its text anew instead of passing on what the
            // round before left. Row 3, column 5 is one-based, hence four blanks before "ok" in
            // row 2.
            t.feed("\x1b[2J\x1b[H\x1b[1;32mthread\x1b[m \x1b[3;5Hok");
            if (t.row(0) == "thread" && t.row(2) == "    ok" && t.attributesAt(0, 0) != 0)
                ++right;
        }
        if (right == 200)
            ++good;
    };
    QThread* a = QThread::create(run);
    QThread* b = QThread::create(run);
    a->start();
    b->start();
    // Both threads must end before they are deleted and before the counters that the lambda
    // captures by reference go out of scope.
    a->wait();
    b->wait();
    delete a;
    delete b;
    EXPECT_EQ(good.load(), 2);
}

TEST(Streams, Vt52ModeAndBack)
{
    TermFixture t(6, 20);
    t.feed("\x1b[?2l");
    EXPECT_TRUE(t.commander->vt52Mode());
    // VT52 addressing sends each coordinate as a character 32 above its zero-based value: % is 37,
    // so row 5, and * is 42, so column 10. After v the cursor is at column 11, and ESC A moves it
    // up to row 4 for the w.
    t.feed("\x1bY%*v\x1b" "Aw\x1bZ");
    EXPECT_EQ(t.row(5), QString(10, ' ') + "v");
    EXPECT_EQ(t.row(4), QString(11, ' ') + "w");
    EXPECT_EQ(t.transport.written(), "\x1b/Z");
    // ESC < returns to ANSI mode, and the cursor address right behind it in the same read must
    // already be parsed that way.
    t.feed("\x1b<\x1b[1;1Hx");
    EXPECT_FALSE(t.commander->vt52Mode());
    EXPECT_EQ(t.row(0), "x");
}

} // namespace test_StreamTest
