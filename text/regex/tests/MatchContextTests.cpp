/*
 * Checks match regions, capture trees and the two ways a MatchContext reads its subject: byte by
 * byte through at(), and in blocks through the window that refill sets up. A test installs a
 * memory subject or a SubjectSource first, since this connects both ways to the same text, and
 * then compares what they show. The sources and class stores defined here count calls, chop the
 * text into runs, mask parts of it or compute it on demand. Positions are 64-bit throughout, and a
 * window offset becomes a subject position only when window.start is added.
 */
#include "text/regex/CaptureTreeNode.h"
#include "text/regex/ErrorCodes.h"
#include "text/regex/MatchContext.h"
#include "text/regex/MatchRegion.h"
#include "text/regex/Pcre2JitContext.h"
#include "text/regex/Pcre2Pattern.h"
#include "text/regex/SubjectSource.h"
#include "text/regex/TokenClassStore.h"

#include "RunSource.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace test_MatchContextTests {

namespace {

// Regions are released through MatchRegion::free, which lets RegionPtr clean up even when an
// ASSERT ends the test early.
struct RegionDeleter {
    void operator()(MatchRegion* region) const { MatchRegion::free(region); }
};
using RegionPtr = std::unique_ptr<MatchRegion, RegionDeleter>;

// A plain string served in runs of a fixed size, counting the storage calls.
class ChunkedSource : public RunSource {
public:
    using RunSource::RunSource;
    const char* rangePointer(int64_t position, int64_t* runStart, int64_t* runEnd) const override
    {
        ++calls;
        return RunSource::rangePointer(position, runStart, runEnd);
    }
    int64_t searchLimit() const override { return limit; }

    // Mutable because rangePointer is const; a test reads it to tell a cached read from one that
    // went back to the source.
    mutable int calls = 0;
    // INT64_MAX lies past the end of the test strings, so nothing is cut off until a test lowers
    // it.
    int64_t limit = INT64_MAX;
};

// A text larger than 4 GiB that exists only as a rule: a letter for each
// position, with a marker planted just past the 4 GiB line. Served in 1 MiB runs.
class HugeSource : public SubjectSource {
public:
    // The three bytes past 5 GiB make the last run a short one: it starts at 5 GiB exactly and
    // ends after 3 bytes instead of 1 MiB.
    static constexpr int64_t Size = (int64_t(5) << 30) + 3;
    static constexpr int64_t Run = 1 << 20;
    static constexpr int64_t Marker = (int64_t(1) << 32) + 100;

    static char byteFor(int64_t p)
    {
        static const char marker[] = "needle";
        if (p >= Marker && p < Marker + 6)
            return marker[p - Marker];
        // Adding p >> 20 shifts the letters from run to run, so a wrong run or a truncated
        // position shows up. Position 0 gives 'a', while position 1 << 32 gives (4294967296 +
        // 4096) % 23 = 14, which is 'o'; reading it with only the low 32 bits would return 'a'.
        return static_cast<char>('a' + (p + (p >> 20)) % 23); // never spells the marker
    }

