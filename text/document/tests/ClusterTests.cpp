#include "text/document/CodecAdapter.h"
#include "text/document/Document.h"
#include "text/regex/CodecDescriptor.h"

#include <QFile>
#include <QProcess>
#include <QString>
#include <QVector>

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace test_ClusterTests {

// What a person sees as one character steps as one, forwards and backwards:
// Unicode's extended grapheme clusters, checked case by case and against
// ICU's break iterator on a generated text.

namespace {

const std::string kMan = "\xF0\x9F\x91\xA8";
const std::string kWoman = "\xF0\x9F\x91\xA9";
const std::string kGirl = "\xF0\x9F\x91\xA7";
const std::string kJoiner = "\xE2\x80\x8D";
const std::string kD = "\xF0\x9F\x87\xA9";
const std::string kE = "\xF0\x9F\x87\xAA";
const std::string kF = "\xF0\x9F\x87\xAB";
const std::string kAcute = "\xCC\x81";

// The character boundaries by stepping forwards, then backwards.
std::vector<int64_t> steps(const Document& document, int direction)
{
    std::vector<int64_t> out;
    const int64_t end = document.length();
    int64_t p = direction > 0 ? 0 : end;
    out.push_back(p);
    while (direction > 0 ? p < end : p > 0) {
        const int64_t next = document.movePosition(p, direction);
        out.push_back(next);
        // A step that goes nowhere would never end the walk.
        if (next == p)
            break;
        p = next;
    }
    if (direction < 0)
        std::reverse(out.begin(), out.end());
    return out;
}

std::string utf8(std::initializer_list<uint> codes)
{
    const QVector<uint> v(codes);
    return QString::fromUcs4(v.constData(), v.size()).toStdString();
}

// Boundaries by stepping each way, the measures at each boundary and the
// moves out of every position inside a character.
void expectBoundaries(const std::string& text, const std::vector<int64_t>& boundaries)
{
    Document document;
    document.insertString(0, text);
    EXPECT_EQ(steps(document, 1), boundaries) << text;
    EXPECT_EQ(steps(document, -1), boundaries) << text;
    for (size_t i = 0; i + 1 < boundaries.size(); ++i) {
        const int64_t at = boundaries[i];
        const int64_t next = boundaries[i + 1];
        EXPECT_EQ(document.characterLength(at, true), next - at) << text << " at " << at;
        // The layout, which measures buffers, joins CR LF itself.
        const int64_t cluster = text.compare(static_cast<size_t>(at), 2, "\r\n") == 0 ? 1 : next - at;
        EXPECT_EQ(document.codecAdapter()->clusterLength(text.data() + at, static_cast<int>(text.size() - at)),
                  cluster)
            << text << " at " << at;
        for (int64_t inside = at + 1; inside < next; ++inside) {
            EXPECT_EQ(document.movePositionOutsideChar(inside, 1, true), next) << text << " at " << inside;
            EXPECT_EQ(document.movePositionOutsideChar(inside, -1, true), at) << text << " at " << inside;
        }
    }
}

} // namespace

TEST(DocumentClusters, WhatAPersonSeesAsOneCharacterStepsWhole)
{
    const std::string family = kMan + kJoiner + kWoman + kJoiner + kGirl;
    const std::string england = utf8({0x1F3F4, 0xE0067, 0xE0062, 0xE0065, 0xE006E, 0xE0067, 0xE007F});
    const std::string ka = utf8({0x915});
    const std::string ssa = utf8({0x937});
    const std::string virama = utf8({0x94D});
    struct Case {
        const char* name;
        std::string text;
        std::vector<int64_t> boundaries;
    };
    const std::vector<Case> cases = {
        {"emoji family", "a" + family + "b", {0, 1, 19, 20}},
        {"flag", kD + kE + "x", {0, 8, 9}},
        // Pairs count from the first indicator of a run.
        {"odd run", kD + kE + kF, {0, 8, 12}},
        {"even run", kD + kE + kF + kD, {0, 8, 16}},
        {"tag sequence flag", england + "x", {0, 28, 29}},
        {"skin tone", utf8({0x1F44D, 0x1F3FD}), {0, 8}},
        // A joiner ties two pictographs, not whatever follows it.
        {"joiner after a letter", "e" + kAcute + kJoiner + kWoman + kAcute, {0, 6, 12}},
        {"joiner before a letter", kMan + kJoiner + "b", {0, 7, 8}},
        {"joiner before a line end", kMan + kJoiner + "\n" + kWoman, {0, 7, 8, 12}},
        {"joiner at the end", kMan + kJoiner, {0, 7}},
        {"jamo L V T", utf8({0x1100, 0x1161, 0x11A8, 0x1100}), {0, 9, 12}},
        {"syllable LV and T", utf8({0xAC00, 0x11A8, 0xAC00}), {0, 6, 9}},
        {"halfwidth kana voiced", utf8({0xFF76, 0xFF9E, 0xFF8A, 0xFF9F}), {0, 6, 12}},
        {"Thai sara am", utf8({0xE19, 0xE49, 0xE33, 0xE01}), {0, 9, 12}},
        {"prepended number sign", utf8({0x600}) + "12", {0, 3, 4}},
        {"prepended before a line end", utf8({0x600}) + "\n", {0, 2, 3}},
        {"conjunct", ka + virama + ssa + "x", {0, 9, 10}},
        {"conjunct through a joiner", ka + virama + kJoiner + ssa, {0, 12}},
        {"non-joiner keeps consonants apart", ka + virama + utf8({0x200C}) + ssa, {0, 9, 12}},
        {"virama without a consonant before", virama + ssa, {0, 3, 6}},
        {"non-joiner after a letter", "a" + utf8({0x200C}) + "b", {0, 4, 5}},
        // A line end never takes a mark along.
        {"mark after a line end", "\n" + kAcute, {0, 1, 3}},
        {"mark after CR LF", "\r\n" + kAcute, {0, 2, 4}},
        {"ASCII", "ab\r\nc", {0, 1, 2, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectBoundaries(c.text, c.boundaries);
    }
}

TEST(DocumentClusters, OtherEncodingsStepByTheSameRules)
{
    struct Case {
        const char* name;
        const CodecDescriptor* codec;
        std::string text;
        std::vector<int64_t> boundaries;
    };
    const Case cases[] = {
        // Jamo L V T, then a letter with an acute.
        {"UTF-16", &CodecUtf16LE, std::string("\x00\x11\x61\x11\xA8\x11" "e\x00\x01\x03", 10), {0, 6, 10}},
        // Halfwidth KA and the voiced mark, then HA and the semi-voiced one.
        {"halfwidth kana", &CodecShiftJis, "\xB6\xDE\xCA\xDF" "a", {0, 2, 4, 5}},
        {"ASCII lines", &CodecIso8859_1, "ab\r\nc", {0, 1, 2, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document document;
        ASSERT_TRUE(document.setCodecDescriptor(c.codec));
        document.insertString(0, c.text);
        EXPECT_EQ(steps(document, 1), c.boundaries);
        EXPECT_EQ(steps(document, -1), c.boundaries);
        for (size_t i = 0; i + 1 < c.boundaries.size(); ++i)
            EXPECT_EQ(document.characterLength(c.boundaries[i], true), c.boundaries[i + 1] - c.boundaries[i]);
    }
}

TEST(DocumentClusters, LongFlagRunsPairOnlyNearTheirStart)
{
    // Pairs are exact for the first 256 indicators of a run; deeper in, each
    // indicator is a step of its own, so that no step walks back further.
    struct Case {
        int indicators;
        int pairs;
    };
    const Case cases[] = {{256, 128}, {257, 128}, {300, 128}};
    for (const Case& c : cases) {
        std::string run;
        for (int i = 0; i < c.indicators; ++i)
            run += i % 2 ? kE : kD;
        // A flag after the run pairs again, and so does a run after a letter.
        const std::string text = run + "x" + kD + kE + kF + "x" + run;
        std::vector<int64_t> expected;
        int64_t at = 0;
        for (int round = 0; round < 2; ++round) {
            for (int i = 0; i < c.indicators;) {
                expected.push_back(at);
                const int joined = i < 2 * c.pairs ? 2 : 1;
                at += 4 * joined;
                i += joined;
            }
            expected.push_back(at);
            if (round == 0) {
                expected.push_back(at += 1);
                expected.push_back(at += 8);
                expected.push_back(at += 4);
                at += 1;
            }
        }
        Document document;
        document.insertString(0, text);
        EXPECT_EQ(steps(document, 1), expected) << c.indicators;
        EXPECT_EQ(steps(document, -1), expected) << c.indicators;
        for (size_t i = 0; i + 1 < expected.size(); ++i)
            EXPECT_EQ(document.characterLength(expected[i], true), expected[i + 1] - expected[i]) << expected[i];
    }
}

namespace {

// A text of code points drawn from every grapheme class (and the conjunct
// roles), then ICU's character boundaries in it: the codes in hex on the
// first line, the boundaries as code point indexes on the second. ICU before
// Unicode 15.1 knows no conjunct rule, so then no consonant follows a virama
// that follows a consonant.
const char* const kPeerScript = R"(
import icu, random
P = icu.UProperty
G = icu.UGraphemeClusterBreak
pools = {}
for c in range(0x110000):
    if 0xD800 <= c <= 0xDFFF:
        continue
    k = icu.Char.getIntPropertyValue(c, P.GRAPHEME_CLUSTER_BREAK)
    if icu.Char.hasBinaryProperty(c, P.EXTENDED_PICTOGRAPHIC):
        k = "pict"
    pools.setdefault(k, []).append(c)
indic = {"Beng", "Deva", "Gujr", "Mlym", "Orya", "Telu"}
isc = lambda c: icu.Char.getIntPropertyValue(c, P.INDIC_SYLLABIC_CATEGORY)
block = [c for c in range(0x900, 0xD80) if icu.Script.getScript(c).getShortName() in indic]
pools["consonant"] = [c for c in block if isc(c) == icu.UIndicSyllabicCategory.CONSONANT]
pools["linker"] = [c for c in block if isc(c) == icu.UIndicSyllabicCategory.VIRAMA]
pools["ascii"] = [c for c in range(0x20, 0x7F)]
pools["zwnj"] = [0x200C]
pools["tag"] = list(range(0xE0020, 0xE0080))
weights = {"ascii": 14, G.OTHER: 8, G.CR: 3, G.LF: 3, G.CONTROL: 3, G.EXTEND: 12, G.ZWJ: 7, "zwnj": 3,
           G.REGIONAL_INDICATOR: 8, G.PREPEND: 4, G.SPACING_MARK: 6, G.L: 4, G.V: 4, G.T: 4, G.LV: 3,
           G.LVT: 3, "pict": 9, "consonant": 6, "linker": 5, "tag": 3}
kinds = list(weights)
rng = random.Random(2915)
old = tuple(int(x) for x in icu.UNICODE_VERSION.split(".")[:2]) < (15, 1)
codes = []
conjunct = None
while len(codes) < 40000:
    kind = rng.choices(kinds, [weights[k] for k in kinds])[0]
    if old and kind == "consonant" and conjunct == "linked":
        continue
    c = rng.choice(pools[kind])
    if kind == "consonant":
        conjunct = "consonant"
    elif kind == "linker" and conjunct:
        conjunct = "linked"
    elif kind not in (G.EXTEND, G.ZWJ, "linker"):
        conjunct = None
    codes.append(c)
text = "".join(chr(c) for c in codes)
units = [0]
for c in codes:
    units.append(units[-1] + (2 if c > 0xFFFF else 1))
index = {u: i for i, u in enumerate(units)}
it = icu.BreakIterator.createCharacterInstance(icu.Locale.getRoot())
it.setText(text)
bounds = [0] + [b for b in it]
print(" ".join("%x" % c for c in codes))
print(" ".join(str(index[b]) for b in bounds))
)";

} // namespace

TEST(DocumentClusters, BoundariesAreUnicodesOnAGeneratedText)
{
    // scripts/setup installs python3 and python3-icu: without them this fails.
    const QString python = QStringLiteral("/usr/bin/python3");
    ASSERT_TRUE(QFile::exists(python)) << "no /usr/bin/python3";
    QProcess peer;
    peer.start(python, {QStringLiteral("-c"), QString::fromLatin1(kPeerScript)});
    ASSERT_TRUE(peer.waitForFinished(180000));
    ASSERT_EQ(peer.exitCode(), 0) << "python3-icu is not installed? " << peer.readAllStandardError().toStdString();
    const QList<QByteArray> lines = peer.readAllStandardOutput().split('\n');
    ASSERT_GE(lines.size(), 2);
    QVector<uint> codes;
    for (const QByteArray& field : lines[0].split(' '))
        codes.push_back(field.toUInt(nullptr, 16));
    // Byte offset of every code point index.
    std::string text;
    std::vector<int64_t> offsets{0};
    for (uint code : codes) {
        text += QString::fromUcs4(&code, 1).toStdString();
        offsets.push_back(static_cast<int64_t>(text.size()));
    }
    std::vector<int64_t> expected;
    for (const QByteArray& field : lines[1].split(' '))
        expected.push_back(offsets[static_cast<size_t>(field.toInt())]);
    ASSERT_GT(expected.size(), 1000u);

    Document document;
    document.insertString(0, text);
    const std::vector<int64_t> forward = steps(document, 1);
    const std::vector<int64_t> backward = steps(document, -1);
    // The first differences, with the code points around them.
    const auto report = [&](const std::vector<int64_t>& got, const char* direction) {
        int shown = 0;
        for (size_t i = 0; i < std::min(got.size(), expected.size()) && shown < 5; ++i) {
            if (got[i] == expected[i])
                continue;
            const int64_t at = std::min(got[i], expected[i]);
            const size_t code = static_cast<size_t>(std::lower_bound(offsets.begin(), offsets.end(), at) - offsets.begin());
            std::string around;
            for (size_t k = code >= 4 ? code - 4 : 0; k < std::min<size_t>(code + 4, codes.size()); ++k)
                around += QString::number(codes[static_cast<int>(k)], 16).toStdString() + (k + 1 == code ? " | " : " ");
            ADD_FAILURE() << direction << ": boundary " << got[i] << " where ICU has " << expected[i] << " near "
                          << around;
            ++shown;
        }
    };
    EXPECT_EQ(forward.size(), expected.size());
    EXPECT_EQ(backward.size(), expected.size());
    report(forward, "forward");
    report(backward, "backward");
    int wrong = 0;
    for (size_t i = 0; i + 1 < expected.size() && wrong < 5; ++i) {
        const int64_t at = expected[i];
        const int64_t next = expected[i + 1];
        const int64_t cluster = text.compare(static_cast<size_t>(at), 2, "\r\n") == 0 ? 1 : next - at;
        const bool inside = next - at > 1;
        const bool right = document.characterLength(at, true) == next - at &&
                           document.codecAdapter()->clusterLength(text.data() + at,
                                                                  static_cast<int>(text.size() - at)) == cluster &&
                           (!inside || (document.movePositionOutsideChar(next - 1, 1, true) == next &&
                                        document.movePositionOutsideChar(at + 1, -1, true) == at));
        if (!right) {
            ++wrong;
            ADD_FAILURE() << "measures disagree at " << at;
        }
    }
}

} // namespace test_ClusterTests
