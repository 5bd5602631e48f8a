// The regex facade: a DeluxeRegex answers through PCRE2 on the window or
// through the engine, and both must give the same spans and groups,
// including at the window's edges.

#include "text/regex/CodecDescriptor.h"
#include "text/regex/DeluxeRegex.h"
#include "text/regex/MatchContext.h"
#include "text/regex/MatchRegion.h"
#include "text/regex/PatternSyntax.h"
#include "text/regex/RegexFacade.h"
#include "text/regex/RegexGlobals.h"
#include "text/regex/RegexMatcher.h"
#include "text/regex/SubjectSource.h"

#include "RunSource.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace test_FacadeTests {

namespace {

struct RegionDeleter {
    void operator()(MatchRegion* r) const { MatchRegion::free(r); }
};
using RegionPtr = std::unique_ptr<MatchRegion, RegionDeleter>;

std::string groupsOf(const MatchContext& context, int64_t result, int groups)
{
    std::ostringstream out;
    out << result;
    if (result >= 0) {
        for (int g = 0; g <= groups; ++g)
            out << " " << regexGroupStart(context, g) << ":" << regexGroupEnd(context, g);
    }
    return out.str();
}

struct WindowCase {
    unsigned options;
    const CodecDescriptor* codec;
    const char* alphabet;
    std::vector<const char*> patterns;
};

std::vector<std::string> letters(const char* alphabet)
{
    std::vector<std::string> out;
    std::istringstream in(alphabet);
    std::string item;
    while (in >> item)
        out.push_back(item == "NL" ? "\n" : item == "SP" ? " " : item == "CR" ? "\r" : item == "VT" ? "\v"
                      : item == "FF" ? "\f" : item);
    return out;
}

TEST(DeluxeRegex, AgreesWithTheEngineAcrossWindowEdges)
{
    const std::vector<WindowCase> cases = {
        {0x80a0, &CodecUsAscii, "a b c 1 _ SP NL CR - #",
         {"a", "ab+", "[a-c]+", "\\w+", "\\d", "\\s+", "\\bab", "b\\b", "a$", "^b", "^$", ".", ".+", "a.*c", "a.*?c",
          "(a)(b)?", "(?<x>a)(b)", "(?<=a)b", "(?<!a)b", "(?<=ab)c", "a(?=b)", "a(?!b)", "(a|ab)(c|bcd)?",
          "[^a\\n]+", "\\Ab", "b\\z", "b\\Z", "(?i)AB", "x*", "(?<x>a)\\k<x>", "a++b", "(?>a|ab)c", "#.*$", "[[:alpha:]]+",
          "^\\s*#", "^a|^b", "(^|\\G)b", ".*b"}},
        {0x80a4, &CodecUsAscii, "a b c SP NL CR",
         {".+", "a.b", "(?i)a.c", "^.*", "b$"}},
        {0x8100, &CodecUsAscii, "a b c SP NL",
         {"(a)(?<n>b)", "(a)|(b)", "(?<n>a)(c)?"}},
        {0, &CodecUtf8, "a b é 中 SP NL CR VT FF \xC2\x85 \xE2\x80\xA8",
         {"a", "é+", "[a-z]+", "中", ".", ".+", "^a", "a$", "(a|é)+", "[^a]+", "(?<=é)a", "^\\s*a", "^a|^b"}},
        {0x8000, &CodecUtf8, "a b é SP NL CR",
         {".", "^b", "a$", ".*"}},
    };
    std::mt19937 rng(77);
    int pcreAnswers = 0;
    int compared = 0;
    for (const WindowCase& wc : cases) {
        const auto alphabet = letters(wc.alphabet);
        std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
        std::uniform_int_distribution<int> lengthPick(0, 40);
        for (const char* pattern : wc.patterns) {
            std::string error;
            auto deluxe = DeluxeRegex::create(pattern, wc.options, wc.codec, &error);
            auto engine = compileRegex(std::string(pattern), wc.options, wc.codec, &regexSyntax, &error);
            ASSERT_TRUE(deluxe && engine) << pattern << ": " << error;
            const int groups = deluxe->captureCount();
            for (int i = 0; i < 25; ++i) {
                std::string subject;
                const int n = lengthPick(rng);
                for (int k = 0; k < n; ++k)
                    subject += alphabet[pick(rng)];
                for (int64_t run : {3, 7, 64}) {
                    RunSource source(subject, run);
                    MatchContext windowed;
                    installSubjectSource(windowed, &source);
                    RegionPtr r1(MatchRegion::create());
                    windowed.region = r1.get();
                    MatchContext plain;
                    installSubjectSource(plain, &source);
                    RegionPtr r2(MatchRegion::create());
                    plain.region = r2.get();
                    const int64_t end = source.length();
                    for (int64_t at = 0; at <= end; ++at) {
                        if (wc.codec == &CodecUtf8 && at < end && (static_cast<uint8_t>(subject[at]) & 0xC0) == 0x80)
                            continue;
                        const int64_t a = matchDeluxeRegexAt(windowed, deluxe, at, end);
                        pcreAnswers += windowed.resultKind == 1 ? 1 : 0;
                        const int64_t b = matchEngineRegex(engine, plain, at, end);
                        ASSERT_EQ(groupsOf(windowed, a, groups), groupsOf(plain, b, groups))
                            << "/" << pattern << "/ options " << std::hex << wc.options << std::dec << " at " << at
                            << " run " << run << " kind " << windowed.resultKind;
                        ++compared;
                    }
                }
            }
        }
    }
    EXPECT_GT(compared, 10000);
    // The fast path must answer often, though windows here are tiny.
    EXPECT_GT(pcreAnswers, compared / 20);
}

// Patterns that can begin only at line starts are not tried elsewhere (the
// comparison above shows the answers stay the engine's).
TEST(DeluxeRegex, KnowsPatternsThatBeginOnlyAtLineStarts)
{
    const std::pair<const char*, bool> cases[] = {
        {"^\\s*#", true}, {"^a|^b", true}, {"(?:^a|^b)c", true},
        {".*b", false}, {"(^|\\G)b", false}, {"a|^b", false}, {"\\Ab", false},
    };
    for (const auto& c : cases) {
        std::string error;
        auto regex = DeluxeRegex::create(c.first, 0, &CodecUtf8, &error);
        ASSERT_TRUE(regex && regex->pcre) << c.first;
        EXPECT_EQ((regex->flags & DeluxeRegex::LineStartOnly) != 0, c.second) << c.first;
    }
}

// A block's "(^|\G)" is tried at every byte of its frame, where "\G" does
// not hold: off a line start it fails without the engine (which alone reads
// "\G" away from the start), and wherever "\G" lies its answers stay the
// engine's. A pattern with another "\G", or a branch free of both anchors,
// may begin anywhere.
TEST(DeluxeRegex, BlockLinePatternsFailOffLineStartsWithoutTheEngine)
{
    const std::pair<const char*, bool> cases[] = {
        {"(?:^|\\G)\\s*(>>>)\\s", true}, {"(^|\\G)b+", true}, {"(\\G|^)(b)", true}, {"(?:\\G|^)b|^a", true},
        {"(^|\\G)b|a", false},  {"(^|\\G)b\\G", false}, {"(^|\\G)?b", false},  {"\\Gb", false},
    };
    const std::string subject = "b a\nbb\n  b\n\nab b\r\nb";
    RunSource source(subject, 5);
    const int64_t end = source.length();
    for (const auto& c : cases) {
        std::string error;
        auto deluxe = DeluxeRegex::create(c.first, 0x80a0, &CodecUtf8, &error);
        auto engine = compileRegex(std::string(c.first), 0x80a0, &CodecUtf8, &regexSyntax, &error);
        ASSERT_TRUE(deluxe && deluxe->pcre && engine) << c.first << ": " << error;
        MatchContext windowed;
        installSubjectSource(windowed, &source);
        MatchContext plain;
        installSubjectSource(plain, &source);
        int engineCalls = 0;
        for (int64_t at = 0; at <= end; ++at) {
            // Where "\G" holds at the start the pattern may begin mid-line.
            for (const int64_t gpos : {at, at - 1, at + 1, int64_t(0)}) {
                if (gpos < 0)
                    continue;
                const int64_t ours = matchDeluxeRegex(windowed, deluxe, gpos, at, end);
                if (gpos != at)
                    engineCalls += windowed.resultKind == 2 ? 1 : 0;
                // The engine's -1 stands for "at".
                ASSERT_EQ(ours, matchEngineRegexWithGpos(engine, plain, gpos == at ? -1 : gpos, at, end, 0))
                    << c.first << " at " << at << " gpos " << gpos;
            }
        }
        // Line starts and the gap before the lone CR's LF are the engine's.
        if (c.second)
            EXPECT_LE(engineCalls, 3 * 7) << c.first;
        else
            EXPECT_GT(engineCalls, 3 * 7) << c.first;
    }
}

TEST(DeluxeRegex, AgreesOnMalformedTextAndExtendedWhiteSpace)
{
    struct Case {
        const char* pattern;
        unsigned options;
        const CodecDescriptor* codec;
        std::string subject;
    };
    const Case cases[] = {
        {"^.*$", 0x80a0, &CodecUtf8, std::string("a\x8d\nb")},
        {"a.b", 0, &CodecUtf8, std::string("a\xc0\x80" "b a\xed\xa0\x80" "b")},
        {"\x0b" "b*b", Extended, &CodecUsAscii, std::string("abc\nxyz\x0b")},
        {"!\xff\x02*#$\"\n?", Extended, &CodecUsAscii, std::string("abc\nxyz")},
    };
    for (const Case& c : cases) {
        std::string error;
        auto deluxe = DeluxeRegex::create(c.pattern, c.options, c.codec, &error);
        auto engine = compileRegex(std::string(c.pattern), c.options, c.codec, &regexSyntax, &error);
        ASSERT_TRUE(deluxe && engine) << c.pattern;
        MemorySubject memory{c.subject.data(), static_cast<int64_t>(c.subject.size())};
        MatchContext a, b;
        installMemorySubject(a, &memory);
        installMemorySubject(b, &memory);
        for (int64_t at = 0; at <= memory.length; ++at)
            EXPECT_EQ(matchDeluxeRegexAt(a, deluxe, at, memory.length), matchEngineRegex(engine, b, at, memory.length))
                << c.pattern << " at " << at;
    }
}

// Option groups switch "." across line ends ("m") and case ("i") on and
// off. PCRE2 takes those it can read alike ("m" spelt "s", "i" off) and
// answers as the engine does, groups included; the rest stay with the engine.
TEST(DeluxeRegex, OptionGroupsAgreeWithTheEngine)
{
    struct Case {
        const char* pattern;
        unsigned options;
        const CodecDescriptor* codec;
        bool pcre;
    };
    const char* nine = "(?m:.)(?m:.)(?m:.)(?m:.)(?m:.)(?m:.)(?m:.)(?m:.)(?-m:.)";
    const Case cases[] = {
        {"(?-im:a.b)", 0, &CodecUtf8, true},
        {"(?-im:a.b)", 0, &CodecUsAscii, true},
        {"(?-im:(?<!\\w)(?:int|long)\\b)", 0, &CodecUtf8, true},
        {"(?-im:a.b)", CrLfNewline | ForcePlainCapture, &CodecUsAscii, true},
        {"(?-im:a.b)", CrLfNewline | ForcePlainCapture, &CodecUtf8, true},
        {"(a)(?m:(.))", CrLfNewline | ForcePlainCapture, &CodecUsAscii, true},
        {"(?m:a.b)", 0, &CodecUtf8, true},
        {"(?m:a.b)", 0, &CodecUsAscii, true},
        {"a(?m).(?-m).b", 0, &CodecUtf8, true},
        {"(?-m:a.)b|(?m:.b)", DotMatchesNewline, &CodecUtf8, true},
        {"(?mx-i: a . b # (?m:\n)", 0, &CodecUsAscii, true},
        {"(a)(?m:(.))(?-m:(.)?)", 0, &CodecUtf8, true},
        {"(?-i:a)b", IgnoreCase, &CodecUsAscii, true},
        {"(?i:a)(?-i:b)", 0, &CodecUsAscii, true},
        {"\\(?m:.[(?m:]", 0, &CodecUtf8, true},
        {nine, 0, &CodecUtf8, false},
        // Folding case in UTF-8: alike for ASCII patterns, on ASCII text.
        {"(?i:a.b)", 0, &CodecUtf8, true},
        {"(?i-m:a.b)", 0, &CodecUtf8, true},
        {"(?-i:a)b", IgnoreCase, &CodecUtf8, true},
        {"(?i:a\xe9b)", 0, &CodecUtf8, false},
    };
    const std::string subjects[] = {
        "a\nb aXb A\nB AxB ab",
        "ab\n(m:. x\vb a\fB",
        "a\xc2\x85" "b a\xe2\x80\xa8" "b A\xc3\xa9" "B",
        "int long\nlonger Int a\r\nb a\rb",
    };
    for (const Case& c : cases) {
        std::string error;
        auto deluxe = DeluxeRegex::create(c.pattern, c.options, c.codec, &error);
        auto engine = compileRegex(std::string(c.pattern), c.options, c.codec, &regexSyntax, &error);
        ASSERT_TRUE(deluxe && engine) << c.pattern << ": " << error;
        EXPECT_EQ(deluxe->pcre != nullptr, c.pcre) << c.pattern;
        const int groups = deluxe->captureCount();
        int pcreAnswers = 0;
        for (const std::string& subject : subjects) {
            const int64_t end = static_cast<int64_t>(subject.size());
            MemorySubject memory{subject.data(), end};
            MatchContext a, b;
            installMemorySubject(a, &memory);
            installMemorySubject(b, &memory);
            RegionPtr regionA(MatchRegion::create());
            RegionPtr regionB(MatchRegion::create());
            a.region = regionA.get();
            b.region = regionB.get();
            b.keepRegion = 1;
            for (int64_t at = 0; at <= end; ++at) {
                if (c.codec == &CodecUtf8 && at < end && (static_cast<uint8_t>(subject[at]) & 0xC0) == 0x80)
                    continue;
                const int64_t ours = matchDeluxeRegexAt(a, deluxe, at, end);
                const int kind = a.resultKind;
                const int64_t theirs = matchEngineRegex(engine, b, at, end, regionB.get(), 0);
                ASSERT_EQ(groupsOf(a, ours, groups), groupsOf(b, theirs, groups))
                    << c.pattern << " at " << at << " on " << subject << " kind " << kind;
                pcreAnswers += kind == 2 ? 0 : 1;
            }
        }
        EXPECT_EQ(pcreAnswers > 0, c.pcre) << c.pattern;
    }
}

// Folding case in UTF-8, PCRE2 takes a pattern that names ASCII characters
// only and answers on ASCII text, where the two readings fold alike; text
// with other characters (the sharp s, which folds to "ss", the Kelvin sign,
// the long s, the ligatures) stays with the engine, and so do patterns that
// name characters outside ASCII or Unicode properties.
TEST(DeluxeRegex, CaseBlindAsciiPatternsAgreeWithTheEngine)
{
    const std::vector<const char*> taken = {"k", "ss", "st", "fi", "ffi", "AB", "[a-z]+", "[^a]+", "[Z-a]+",
                                            "[k-s]", "(a)\\1", "(?<n>s)\\k<n>", "(?:ab)+", "\\w+s", "s\\b", "\\bK",
                                            "a(?=B)", "(?<=a)B", "(?-i:a)b", "a|AB|k", "^s.*t$", "\\cA|z", "i",
                                            // whole words, as the find panel spells them
                                            "(?<!\\w)(?:ss)(?!\\w)", "(?<!\\w)(?:K\\.)(?!\\w)"};
    const std::vector<const char*> engineOnly = {"\xc3\x9f", "\xe2\x84\xaa", "\\x{212A}", "\\x{df}", "\\p{Lu}",
                                                 "\\P{Ll}", "\\u017f", "s\\x{17f}"};
    const std::vector<std::string> alphabet = {"a", "A", "b", "B", "k", "K", "s", "S", "t", "T", "f", "F", "i",
                                               "I", "z", "Z", "[", "_", "1", " ", "\n", "."};
    // Characters whose folds reach ASCII: a subject with one is no ASCII text.
    const std::vector<std::string> beyond = {"\xc3\x9f", "\xe2\x84\xaa", "\xc5\xbf", "\xef\xac\x81",
                                             "\xc4\xb0", "\xe1\xba\x9e"};
    std::mt19937 rng(4242);
    std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<size_t> pickBeyond(0, beyond.size() - 1);
    std::uniform_int_distribution<int> lengthPick(0, 24);
    int compared = 0;
    int pcreAnswers = 0;
    for (const std::vector<const char*>* patterns : {&taken, &engineOnly}) {
        for (const char* pattern : *patterns) {
            std::string error;
            const unsigned options = IgnoreCase | CrLfNewline;
            auto deluxe = DeluxeRegex::create(pattern, options, &CodecUtf8, &error);
            auto engine = compileRegex(std::string(pattern), options, &CodecUtf8, &regexSyntax, &error);
            ASSERT_TRUE(deluxe && engine) << pattern << ": " << error;
            EXPECT_EQ(deluxe->pcre != nullptr, patterns == &taken) << pattern;
            const int groups = deluxe->captureCount();
            for (int i = 0; i < 40; ++i) {
                std::string subject;
                const int n = lengthPick(rng);
                for (int k = 0; k < n; ++k)
                    subject += alphabet[pick(rng)];
                if (i % 4 == 3)
                    subject.insert(subject.size() / 2, beyond[pickBeyond(rng)]);
                const bool ascii = i % 4 != 3;
                for (int64_t run : {5, 64}) {
                    RunSource source(subject, run);
                    MatchContext ours;
                    installSubjectSource(ours, &source);
                    RegionPtr r1(MatchRegion::create());
                    ours.region = r1.get();
                    MatchContext theirs;
                    installSubjectSource(theirs, &source);
                    RegionPtr r2(MatchRegion::create());
                    theirs.region = r2.get();
                    const int64_t end = source.length();
                    for (int64_t at = 0; at <= end; ++at) {
                        if (at < end && (static_cast<uint8_t>(subject[at]) & 0xC0) == 0x80)
                            continue;
                        const int64_t a = matchDeluxeRegexAt(ours, deluxe, at, end);
                        const int kind = ours.resultKind;
                        const int64_t b = matchEngineRegex(engine, theirs, at, end);
                        ASSERT_EQ(groupsOf(ours, a, groups), groupsOf(theirs, b, groups))
                            << "/" << pattern << "/ at " << at << " on \"" << subject << "\" run " << run << " kind "
                            << kind;
                        if (!ascii && run == 64)
                            EXPECT_NE(kind, 1) << "/" << pattern << "/ on \"" << subject << "\"";
                        pcreAnswers += kind == 1 ? 1 : 0;
                        ++compared;
                    }
                }
            }
        }
    }
    EXPECT_GT(compared, 10000);
    EXPECT_GT(pcreAnswers, compared / 20);
}

TEST(DeluxeRegex, UtfPrefixSwitchesTheAsciiCodecToUtf8)
{
    std::string error;
    auto r = DeluxeRegex::create("(*UTF)a.c", 0, &CodecUsAscii, &error);
    ASSERT_TRUE(r);
    const std::string subject = "a\xC3\xA9" "c";
    MemorySubject memory{subject.data(), static_cast<int64_t>(subject.size())};
    MatchContext context;
    installMemorySubject(context, &memory);
    RegionPtr region(MatchRegion::create());
    context.region = region.get();
    EXPECT_EQ(matchDeluxeRegexAt(context, r, 0, 4), 4);
    // Another codec is kept: in ISO-8859-1 "." is one byte.
    auto latin = DeluxeRegex::create("(*UTF)a.c", 0, &CodecIso8859_1, &error);
    ASSERT_TRUE(latin);
    EXPECT_EQ(matchDeluxeRegexAt(context, latin, 0, 4), -1);
    EXPECT_EQ(context.resultKind, 2);
}

TEST(DeluxeRegex, RejectionsAndEnginePaths)
{
    std::string error;
    // The engine rejects; PCRE2 would accept.
    EXPECT_FALSE(DeluxeRegex::create("a{2,1}", 0, &CodecUsAscii, &error));
    EXPECT_EQ(error, "upper is smaller than lower in repeat range");
    // PCRE2 rejects ("\y" is no escape there); the engine answers alone.
    auto own = DeluxeRegex::create("\\y", 0, &CodecUsAscii, &error);
    ASSERT_TRUE(own);
    EXPECT_EQ(own->pcre, nullptr);
    const std::string subject = "xyz ab$";
    MemorySubject memory{subject.data(), static_cast<int64_t>(subject.size())};
    MatchContext context;
    installMemorySubject(context, &memory);
    EXPECT_EQ(matchDeluxeRegexAt(context, own, 1, 7), 1);
    EXPECT_EQ(context.resultKind, 2);
    // With \G elsewhere than the match position, PCRE2 answers a pattern
    // that reads "\G" through its form in which "\G" never holds; "$" and
    // the others do not depend on it.
    struct GCase {
        const char* pattern;
        int64_t gpos;
        int64_t length;
        int kind;
    };
    const GCase gCases[] = {
        {"b$", 0, 1, 1}, {"b$", 5, 1, 1}, {"b\\z", 0, 1, 1}, {"\\Gb", 0, -1, 0}, {"\\Gb", 5, 1, 1},
    };
    for (const GCase& c : gCases) {
        auto anchored = DeluxeRegex::create(c.pattern, 0, &CodecUsAscii, &error);
        ASSERT_TRUE(anchored && anchored->pcre) << c.pattern;
        EXPECT_EQ(matchDeluxeRegex(context, anchored, c.gpos, 5, 6), c.length) << c.pattern << " " << c.gpos;
        EXPECT_EQ(context.resultKind, c.kind) << c.pattern << " " << c.gpos;
    }
    // More groups than the window's match data holds: PCRE2 says 0, the engine answers.
    std::string many;
    for (int i = 0; i < 40; ++i)
        many += "(a)";
    auto big = DeluxeRegex::create(many, 0, &CodecUsAscii, &error);
    ASSERT_TRUE(big && big->pcre);
    const std::string as(40, 'a');
    MemorySubject asMemory{as.data(), 40};
    installMemorySubject(context, &asMemory);
    RegionPtr region(MatchRegion::create());
    context.region = region.get();
    EXPECT_EQ(matchDeluxeRegexAt(context, big, 0, 40), 40);
    EXPECT_EQ(context.resultKind, 2);
    EXPECT_EQ(regexGroupStart(context, 40), 39);
}

// A look-ahead over a long line wants more JIT stack than a match context
// starts with: the stack grows and PCRE2 still answers, as the engine does.
TEST(DeluxeRegex, LongLookAheadGrowsTheJitStack)
{
    std::string error;
    auto r = DeluxeRegex::create("a(?=(b|cd)*(e))", 0, &CodecUsAscii, &error);
    ASSERT_TRUE(r && r->pcre);
    for (const char* last : {"e", "f"}) {
        std::string subject = "a";
        for (int i = 0; i < 200000; ++i)
            subject += i % 2 ? "b" : "cd";
        subject += last;
        MemorySubject memory{subject.data(), static_cast<int64_t>(subject.size())};
        MatchContext context;
        installMemorySubject(context, &memory);
        MatchContext plain;
        installMemorySubject(plain, &memory);
        context.keepRegion = 0;
        EXPECT_EQ(matchDeluxeRegexAt(context, r, 0, memory.length),
                  matchRegexAt(&plain, r->engine, memory.length, 0, nullptr, 0)) << last;
        // PCRE2 answered (1 a match, 0 none); 2 would be the engine.
        bool hasJit = false;
        r->anchoredForm(&hasJit);
        if (hasJit) {
            EXPECT_NE(context.resultKind, 2) << last;
        }
    }
}

TEST(DeluxeRegex, WindowTests)
{
    std::string error;
    auto r = DeluxeRegex::create("(?<=abc)(d)(x)?", 0, &CodecUsAscii, &error);
    ASSERT_TRUE(r && r->pcre);
    EXPECT_EQ(r->maxLookbehind, 3);
    RunSource source("xxxxxabcdyy", 5);
    MatchContext context;
    installSubjectSource(context, &source);
    RegionPtr region(MatchRegion::create());
    context.region = region.get();
    // Position 8 lies in the window [5, 10) at offset 3, which shows the
    // look-behind and room for the match: PCRE2 answers, the window start added.
    EXPECT_EQ(matchDeluxeRegexAt(context, r, 8, 11), 1);
    EXPECT_EQ(context.resultKind, 1);
    EXPECT_EQ(regexGroupStart(context, 1), 8);
    EXPECT_EQ(regexGroupEnd(context, 1), 9);
    EXPECT_EQ(regexGroupEnd(context, 2), -1);
    // The match position at the window's end refills; one before it does not.
    EXPECT_EQ(matchDeluxeRegexAt(context, r, 9, 11), -1);
    EXPECT_EQ(context.window.start, 5);
    EXPECT_EQ(matchDeluxeRegexAt(context, r, 10, 11), -1);
    EXPECT_EQ(context.window.start, 10);
    // Offset 2 would hide the look-behind: the engine answers.
    auto r2 = DeluxeRegex::create("(?<=abc)b", 0, &CodecUsAscii, &error);
    RunSource source2("xabcbxx", 4);
    installSubjectSource(context, &source2);
    EXPECT_EQ(matchDeluxeRegexAt(context, r2, 4, 7), 1);
    EXPECT_EQ(context.resultKind, 2);
    // "^" at a window start after the document start needs the byte before it.
    auto caret = DeluxeRegex::create("^b", 0, &CodecUsAscii, &error);
    RunSource source3("abab", 2);
    installSubjectSource(context, &source3);
    EXPECT_EQ(matchDeluxeRegexAt(context, caret, 3, 4), -1);
    EXPECT_EQ(matchDeluxeRegexAt(context, caret, 1, 4), -1);
}

// A document edit can leave a run at the same address with the same size;
// reinstalling the source must not let the window trust the earlier scan for
// CR and malformed UTF-8.
class BorrowedSource : public SubjectSource {
public:
    explicit BorrowedSource(const std::string& text)
        : text_(text)
    {
    }
    int64_t length() const override { return static_cast<int64_t>(text_.size()); }
    const char* rangePointer(int64_t position, int64_t* runStart, int64_t* runEnd) const override
    {
        if (position < 0 || position >= length())
            return nullptr;
        *runStart = 0;
        *runEnd = length();
        return text_.data();
    }

private:
    const std::string& text_;
};

TEST(DeluxeRegex, ReinstalledSourceScansItsWindowAgain)
{
    std::string error;
    auto empty = DeluxeRegex::create("^$", 0, &CodecUtf8, &error);
    ASSERT_TRUE(empty && empty->pcre && empty->newlineCheck == DeluxeRegex::NoCr);
    auto engine = compileRegex(std::string("^$"), 0, &CodecUtf8, &regexSyntax, &error);
    ASSERT_TRUE(engine);
    std::string text = "a\n\nb";
    BorrowedSource source(text);
    MatchContext context;
    installSubjectSource(context, &source);
    EXPECT_EQ(matchDeluxeRegexAt(context, empty, 2, 4), 0);
    EXPECT_EQ(context.resultKind, 1);
    // The same bytes, now a CR LF pair: between them the engine sees two line
    // ends, PCRE2 one, so the window with a CR must go to the engine.
    text[1] = '\r';
    installSubjectSource(context, &source);
    MatchContext plain;
    installSubjectSource(plain, &source);
    EXPECT_EQ(matchDeluxeRegexAt(context, empty, 2, 4), matchEngineRegex(engine, plain, 2, 4));
    EXPECT_EQ(context.resultKind, 2);
}

// A range whose end lies before its start (a caller's stale end, a window
// that starts past the end) is no match through every door, never a scan of
// a negative length.
TEST(DeluxeRegex, EndBeforeStartIsNoMatch)
{
    struct Case {
        const char* pattern;
        unsigned options;
        const CodecDescriptor* codec;
    };
    // CR checks and UTF-8 checks both scan the window before PCRE2 runs.
    const Case cases[] = {
        {"a$", CrLfNewline, &CodecUsAscii},
        {"a$", 0, &CodecUtf8},
        {"a", 0, &CodecUtf8},
        {"a", 0, &CodecUsAscii},
    };
    const std::string text = std::string(40, 'a') + "\n" + std::string(40, 'a');
    for (const Case& c : cases) {
        std::string error;
        auto deluxe = DeluxeRegex::create(c.pattern, c.options, c.codec, &error);
        auto engine = compileRegex(std::string(c.pattern), c.options, c.codec, &regexSyntax, &error);
        ASSERT_TRUE(deluxe && deluxe->pcre && engine) << c.pattern;
        RunSource source(text, 8);
        MatchContext context;
        installSubjectSource(context, &source);
        RegionPtr region(MatchRegion::create());
        context.region = region.get();
        // (at, end): the window holding `at` starts past `end`, or `end` is negative.
        const std::pair<int64_t, int64_t> ranges[] = {{20, 5}, {33, 0}, {17, 16}, {3, -1}, {50, 49}};
        for (const auto& range : ranges) {
            const int64_t at = range.first;
            const int64_t end = range.second;
            EXPECT_EQ(matchDeluxeRegexAt(context, deluxe, at, end), -1) << c.pattern << " " << at << ">" << end;
            EXPECT_NE(context.resultKind, 1);
            EXPECT_EQ(matchDeluxeRegex(context, deluxe, 0, at, end), -1);
            EXPECT_EQ(matchEngineRegex(engine, context, at, end), -1);
            EXPECT_EQ(searchRegex(context, engine, end, at, at + 10, region.get()), -1);
            EXPECT_EQ(searchRegex(context, engine, end, at, 0, region.get()), -1);
        }
        // The same window still answers a proper range.
        EXPECT_EQ(matchDeluxeRegexAt(context, deluxe, 39, source.length()), 1) << c.pattern;
    }
}

// A subject start after the text's start (a lexer's line start): a match
// neither begins nor reads before it, through PCRE2 on a window cut there,
// through windows refilled from runs that begin before it, and through the
// engine; "\A" stays at the text's start.
TEST(DeluxeRegex, ReadStartIsTheSubjectsStart)
{
    struct Case {
        const char* pattern;
        const CodecDescriptor* codec;
        const char* text;
        int64_t readStart;
        int64_t at;
        int64_t length; // with the read start
        int kind;       // who answers it in one buffer: PCRE2 (0 none, 1 a match) or the engine (2)
        int64_t whole;  // with the subject starting at the text's start
    };
    const Case cases[] = {
        {"(?<!\\s)c", &CodecUsAscii, "ab\ncd", 3, 3, 1, 1, -1},
        {"(?<=\\n)c", &CodecUsAscii, "ab\ncd", 3, 3, -1, 0, 1},
        {"(?<=b\\n)c", &CodecUsAscii, "ab\ncd", 3, 3, -1, 0, 1},
        {"\\bc", &CodecUsAscii, "abcd", 2, 2, 1, 1, -1},
        {"\\Bc", &CodecUsAscii, "abcd", 2, 2, -1, 0, 1},
        {"^c", &CodecUsAscii, "abcd", 2, 2, 1, 1, -1},
        {"c(?<=^c)", &CodecUsAscii, "abcd", 2, 2, 1, 1, -1},
        {"\\Ac", &CodecUsAscii, "abcd", 2, 2, -1, 0, -1},
        {"(?<=b)c", &CodecUsAscii, "abcd", 3, 2, -1, 2, 1},
        {"(?<!\xC3\xA9)x", &CodecUtf8, "\xC3\xA9x.", 2, 2, 1, 1, -1},
        // PCRE2 reads "\\b" as the engine does on ASCII subjects only: the
        // engine answers where the subject holds a byte beyond ASCII.
        {"\\bx", &CodecUtf8, "\xC3\xA9x.\xC3\xA9", 2, 2, 1, 2, -1},
    };
    for (const Case& c : cases) {
        std::string error;
        auto deluxe = DeluxeRegex::create(c.pattern, 0, c.codec, &error);
        auto engine = compileRegex(std::string(c.pattern), 0, c.codec, &regexSyntax, &error);
        ASSERT_TRUE(deluxe && deluxe->pcre && engine) << c.pattern;
        MemorySubject memory{c.text, static_cast<int64_t>(std::strlen(c.text))};
        RunSource runs(c.text, 2);
        MatchContext whole, plain, windows;
        installMemorySubject(whole, &memory);
        installMemorySubject(plain, &memory);
        installSubjectSource(windows, &runs);
        for (int64_t readStart : {int64_t(0), c.readStart}) {
            const int64_t expected = readStart == 0 ? c.whole : c.length;
            whole.setReadStart(readStart);
            plain.setReadStart(readStart);
            windows.setReadStart(readStart);
            EXPECT_EQ(matchDeluxeRegexAt(whole, deluxe, c.at, memory.length), expected) << c.pattern << " " << readStart;
            if (readStart > 0)
                EXPECT_EQ(whole.resultKind, c.kind) << c.pattern;
            EXPECT_EQ(matchDeluxeRegexAt(windows, deluxe, c.at, memory.length), expected) << c.pattern << " " << readStart;
            EXPECT_EQ(matchEngineRegex(engine, plain, c.at, memory.length), expected) << c.pattern << " " << readStart;
        }
    }

    // Searches start no earlier than the subject's start, forward and backward.
    std::string error;
    auto engine = compileRegex(std::string("(?<!\\s)[ac]"), 0, &CodecUsAscii, &regexSyntax, &error);
    ASSERT_TRUE(engine);
    MemorySubject memory{"ab\ncd", 5};
    MatchContext context;
    installMemorySubject(context, &memory);
    context.setReadStart(3);
    EXPECT_EQ(searchRegex(context, engine, 5, 0, 5), 3);
    EXPECT_EQ(searchRegex(context, engine, 5, 5, 0), 3);
    EXPECT_EQ(searchRegex(context, engine, 5, 2, 0), -1);
    context.setReadStart(0);
    EXPECT_EQ(searchRegex(context, engine, 5, 1, 5), -1);
    EXPECT_EQ(searchRegex(context, engine, 5, 5, 0), 0);
}

TEST(DeluxeRegex, NamesAndCounts)
{
    std::string error;
    auto r = DeluxeRegex::create("(?<year>\\d+)-(?<month>\\d+)", 0, &CodecUsAscii, &error);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->captureCount(), 2);
    EXPECT_EQ(r->nameCount(), 2);
    std::vector<std::pair<std::string, int>> names;
    r->namedGroups(&names);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_TRUE(r->mayStartWith('7'));
    EXPECT_FALSE(r->mayStartWith('x'));

