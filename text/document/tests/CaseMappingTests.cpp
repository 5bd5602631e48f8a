/*
 * Compares the case changes with ICU's for every code point except the surrogates, and checks one
 * mapping through an edit of a document. The first test has a Python process print ICU's mappings,
 * reads them into one table per mode, then changes a single long text in each mode and compares
 * the results. The tables hold just the code points that change, so one without an entry must come
 * back as it was.
 */
#include "text/document/CodecAdapter.h"
#include "text/document/Document.h"

#include <QFile>
#include <QProcess>
#include <QString>
#include <QVector>

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace test_CaseMappingTests {

namespace {

// Every code point whose simple mapping is another one, from ICU through
// Python: "lower", "upper" and "title" lines of code=mapped pairs in hex.
const char* const kPeerScript = R"(
import icu
for name, f in (("lower", icu.Char.tolower), ("upper", icu.Char.toupper), ("title", icu.Char.totitle)):
    print(name, " ".join("%x=%x" % (c, f(c)) for c in range(0x110000) if not 0xD800 <= c <= 0xDFFF and f(c) != c))
)";

} // namespace

TEST(DocumentCaseChange, EveryCodePointFollowsTheSimpleMappings)
{
    // scripts/setup installs python3 and python3-icu: without them this fails.
    const QString python = QStringLiteral("/usr/bin/python3");
    ASSERT_TRUE(QFile::exists(python)) << "no /usr/bin/python3";
    QProcess peer;
    peer.start(python, {QStringLiteral("-c"), QString::fromLatin1(kPeerScript)});
    // Two minutes, because the script goes through all 0x110000 code points three times.
    ASSERT_TRUE(peer.waitForFinished(120000));
    ASSERT_EQ(peer.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(peer.exitCode(), 0) << "python3-icu is not installed? "
                                  << peer.readAllStandardError().toStdString();
    std::map<std::string, std::map<uint32_t, uint32_t>> expected;
    for (const QByteArray& line : peer.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        // The output ends in a line break, so the split leaves an empty last piece; it has a
        // single field and is skipped here.
        if (fields.size() < 2)
            continue;
        auto& table = expected[fields[0].toStdString()];
        for (int i = 1; i < fields.size(); ++i) {
            const QList<QByteArray> pair = fields[i].split('=');
            // The field 41=61 on the line that begins with lower becomes expected["lower"][0x41] =
            // 0x61.
            table[pair[0].toUInt(nullptr, 16)] = pair[1].toUInt(nullptr, 16);
        }
    }
    ASSERT_EQ(expected.size(), 3u);

    // All code points in one text, after a letter so that no byte order mark leads it.
    QVector<uint> codes{'a'};
    for (uint code = 0; code <= 0x10FFFF; ++code) {
        // Surrogates are no characters of their own and have no UTF-8 form; the script leaves them
        // out too.
        if (code < 0xD800 || code > 0xDFFF)
            codes.push_back(code);
    }
    const QByteArray text = QString::fromUcs4(codes.constData(), codes.size()).toUtf8();
    Document document;
    const struct {
        int mode;
        const char* name;
    } modes[] = {{0, "lower"}, {1, "upper"}, {2, "title"}};
    for (const auto& m : modes) {
        const std::string changed =
            document.codecAdapter()->changeCase(std::string(text.constData(), static_cast<size_t>(text.size())), m.mode);
        const QVector<uint> out = QString::fromUtf8(changed.data(), static_cast<int>(changed.size())).toUcs4();
        // A simple mapping may change the number of bytes but not of code points, so the texts can
        // be compared index by index once their sizes agree.
        ASSERT_EQ(out.size(), codes.size()) << m.name;
        const auto& table = expected[m.name];
        int wrong = 0;
        // Index 0 is the added letter, so the comparison starts after it; ten mismatches end it,
        // to keep a broken table from flooding the output.
        for (int i = 1; i < codes.size() && wrong < 10; ++i) {
            const auto it = table.find(codes[i]);
            const uint want = it == table.end() ? codes[i] : it->second;
            if (out[i] != want) {
                ++wrong;
                ADD_FAILURE() << m.name << " of U+" << std::hex << codes[i] << " is U+" << out[i] << ", not U+" << want;
            }
        }
    }
}

TEST(DocumentCaseChange, DottedCapitalILowersToPlainI)
{
    Document document;
    document.insertString(0, "\xC4\xB0stanbul");
    // The dotted capital takes two bytes and the plain i one, so the document shrinks from 9 bytes
    // to 8 and its length has to be asked for again below.
    document.changeCaseOfRange(0, document.length(), 0);
    EXPECT_EQ(document.textRange(0, document.length()), "istanbul");
}

} // namespace test_CaseMappingTests
