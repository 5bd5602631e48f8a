#include "TermFixture.h"

#include "terminal/emulator/ParameterList.h"
#include "terminal/emulator/TermLogSink.h"
#include "testing/TestSupport.h"

#include <QTemporaryDir>

#include <random>

#include <gtest/gtest.h>

namespace test_ParserTest {

TEST(Parser, SequenceSplitAcrossReadsIsOneCommand)
{
    TermFixture t(24, 80);
    t.feed("ab\x1b[1");
    // The text before the unfinished sequence is delivered at once.
    EXPECT_EQ(t.row(0), "ab");
    EXPECT_EQ(t.commander->pendingInput(), "\x1b[1");
    t.feed("0Bc");
    EXPECT_EQ(t.screen().cursorRow(), 10);
    EXPECT_EQ(t.row(10), "  c");
    EXPECT_TRUE(t.commander->pendingInput().isEmpty());
}

TEST(Parser, ControlInsideSequence)
{
    struct Case {
        const char* input;
        int row;
        QString text;
    } cases[] = {
        // LF runs at once; the sequence then completes with the bytes after it.
        {"x\x1b[3\n;5Hy", 2, "    y"},
        // A control without a function is consumed there as anywhere.
        {"x\x1b[3\x01\x1c;5Hy", 0, "x"},
        // CAN and SUB cancel the sequence and vanish.
        {"x\x1b[3\x18y", 0, "xy"},
        {"x\x1b[3\x1ay", 0, "xy"},
        // ESC ends the sequence; the new one is carried out.
        {"x\x1b[3\x1b[4Gy", 0, "x  y"},
    };
    for (const Case& c : cases) {
        TermFixture t(24, 80);
        t.feed(c.input);
        EXPECT_EQ(t.row(c.row), c.text) << c.input;
    }
}

TEST(Parser, CanAndSubAbortEveryStringAndSequence)
{
    // Binary output holds string introducers with no end: CAN and SUB abort
    // them, so the output after them shows without waiting for an ESC.
    struct Case {
        QByteArray input;
        const char* row0;
        const char* row1;
    } cases[] = {
        {"S1:A\x1bXsos\x18" "B\r\n", "S1:AB", "S1-after"},
        {"A\x1b]0;title\x18" "B\r\n", "AB", "S1-after"},
        {"A\x1b]2;title\x1a" "B\x07\r\n", "AB", "S1-after"},
        {"A\x1bP1$tstate\x1a" "B\r\n", "AB", "S1-after"},
        {"A\x1b_apc\x1a" "B\r\n", "AB", "S1-after"},
        {"A\x1b^pm\x18" "B\r\n", "AB", "S1-after"},
        {"A\x1b\x18" "B\r\n", "AB", "S1-after"},
        {"A\x1b(\x1a" "B\r\n", "AB", "S1-after"},
        // Another control within an escape sequence is carried out, and the
        // sequence goes on (ESC b: nothing).
        {"A\x1b\r\nb", "A", "S1-after"},
    };
    for (const Case& c : cases) {
        TermFixture t(4, 40);
        t.feed(c.input);
        t.feed("S1-after");
        EXPECT_EQ(t.row(0), c.row0) << c.input.toHex().constData();
        EXPECT_EQ(t.row(1), c.row1) << c.input.toHex().constData();
        EXPECT_EQ(t.commander->windowTitle(), "") << c.input.toHex().constData();
        EXPECT_TRUE(t.commander->pendingInput().isEmpty()) << c.input.toHex().constData();
    }
}

TEST(Parser, ControlsWithoutAFunctionAreConsumed)
{
    struct Case {
        QByteArray input;
        const char* row;
    } cases[] = {
        {"\x01\x02\x03\x04\x06\x10\x11\x12\x13\x14|", "|"},
        {"ab\x1c" "cd\x1d\x1e\x1f" "ef|", "abcdef|"},
        {"\x11$ \x16\x17\x19|", "$ |"},
        // Outside a sequence CAN and SUB do nothing either: no error
        // character is shown for SUB.
        {"A\x18" "B\x1a" "C|", "ABC|"},
        // An ESC that begins no sequence goes as well.
        {"a\x1b\xc3\xa9|", "a\xc3\xa9|"},
    };
    for (const Case& c : cases) {
        TermFixture t(4, 40);
        t.feed(c.input);
        EXPECT_EQ(t.row(0), QString::fromUtf8(c.row)) << c.input.toHex().constData();
        EXPECT_EQ(t.screen().cursorColumn(), QString::fromUtf8(c.row).size()) << c.input.toHex().constData();
    }
}

TEST(Parser, TextAfterMegabytesOfBinaryShows)
{
    // Binary output, as a cat of a shared library gives: every ESC in it
    // begins a control string, ended by a CAN, SUB or BEL among the bytes
    // after it or by the length cap, never by an ESC. The last one is cut
    // by SUB; a line printed next shows.
    std::mt19937 random(70);
    const QByteArray introducers[] = {"\x1bX", "\x1b]", "\x1bP", "\x1b_", "\x1b^"};
    QByteArray binary;
    binary.reserve(10 * 1024 * 1024 + 256 * 1024);
    while (binary.size() < 10 * 1024 * 1024) {
        binary += introducers[random() % 5];
        const uint32_t length = random() % 8 == 0 ? 64 * 1024 + random() % (128 * 1024) : random() % 4096;
        const int at = binary.size();
        binary.resize(at + int(length));
        char* bytes = binary.data() + at;
        for (uint32_t i = 0; i < length; ++i) {
            const char b = char(random() & 0xff);
            bytes[i] = b == '\x1b' ? '\x1c' : b;
        }
    }
    binary += "\x1b]0;" + QByteArray(2000, 'q') + "\x1a" + QByteArray(1000, 'q');
    binary += "\r\nCATDONE\r\n";

    TermFixture t(24, 80);
    for (int at = 0; at < binary.size(); at += 65536)
        t.feed(binary.mid(at, 65536));
    EXPECT_TRUE(t.commander->pendingInput().isEmpty());
    EXPECT_EQ(t.screen().cursorColumn(), 0);
    EXPECT_EQ(t.row(t.screen().cursorRow() - 1), "CATDONE");
}

TEST(Parser, Utf8AcrossReadsAndMalformedBytes)
{
    TermFixture t(4, 20);
    // The middle of U+4E2D is 0xB8, and of U+2014 is 0x80: continuation bytes
    // must never be taken for 8-bit controls.
    t.feed("a\xE4");
    EXPECT_EQ(t.row(0), "a");
    t.feed("\xB8\xAD\xE2\x80");
    t.feed("\x94" "b");
    EXPECT_EQ(t.row(0), QString::fromUtf8("a\xE4\xB8\xAD\xE2\x80\x94" "b"));
    // A C1 byte on its own in UTF-8 text is malformed text, not a control.
    t.feed("\r\n\x9b" "5Cz\xff\xE4" "A");
    EXPECT_EQ(t.row(1), QString::fromUtf8("\xEF\xBF\xBD" "5Cz\xEF\xBF\xBD\xEF\xBF\xBD" "A"));
}

TEST(Parser, TextAfterAStartByteKeepsItsCharacters)
{
    // '*' may begin a transfer's start sequence, so the parser looks for a
    // sequence from there; the characters after it hold continuation bytes
    // that are C1 codes on their own (NEL, RI, CSI, IND), which must stay
    // text. A real sequence after them still runs, near or far.
    const struct {
        const char* input;
        const char* row0;
        const char* row1;
    } cases[] = {
        {"*\xe4\xb8\x85X", "*\xe4\xb8\x85X", ""},
        {"*\xe4\xb8\x8dX", "*\xe4\xb8\x8dX", ""},
        {"*\xe4\xb8\x9b" "5Cz", "*\xe4\xb8\x9b" "5Cz", ""},
        {"**\xe4\xb8\x84\xe4\xb8\x85\x1b[2;3Hq", "**\xe4\xb8\x84\xe4\xb8\x85", "  q"},
    };
    for (const auto& c : cases) {
        const QByteArray input(c.input);
        // The same far from the sequence: beyond any window the search reads.
        for (const QByteArray& filler : {QByteArray(), QByteArray(300, 'y')}) {
            TermFixture t(4, 400);
            const int at = input.indexOf('\x1b');
            const QByteArray fed = at < 0 ? input + filler : input.left(at) + filler + input.mid(at);
            t.feed(fed);
            EXPECT_EQ(t.row(0), QString::fromUtf8(c.row0) + QString::fromUtf8(filler)) << fed.toHex().constData();
            EXPECT_EQ(t.row(1), QString::fromUtf8(c.row1)) << fed.toHex().constData();
        }
    }
}

TEST(Parser, EightBitControlsInLatin1)
{
    TermFixture t(4, 20, "xterm", "ISO-8859-1");
    t.feed("\x9b" "5Cz\xe9");
    EXPECT_EQ(t.row(0), QString::fromUtf8("     z\xC3\xA9"));
}

TEST(Parser, AStringCutByEscapeIsDropped)
{
    // An ESC inside an OSC, DCS or APC string ends it unfinished: nothing of
    // it shows, and the ESC starts the next sequence. A finished string
    // still does its work.
    struct Case {
        const char* name;
        QByteArray first;
        QByteArray second; // a later read
        const char* row;
        const char* title;
    } cases[] = {
        {"title cut", "\x1b]0;<b>bold\x1b[31mred", "", "red", ""},
        {"title cut in a later read", "\x1b]2;half", "\x1b[Hend", "end", ""},
        {"unknown OSC cut", "\x1b]777;notify;x\x1b[Hnext", "", "next", ""},
        {"DCS cut", "\x1bPq#0;2;0;0;0\x1b[32mgreen", "", "green", ""},
        {"APC cut", "\x1b_payload\x1b" "7saved", "", "saved", ""},
        {"title finished", "\x1b]0;kept\x07" "after", "", "after", "kept"},
    };
    for (const char* type : {"xterm", "vt220"}) {
        for (const Case& c : cases) {
            TermFixture t(4, 40, type);
            t.feed(c.first);
            if (!c.second.isEmpty())
                t.feed(c.second);
            EXPECT_EQ(t.row(0), QString(c.row)) << type << " " << c.name;
            if (QByteArray(type) == "xterm")
                EXPECT_EQ(t.commander->windowTitle(), QString(c.title)) << c.name;
        }
    }
}

TEST(Parser, OverlongSequencesAreDroppedUpToTheirEnd)
{
    // Past the longest sequence kept, the rest of it is dropped up to the
    // byte that ends it, however long: none of it becomes text, and what
    // follows it is read as ever.
    struct Case {
        const char* name;
        QByteArray sequence;
    } cases[] = {
        {"title of 70 KB", "\x1b]0;" + QByteArray(70 * 1024, 'x') + "\x07"},
        {"copy of 1 MB", "\x1b]52;c;" + QByteArray(1024 * 1024, 'A') + "\x1b\\"},
        {"mode of 100k digits", "\x1b[?" + QByteArray(100000, '1') + "h"},
        {"renditions of 400 KB", "\x1b[" + QByteArray("1;").repeated(200 * 1024) + "m"},
        {"controls in a long sequence", "\x1b[" + QByteArray(100000, '1') + "\x01\x1f" "2m"},
        {"device string cancelled", "\x1bP" + QByteArray(100000, 'q') + "\x18"},
        {"string cut by the next sequence", "\x1b_" + QByteArray(100000, 'q') + "\x1b[2G"},
    };
    for (const Case& c : cases) {
        for (const int piece : {1000, 65536, int(c.sequence.size())}) {
            TermFixture t(4, 40);
            t.feed("a");
            for (int at = 0; at < c.sequence.size(); at += piece) {
                t.feed(c.sequence.mid(at, piece));
                ASSERT_LE(t.commander->pendingInput().size(), SuperCommander::maxPendingInput + piece) << c.name;
            }
            t.feed("fter\r\nnext");
            EXPECT_EQ(t.row(0), "after") << c.name << " in pieces of " << piece;
            EXPECT_EQ(t.row(1), "next") << c.name << " in pieces of " << piece;
            EXPECT_EQ(t.commander->windowTitle(), "") << c.name;
        }
    }
}

TEST(Parser, UnknownCommandsAreConsumedAndLogged)
{
    QTemporaryDir dir;
    // The type names a command the commander lacks, and runs eraseScreen
    // through an alias (the group name stands for the command name).
    ASSERT_TRUE(TestSupport::writeFile(dir.filePath("test.term"), R"json({"input": {
        "match": "\\x1bP(?<NoSuchCommand>(?<type>[^\\x1b]*))\\x1b\\\\|\\x1b\\[(?<line>\\d*);(?<column>\\d*)(?<MoveCursor>H)|\\x1b(?<Wipe>!)",
        "aliases": {"Wipe": "eraseScreen", "lower": "eraseLine"}}})json"));
    TermDefinitionList list;
    list.loadFolder(dir.path());
    OptionsHost host(&list);
    host.setOption("session.term", "test");
    host.setOption("window.rows", 4);
    host.setOption("window.columns", 40);
    MemoryTransport transport;
    SuperCommander commander(&host, &transport);
    RecordingWatcher watcher;
    commander.asyncSetWatcher(&watcher);
    RecordingLog log;
    host.addLogger("log", &log);
    commander.asyncAttachLogger("log");
    QCoreApplication::processEvents();
    transport.push("a\x1bPm\x1b\\b\x1b[4;10Hc");
    commander.bridgeRead();
    TermScreen& screen = commander.core().screen();
    EXPECT_EQ(screen.lineAt(0).textOf(0, 2), "ab");
    EXPECT_EQ(screen.lineAt(3).textOf(9, 10), "c");
    ASSERT_GE(log.records.size(), 2);
    EXPECT_EQ(log.records[0], "[NOT SUPPORTED] [TERM] noSuchCommand(type = m)");
    EXPECT_EQ(log.records[1], "[TERM] moveCursor(column = 10,line = 4)");
    transport.push("\x1b[1;1H\x1b!");
    commander.bridgeRead();
    EXPECT_EQ(screen.usedRowCount(), 0);
    EXPECT_EQ(log.records.last(), "[TERM] eraseScreen()");
}