    int64_t length() const override { return Size; }
    const char* rangePointer(int64_t position, int64_t* runStart, int64_t* runEnd) const override
    {
        if (position < 0 || position >= Size)
            return nullptr;
        const int64_t start = position / Run * Run;
        // Only one run is kept, so a pointer returned earlier shows other text once a different
        // run has been asked for. The cache starts at -1, which no run start equals, so the first
        // call fills it.
        if (start != cachedStart_) {
            cache_.resize(static_cast<size_t>(Run));
            for (int64_t i = 0; i < Run; ++i)
                cache_[static_cast<size_t>(i)] = start + i < Size ? byteFor(start + i) : 0;
            cachedStart_ = start;
        }
        *runStart = start;
        *runEnd = std::min(Size, start + Run);
        return cache_.data();
    }

private:
    mutable std::vector<char> cache_;
    mutable int64_t cachedStart_ = -1;
};

// Token classes in fixed runs: [0,4) kind 2, [4,8) kind 3, [8,12) always masked, rest plain.
class FixedClasses : public TokenClassStore {
public:
    uint8_t runAt(int64_t position, int64_t* runStart, int64_t* runEnd) const override
    {
        // Bits 5 and 6 hold the kind and the top bit masks regardless of kind: 0x40 >> 5 is 2,
        // 0x60 >> 5 is 3, and 0x80 has kind 0 but is still masked.
        static const uint8_t classes[] = {0x40, 0x60, 0x80};
        const int64_t run = position / 4;
        *runStart = run * 4;
        *runEnd = run < 3 ? run * 4 + 4 : INT64_MAX;
        return run < 3 ? classes[run] : 0;
    }
};

// Token classes from a table of runs, counting the questions. Positions in
// no run get an empty run; some get a run that does not hold them.
class TableClasses : public TokenClassStore {
public:
    // start and end say which positions the row covers; answeredStart and answeredEnd are what
    // runAt reports for them. Keeping them apart lets a row report a run that does not contain the
    // position asked about.
    struct Run {
        int64_t start;
        int64_t end;
        int64_t answeredStart;
        int64_t answeredEnd;
        uint8_t value;
    };
    explicit TableClasses(std::vector<Run> runs) : runs_(std::move(runs)) {}
    uint8_t runAt(int64_t position, int64_t* runStart, int64_t* runEnd) const override
    {
        ++calls;
        for (const Run& run : runs_) {
            if (position >= run.start && position < run.end) {
                *runStart = run.answeredStart;
                *runEnd = run.answeredEnd;
                return run.value;
            }
        }
        *runStart = *runEnd = position;
        return 0;
    }
    // The byte that reading shows at the position, one question per byte.
    char expected(char byte, int64_t position, bool kind2, bool kind3) const
    {
        int64_t start = 0;
        int64_t end = 0;
        const uint8_t value = runAt(position, &start, &end);
        const int kind = (value >> 5) & 3;
        return (kind2 && kind == 2) || (kind3 && kind == 3) || (value & 0x80) ? ' ' : byte;
    }

    mutable int calls = 0;

private:
    std::vector<Run> runs_;
};

// Reads through at() alone, so the result is independent of the window. A length beyond the
// subject's end adds zero bytes.
std::string readAll(const MatchContext& context, int64_t length)
{
    std::string out;
    for (int64_t i = 0; i < length; ++i)
        out.push_back(static_cast<char>(context.at(i)));
    return out;
}

} // namespace

TEST(MatchRegion, GrowsSetsAndCopies)
{
    RegionPtr region(MatchRegion::create());
    // Asking for 3 groups allocates 10, while asking for 12 allocates just 12; count follows the
    // request in both cases.
    ASSERT_EQ(MatchRegion::resize(region.get(), 3), 0);
    EXPECT_EQ(region->allocated, 10);
    EXPECT_EQ(region->count, 3);
    ASSERT_EQ(MatchRegion::resize(region.get(), 12), 0);
    EXPECT_EQ(region->allocated, 12);

    RegionPtr small(MatchRegion::create());
    MatchRegion::resizeClear(small.get(), 1);
    EXPECT_EQ(small->starts[0], -1);
    EXPECT_EQ(MatchRegion::set(small.get(), -1, 0, 0), ErrorInvalidArgument);
    // Setting group 15 in a region of one group has to grow it to 16, because groups are counted
    // from 0.
    ASSERT_EQ(MatchRegion::set(small.get(), 15, 100, 200), 0);
    EXPECT_EQ(small->allocated, 16);
    EXPECT_EQ(small->count, 16);
    EXPECT_EQ(small->starts[15], 100);

    // A capture history travels with a copy.
    small->history = CaptureTreeNode::create();
    CaptureTreeNode* child = CaptureTreeNode::create();
    child->group = 1;
    child->start = 5;
    ASSERT_EQ(CaptureTreeNode::addChild(small->history, child), 0);
    // Twenty children outgrow smaller arrays on the way to a capacity of 32, and the copy below
    // must bring all of them along.
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(CaptureTreeNode::addChild(child, CaptureTreeNode::create()), 0);
    EXPECT_EQ(child->childCapacity, 32);
    MatchRegion::copy(region.get(), small.get());
    EXPECT_EQ(region->count, 16);
    EXPECT_EQ(region->ends[15], 200);
    ASSERT_NE(regionCaptureTree(region.get()), nullptr);
    // The copy must own a separate tree. Sharing nodes would let clearing region damage
    // small->history, which is still used at the end of this test.
    EXPECT_NE(regionCaptureTree(region.get()), small->history);
    EXPECT_EQ(regionCaptureTree(region.get())->children[0]->start, 5);
    EXPECT_EQ(regionCaptureTree(region.get())->children[0]->childCount, 20);
    // Copying a region onto itself must not free the tree or the arrays before they are read.
    MatchRegion::copy(region.get(), region.get());
    MatchRegion::clear(region.get());
    EXPECT_EQ(region->starts[15], -1);
    EXPECT_EQ(regionCaptureTree(region.get()), nullptr);
    EXPECT_EQ(regionCaptureTree(nullptr), nullptr);
    CaptureTreeNode::clear(small->history);
    EXPECT_EQ(small->history->childCount, 0);
}

