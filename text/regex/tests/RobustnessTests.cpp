// Subjects beyond 4 GiB, hostile patterns and the match limits.

// First: the POSIX regex header that it includes decides how the engine's
// record is named below.
#include <gtest/gtest.h>

#include "EngineTestSupport.h"

#include "text/regex/CodecDescriptor.h"
#include "text/regex/DeluxeRegex.h"
#include "text/regex/ErrorCodes.h"
#include "text/regex/MatchContext.h"
#include "text/regex/MatchRegion.h"
#include "text/regex/PatternSyntax.h"
#include "text/regex/RegexFacade.h"
#include "text/regex/RegexRecord.h"
#include "text/regex/StepBudget.h"

#include <pthread.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>

namespace test_RobustnessTests {

namespace {

struct RegionDeleter {
    void operator()(MatchRegion* r) const { MatchRegion::free(r); }
};
using RegionPtr = std::unique_ptr<MatchRegion, RegionDeleter>;

constexpr int64_t FiveGiB = int64_t(5) << 30;

std::string repeated(const std::string& piece, int count)
{
    std::string out;
    out.reserve(piece.size() * static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        out += piece;
    return out;
}

// A synthetic subject of 5 GiB: "x" everywhere, "abc" at its end, and a
// "needle" just past 4 GiB. Nothing is stored.
struct HugeSubject {
    int64_t length = FiveGiB;
    int64_t needle = (int64_t(1) << 32) + 1000;
    std::string window; // what the refill hands out
    int64_t windowStart = -1;

    char at(int64_t p) const
    {
        if (p < 0 || p >= length)
            return 0;
        if (p >= length - 3)
            return "abc"[p - (length - 3)];
        if (p >= needle && p < needle + 6)
            return "needle"[p - needle];
        return (p % 61 == 60) ? '\n' : 'x';
    }
};

char hugeByte(uint32_t low, uint32_t high, void* data)
{
    const int64_t p = static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low);
    return static_cast<const HugeSubject*>(data)->at(p);
}

int hugeRefill(MatchWindow* window, void* data, int64_t position)
{
    auto* subject = static_cast<HugeSubject*>(data);
    const int64_t start = position / 4096 * 4096;
    const int64_t length = std::min<int64_t>(4096, subject->length - start);
    subject->window.resize(static_cast<size_t>(std::max<int64_t>(length, 0)));
    for (int64_t i = 0; i < length; ++i)
        subject->window[static_cast<size_t>(i)] = subject->at(start + i);
    window->buffer = subject->window.data();
    window->start = start;
    window->length = length;
    return 0;
}

TEST(HugeSubjects, EndAnchoredPatternIsFoundBeyondFourGiB)
{
    HugeSubject subject;
    MatchContext context;
    context.byteAt = hugeByte;
    context.userData = &subject;
    context.window.refill = hugeRefill;
    RegionPtr region(MatchRegion::create());
    std::string error;
    auto reg = compileRegex(std::string("abc\\z"), 0, &CodecUtf8, &regexSyntax, &error);
    ASSERT_TRUE(reg);
    EXPECT_EQ(searchRegex(context, reg, subject.length, 0, subject.length, region.get()), subject.length - 3);
    EXPECT_EQ(region->ends[0], subject.length);

    // A search that starts past 4 GiB finds what lies there, at 64-bit positions.
    auto needle = compileRegex(std::string("ne+dle"), 0, &CodecUtf8, &regexSyntax, &error);
    const int64_t from = subject.needle - 5000;
    EXPECT_EQ(searchRegex(context, needle, subject.length, from, from + 10000, region.get()), subject.needle);
    auto line = compileRegex(std::string("^x+(n)e"), 0, &CodecUtf8, &regexSyntax, &error);
    const int64_t lineStart = subject.needle / 61 * 61;
    EXPECT_EQ(searchRegex(context, line, subject.length, from, from + 10000, region.get()), lineStart);
    EXPECT_EQ(region->starts[1], subject.needle);
    // Backwards, from beyond it.
    EXPECT_EQ(searchRegex(context, needle, subject.length, subject.needle + 3000, subject.needle - 3000,
                          region.get()),
              subject.needle);

    // The facade answers there too, through the window and through the engine.
    auto deluxe = DeluxeRegex::create("ne+dl(e)", 0, &CodecUsAscii, &error);
    ASSERT_TRUE(deluxe);
    context.region = region.get();
    EXPECT_EQ(matchDeluxeRegexAt(context, deluxe, subject.needle, subject.length), 6);
    EXPECT_EQ(context.resultKind, 1);
    EXPECT_EQ(regexGroupStart(context, 1), subject.needle + 5);
    auto tail = DeluxeRegex::create("b(c)$", 0, &CodecUsAscii, &error);
    EXPECT_EQ(matchDeluxeRegexAt(context, tail, subject.length - 2, subject.length), 2);
    EXPECT_EQ(regexGroupEnd(context, 1), subject.length);
}

TEST(HostilePatterns, DeepNestingIsAnErrorNotACrash)
{
    const int depth = 100000;
    struct Hostile {
        std::string pattern;
        int code;
    };
    const Hostile hostile[] = {
        {std::string(depth, '(') + "a" + std::string(depth, ')'), ErrorNestingTooDeep},
        {std::string(depth, '(') + "?:" + std::string(depth, ')'), ErrorNestingTooDeep},
        {"[" + std::string(depth, '[') + "a" + std::string(depth + 1, ']'), ErrorNestingTooDeep},
        {"a" + std::string(depth, '?'), ErrorNestingTooDeep},
        {[&] {
             std::string s = "a";
             for (int i = 0; i < depth; ++i)
                 s += "{1,2}";
             return s;
         }(),
         ErrorNestingTooDeep},
        {std::string(depth, '('), ErrorNestingTooDeep},
        {"(?<=" + std::string(depth, '(') + ")", ErrorNestingTooDeep},
        // Control and meta escapes nest through their own argument.
        {repeated("\\M-", depth) + "a", ErrorNestingTooDeep},
        {repeated("\\C-", depth) + "a", ErrorNestingTooDeep},
        {repeated("\\c", depth) + "a", ErrorNestingTooDeep},
        {"[" + repeated("\\M-\\C-", depth) + "a]", ErrorNestingTooDeep},
        {"[a-" + repeated("\\c", depth) + "z]", ErrorNestingTooDeep},
    };
    std::string error;
    for (const Hostile& h : hostile) {
        EXPECT_FALSE(compileRegex(h.pattern, 0, &CodecUtf8, &regexSyntax, &error)) << h.pattern.substr(0, 20);
        EXPECT_EQ(error, "pattern nested too deeply");
    }
    // Long but flat patterns compile and run.
    std::string alternation = "a";
    for (int i = 0; i < 20000; ++i)
        alternation += "|b" + std::to_string(i);
    EXPECT_TRUE(compileRegex(alternation, 0, &CodecUtf8, &regexSyntax, &error));
    std::string sequence;
    for (int i = 0; i < 20000; ++i)
        sequence += "(?:a|b)c?";
    EXPECT_TRUE(compileRegex(sequence, 0, &CodecUtf8, &regexSyntax, &error));
    // Nesting within the bound is fine.
    EXPECT_TRUE(compileRegex(std::string(150, '(') + "a" + std::string(150, ')'), 0, &CodecUtf8, &regexSyntax,
                             &error));
    // So is a chain of escapes a person might write, in and out of a class.
    for (const std::string& chain : {std::string("\\M-\\C-a"), std::string("[\\M-\\C-a]"), repeated("\\c", 150) + "a",
                                     "[" + repeated("\\C-", 150) + "a]"}) {
        auto reg = compileRegex(chain, 0, &CodecUtf8, &regexSyntax, &error);
        EXPECT_TRUE(reg) << chain.substr(0, 20) << ": " << error;
    }
    const std::string control = "\x81";
    MemorySubject memory{control.data(), 1};
    MatchContext context;
    installMemorySubject(context, &memory);
    auto meta = compileRegex(std::string("\\M-\\C-a"), 0, &CodecUsAscii, &regexSyntax, &error);
    ASSERT_TRUE(meta);
    EXPECT_EQ(searchRegex(context, meta, 1, 0, 1, nullptr), 0);
}

// Group numbers and loop ids are two-byte operands of the program: the last
// one that fits compiles and runs, one more is refused.
TEST(HostilePatterns, OperandLimitsAreErrorsNotCorruption)
{
    struct Limit {
        const char* what;
        std::string piece; // adds one group, counted repeat or empty check
        int fits;
        int32_t RegexEngine::re_pattern_buffer::*count;
        const char* message;
    };
    const Limit limits[] = {
        {"groups", "()", 32767, &RegexEngine::re_pattern_buffer::groupCount, "too many capture groups"},
        {"repeats", "x{0,20}", 32768, &RegexEngine::re_pattern_buffer::repeatCount, "too many repeat operators"},
        {"empty checks", "(?:x|)*", 32768, &RegexEngine::re_pattern_buffer::emptyCheckCount,
         "too many repeat operators"},
    };
    const std::string subject = "y";
    MemorySubject memory{subject.data(), 1};
    MatchContext context;
    installMemorySubject(context, &memory);
    RegionPtr region(MatchRegion::create());
    for (const Limit& l : limits) {
        std::string error;
        auto reg = compileRegex(repeated(l.piece, l.fits), 0, &CodecUtf8, &regexSyntax, &error);
        ASSERT_TRUE(reg) << l.what << ": " << error;
        EXPECT_EQ((*reg).*l.count, l.fits) << l.what;
        // Every group, repeat and check runs: the match is empty at 0 and 1.
        EXPECT_EQ(searchRegex(context, reg, 1, 0, 1, region.get()), 0) << l.what;
        EXPECT_EQ(searchRegex(context, reg, 1, 1, 0, region.get()), 1) << l.what;
        EXPECT_EQ(region->starts[region->count - 1], 1) << l.what;

        auto over = compileRegex(repeated(l.piece, l.fits + 1), 0, &CodecUtf8, &regexSyntax, &error);
        EXPECT_FALSE(over) << l.what;
        EXPECT_EQ(error, l.message);
        if (over) // what the operand limit protects against
            searchRegex(context, over, 1, 0, 1, region.get());
    }
    // Groups and repeats count apart: many of each together are fine.
    std::string error;
    EXPECT_TRUE(compileRegex(repeated("(x{0,20})", 20000), 0, &CodecUtf8, &regexSyntax, &error)) << error;
}

// The deepest patterns that are accepted compile and match on a thread with
// a small stack (the sanitizers' frames are several times their release size).
TEST(HostilePatterns, DeepestAcceptedPatternsFitASmallStack)
{
    struct Job {
        int results[4] = {1, 1, 1, 1};
        static void* run(void* data)
        {
            auto* job = static_cast<Job*>(data);
            std::string groups;
            for (int i = 0; i < 99; ++i)
                groups += "(?:a|(";
            groups += "b";
            for (int i = 0; i < 99; ++i)
                groups += ")*)+?";
            std::string classes = "[";
            for (int i = 0; i < 197; ++i)
                classes += "[a";
            classes += std::string(198, ']');
            std::string looks;
            for (int i = 0; i < 98; ++i)
                looks += "(?=a|b(?!";
            looks += "c" + std::string(196, ')');
            std::string error;
            int k = 0;
            for (const std::string& pattern : {groups, classes, looks}) {
                auto reg = compileRegex(pattern, IgnoreCase, &CodecUtf8, &regexSyntax, &error);
                if (!reg) {
                    job->results[k++] = -2;
                    continue;
                }
                const std::string subject = "xaab";
                MemorySubject memory{subject.data(), 4};
                MatchContext context;
                installMemorySubject(context, &memory);
                job->results[k++] = static_cast<int>(searchRegex(context, reg, 4, 0, 4, nullptr));
            }
            job->results[3] = 0;
            return nullptr;
        }
    } job;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 4u << 20);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attributes, &Job::run, &job), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    EXPECT_EQ(job.results[0], 0); // the lazy loop matches empty at once
    EXPECT_EQ(job.results[1], 1);
    EXPECT_EQ(job.results[2], 1);
    EXPECT_EQ(job.results[3], 0);
}