TEST(Parser, GroupWindowAndCommandChoice)
{
    QTemporaryDir dir;
    // Group 1 is the command far below the highest set group (13): outside the window.
    QByteArray far = "(?<LineFeed>a)(?<p2>b)(?<p3>c)(?<p4>d)(?<p5>e)(?<p6>f)(?<p7>g)(?<p8>h)(?<p9>i)(?<p10>j)"
                     "(?<p11>k)(?<p12>l)(?<p13>m)";
    // Two capitalised groups: the lower-numbered one names the command.
    QByteArray two = "|(?<CarriageReturn>X)(?<LineFeed>Y)";
    ASSERT_TRUE(TestSupport::writeFile(dir.filePath("test.term"),
        "{\"input\": {\"match\": \"" + far + two + "\"}}"));
    TermDefinitionList list;
    list.loadFolder(dir.path());
    OptionsHost host(&list);
    host.setOption("session.term", "test");
    host.setOption("window.rows", 5);
    host.setOption("window.columns", 20);
    MemoryTransport transport;
    SuperCommander commander(&host, &transport);
    RecordingWatcher watcher;
    commander.asyncSetWatcher(&watcher);
    QCoreApplication::processEvents();
    transport.push("zzabcdefghijklm");
    commander.bridgeRead();
    EXPECT_EQ(commander.core().screen().cursorRow(), 0);
    EXPECT_EQ(commander.core().screen().cursorColumn(), 2);
    transport.push("XY");
    commander.bridgeRead();
    EXPECT_EQ(commander.core().screen().cursorRow(), 0);
    EXPECT_EQ(commander.core().screen().cursorColumn(), 0);
}

