/*
 * Exercises a PCRE2 wrapper through its public calls: anchored compiling, start-byte sets, JIT
 * against interpreter, result codes, malformed UTF-8, group names and per-thread contexts.
 * Typically a test compiles a Pcre2Pattern, takes its threadContext(), matches into it and then
 * reads the offsets back from that same context. A later match on the context replaces those
 * offsets, so they must be read or copied first. The JIT switch is shared state, so a test that
 * turns it off has to turn it on again before it ends.
 */
#include "text/regex/ByteSet.h"
#include "text/regex/MatchRegion.h"
#include "text/regex/Pcre2JitContext.h"
#include "text/regex/Pcre2Pattern.h"

#include <gtest/gtest.h>

// Must come before pcre2.h, which needs it to map the generic names to the 8-bit library; offsets
// therefore count bytes.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace test_Pcre2PatternTests {

namespace {

// Turns JIT compilation off for one scope.
class WithoutJit {
public:
    WithoutJit() { Pcre2::setJitEnabled(false); }
    // Switches JIT on unconditionally instead of restoring an earlier state, so these scopes must
    // not be nested: the inner one would end the outer one's effect.
    ~WithoutJit() { Pcre2::setJitEnabled(true); }
};

// One match outcome in comparable form. The offsets are flattened in pairs: group i has its start
// at index 2*i and its end at 2*i+1.
struct Span {
    int result;
    std::vector<int64_t> groups;
    bool operator==(const Span& o) const { return result == o.result && groups == o.groups; }
};

// Matches in the calling thread's context and copies the offsets out, so two runs can be compared
// after the context has been used again. The offsets are read whatever the result, so failed runs
// are compared on them too.
Span matchSpan(Pcre2Pattern& pattern, const std::string& subject, int64_t start, uint32_t options)
{
    Pcre2::JitContext& context = pattern.threadContext();
    Span span{pattern.jitMatch(subject.data(), static_cast<int64_t>(subject.size()), start, options, context), {}};
    // Inclusive bound: group 0 is the whole match and is not part of captureCount(), so three
    // captures give eight entries.
    for (int i = 0; i <= pattern.captureCount(); ++i) {
        span.groups.push_back(pcre2GroupStart(i, &context));
        span.groups.push_back(pcre2GroupEnd(i, &context));
    }
    return span;
}

} // namespace

TEST(Pcre2Pattern, AnchoringRewrite)
{
    struct Case {
        const char* pattern;
        const char* subject;
        int start;
        int result;
    };
    // A result of 1 means that only group 0 was set. Each pattern is a trap for anchoring by
    // editing the text: "(*UTF)" is only valid at the very front, an anchor put before "a|b" would
    // bind to "a" alone and let "b" match at offset 1, and a bracket appended after "# note" would
    // vanish into the comment.
    const Case cases[] = {
        {"abc", "xabc", 0, PCRE2_ERROR_NOMATCH},
        {"abc", "xabc", 1, 1},
        {"(*UTF)abc", "xabc", 0, PCRE2_ERROR_NOMATCH},
        {"(*UTF)abc", "xabc", 1, 1},
        {"a|b", "xb", 0, PCRE2_ERROR_NOMATCH},
        {"(?x)abc # note", "abc", 0, 1},
    };
    for (const Case& c : cases) {
        Pcre2Pattern pattern(c.pattern, true, false, 0);
        ASSERT_NE(pattern.code(), nullptr) << c.pattern;
        EXPECT_TRUE(pattern.anchored());
        EXPECT_EQ(matchSpan(pattern, c.subject, c.start, 0).result, c.result) << c.pattern << " at " << c.start;
    }
    // An unclosed group is a compile error: the function returns null, while the constructor still
    // yields an object, with null code and a minimum length of -1.
    EXPECT_EQ(compilePcre2Pattern("a(", 0, true, false), nullptr);
    Pcre2Pattern rejected("a(", false, false, 0);
    EXPECT_EQ(rejected.code(), nullptr);
    EXPECT_EQ(rejected.minLength(), -1);
}

