// The remembered sequence shapes against the pattern itself: every stream must
// leave the same screens, cursor, modes' effects and replies with the memo on
// as with every sequence matched by the pattern.
#include "TermFixture.h"

#include "app/PeriodTimer.h"
#include "terminal/emulator/InputPattern.h"
#include "terminal/emulator/SequenceMemo.h"
#include "terminal/emulator/TermDefinition.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace test_SequenceMemoTest {

namespace {

// What a stream left behind that a user or the host can see: both screens
// cell by cell (text, attributes, flags, marks), the cursors, the scrolled
// history and every reply.
QByteArray outcome(TermFixture& f, const QByteArray& replies)
{
    QByteArray out = "replies " + replies.toHex() + "\n";
    TermScreen* screens[] = {&f.core().mainScreen(), &f.core().screen()};
    for (TermScreen* screen : screens) {
        out += "cursor " + QByteArray::number(screen->cursorRow()) + " " + QByteArray::number(screen->cursorColumn())
            + " attributes " + QByteArray::number(qulonglong(screen->attributes()), 16) + "\n";
        for (int r = 0; r < screen->rows(); ++r) {
            const TermLine& line = screen->lineAt(r);
            out += "line " + QByteArray::number(line.flags & ~TermLine::Changed) + ":";
            for (int c = 0; c < line.length(); ++c) {
                const TermCell& cell = line.cells[size_t(c)];
                out += ' ' + QByteArray::number(line.codePointAt(c), 16) + '/'
                    + QByteArray::number(qulonglong(cell.attributes), 16) + '/' + QByteArray::number(cell.flags);
                if (cell.extension)
                    out += '+' + QByteArray::number(qulonglong(cell.extension->size()));
            }
            out += '\n';
        }
    }
    // The history as one text: where the refreshes cut it is not the stream's doing.
    f.refresh();
    QByteArray scrolled;
    for (const QSharedPointer<TerminalSnapshot>& s : f.snapshots)
        scrolled += s->scrolledText;
    return out + "scrolled " + scrolled.toHex() + "\n";
}

QByteArray run(const QByteArray& bytes, const QByteArray& term, int chunk, bool memo)
{
    TermFixture f(12, 40, term);
    f.commander->setSequenceMemoEnabled(memo);
    // The refresh timer on a clock that stands still: a refresh then comes
    // only where the bytes ask for one (local echo, the alternate screen), so
    // both runs refresh at the same places whatever the machine's speed.
    f.commander->asyncSetRefreshInterval(1 << 30);
    QCoreApplication::processEvents();
    f.commander->refreshScreen();
    if (auto* timer = f.commander->findChild<PeriodTimer*>())
        timer->setClock([] { return int64_t(1); });
    QByteArray replies;
    for (int at = 0; at < bytes.size(); at += chunk) {
        f.feed(bytes.mid(at, chunk));
        replies += f.transport.takeWritten();
    }
    return outcome(f, replies);
}

// The first line where the two outcomes part, both versions; empty when equal.
std::string difference(const QByteArray& remembered, const QByteArray& matched)
{
    const QList<QByteArray> a = remembered.split('\n');
    const QList<QByteArray> b = matched.split('\n');
    for (int i = 0; i < std::max(a.size(), b.size()); ++i) {
        const QByteArray x = a.value(i);
        const QByteArray y = b.value(i);
        if (x != y)
            return ("remembered: " + x + "\nmatched:    " + y).toStdString();
    }
    return std::string();
}

// A dictionary line of the fuzzer ("...", C escapes) as bytes.
QByteArray unescape(const QByteArray& line)
{
    const int open = line.indexOf('"');
    const int close = line.lastIndexOf('"');
    QByteArray out;
    for (int i = open + 1; i < close; ++i) {
        if (line[i] == '\\' && i + 1 < close && line[i + 1] == 'x' && i + 3 < close) {
            out += char(line.mid(i + 2, 2).toInt(nullptr, 16));
            i += 3;
        } else if (line[i] == '\\' && i + 1 < close) {
            out += line[++i];
        } else {
            out += line[i];
        }
    }
    return out;
}

// The fuzzer's dictionary pieces and any corpus kept beside it.
std::vector<QByteArray> fuzzSeeds()
{
    std::vector<QByteArray> seeds;
    const QString fuzz = QStringLiteral(ARDVANE_SOURCE_ROOT "/fuzz");
    QFile dictionary(fuzz + "/terminal_byte.dict");
    if (dictionary.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : dictionary.readAll().split('\n')) {
            if (line.startsWith('"'))
                seeds.push_back(unescape(line));
        }
    }
    QDir corpus(fuzz + "/terminal_byte/corpus");
    for (const QString& name : corpus.entryList(QDir::Files)) {
        QFile file(corpus.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            seeds.push_back(file.readAll());
    }
    return seeds;
}

// The seed with each run of digits replaced by another number, the runs
// taking turns through a list that starts at a place of its own for each
// variant: the same shapes with numbers of other values and lengths.
QByteArray renumbered(const QByteArray& seed, int variant)
{
    static const char* const numbers[] = {"7", "123", "0", "40", "1", "65535", "09"};
    constexpr int count = int(sizeof(numbers) / sizeof(numbers[0]));
    QByteArray out;
    int run = variant * 3;
    for (int i = 0; i < seed.size();) {
        if (seed[i] < '0' || seed[i] > '9') {
            out += seed[i++];
            continue;
        }
        while (i < seed.size() && seed[i] >= '0' && seed[i] <= '9')
            ++i;
        out += numbers[run++ % count];
    }
    return out;
}

// Streams of sequences that repeat their shapes with other numbers, the way
// full-screen programs write: parameters with leading zeros, empty, huge or
// separated by colons, every final byte, private markers, cut controls.
QByteArray generatedStream(std::mt19937& rng, const std::vector<QByteArray>& seeds)
{
    static const char* const numbers[] = {"", "0", "1", "5", "00", "007", "12", "38", "48", "2", "255", "65535",
        "99999", "2147483647", "4294967296"};
    static const char* const texts[] = {"word", " ", "\r\n", "\xE4\xB8\xAD", "e\xCC\x81", "\xF0\x9F\x98\x80", "\t",
        "\x08", "\x1b", "\x18", "x"};
    QByteArray out;
    const int count = 50 + int(rng() % 400);
    for (int i = 0; i < count; ++i) {
        switch (rng() % 5) {
        case 0:
            if (!seeds.empty())
                out += seeds[rng() % seeds.size()];
            break;
        case 1:
            out += texts[rng() % (sizeof(texts) / sizeof(texts[0]))];
            break;
        default: {
            out += "\x1b[";
            if (rng() % 8 == 0)
                out += "?>="[rng() % 3];
            const int places = int(rng() % 6);
            for (int p = 0; p < places; ++p) {
                if (p > 0)
                    out += rng() % 6 == 0 ? ':' : ';';
                out += numbers[rng() % (sizeof(numbers) / sizeof(numbers[0]))];
            }
            // Mostly the common finals, now and then any.
            static const char common[] = "HmHmfABCDGJKdrcnXL@Phl";
            out += rng() % 4 ? common[rng() % (sizeof(common) - 1)] : char(0x40 + rng() % 0x3F);
            break;
        }
        }
    }
    return out;
}

} // namespace