TEST(ParameterList, NumbersCountBadFieldsAsZero)
{
    const struct {
        QByteArray text;
        std::vector<int> expected;
    } cases[] = {
        {"", {0}},
        {"1;31", {1, 31}},
        {"1;;31;", {1, 0, 31, 0}},
        {"007", {7}},
        {"2147483647;2147483648", {2147483647, 0}},
        {"99999999999999999999;4", {0, 4}},
        {"3a;a3;-1;+2; 5", {0, 0, 0, 0, 0}},
        {"38:2:1:2:3;1", {0, 1}},
    };
    std::vector<int> out{9, 9, 9};
    for (const auto& c : cases) {
        ParameterList::numbers(c.text, out);
        EXPECT_EQ(out, c.expected) << c.text.constData();
    }
}

TEST(Parser, SequenceShapesRunTheirCommandEveryTime)
{
    // Each shape is resolved on its first sequence and called directly after
    // that: the second round must land where the first did.
    struct Case {
        const char* input;
        int row;
        int column;
    } cases[] = {
        {"\x1b[5;7H", 4, 6},
        {"\x1b[5H", 4, 0},
        {"\x1b[;9H", 0, 8},
        {"\x1b[3;4f", 2, 3},
        {"\x1b[H", 0, 0},
        {"\x1b[12;80H", 11, 79},
        {"\x1b[2;0000000003H", 1, 2},
        // A number too large for its parameter reads as 0: the first row.
        {"\x1b[99999999999;2H", 0, 1},
        {"\x1b[4G", -1, 3},
        {"\x1b[2B", -2, -1},
    };
    TermFixture t(24, 80);
    for (int round = 0; round < 2; ++round) {
        t.feed("\x1b[10;10H");
        for (const Case& c : cases) {
            const int row = t.screen().cursorRow();
            const int column = t.screen().cursorColumn();
            t.feed(c.input);
            EXPECT_EQ(t.screen().cursorRow(), c.row == -1 ? row : c.row == -2 ? row + 2 : c.row) << c.input;
            EXPECT_EQ(t.screen().cursorColumn(), c.column < 0 ? column : c.column) << c.input;
        }
    }
}