TEST(MatchRegion, EachThreadHasItsOwnRegionFreedWithIt)
{
    MatchRegion* mine = threadMatchRegion();
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(threadMatchRegion(), mine);
    std::vector<std::thread> threads;
    // Sized before the threads start, so each one writes its own element and the vector never
    // reallocates under them.
    std::vector<MatchRegion*> seen(8, nullptr);
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&seen, i] {
            // currentThreadMatchRegion only looks, so a new thread gets null; threadMatchRegion
            // then creates the region.
            EXPECT_EQ(currentThreadMatchRegion(), nullptr);
            seen[static_cast<size_t>(i)] = threadMatchRegion();
            MatchRegion::resize(seen[static_cast<size_t>(i)], 20);
        });
    }
    for (std::thread& t : threads)
        t.join();
    // These regions went away with their threads, so only the addresses are compared and nothing
    // is dereferenced. They are not compared with each other, since a later thread may be given
    // memory that an earlier one released; mine is still alive and cannot share an address.
    for (MatchRegion* region : seen)
        EXPECT_NE(region, mine);
    // The new region is created before the call can replace the old one, so the two addresses must
    // differ. From here on mine is only compared, not read.
    setThreadMatchRegion(MatchRegion::create());
    EXPECT_NE(currentThreadMatchRegion(), mine);
    releaseThreadMatchRegion();
    EXPECT_EQ(currentThreadMatchRegion(), nullptr);
}

TEST(MatchContext, MemorySubjectReadsAnswerEveryPosition)
{
    MatchContext context;
    EXPECT_EQ(context.userData, &context.reader);
    EXPECT_EQ(context.keepRegion, 1);
    EXPECT_EQ(context.window.pcreOptions, Pcre2PartialHard);
    ASSERT_TRUE(context.window.jit);
    EXPECT_EQ(context.window.jit->pairCount, 36u);

    const std::string text = "hello";
    MemorySubject subject{text.data(), 5};
    installMemorySubject(context, &subject);
    EXPECT_EQ(readAll(context, 5), "hello");
    EXPECT_EQ(context.at(5), 0);
    EXPECT_EQ(context.at(int64_t(1) << 40), 0);
    // Asked for position 3, the window still covers the whole subject, as its length of 5 shows.
    context.window.refill(&context.window, context.userData, 3);
    EXPECT_EQ(context.window.length, 5);

    // A null pointer with length 0 is a valid empty subject, and reading it must give 0 without
    // touching the pointer.
    MemorySubject empty{nullptr, 0};
    installMemorySubject(context, &empty);
    EXPECT_EQ(context.at(0), 0);
    EXPECT_EQ(memoryByteReader(0, 0, nullptr), 0);
}

