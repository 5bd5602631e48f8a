#include "TermFixture.h"

#include "terminal/emulator/InputPattern.h"
#include "terminal/emulator/SequenceStartPairs.h"
#include "terminal/emulator/TermDefinition.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <random>
#include <set>
#include <thread>

namespace test_InputPatternTest {

namespace {

struct Outcome {
    int rc;
    int64_t start;
    int64_t end;
    QByteArray command;
    QMap<QByteArray, QByteArray> parameters;
};

// What the parser takes from a match: the command and parameters in the window
// below the highest set group.
Outcome outcome(const QByteArray& subject, int rc, const InputPatternContext& c)
{
    Outcome o{rc, c.groupStart(0), c.groupEnd(0), {}, {}};
    if (rc <= 0)
        return o;
    for (int i = rc - 1; i >= std::max(rc - 10, 0) + 1; --i) {
        const QByteArray& name = (*c.names)[size_t(i)];
        if (c.groupStart(i) < 0 || name.isEmpty())
            continue;
        if (name[0] >= 'A' && name[0] <= 'Z')
            o.command = name;
        else
            o.parameters.insert(name, subject.mid(int(c.groupStart(i)), int(c.groupEnd(i) - c.groupStart(i))));
    }
    return o;
}

} // namespace

TEST(InputPattern, RouterAgreesWithTheWholePattern)
{
    const InputPattern& pattern = *TermFixture::shippedTypes().find("xterm")->pattern;
    ASSERT_TRUE(pattern.usesRouter());
    InputPatternContext& context = pattern.threadContext();
    QList<QByteArray> subjects = {"\x1b[38;5;196m", "\x1b[12;40H", "\x1b[?1049h", "\x1b[2J", "\x1b[5@", "\x1b[3 @",
        "\x1b]0;title\x07", "\x1b]777;notify;a;b\x1b\\", "\x1bP$qm\x1b\\", "\x1b(0", "\x1b-A", "\x1b[3\n;4H",
        "\x1b[1", "\x1b]2;unterminated", "\x1b[?25$p", "\x1b[>1;2m", "\x9b" "5A", "\x1b#8", "\x05", "\x1b[1;2;3;4;5T",
        "**\x18" "B00", "\x1bZ", "\x1b[200~", "\x1b[3;4r", "\x1b[;5s", "\x1b[2;3s"};
    std::mt19937 rng(7);
    const char alphabet[] = "\x1b[]P;?$0123456789mHhlJK@ \x07\\\x9b\"'*";
    for (int i = 0; i < 3000; ++i) {
        QByteArray random("\x1b");
        for (int n = int(rng() % 12); n > 0; --n)
            random += alphabet[rng() % (sizeof(alphabet) - 1)];
        subjects.append(random);
    }
    for (const QByteArray& subject : subjects) {
        for (int64_t start = 0; start < std::min<int64_t>(subject.size(), 3); ++start) {
            int rc = pattern.match(subject.constData(), subject.size(), start, 0x24, context);
            Outcome routed = outcome(subject, rc, context);
            rc = pattern.matchWhole(subject.constData(), subject.size(), start, 0x24, context);
            Outcome whole = outcome(subject, rc, context);
            ASSERT_EQ(routed.rc > 0, whole.rc > 0) << subject.toHex().constData();
            ASSERT_EQ(routed.rc, whole.rc > 0 ? routed.rc : whole.rc) << subject.toHex().constData();
            ASSERT_EQ(routed.start, whole.start) << subject.toHex().constData();
            ASSERT_EQ(routed.end, whole.end) << subject.toHex().constData();
            ASSERT_EQ(routed.command, whole.command) << subject.toHex().constData();
            ASSERT_EQ(routed.parameters, whole.parameters) << subject.toHex().constData();
        }
    }
}

TEST(InputPattern, OnlyAByteNoSequenceReadsPastIsConsumedAlone)
{
    // The parser drops such a byte without asking the pattern: it must be
    // one whose every match is itself alone with nothing to run.
    const InputPattern& shipped = *TermFixture::shippedTypes().find(TermFixture::shippedDefaultType())->pattern;
    SequenceStartPairs pairs;
    pairs.bind(&shipped, 1);
    QByteArray alone;
    for (int b = 0; b < 256; ++b) {
        if (pairs.consumedAlone(uchar(b), 0x24, shipped.threadContext()))
            alone += char(b);
    }
    // C0 and C1 controls without a function: not ENQ (answerback), SO, SI,
    // ESC, the C1 controls with a function or a string, nor those text
    // carries out itself.
    EXPECT_EQ(alone.toHex().toStdString(),
        "0102030406101112131415161718191a1c1d1e1f"
        "808182838687898a8b8c9192939495999c");

    struct Case {
        const char* pattern;
        bool alone;
    } cases[] = {
        {"[\\x01-\\x02]", true},
        {"\\x01ab(?<Foo>)|[\\x01-\\x02]", false},
        {"(?<Bell>\\x01)|[\\x01-\\x02]", false},
        {"(?<skip>\\x01)", false},
        {"\\x01(?=z)|[\\x01-\\x02]", false},
        {"(?<=a)\\x01|[\\x01-\\x02]", false},
        {"\\x01\\x01?", false},
    };
    for (const Case& c : cases) {
        const std::unique_ptr<InputPattern> pattern = TermDefinition::compilePatternWithRefs(c.pattern, Json::Value());
        ASSERT_TRUE(pattern) << c.pattern;
        SequenceStartPairs custom;
        custom.bind(pattern.get(), 1);
        EXPECT_EQ(custom.consumedAlone(0x01, 0x24, pattern->threadContext()), c.alone) << c.pattern;
    }
}

TEST(InputPattern, AThreadAfterAnEndedOneMatchesWithContextsOfItsOwn)
{
    // Session threads come and go; the system hands a new thread the
    // identity of one that ended. Whatever the ended thread kept for its
    // matches went with it, and the new thread matches as well as the first.
    const InputPattern& pattern = *TermFixture::shippedTypes().find("xterm")->pattern;
    const QByteArray subject("text\x1b[38;5;196mmore");
    std::set<std::thread::id> identities;
    int threads = 0;
    while (threads < 32 && (threads < 4 || identities.size() == size_t(threads))) {
        Outcome seen{};
        std::thread session([&] {
            identities.insert(std::this_thread::get_id());
            InputPatternContext& context = pattern.threadContext();
            const int rc = pattern.match(subject.constData(), subject.size(), 4, 0x24, context);
            seen = outcome(subject, rc, context);
        });
        session.join();
        ++threads;
        EXPECT_EQ(seen.start, 4) << "thread " << threads;
        EXPECT_EQ(seen.end, 15) << "thread " << threads;
        EXPECT_EQ(seen.command, "SelectGraphicRendition") << "thread " << threads;
    }
    // Not a proof where the system never repeats an identity, but it does on
    // the machines this runs on.
    EXPECT_LT(identities.size(), size_t(threads));
}

} // namespace test_InputPatternTest