TEST(Parser, LargeReadsCutInsideSequencesGiveTheScreenOfOneRead)
{
    // Sequences cut by a read are joined with only the start of the next one;
    // a long title runs past that start and must still be one sequence.
    QByteArray stream;
    for (int i = 0; i < 600; ++i) {
        stream += "\x1b[" + QByteArray::number(i % 24 + 1) + ";" + QByteArray::number(i % 70 + 1) + "H";
        stream += "\x1b[38;5;" + QByteArray::number(i % 256) + "mw" + QByteArray::number(i) + "\x1b[0m";
        if (i == 300)
            stream += "\x1b]2;" + QByteArray(9000, 't') + "\x07";
    }
    TermFixture whole(24, 80);
    whole.feed(stream);
    for (int cut : {3, 5000, 8200, 12000}) {
        TermFixture pieces(24, 80);
        for (int at = 0; at < stream.size(); at += cut + 5000) {
            // The first piece ends inside a sequence, the second is larger than the join.
            pieces.feed(stream.mid(at, cut));
            pieces.feed(stream.mid(at + cut, 5000));
        }
        for (int r = 0; r < 24; ++r) {
            ASSERT_EQ(pieces.row(r), whole.row(r)) << "cut " << cut << " row " << r;
            for (int c = 0; c < 80; ++c)
                ASSERT_EQ(pieces.attributesAt(r, c), whole.attributesAt(r, c)) << cut << " " << r << " " << c;
        }
        EXPECT_EQ(pieces.commander->windowTitle(), whole.commander->windowTitle());
        EXPECT_EQ(pieces.commander->windowTitle().size(), 9000);
    }
}