    auto engine = compileRegex(std::string("(?<n>a)|(?<n>b)"), 0, &CodecUsAscii, &regexSyntax, &error);
    ASSERT_TRUE(engine);
    EXPECT_EQ(regexNameCount(engine.get()), 1);
    const std::string name = "n";
    EXPECT_EQ(groupNumbersOfName(engine.get(), name.data(), name.data() + 1), (std::vector<int>{1, 2}));
    const std::string subject = "b";
    MemorySubject memory{subject.data(), 1};
    MatchContext context;
    installMemorySubject(context, &memory);
    RegionPtr region(MatchRegion::create());
    ASSERT_EQ(searchRegex(context, engine, 1, 0, 1, region.get()), 0);
    EXPECT_EQ(regexGroupNumberOfName(name.data(), name.data() + 1, engine.get(), region.get()), 2);
    std::vector<NamedGroupMatch> matched;
    matchedNamedGroups(engine.get(), region.get(), &matched);
    ASSERT_EQ(matched.size(), 1u);
    EXPECT_EQ(matched[0].group, 2);
    const std::string unknown = "zz";
    EXPECT_EQ(regexGroupNumberOfName(unknown.data(), unknown.data() + 2, engine.get(), nullptr), -217);
}

TEST(DeluxeRegex, Equality)
{
    std::string error;
    auto a = compileRegex(std::string("abc"), IgnoreCase, &CodecUtf8, &regexSyntax, &error);
    auto b = compileRegex(std::string("abc"), IgnoreCase, &CodecUtf8, &regexSyntax, &error);
    auto lit = compileRegex(std::string("abc"), IgnoreCase, &CodecUtf8, &literalSyntax, &error);
    EXPECT_TRUE(regexEquals(a.get(), b.get(), false));
    EXPECT_FALSE(regexEquals(a.get(), b.get(), true));
    EXPECT_TRUE(regexEquals(a.get(), lit.get(), true));
    EXPECT_FALSE(regexEquals(a.get(), lit.get(), false));
    EXPECT_FALSE(regexEquals(a.get(), nullptr, false));
}

TEST(RegexGlobals, ReleaseAndRebuild)
{
    std::string error;
    EXPECT_TRUE(compileRegex(std::string("(a|b)*[[:alpha:]]"), 0, &CodecUtf8, &regexSyntax, &error));
    releaseRegexGlobals();
    EXPECT_TRUE(compileRegex(std::string("(?i)straße"), 0, &CodecUtf8, &regexSyntax, &error));
    releaseRegexGlobals();
}

} // namespace

} // namespace test_FacadeTests
