#include "editor/TextEncodings.h"
#include "editor/grep/ResultLineBuilder.h"
#include "editor/grep/ResultLines.h"
#include "editor/grep/ScanSource.h"
#include "testing/TestSupport.h"
#include "text/storage/GrepSnapshot.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QTemporaryDir>
#include <QTextCodec>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <tuple>
#include <vector>

namespace test_ResultLinesTest {

struct Match {
    int64_t start;
    int64_t end;
    QByteArray replacement; // empty: a find run
};

// Markers made readable: found text between |, removed between ~, inserted between +.
QByteArray readable(QByteArray text)
{
    text.replace("\x1B\x08" "1", "|");
    text.replace("\x1B\x08" "2", "~");
    text.replace("\x1B\x08" "3", "+");
    return text;
}

class ResultLinesFixture : public ::testing::Test {
protected:
    QByteArray lines(const QByteArray& bytes, std::vector<Match> matches, int leading, int trailing,
                     ScanEncoding encoding = ScanEncoding())
    {
        const QString path = dir_.filePath(QStringLiteral("file.txt"));
        EXPECT_TRUE(TestSupport::writeFile(path, bytes));
        ScanSource source;
        EXPECT_TRUE(source.openFile(path));
        if (!encoding.codec)
            encoding.codec = Encoding::utf8Codec();
        ResultLines result(source, leading, trailing);
        result.resetForFile(encoding);
        std::sort(matches.begin(), matches.end(),
                  [](const Match& a, const Match& b) { return a.start < b.start; });
        for (const Match& m : matches)
            result.processMatch(m.start, m.end, m.replacement.isNull() ? nullptr : &m.replacement);
        result.flush();
        return readable(result.output());
    }

    // Every occurrence of the needle, as a find run finds them.
    static std::vector<Match> every(const QByteArray& bytes, const QByteArray& needle)
    {
        std::vector<Match> found;
        for (int at = bytes.indexOf(needle); at >= 0; at = bytes.indexOf(needle, at + needle.size()))
            found.push_back({at, at + needle.size(), QByteArray()});
        return found;
    }

    static QByteArray numberedLines(int count, const QList<int>& withHit)
    {
        QByteArray text;
        for (int i = 1; i <= count; ++i)
            text += "line " + QByteArray::number(i) + (withHit.contains(i) ? " hit" : "") + "\n";
        return text;
    }