TEST(Parser, TextEndsAtEveryByteThatIsNotPlainText)
{
    // Printable text is skipped and written in blocks: whatever ends a run must
    // be found at every offset within a block, in one read as byte by byte.
    const QByteArray enders[] = {"\x7f", "\x08", "\x01", "\xc3\xa9", "\xe4\xb8\xad", "\x1b[1m", "\x1b[0m", "\r\n",
        "\x1b(0q\x1b(B", "\x1b[4hZ\x1b[4l", "\x1b[7;75H", "\x07", "*", "**"};
    for (const QByteArray& ender : enders) {
        QByteArray stream;
        for (int k = 0; k < 17; ++k)
            stream += QByteArray(k, char('a' + k)) + ender + "xyz";
        TermFixture whole(24, 80);
        whole.feed(stream);
        TermFixture bytes(24, 80);
        for (int i = 0; i < stream.size(); ++i)
            bytes.feed(stream.mid(i, 1));
        for (int r = 0; r < 24; ++r) {
            ASSERT_EQ(whole.row(r), bytes.row(r)) << ender.toHex().constData() << " row " << r;
            for (int c = 0; c < 80; ++c)
                ASSERT_EQ(whole.attributesAt(r, c), bytes.attributesAt(r, c)) << r << " " << c;
        }
        EXPECT_EQ(whole.screen().cursorRow(), bytes.screen().cursorRow());
        EXPECT_EQ(whole.screen().cursorColumn(), bytes.screen().cursorColumn());
    }

    TermFixture t(24, 80);
    t.feed("abcdefg\x7fhij\x08k\x1b[2;78Hlmnopq\x1b(0q\x1b(B");
    EXPECT_EQ(t.row(0), "abcdefghik");
    EXPECT_EQ(t.row(1), QString(77, ' ') + "lmn");
    EXPECT_EQ(t.row(2), QString::fromUtf8("opq\xe2\x94\x80"));
}

} // namespace test_ParserTest