TEST(SequenceMemo, FuzzSeedsGiveWhatThePatternGives)
{
    const std::vector<QByteArray> seeds = fuzzSeeds();
    ASSERT_GT(seeds.size(), 100u);
    for (const QByteArray& term : {QByteArray("xterm"), QByteArray("vt220"), QByteArray("vt52")}) {
        for (size_t i = 0; i < seeds.size(); ++i) {
            // Each seed thrice with numbers between, so that its shape is
            // remembered at the first, recalled at the second and run from
            // its numbers' places at the third; then with other numbers of
            // other lengths, which a recalled shape must read where they lie.
            const QByteArray stream = seeds[i] + "12;5H" + seeds[i] + "3;40H" + seeds[i] + "x"
                + renumbered(seeds[i], 0) + renumbered(seeds[i], 1) + "x";
            EXPECT_EQ(difference(run(stream, term, 4096, true), run(stream, term, 4096, false)), "")
                << term.constData() << " seed " << i << ": " << seeds[i].toHex().constData();
        }
    }
}

TEST(SequenceMemo, GeneratedStreamsGiveWhatThePatternGives)
{
    const std::vector<QByteArray> seeds = fuzzSeeds();
    std::mt19937 rng(1414);
    for (int round = 0; round < 300; ++round) {
        const QByteArray stream = generatedStream(rng, seeds);
        const QByteArray term = round % 4 == 3 ? "vt100" : "xterm";
        const int chunk = round % 3 == 0 ? 1 + int(rng() % 40) : 65536;
        ASSERT_EQ(difference(run(stream, term, chunk, true), run(stream, term, chunk, false)), "")
            << "round " << round << ": " << stream.toHex().constData();
    }
}

