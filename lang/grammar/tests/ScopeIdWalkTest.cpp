#include "app/SpinLock.h"
#include "lang/grammar/LexingDriver.h"
#include "text/document/Document.h"
#include "text/storage/AdaptiveRunStyles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace test_ScopeIdWalkTest {

namespace {

// Past several of the walk's strides, and not a whole number of them.
constexpr int32_t kRuns = 200003;
constexpr uint32_t kIds = 64;

// One run per two bytes, neighbours unequal. Ids 1..kIds are used; the last
// run alone holds kIds + 1, so that a walk short of the end misses it.
struct ManyRuns {
    ManyRuns()
        : driver(document(), nullptr)
    {
        AdaptiveRunStyles& styles = driver.styles();
        for (int32_t run = 0; run < kRuns; ++run) {
            const uint32_t id = run == kRuns - 1 ? kIds + 1 : 1 + static_cast<uint32_t>(run) % kIds;
            styles.fillRange(2 * static_cast<int64_t>(run), id << 3, 2);
        }
    }
    Document& document()
    {
        text.insertString(0, std::string(2 * static_cast<size_t>(kRuns), 'a'));
        return text;
    }

    Document text;
    Lang::LexingDriver driver;
};

} // namespace

TEST(ScopeIdWalk, MarksTheIdsOfEveryRun)
{
    ManyRuns runs;
    ASSERT_EQ(runs.driver.styles().runCount(), kRuns);
    std::vector<bool> live(kIds + 8, false);
    const std::atomic<uint8_t> cancel{0};
    ASSERT_TRUE(runs.driver.markLiveScopeIds(live, cancel));
    for (uint32_t id = 0; id < live.size(); ++id)
        EXPECT_EQ(live[id], id >= 1 && id <= kIds + 1) << id;
}

// A paint reads the styles under the lexer's lock: it must get in while the
// walk over many runs goes on, not after it. A change made then makes the
// walk give up, as runs may have moved past it.
TEST(ScopeIdWalk, AReaderGetsTheLockBeforeTheWalkEnds)
{
    ManyRuns runs;
    SpinLock& lock = runs.driver.lock();
    int inside = 0;
    int gaveUp = 0;
    // A try counts when the reader ran while the walk did; one is enough.
    // On a busy machine the reader may still get no processor for a whole
    // walk, so it tries again, many times before calling the walk unfair.
    for (int attempt = 0; attempt < 200 && gaveUp == 0; ++attempt) {
        std::vector<bool> live(kIds + 8, false);
        const std::atomic<uint8_t> cancel{0};
        std::atomic<bool> done{false};
        std::atomic<bool> marked{true};
        lock.lock();
        std::thread walk([&] {
            marked.store(runs.driver.markLiveScopeIds(live, cancel));
            done.store(true);
        });
        while (!lock.hasSleepers())
            std::this_thread::yield();
        // Only the walk waits: once the lock is held again, it is the walk's.
        lock.unlock();
        // A busy wait, not a yielding one: a thread that yields on a busy
        // processor gives its turns to every other and may not run again
        // before the walk is over.
        while (!lock.isLocked() && !done.load()) {
        }
        if (!done.load()) {
            ++inside;
            SpinLockGuard guard(lock);
            runs.driver.styles().fillRange(0, 2u << 3, 1);
        }
        walk.join();
        gaveUp += marked.load() ? 0 : 1;
    }
    ASSERT_GT(inside, 0);
    EXPECT_GT(gaveUp, 0) << "every reader waited for the whole walk";
}

} // namespace test_ScopeIdWalkTest
