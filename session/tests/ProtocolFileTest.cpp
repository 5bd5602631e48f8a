/*
 * Checks how protocol files become the byte patterns that find commands in a Telnet stream. Two
 * tests load files through the store and look at the pattern, the start bytes and the reported
 * problems; the last loads the shipped Telnet file directly. The patterns are tried out through
 * matchAt on short byte sequences.
 */
#include "StoreFixture.h"

#include "transport/ProtocolFile.h"
#include "terminal/emulator/InputPattern.h"
#include "text/regex/ByteSet.h"

#include <QTemporaryDir>

// pcre2.h needs this defined before it is included; 8 makes a code unit one byte.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace test_ProtocolFileTest {

namespace {

// (?&byte) in the match calls the pattern of that name under refs. FF FD 01 matches with command
// FD and option 01; NegotiateOption is an empty group that takes no bytes.
const QByteArray iacPattern = R"json({"protocol": {"refs": {"byte": "[\\x00-\\xff]"},
    "match": "\\xff(?<command>[\\xfb-\\xfe])(?<option>(?&byte))(?<NegotiateOption>)"}})json";

// As the commander matches: a sequence cut by the end of a read is partial.
int matchAt(const InputPattern& pattern, const QByteArray& bytes)
{
    // Above 0 is a match, -1 is no match and -2 is a partial one, as PCRE2 numbers them.
    return pattern.match(bytes.constData(), bytes.size(), 0, PCRE2_PARTIAL_HARD, pattern.threadContext());
}

} // namespace

class ProtocolFileTest : public StoreFixture {};

TEST_F(ProtocolFileTest, FolderGivesTelnetItsPatternAndRefusesBrokenFiles)
{
    QTemporaryDir dir;
    TestSupport::writeFile(dir.filePath("TELNET.protocol"), iacPattern);
    TestSupport::writeFile(dir.filePath("ssh.protocol"), R"({"protocol": {"match": "\\x00"}})");
    TestSupport::writeFile(dir.filePath("broken.protocol"), R"({"protocol": {"match": )");
    TestSupport::writeFile(dir.filePath("notes.txt"), "not a protocol");
    CTerminalConfig& store = loadStore();
    ASSERT_TRUE(store.telnetProtocol());
    EXPECT_EQ(store.telnetProtocol()->name(), "Telnet");

    // The file name finds its protocol whatever its case: TELNET.protocol fills "Telnet".
    store.loadProtocols(dir.path());
    const ProtocolFile& telnet = *store.telnetProtocol();
    ASSERT_TRUE(telnet.pattern());
    EXPECT_GT(matchAt(*telnet.pattern(), "\xff\xfd\x01"), 0);
    ASSERT_TRUE(telnet.startBytes());
    EXPECT_TRUE(telnet.startBytes()->contains(0xff));
    // The pattern in ssh.protocol starts with 00, so this also shows that it did not end up in
    // Telnet's.
    EXPECT_FALSE(telnet.startBytes()->contains(0x00));

    // Neither ssh.protocol nor notes.txt counts as a problem.
    ASSERT_EQ(store.definitionProblems().size(), 1);
    EXPECT_TRUE(store.definitionProblems()[0].contains("broken.protocol"));
}

TEST_F(ProtocolFileTest, BadOrMissingPatternsLeaveTheProtocolAsItWas)
{
    QTemporaryDir dir;
    CTerminalConfig& store = loadStore();
    TestSupport::writeFile(dir.filePath("none.protocol"), R"({"protocol": {}})");
    // A file without a match is accepted and simply gives no pattern.
    EXPECT_TRUE(store.loadProtocol(dir.filePath("none.protocol"), "Telnet"));
    EXPECT_FALSE(store.telnetProtocol()->pattern());

    TestSupport::writeFile(dir.filePath("good.protocol"), iacPattern);
    ASSERT_TRUE(store.loadProtocol(dir.filePath("good.protocol"), "telnet"));
    const InputPattern* good = store.telnetProtocol()->pattern();
    ASSERT_TRUE(good);

    TestSupport::writeFile(dir.filePath("bad.protocol"), R"({"protocol": {"match": "(unclosed"}})");
    EXPECT_FALSE(store.loadProtocol(dir.filePath("bad.protocol"), "Telnet"));
    // The same pointer as before: a pattern that does not compile leaves the old one in place.
    EXPECT_EQ(store.telnetProtocol()->pattern(), good);
    ASSERT_EQ(store.definitionProblems().size(), 1);
    EXPECT_TRUE(store.definitionProblems()[0].contains("bad.protocol"));
}

TEST(ShippedProtocols, TelnetFileFindsNegotiationAndSubNegotiation)
{
    ProtocolFile telnet("Telnet");
    QString problem;
    ASSERT_TRUE(telnet.load(TestSupport::sourcePath("resources/terminal/protocols/Telnet.protocol"), &problem))
        << problem.toStdString();
    ASSERT_TRUE(telnet.pattern());
    const InputPattern& pattern = *telnet.pattern();
    EXPECT_GT(matchAt(pattern, "\xff\xfb\x01"), 0);
    // In Telnet a doubled FF stands for one data byte FF, so this sub-negotiation ends at the
    // closing FF F0.
    EXPECT_GT(matchAt(pattern, QByteArray("\xff\xfa\x18\x01\xff\xff\xff\xf0", 8)), 0);
    EXPECT_GT(matchAt(pattern, "\xff\xf1"), 0);
    // A sequence cut by the end of a read waits for the rest.
    EXPECT_EQ(matchAt(pattern, "\xff\xfa\x18"), -2);
    EXPECT_EQ(matchAt(pattern, "plain"), -1);
}

} // namespace test_ProtocolFileTest