// Shapes whose meaning hangs on their numbers: the memo must not take the
// first number's meaning for the others'.
TEST(SequenceMemo, NumbersThatDecideTheCommandAreNotRemembered)
{
    struct Case {
        const char* stream;
    } cases[] = {
        {"\x1b[0c\x1b[5c\x1b[0c\x1b[c"},               // only 0 asks for attributes
        {"\x1b[>0c\x1b[>1c\x1b[>0c"},                  // the same, secondary
        {"\x1b[4;1y\x1b[5;1y\x1b[4;2y"},               // a fixed first number
        {"\x1b[65535;5y\x1b[48A\x1b[4;1y"},           // the same, seen first as no command
        {"\x1b[6n\x1b[5n\x1b[6n\x1b[15n"},             // status reports by number
        {"\x1b[2;3H\x1b[2;3f\x1b[0;0H\x1b[;4H\x1b[5;H"} // positions, empty and zero
    };
    for (const Case& c : cases) {
        const QByteArray stream = QByteArray(c.stream) + "x";
        EXPECT_EQ(difference(run(stream, "xterm", 4096, true), run(stream, "xterm", 4096, false)), "") << QByteArray(c.stream).toHex().constData();
    }
}

// A shape is remembered whatever the length of the numbers it was first seen
// with, and a later sequence of the shape gets the groups the pattern gives it.
TEST(SequenceMemo, ShapesWithManyNumbersAreRemembered)
{
    const InputPattern& pattern = *TermFixture::shippedTypes().find("xterm")->pattern;
    const uint32_t options = 0x24; // NOTEMPTY and PARTIAL_HARD, as the commander matches
    struct Case {
        const char* first;
        const char* later;
    } cases[] = {
        {"\x1b[38;2;1;2;3mx", "\x1b[48;2;255;128;0mx"},
        {"\x1b[1;38;2;9;9;9;48;2;0;0;0mx", "\x1b[0;38;2;10;20;30;48;2;4;5;6mx"},
        {"\x1b[38;5;196mx", "\x1b[48;5;7mx"},
        {"\x1b[12;40Hx", "\x1b[1;1Hx"},
    };
    for (const Case& c : cases) {
        SequenceMemo memo;
        memo.bind(&pattern);
        const QByteArray first(c.first);
        InputPatternContext& context = pattern.threadContext();
        const int rc = pattern.match(first.constData(), first.size(), 0, options, context);
        ASSERT_GT(rc, 0) << c.first;
        ASSERT_TRUE(memo.note(first.constData(), first.size(), 0, rc, context)) << c.first;
        memo.confirm(pattern, options);

        const QByteArray later(c.later);
        InputPatternContext recalled;
        const int recalledRc = memo.recall(later.constData(), later.size(), 0, recalled);
        ASSERT_GT(recalledRc, 0) << c.later;
        const int matchedRc = pattern.match(later.constData(), later.size(), 0, options, context);
        ASSERT_EQ(recalledRc, matchedRc) << c.later;
        for (int g = 0; g < matchedRc; ++g) {
            EXPECT_EQ(recalled.groupStart(g), context.groupStart(g)) << c.later << " group " << g;
            EXPECT_EQ(recalled.groupEnd(g), context.groupEnd(g)) << c.later << " group " << g;
        }
    }
}

// A memo bound anew forgets every shape, the one it recalled last too: its
// shape numbers now name other shapes.
TEST(SequenceMemo, RebindingForgetsTheLastRecalledShape)
{
    const InputPattern& pattern = *TermFixture::shippedTypes().find("xterm")->pattern;
    const uint32_t options = 0x24;
    SequenceMemo memo;
    auto learn = [&](const QByteArray& bytes) {
        InputPatternContext& context = pattern.threadContext();
        const int rc = pattern.match(bytes.constData(), bytes.size(), 0, options, context);
        ASSERT_TRUE(memo.note(bytes.constData(), bytes.size(), 0, rc, context)) << bytes.constData();
        memo.confirm(pattern, options);
    };
    const QByteArray position("\x1b[1;1Hx");
    InputPatternContext recalled;
    memo.bind(&pattern);
    learn("\x1b[12;40Hx");
    ASSERT_GT(memo.recall(position.constData(), position.size(), 0, recalled), 0);

    memo.bind(nullptr);
    memo.bind(&pattern);
    learn("\x1b[38;5;196mx");
    EXPECT_EQ(memo.recall(position.constData(), position.size(), 0, recalled), 0);
}

} // namespace test_SequenceMemoTest