TEST(HostilePatterns, RunawayMatchesEndInAnError)
{
    std::string error;
    const std::string as(30, 'a');
    MemorySubject memory{as.data(), static_cast<int64_t>(as.size())};
    MatchContext context;
    installMemorySubject(context, &memory);
    RegionPtr region(MatchRegion::create());

    // Exponential back-tracking stops at the step limit.
    const uint64_t steps = matchStepLimit();
    setMatchStepLimit(100000);
    auto exponential = compileRegex(std::string("(a|a)*[bc]"), 0, &CodecUtf8, &regexSyntax, &error);
    EXPECT_EQ(searchRegex(context, exponential, 30, 0, 30, region.get()), ErrorMatchStepLimitOver);
    setMatchStepLimit(steps);

    // The stack stops at its limit; without one it grows.
    const uint32_t entries = matchStackLimit();
    setMatchStackLimit(200);
    auto deep = compileRegex(std::string("(?:a|b)*c"), 0, &CodecUtf8, &regexSyntax, &error);
    const std::string many(1000, 'a');
    MemorySubject manyMemory{many.data(), 1000};
    installMemorySubject(context, &manyMemory);
    EXPECT_EQ(matchEngineRegex(deep, context, 0, 1000, region.get(), 0), ErrorMatchStackLimitOver);
    setMatchStackLimit(0);
    EXPECT_EQ(matchEngineRegex(deep, context, 0, 1000, region.get(), 0), -1);
    setMatchStackLimit(entries);
    char message[ErrorMessageBufferSize];
    errorCodeToText(message, ErrorMatchStepLimitOver, nullptr);
    EXPECT_STREQ(message, "match step limit over");
}

