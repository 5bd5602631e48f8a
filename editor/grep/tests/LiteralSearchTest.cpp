#include "editor/TextEncodings.h"
#include "editor/grep/AsisPattern.h"
#include "editor/grep/LiteralSearch.h"
#include "editor/grep/ScanSource.h"
#include "testing/TestSupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTextCodec>

#include <cctype>
#include <random>
#include <vector>

namespace test_LiteralSearchTest {

// The matches a plain left-to-right walk finds: each start tried in turn,
// no overlap, only on the code-unit grid.
std::vector<int64_t> oracleMatches(const QByteArray& text, const QByteArray& pattern, bool caseSensitive,
                                   int64_t alignMask, int64_t from = 0)
{
    std::vector<int64_t> found;
    const auto same = [&](char a, char b) {
        return caseSensitive ? a == b
                             : std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    };
    for (int64_t i = from; i + pattern.size() <= text.size();) {
        bool match = (i & alignMask) == 0;
        for (int k = 0; match && k < pattern.size(); ++k)
            match = same(text[static_cast<int>(i + k)], pattern[k]);
        if (match) {
            found.push_back(i);
            i += pattern.size();
        } else {
            ++i;
        }
    }
    return found;
}

std::vector<int64_t> searched(ScanSource& source, const AsisPattern& pattern, bool portable, int64_t from = 0)
{
    std::vector<int64_t> found;
    LiteralMatches matches(source, pattern, from, -1, portable);
    int64_t at = 0;
    while (matches.next(&at))
        found.push_back(at);
    return found;
}

class LiteralSearchFixture : public ::testing::Test {
protected:
    // The text as a file read back through a scan source.
    void openText(const QByteArray& text)
    {
        const QString path = dir_.filePath(QStringLiteral("subject.txt"));
        ASSERT_TRUE(TestSupport::writeFile(path, text));
        ASSERT_TRUE(source_.openFile(path));
    }