    QTemporaryDir dir_;
};

TEST_F(ResultLinesFixture, MatchLinesContextAndGaps)
{
    const QByteArray twelve = numberedLines(12, {3, 10});
    struct Case {
        const char* name;
        int leading;
        int trailing;
        QByteArray expected;
    } cases[] = {
        {"no context", 0, 0, "  3: line 3 |hit|\n  10: line 10 |hit|\n"},
        {"one around", 1, 1,
         "  2. line 2\n  3: line 3 |hit|\n  4. line 4\n  .\n  9. line 9\n  10: line 10 |hit|\n  11. line 11\n"},
        {"leading only", 2, 0,
         "  1. line 1\n  2. line 2\n  3: line 3 |hit|\n  .\n  8. line 8\n  9. line 9\n  10: line 10 |hit|\n"},
        {"blocks that touch", 4, 4,
         "  1. line 1\n  2. line 2\n  3: line 3 |hit|\n  4. line 4\n  5. line 5\n  6. line 6\n  7. line 7\n"
         "  8. line 8\n  9. line 9\n  10: line 10 |hit|\n  11. line 11\n  12. line 12\n  13. \n"},
        {"clamped above 99", 1000, 0,
         "  1. line 1\n  2. line 2\n  3: line 3 |hit|\n  4. line 4\n  5. line 5\n  6. line 6\n  7. line 7\n"
         "  8. line 8\n  9. line 9\n  10: line 10 |hit|\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lines(twelve, every(twelve, "hit"), c.leading, c.trailing), c.expected) << c.name;
}

TEST_F(ResultLinesFixture, MatchesOnOneLineAndAcrossLines)
{
    const QByteArray text = "a hit and hit\nfive\nsix\nseven\n";
    EXPECT_EQ(lines(text, every(text, "hit"), 0, 0), "  1: a |hit| and |hit|\n");
    const int start = text.indexOf("and");
    const int end = text.indexOf("seven") + 3;
    EXPECT_EQ(lines(text, {{start, end, QByteArray()}}, 0, 0),
              "  1: a hit |and hit\n|  2: |five\n|  3: |six\n|  4: |sev|en\n");
}

TEST_F(ResultLinesFixture, APreviewShowsTheOldTextAndThenTheNew)
{
    const QByteArray text = "keep old here\n";
    const int at = text.indexOf("old");
    EXPECT_EQ(lines(text, {{at, at + 3, "new"}}, 0, 0), "  1: keep ~old~+new+ here\n");
}

TEST_F(ResultLinesFixture, LineEndsAndTheEndOfTheFile)
{
    // CR LF is one line end; a line end at the end leaves an empty last line.
    EXPECT_EQ(lines("a\r\nb", every("a\r\nb", "b"), 0, 0), "  2: |b|\n");
    EXPECT_EQ(lines("a\r\nb", every("a\r\nb", "a"), 0, 1), "  1: |a|\r\n  2. b\n");
    EXPECT_EQ(lines("a\rb\n", every("a\rb\n", "b"), 1, 1), "  1. a\r  2: |b|\n  3. \n");
    EXPECT_EQ(lines("x\n", {{2, 2, QByteArray()}}, 0, 0), "  2: \n");
    // A CR LF pair that straddles two 16-byte blocks.
    const QByteArray straddle = QByteArray(15, 'y') + "\r\nz";
    EXPECT_EQ(lines(straddle, every(straddle, "z"), 1, 0), "  1. " + QByteArray(15, 'y') + "\r\n  2: |z|\n");
}

// Random lines with every kind of line end at every alignment, hits near
// and far apart: the numbers printed are those a naive split gives. Half
// the seeds end lines with LF alone, so that the stretches between hits are
// counted a chunk at a time.
TEST_F(ResultLinesFixture, LineNumbersAgreeWithANaiveSplit)
{
    for (unsigned seed = 1; seed <= 24; ++seed) {
        std::srand(seed);
        const QList<QByteArray> ends = seed > 12 ? QList<QByteArray>{"\n"} : QList<QByteArray>{"\n", "\r\n", "\r"};
        QByteArray text;
        QList<int> hitLines; // 1-based
        // Some files span several read windows.
        const int count = seed % 4 == 0 ? 40000 : 200 + std::rand() % 200;
        for (int line = 1; line <= count; ++line) {
            // Never empty: a lone CR before an empty line would make a CR LF.
            text += QByteArray(1 + std::rand() % 40, 'x');
            if (std::rand() % 12 == 0) {
                text += "hit";
                hitLines.append(line);
            }
            if (line < count || std::rand() % 2)
                text += ends[std::rand() % ends.size()];
        }
        const int lastLine = text.endsWith('\n') || text.endsWith('\r') ? count + 1 : count;
        for (const auto& context : {std::make_pair(0, 0), std::make_pair(2, 1)}) {
            QSet<int> expected;
            for (int hit : hitLines) {
                for (int n = std::max(1, hit - context.first); n <= std::min(lastLine, hit + context.second); ++n)
                    expected.insert(n);
            }
            QSet<int> printed;
            QSet<int> matchLines;
            QByteArray shown = lines(text, every(text, "hit"), context.first, context.second);
            // A line that ends with a lone CR is followed by the next at once.
            shown.replace('\r', '\n');
            for (const QByteArray& line : shown.split('\n')) {
                bool number = false;
                const int n = line.mid(2, line.indexOf(' ', 2) - 3).toInt(&number);
                if (!number)
                    continue;
                printed.insert(n);
                if (line.mid(2 + QByteArray::number(n).size(), 1) == ":")
                    matchLines.insert(n);
            }
            EXPECT_EQ(printed, expected) << "seed " << seed << " context " << context.first;
            EXPECT_EQ(matchLines, QSet<int>(hitLines.begin(), hitLines.end())) << "seed " << seed;
        }
    }
}

TEST_F(ResultLinesFixture, ALineLongerThanTheCutEndsWithDots)
{
    QByteArray text(10 * 1024 * 1024, 'x');
    text.replace(100, 3, "hit");
    const QByteArray shown = lines(text, every(text, "hit"), 0, 0);
    EXPECT_EQ(shown, "  1: " + QByteArray(100, 'x') + "|hit|" + QByteArray(65536 - 103, 'x') + "...\n");
}

TEST_F(ResultLinesFixture, Utf16LinesComeOutInUtf8WithTheirMarkers)
{
    QTextCodec* codec = Encoding::utf16LECodec();
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    const QString text = QStringLiteral("caf\u00E9\r\nthe hit\r\n");
    const QByteArray bytes = QByteArray("\xFF\xFE") + codec->fromUnicode(text.constData(), text.size(), &state);
    const int at = bytes.indexOf(QByteArray("h\0i\0t\0", 6));
    ScanEncoding encoding;
    encoding.codec = codec;
    encoding.transcode = true;
    encoding.unitSize = 2;
    encoding.textStart = 2;
    EXPECT_EQ(lines(bytes, {{at, at + 6, QByteArray()}}, 1, 0, encoding),
              "  1. caf\xC3\xA9\r\n  2: the |hit|\r\n");
}

// Bytes of the file that look like a marker stay text in the result view.
TEST_F(ResultLinesFixture, MarkerBytesInTheFileAreEscaped)
{
    const QByteArray text = "x\x1B\x08" "1y hit\n";
    const QByteArray raw = lines(text, every(text, "hit"), 0, 0);
    EXPECT_EQ(raw, "  1: x\x1B\x08\x1B" "1y |hit|\n");
}

// A file's own ESC BS, wherever it stands in a result line, comes through
// the markers as text and neither opens nor closes a highlight.
TEST(ResultLineBuilder, AFilesOwnMarkerBytesComeThroughAsText)
{
    const QByteArray rows[] = {
        "\x1B\x08" "1 needle\n",
        "needle \x1B\x08\n",
        "\x1B\x1B\x08\x08needle\x1B\n",
        "x\x1B\x08" "1y needle \x1B\x08" "3z\x1B\x08",
        "needle",
        // Right before the match's marker.
        "ab\x1B\x08needle\n",
    };
    ScanEncoding encoding;
    encoding.codec = Encoding::utf8Codec();
    for (const QByteArray& bytes : rows) {
        ResultLineBuilder line;
        line.open(0, 100, bytes, false);
        const int found = bytes.indexOf("needle");
        line.addMatch(100 + found, 100 + found + 6, nullptr);
        GrepSnapshot snapshot;
        snapshot.appendMarked(line.render(encoding, ": "));
        const QByteArray expected = "  1: " + bytes + (bytes.endsWith('\n') ? "" : "\n");
        EXPECT_EQ(snapshot.text(), expected) << bytes.toHex().constData();
        for (int i = 0; i < expected.size(); ++i) {
            const bool inMatch = i >= 5 + found && i < 5 + found + 6;
            EXPECT_EQ(snapshot.kindAt(i), inMatch ? 1 : 0) << bytes.toHex().constData() << " at " << i;
        }
    }
}

} // namespace test_ResultLinesTest