TEST(Pcre2Pattern, ScanPatternAnchors)
{
    struct Case {
        const char* pattern;
        const char* letters;
        bool hit;
    };
    // In the letters argument, punctuation counts when unescaped and a letter counts when a
    // backslash precedes it: "x\b" hits through the b, but "ab" does not. Escapes must be consumed
    // in pairs, or the b after an escaped backslash would look like "\b". Inside a class nothing
    // counts, and an escaped "]" does not end the class.
    const Case cases[] = {
        {"a\\^b", "^ABb", false}, {"a^b", "^ABb", true},  {"[^a]", "^ABb", false}, {"\\\\b", "^ABb", false},
        {"x\\b", "^ABb", true},   {"a$", "$GZz", true},   {"a\\$", "$GZz", false}, {"\\Gx", "$GZz", true},
        {"[\\]^]", "^ABb", false}, {"ab", "^$ABbGZz", false}, {"\\z", "^ABb", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scanPatternAnchors(c.pattern, c.letters), c.hit) << c.pattern;
    Pcre2Pattern pattern("^x$", false, false, 0);
    EXPECT_TRUE(pattern.hasStartAnchor());
    EXPECT_TRUE(pattern.hasEndAnchor());
    EXPECT_FALSE(pattern.hasCaptures());
}

TEST(Pcre2Pattern, StartByteSets)
{
    {
        Pcre2Pattern pattern("abc", false, false, 0);
        auto set = pattern.startByteSet("abc");
        ASSERT_TRUE(set);
        EXPECT_EQ(set->first(), 0x61);
        EXPECT_EQ(set->bits().size(), 1);
    }
    {
        Pcre2Pattern pattern("(?i)k", false, false, 0);
        auto set = pattern.startByteSet("(?i)k");
        ASSERT_TRUE(set);
        EXPECT_TRUE(set->contains('k'));
        EXPECT_TRUE(set->contains('K'));
        EXPECT_FALSE(set->contains('j'));
        // Each table entry is expected to be 0 or 1, so the sum is the member count: k and K give
        // 2.
        uint8_t table[256];
        fillByteTableFromBits(*set, table);
        int members = 0;
        for (uint8_t t : table)
            members += t;
        EXPECT_EQ(members, 2);
    }
    {
        Pcre2Pattern pattern("kx", false, false, 0);
        auto set = pattern.startByteSet("kx");
        ASSERT_TRUE(set);
        EXPECT_FALSE(set->contains('K'));
    }
    {
        // A null set means that no byte can be ruled out, so callers have to test for it before
        // using the set.
        Pcre2Pattern pattern("^.", false, false, 0);
        EXPECT_FALSE(pattern.startByteSet("^."));
    }
    {
        // The set never misses a byte that can begin a match: the caseless
        // Kelvin sign begins with 0xE2.
        Pcre2Pattern pattern("(*UTF)(?i)k", false, false, 0);
        auto set = pattern.startByteSet("(*UTF)(?i)k");
        ASSERT_TRUE(set);
        EXPECT_TRUE(set->contains(0xE2));
    }
}

// Tries all 256 first bytes and demands that each one which really starts a match is in the set.
// The check goes one way only: extra bytes in the set cost time but lose no match, so they are
// accepted.
TEST(Pcre2Pattern, StartByteSetsNeverMissAMatchStart)
{
    const char* patterns[] = {"abc", "(?i)k", "[a-f]x", "\\d+", "(?:x|)y?", "a*b", "\\s+z", "(?i)(?:ab|cd)",
                              "(?=x)", "(?<=a)b", "[^a-y]q"};
    for (const char* text : patterns) {
        for (const bool anchored : {false, true}) {
            Pcre2Pattern pattern(text, anchored, true, PCRE2_MULTILINE);
            ASSERT_NE(pattern.code(), nullptr) << text;
            const std::unique_ptr<ByteSet> set = pattern.startByteSet(text);
            if (!set)
                continue;
            for (int byte = 0; byte < 256; ++byte) {
                // The tail supplies text for the pattern to continue into. For "a*b", the byte 'a'
                // gives "aabcdef...", which matches "aab", so 'a' has to be in the set.
                std::string subject = "abcdefxyzq0 KkB";
                subject.insert(subject.begin(), static_cast<char>(byte));
                Pcre2::JitContext& context = pattern.threadContext();
                // Anchoring ties the match to the inserted byte at offset 0. Empty matches are
                // excluded because they consume no byte and so say nothing about the set.
                const int r = pattern.jitMatch(subject.data(), static_cast<int64_t>(subject.size()), 0,
                                               PCRE2_ANCHORED | PCRE2_NOTEMPTY, context);
                if (r > 0) {
                    EXPECT_TRUE(set->contains(byte)) << text << " misses " << byte;
                }
            }
        }
    }
}

// A probe that runs into the match limit says nothing about its byte: the
// set must then admit every byte, not drop that one.
TEST(Pcre2Pattern, StartByteSetsKeepBytesWhoseProbeHitALimit)
{
    // Every piece can also match nothing, so thirty of them in a row leave a very large number of
    // ways to backtrack.
    std::string exploding;
    for (int i = 0; i < 30; ++i)
        exploding += "(x{0,20})(?:y|)*";
    // The "q" alternative comes last, so a probe with 'q' has to get past the costly middle part
    // before it can succeed.
    const std::string text = "(?:a|" + exploding + "|q)";
    Pcre2Pattern pattern(text, false, true, 0);
    ASSERT_NE(pattern.code(), nullptr);
    const std::unique_ptr<ByteSet> set = pattern.startByteSet(text);
    EXPECT_TRUE(!set || set->contains('q'));
}

TEST(Pcre2Pattern, InterpreterGivesTheSameAnswersWithoutJit)
{
    struct Case {
        const char* pattern;
        bool partial;
        const char* subject;
        int start;
        uint32_t options;
    };
    // No expected results are listed: the JIT run and the interpreter run are checked against each
    // other.
    const Case cases[] = {
        {"(\\w+)@(\\w+)\\.com", false, "mail joe@example.com now", 0, 0},
        {"(a)|(b)", false, "xxb", 0, 0},
        {"abcdef", true, "xxabc", 0, PCRE2_PARTIAL_HARD},
        {"^x.y$", true, "a\nx\ny", 0, PCRE2_MULTILINE},
        {"(?<=a)b+", false, "abbb", 1, 0},
        {"nope", false, "abc", 0, 0},
        {"(*UTF)\\x{e9}+", false, "caf\xc3\xa9\xc3\xa9!", 0, 0},
    };
    for (const Case& c : cases) {
        // PCRE2_MULTILINE is a compile option, so it goes to the constructor here and is masked
        // out of the match options below.
        Pcre2Pattern withJit(c.pattern, false, c.partial, c.options & PCRE2_MULTILINE);
        EXPECT_TRUE(withJit.hasJit()) << c.pattern;
        Span a = matchSpan(withJit, c.subject, c.start, c.options & ~PCRE2_MULTILINE);
        // Declared outside the block so that the result outlives it. The block must close before
        // the second WithoutJit is created, since its destructor turns JIT on.
        Span b;
        {
            // Has to precede the construction of the pattern, because compiling is when JIT code
            // would be made.
            WithoutJit off;
            Pcre2Pattern interpreted(c.pattern, false, c.partial, c.options & PCRE2_MULTILINE);
            EXPECT_FALSE(interpreted.hasJit()) << c.pattern;
            b = matchSpan(interpreted, c.subject, c.start, c.options & ~PCRE2_MULTILINE);
        }
        EXPECT_TRUE(a == b) << c.pattern << ": " << a.result << " vs " << b.result;
        // A pattern compiled with JIT still runs in the interpreter while JIT is off.
        WithoutJit off;
        EXPECT_TRUE(matchSpan(withJit, c.subject, c.start, c.options & ~PCRE2_MULTILINE) == a) << c.pattern;
    }
}

TEST(Pcre2Pattern, ResultsAndLimits)
{
    Pcre2Pattern partial("abcdef", false, true, 0);
    Pcre2::JitContext& context = partial.threadContext();
    // "abc" at the end of the subject is an unfinished "abcdef", so the partial match covers
    // offsets 2 to 5.
    EXPECT_EQ(partial.matchPartial("xxabc", 5, 0, context), PCRE2_ERROR_PARTIAL);
    EXPECT_EQ(Pcre2::classify(context.lastResult), Pcre2::MatchStatus::Partial);
    EXPECT_EQ(pcre2GroupStart(0, &context), 2);
    EXPECT_EQ(pcre2GroupEnd(0, &context), 5);
    // After a failed match no stale offsets come back.
    EXPECT_EQ(partial.matchPartial("zzz", 3, 0, context), PCRE2_ERROR_NOMATCH);
    EXPECT_EQ(pcre2GroupStart(0, &context), -1);
    // Start 4 lies beyond the length 3. Start 3 would still be valid, as the end of the subject.
    EXPECT_EQ(partial.jitMatch("abc", 3, 4, 0, context), PCRE2_ERROR_BADOFFSET);
    EXPECT_EQ(pcre2GroupStart(0, &context), -1);
    EXPECT_EQ(pcre2GroupStart(0, nullptr), -1);

    // Groups that do not fit the match data: 0, and no offsets.
    Pcre2Pattern groups("(a)(b)(c)", false, false, 0);
    // One pair holds only group 0, but this pattern needs four. PCRE2 reports that as 0, and even
    // the pair that would fit is then not handed out.
    Pcre2::JitContext small(1);
    EXPECT_EQ(groups.jitMatch("abc", 3, 0, 0, small), 0);
    EXPECT_EQ(Pcre2::classify(0), Pcre2::MatchStatus::GroupsDidNotFit);
    EXPECT_EQ(pcre2GroupStart(0, &small), -1);
    Span unset = matchSpan(groups, "abc", 0, 0);
    // The thread's own context is large enough: "abc" at 0-3, then a at 0-1, b at 1-2 and c at
    // 2-3.
    EXPECT_EQ(unset.groups, (std::vector<int64_t>{0, 3, 0, 1, 1, 2, 2, 3}));

    // A catastrophic pattern ends with a limit error, with JIT and without.
    const std::string subject = std::string(40, 'a') + "b";
    // The final "b" keeps "$" from matching, and from offset 0 the forty a's alone can be split
    // among the repeats in 2^39 ways, so the search can only end at a limit.
    for (const bool jit : {true, false}) {
        Pcre2::setJitEnabled(jit);
        Pcre2Pattern catastrophic("(a+)+$", false, false, 0);
        Pcre2::JitContext& c = catastrophic.threadContext();
        const int r = catastrophic.jitMatch(subject.data(), static_cast<int64_t>(subject.size()), 0, 0, c);
        EXPECT_EQ(Pcre2::classify(r), Pcre2::MatchStatus::LimitExceeded) << "jit " << jit << " result " << r;
        EXPECT_EQ(pcre2GroupStart(0, &c), -1);
    }
    // The last pass leaves JIT off. The loop uses EXPECT, which does not return on failure, so
    // this line is still reached.
    Pcre2::setJitEnabled(true);
}

TEST(Pcre2Pattern, MalformedUtf8SubjectsStayInBounds)
{
    // Truncated sequences and stray bytes at the end of an exact-size buffer.
    const std::string texts[] = {"ab\xe2\x82", "\xc3", "x\xf0\x9f\x98", "\xff\xfe\x80", "ok\xed\xa0\x80"};
    for (const std::string& text : texts) {
        // A std::string keeps a terminator behind its text; this allocation ends at the last byte,
        // so a memory checker can notice a read past it.
        std::unique_ptr<char[]> exact(new char[text.size()]);
        std::memcpy(exact.get(), text.data(), text.size());
        for (const bool jit : {true, false}) {
            Pcre2::setJitEnabled(jit);
            Pcre2Pattern any("(*UTF).", false, true, 0);
            // Includes starts in the middle of a character and the end offset itself. Any status
            // except Failed is accepted.
            for (size_t start = 0; start <= text.size(); ++start) {
                const int r = any.matchPartial(exact.get(), static_cast<int64_t>(text.size()),
                                               static_cast<int64_t>(start), any.threadContext());
                EXPECT_NE(Pcre2::classify(r), Pcre2::MatchStatus::Failed) << r;
            }
        }
    }
    Pcre2::setJitEnabled(true);
}

TEST(Pcre2Pattern, NamesAndRecompile)
{
    Pcre2Pattern pattern("(?<year>\\d{4})-(?<month>\\d\\d)-(\\d\\d)", false, false, 0);
    EXPECT_EQ(pattern.captureCount(), 3);
    EXPECT_EQ(pattern.nameCount(), 2);
    const auto& names = pattern.namedGroups();
    ASSERT_EQ(names.size(), 2u);
    // This list is ordered by name, so "month" (group 2) precedes "year" (group 1). The list below
    // is indexed by group number, with empty entries for group 0 and the unnamed group 3.
    EXPECT_EQ(names[0], (std::pair<std::string, int>("month", 2)));
    EXPECT_EQ(names[1], (std::pair<std::string, int>("year", 1)));
    const QList<QByteArray>& list = pattern.groupNameList();
    EXPECT_EQ(list, (QList<QByteArray>{"", "year", "month", ""}));
    EXPECT_EQ(readPcre2NameTable(nullptr).size(), 0u);

    Pcre2::JitContext& before = pattern.threadContext();
    EXPECT_EQ(before.pairCount, 4u);
    // Five groups need six pairs, while the context taken above has four. threadContext() must
    // therefore provide a larger one after this, or the match would return 0 instead of 6.
    pattern.recompile("(a)(b)(c)(d)(e)");
    EXPECT_EQ(pattern.captureCount(), 5);
    EXPECT_TRUE(pattern.namedGroups().empty());
    Span span = matchSpan(pattern, "abcde", 0, 0);
    EXPECT_EQ(span.result, 6);
    // Index 10 is the start of group 5, the "e" at offset 4.
    EXPECT_EQ(span.groups[10], 4);

    auto shared = compilePcre2Shared("x+", false, PCRE2_NO_AUTO_CAPTURE);
    ASSERT_TRUE(shared);
    Pcre2::JitContext context(1);
    EXPECT_EQ(Pcre2::match(shared.get(), "axxb", 4, 0, 0, &context), 1);
    EXPECT_EQ(pcre2GroupEnd(0, &context), 3);
}

// Runs 25 waves of 8 short-lived threads on one pattern. This thread takes no context of its own,
// so once all are joined the count must be back at 0.
TEST(Pcre2Pattern, ContextsComeAndGoWithTheirThreads)
{
    Pcre2Pattern pattern("(\\d+)-(\\d+)", false, false, 0);
    const std::string subject = "abc 12-345 x";
    for (int wave = 0; wave < 25; ++wave) {
        std::vector<std::thread> threads;
        for (int i = 0; i < 8; ++i) {
            threads.emplace_back([&] {
                Pcre2::JitContext& context = pattern.threadContext();
                // Asking twice in one thread must give the same object, or results would be read
                // from a context that was not matched into.
                EXPECT_EQ(&pattern.threadContext(), &context);
                // "12-345" starts at offset 4, so group 2 starts at 7; the result 3 counts the
                // whole match and two groups.
                EXPECT_EQ(pattern.jitMatch(subject.data(), static_cast<int64_t>(subject.size()), 0, 0, context), 3);
                EXPECT_EQ(pcre2GroupStart(2, &context), 7);
                MatchRegion::resize(threadMatchRegion(), 4);
            });
        }
        for (std::thread& t : threads)
            t.join();
    }
    EXPECT_EQ(pattern.threadContextCount(), 0u);

    // A thread that outlives the pattern keeps nothing of it.
    auto shortLived = std::make_unique<Pcre2Pattern>("x", false, false, 0);
    // The pattern dies while the thread that holds its context is still running, so the cleanup at
    // thread exit must not reach back into the pattern.
    std::thread survivor([&] {
        shortLived->threadContext();
        shortLived.reset();
    });
    survivor.join();
}

} // namespace test_Pcre2PatternTests