TEST(HostilePatterns, RecursionCountsAgainstTheStepLimit)
{
    // The recursion never fails, so only its calls can bring it to the limit
    // (of one start: an anchored match).
    const std::string as(20000, 'a');
    const uint64_t steps = matchStepLimit();
    setMatchStepLimit(5000);
    EXPECT_EQ(EngineTest::matchAt("(?<a>a\\g<a>?)", as, 0).start, ErrorMatchStepLimitOver);
    setMatchStepLimit(steps);

    // Within the limit the deep recursion matches, its group around the outermost call.
    const EngineTest::Found found = EngineTest::search("(?<a>a\\g<a>?)", as);
    EXPECT_EQ(EngineTest::describe(found), "0-20000");
    ASSERT_EQ(found.groups.size(), 1u);
    EXPECT_EQ(found.groups[0], std::make_pair(int64_t(0), int64_t(20000)));
}

// A pattern that reads to the text's end from every start costs work in
// the square of the positions: each start stays far below the step limit,
// but the whole search ends within the allowance of its positions. The work
// counts wherever it is done: back-tracking, a run of one test read at once,
// a loop that an atomic group drops, a ".*" that peeks for the byte after
// it. Each text holds the string the pattern needs, so that no search ends
// early for the want of it.
TEST(HostilePatterns, AWholeSearchStaysWithinTheBudgetOfItsPositions)
{
    const uint64_t saved = matchStepLimit();
    setMatchStepLimit(100000);
    struct Form {
        const char* pattern;
        const char* tail; // after the run of "a"
    } forms[] = {{"(?:a|ab)*(?=b)", ""}, {"(?:a+)+b", "cb"}, {"[a-z]+@", "-@"}, {"a.*@", "\n@"}};
    struct Case {
        int64_t positions;
        int64_t expected;
    } cases[] = {{200, -1}, {4000, ErrorMatchStepLimitOver}, {6000, ErrorMatchStepLimitOver}};
    for (const Form& form : forms) {
        std::string error;
        auto regex = compileRegex(std::string(form.pattern), 0, &CodecUtf8, &regexSyntax, &error);
        ASSERT_TRUE(regex) << error;
        for (const Case& c : cases) {
            const std::string text = std::string(static_cast<size_t>(c.positions), 'a') + form.tail;
            const int64_t length = static_cast<int64_t>(text.size());
            MemorySubject memory{text.data(), length};
            MatchContext context;
            installMemorySubject(context, &memory);
            RegionPtr region(MatchRegion::create());
            // Through the facade, as every search runs: bounded as a whole.
            EXPECT_EQ(searchRegex(context, regex, length, 0, length, region.get()), c.expected)
                << form.pattern << " " << c.positions;
            // The steps it spent, counted through a budget of its own.
            StepBudget budget = StepBudget::forPositions(length + 1);
            context.budget = &budget;
            EXPECT_EQ(searchRegex(context, regex, length, 0, length, region.get()), c.expected);
            EXPECT_LE(budget.spent, budget.limit + uint64_t(length)) << form.pattern << " " << c.positions;
            EXPECT_EQ(budget.limit, 100000 + StepBudget::StepsPerPosition * uint64_t(length + 1));
        }
    }
    // Reading a long run once is no hostile work: an anchored match and a
    // search that pass over it one time keep within a small limit.
    setMatchStepLimit(5000);
    const std::string run = std::string(20000, 'a') + "!";
    EXPECT_EQ(EngineTest::matchAt("[a-z]+!", run, 0).length, 20001);
    EXPECT_EQ(EngineTest::describe(EngineTest::search("(?:a+)+!", run)), "0-20001");
    setMatchStepLimit(saved);
}