TEST(MatchContext, SourceReadsCacheTheRunAndTheLastByte)
{
    ChunkedSource source("abcdefghij", 4);
    MatchContext context;
    installSubjectSource(context, &source);
    // With the block start at INT64_MAX, no ordinary position seems to be cached, so the first
    // read has to go to the source.
    EXPECT_EQ(context.reader.blockStart, INT64_MAX);
    EXPECT_EQ(context.at(0), 'a');
    // The runs are [0,4), [4,8) and [8,10). Positions 0 and 3 share one storage call, and position
    // 4 needs the second.
    EXPECT_EQ(source.calls, 1);
    EXPECT_EQ(context.at(0), 'a');
    EXPECT_EQ(context.at(3), 'd');
    EXPECT_EQ(source.calls, 1);
    EXPECT_EQ(context.at(4), 'e');
    EXPECT_EQ(source.calls, 2);
    EXPECT_EQ(context.at(10), 0);
    EXPECT_EQ(readAll(context, 10), "abcdefghij");

    // The plain window points into the source's run, without a copy.
    context.window.refill(&context.window, context.userData, 6);
    EXPECT_EQ(context.window.capacity, 0);
    // Position 6 lies in the run [4,8), so the window starts at 4 rather than at the position
    // asked for, which is then at offset 2.
    EXPECT_EQ(context.window.start, 4);
    EXPECT_EQ(context.window.length, 4);
    EXPECT_EQ(std::string(context.window.buffer, 4), "efgh");
}

TEST(MatchContext, MaskedAndLimitedReadingAgreeBetweenBytesAndWindow)
{
    ChunkedSource source("abcdefghijkl\r\nmn\nop", 3);
    // The limit falls just after the "\r\n" at 12 and 13. From 14 on, "mn" and "op" read as zero
    // bytes, while the '\n' at 16 stays.
    source.limit = 14;
    FixedClasses classes;
    MatchContext context;
    installSubjectSource(context, &source, &classes);
    // Masking changes bytes, so the window needs its own buffer, here of all 19 bytes, instead of
    // pointing into the source.
    EXPECT_EQ(context.window.capacity, 19);
    // Masked runs read as spaces; past the limit only line ends survive.
    const std::string masked = std::string(12, ' ') + std::string("\r\n\0\0\n\0\0", 7);
    EXPECT_EQ(readAll(context, 19), masked);
    context.window.refill(&context.window, context.userData, 0);
    EXPECT_EQ(std::string(context.window.buffer, static_cast<size_t>(context.window.length)), masked);

    // With both kinds switched off, positions 0 to 7 show their letters again, but 8 to 11 stay
    // blank because their top bit masks them anyway.
    context.setMaskKind2(false);
    context.setMaskKind3(false);
    EXPECT_EQ(readAll(context, 12), "abcdefgh    ");
    context.window.refill(&context.window, context.userData, 0);
    EXPECT_EQ(std::string(context.window.buffer, 12), "abcdefgh    ");

    // A limit without a class store must have the same effect: only 'a' and the '\r' past the
    // limit survive.
    ChunkedSource limitedOnly("ab\rcd", 2);
    limitedOnly.limit = 1;
    MatchContext limited;
    installSubjectSource(limited, &limitedOnly);
    EXPECT_EQ(readAll(limited, 5), std::string("a\0\r\0\0", 5));
}