    QTemporaryDir dir_;
    ScanSource source_;
};

// Random texts over a small alphabet, so that partial matches abound,
// against patterns of every length around the switch to the skip routine.
TEST_F(LiteralSearchFixture, BothPathsFindWhatAWalkOverEveryStartFinds)
{
    std::mt19937 random(20240611);
    const char alphabet[] = "abAB c\n";
    for (int round = 0; round < 60; ++round) {
        QByteArray text;
        const int length = static_cast<int>(random() % 3000);
        for (int i = 0; i < length; ++i)
            text += alphabet[random() % (sizeof alphabet - 1)];
        openText(text);
        for (const int n : {1, 2, 3, 5, 11, 12, 13, 20, 33}) {
            const int from = length > n ? static_cast<int>(random() % (length - n)) : 0;
            const QByteArray pattern = text.mid(from, n).isEmpty() ? QByteArray(n, 'a') : text.mid(from, n);
            for (const bool caseSensitive : {true, false}) {
                const auto asis = AsisPattern::create(QString::fromLatin1(pattern), Encoding::latin1Codec(),
                                                      caseSensitive);
                ASSERT_TRUE(asis && asis->usable);
                const auto expected = oracleMatches(text, asis->bytes, caseSensitive, 0);
                EXPECT_EQ(searched(source_, *asis, false), expected) << round << " " << pattern.constData();
                EXPECT_EQ(searched(source_, *asis, true), expected) << round << " " << pattern.constData();
            }
        }
    }
}

TEST_F(LiteralSearchFixture, EdgesOfTheSubject)
{
    const QByteArray text = "aaaa xyz abcdefghijkl abcdefghijk tail-needle";
    openText(text);
    struct Case {
        const char* pattern;
        std::vector<int64_t> expected;
    } cases[] = {
        {"a", {0, 1, 2, 3, 9, 22, 35}},
        {"aa", {0, 2}},                    // no overlap
        {"abcdefghijkl", {9}},             // 12 bytes: the skip routine
        {"abcdefghijk", {9, 22}},          // 11 bytes: the plain routine
        {"needle", {static_cast<int64_t>(text.size()) - 6}}, // ends at the end
        {"needles", {}},                   // cut off by the end
    };
    for (const Case& c : cases) {
        const auto asis = AsisPattern::create(QString::fromLatin1(c.pattern), Encoding::latin1Codec(), true);
        EXPECT_EQ(searched(source_, *asis, false), c.expected) << c.pattern;
        EXPECT_EQ(searched(source_, *asis, true), c.expected) << c.pattern;
    }
    const auto asis = AsisPattern::create(QStringLiteral("a"), Encoding::latin1Codec(), true);
    EXPECT_EQ(literalSearch(source_, *asis, text.size(), text.size()), kNoLiteralMatch);
    EXPECT_EQ(literalSearch(source_, *asis, 5, 3), kNoLiteralMatch);
}

TEST_F(LiteralSearchFixture, CaseIsIgnoredForEveryMixOfLetters)
{
    openText("Grep GREP grep gReP grip");
    const auto asis = AsisPattern::create(QStringLiteral("grep"), Encoding::latin1Codec(), false);
    EXPECT_EQ(searched(source_, *asis, false), (std::vector<int64_t>{0, 5, 10, 15}));
}

// A file too large to be read whole is read in windows: matches that straddle
// the windows' edges, and the skip byte beyond a window, are still seen.
TEST_F(LiteralSearchFixture, WindowEdgesHideNoMatch)
{
    const int64_t size = ScanSource::kWholeLimit + 3 * ScanSource::kWindowSize;
    QByteArray text(static_cast<int>(size), '.');
    const QByteArray needle = "straddling-needle";
    std::vector<int64_t> at;
    for (int64_t edge = ScanSource::kWindowSize; edge < size; edge += ScanSource::kWindowSize) {
        // Before the edge, and after it where a window's overlap ends.
        for (const int64_t back : {1, 8, 15, 16, 17, 40, 64, 65, -40, -50, -55, -58, -61, -63}) {
            const int64_t p = edge - back;
            if (!at.empty() && p < at.back() + needle.size())
                continue;
            text.replace(static_cast<int>(p), needle.size(), needle);
            at.push_back(p);
        }
    }
    openText(text);
    ASSERT_FALSE(source_.isWhole());
    for (const char* pattern : {"straddling-needle", "needle"}) {
        const auto asis = AsisPattern::create(QString::fromLatin1(pattern), Encoding::latin1Codec(), true);
        const auto expected = oracleMatches(text, asis->bytes, true, 0);
        EXPECT_EQ(searched(source_, *asis, false), expected) << pattern;
        EXPECT_EQ(searched(source_, *asis, true), expected) << pattern;
    }
}

// A search that runs four blocks a round up to a window's end, from every
// start modulo 64: the last round never reads past the window, and a match
// that runs over the window's end is found.
TEST_F(LiteralSearchFixture, FourBlockRoundsStopAtTheWindowsEnd)
{
    QByteArray text(static_cast<int>(ScanSource::kWindowSize + 1000), '.');
    const int64_t at = ScanSource::kWindowSize + ScanSource::kOverlap - 3;
    text.replace(static_cast<int>(at), 6, "Holmes");
    openText(text);
    const auto asis = AsisPattern::create(QStringLiteral("Holmes"), Encoding::latin1Codec(), true);
    for (const bool portable : {false, true}) {
        for (int64_t from = 0; from < 64; ++from)
            EXPECT_EQ(searched(source_, *asis, portable, from), std::vector<int64_t>{at}) << from;
    }
}

// UTF-16 text: the pattern's bytes also occur across code units (at odd
// positions), which are not matches.
TEST_F(LiteralSearchFixture, Utf16MatchesStartOnCodeUnitsOnly)
{
    QTextCodec* codec = Encoding::utf16LECodec();
    // U+6162 U+0100 is written 62 61 00 01: the bytes of "a" at an odd position.
    const QString text = QStringLiteral("x\u6162\u0100ay a");
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    const QByteArray bytes = codec->fromUnicode(text.constData(), text.size(), &state);
    openText(bytes);
    const auto asis = AsisPattern::create(QStringLiteral("a"), codec, true);
    ASSERT_EQ(asis->alignMask, 1);
    EXPECT_EQ(searched(source_, *asis, false), oracleMatches(bytes, asis->bytes, true, 1));
    EXPECT_EQ(searched(source_, *asis, false), (std::vector<int64_t>{6, 12}));
}

} // namespace test_LiteralSearchTest