// Another thread stops a search through the budget's flag.
TEST(HostilePatterns, AStopEndsTheSearch)
{
    std::string error;
    auto quadratic = compileRegex(std::string("(?:a|ab)*(?=b)"), 0, &CodecUtf8, &regexSyntax, &error);
    const std::string as(20000, 'a');
    MemorySubject memory{as.data(), 20000};
    MatchContext context;
    installMemorySubject(context, &memory);
    std::atomic<uint8_t> stop{1};
    StepBudget budget = StepBudget::forPositions(20001);
    budget.stop = &stop;
    context.budget = &budget;
    EXPECT_EQ(searchRegex(context, quadratic, 20000, 0, 20000, nullptr), ErrorMatchStepLimitOver);
    EXPECT_LE(budget.spent, 0x10000u);
}

TEST(RegexRecord, InitialisationChecks)
{
    RegexEngine::re_pattern_buffer record;
    std::memset(&record, 0x5a, sizeof record);
    EXPECT_EQ(initRegexRecord(&record, NoPlainCapture | ForcePlainCapture, &CodecUtf8, &regexSyntax), -403);
    EXPECT_EQ(record.state, 0x5a5a5a5a); // untouched
    EXPECT_EQ(initRegexRecord(nullptr, 0, &CodecUtf8, &regexSyntax), -30);
    EXPECT_EQ(initRegexRecord(&record, 0, nullptr, &regexSyntax), -21);
    const PatternSyntax singleLine = {0, 0, 0, SingleLine, {'\\', 0, 0, 0, 0, 0}};
    ASSERT_EQ(initRegexRecord(&record, NegateSingleLine, &CodecUtf8, &singleLine), 0);
    EXPECT_EQ(record.options & SingleLine, 0u);
    freeRegexBody(&record);
    // A failed compilation leaves nothing behind.
    RegexEngine::re_pattern_buffer* reg = nullptr;
    const uint8_t bad[] = "a(b";
    EXPECT_EQ(newRegexRecord(&reg, bad, bad + 3, 0, &CodecUtf8, &regexSyntax, nullptr), -117);
    EXPECT_EQ(reg, nullptr);
    EXPECT_EQ(memoryByteReader(5, 0, nullptr), 0);
}

} // namespace

} // namespace test_RobustnessTests