TEST(MatchContext, MaskedWindowsFollowTheClassRunsAtEveryBoundary)
{
    const std::string text = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN";
    // Runs of one byte, runs crossing the source's 7-byte runs, a gap the store
    // answers with empty runs, runs answered as someone else's, and a last run
    // reaching past the text.
    const TableClasses classes({
        {0, 3, 0, 3, 0x40},
        {3, 4, 3, 4, 0x60},
        {4, 5, 4, 5, 0x20},
        {5, 6, 5, 6, 0x80},
        {6, 13, 6, 13, 0x21},
        {13, 17, 13, 17, 0x41},
        {17, 18, 17, 18, 0x20},
        {20, 22, 0, 1, 0x60},
        {22, 30, 22, 30, 0x62},
        {30, 31, 30, 31, 0xA0},
        {31, INT64_MAX, 31, INT64_MAX, 0x20},
    });
    struct Case {
        bool kind2;
        bool kind3;
        int64_t refillAt;
    };
    // The refill positions fall on awkward spots: 19 in the gap, 21 in the run reported as [0,1),
    // 12 and 29 on the last byte of a run, and 39 on the last byte of the text.
    const Case cases[] = {
        {true, true, 0}, {true, true, 3}, {true, true, 19}, {true, true, 21}, {true, true, 39},
        {false, true, 0}, {true, false, 12}, {false, false, 0}, {false, false, 29},
    };
    ChunkedSource source(text, 7);
    for (const Case& c : cases) {
        std::string expected;
        for (int64_t i = 0; i < int64_t(text.size()); ++i)
            expected.push_back(classes.expected(text[size_t(i)], i, c.kind2, c.kind3));
        MatchContext context;
        installSubjectSource(context, &source, &classes);
        context.setMaskKind2(c.kind2);
        context.setMaskKind3(c.kind3);
        context.window.refill(&context.window, context.userData, c.refillAt);
        // A masked window begins exactly at the position asked for and reaches the end of the
        // text, unlike the plain window, which begins at its run's start.
        ASSERT_EQ(context.window.start, c.refillAt);
        EXPECT_EQ(std::string(context.window.buffer, size_t(context.window.length)), expected.substr(size_t(c.refillAt)))
            << c.kind2 << c.kind3 << " at " << c.refillAt;
        EXPECT_EQ(readAll(context, int64_t(text.size())), expected) << c.kind2 << c.kind3;
    }

    // The store is asked once for each run it answers well, once per byte elsewhere.
    MatchContext context;
    installSubjectSource(context, &source, &classes);
    // Building the expected strings also asked the store, so the counter restarts before the one
    // refill being measured.
    classes.calls = 0;
    context.window.refill(&context.window, context.userData, 0);
    // Ten of the eleven rows report their true run and cost one question each, even where they
    // cross the source's 7-byte runs. Positions 18 and 19 get empty runs, and 20 and 21 get a run
    // elsewhere, so these four are asked singly: 14 in all.
    EXPECT_EQ(classes.calls, 10 + 2 + 2);
}

TEST(MatchContext, SubjectsBeyondFourGigabytes)
{
    HugeSource source;
    MatchContext context;
    installSubjectSource(context, &source);
    // The probes sit on both sides of the 4 GiB line, on the marker's last letter and on the last
    // byte of the text.
    const int64_t probes[] = {0, (int64_t(1) << 32) - 1, int64_t(1) << 32, (int64_t(1) << 32) + 1,
                              HugeSource::Marker + 5, HugeSource::Size - 1};
    for (int64_t p : probes)
        EXPECT_EQ(context.at(p), HugeSource::byteFor(p)) << p;
    EXPECT_EQ(context.at(HugeSource::Size), 0);
    // Cut to 32 bits, this position would fall back inside the text and return a letter instead of
    // 0.
    EXPECT_EQ(context.at(HugeSource::Size + (int64_t(1) << 33)), 0);

    // The window around a position past 4 GiB, and PCRE2 finding the marker in it.
    context.window.refill(&context.window, context.userData, HugeSource::Marker - 50);
    ASSERT_GT(context.window.start, int64_t(1) << 31);
    ASSERT_LE(context.window.start, HugeSource::Marker);
    ASSERT_GT(context.window.start + context.window.length, HugeSource::Marker + 6);
    Pcre2Pattern needle("needle", false, false, 0);
    // PCRE2 sees only the window, so the search offset is relative to it. If the window starts at
    // 4 GiB, the search begins at 50 and the match is reported at 100; adding window.start gives
    // Marker again.
    const int64_t offset = HugeSource::Marker - 50 - context.window.start;
    const int r = needle.jitMatch(context.window.buffer, context.window.length, offset, 0, *context.window.jit);
    // The pattern has no groups, so 1 stands for the single pair of the whole match.
    ASSERT_EQ(r, 1);
    EXPECT_EQ(context.window.start + pcre2GroupStart(0, context.window.jit.get()), HugeSource::Marker);
}

TEST(MatchWindow, ReserveAndRelease)
{
    MatchWindow window;
    window.reserve(100);
    EXPECT_EQ(window.capacity, 100);
    EXPECT_NE(window.ownedBuffer(), nullptr);
    // Reserving 0 gives the buffer up, and the pointer must become null with it so that nothing
    // reads released memory.
    window.reserve(0);
    EXPECT_EQ(window.capacity, 0);
    EXPECT_EQ(window.buffer, nullptr);
    window.releaseContext();
    EXPECT_FALSE(window.jit);
    window.createContext();
    EXPECT_TRUE(window.jit);
}

} // namespace test_MatchContextTests
