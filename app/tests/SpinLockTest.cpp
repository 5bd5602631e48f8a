/*
 * Runs the lock with two threads contending, with one thread waiting through a long hold, and with
 * a guard on a single thread. Each test has its own lock. Results that a worker thread writes into
 * plain variables are read only after join(), which orders the accesses without help from the
 * lock.
 */
#include "app/SpinLock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include <sys/resource.h>

namespace test_SpinLockTest {

TEST(SpinLock, CountsExactlyUnderContention)
{
    SpinLock lock;
    int64_t counter = 0;
    auto work = [&] {
        for (int i = 0; i < 1000000; ++i) {
            SpinLockGuard guard(lock);
            // A plain increment is a read, an add and a write. Two threads inside the section at
            // once would lose counts, and the total would fall short of 2000000.
            ++counter;
        }
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    EXPECT_EQ(counter, 2000000);
    EXPECT_FALSE(lock.isLocked());
}

TEST(SpinLock, WaiterTakesTheLockAfterALongHold)
{
    SpinLock lock;
    lock.lock();
    std::atomic<bool> taken{false};
    std::thread waiter([&] {
        SpinLockGuard guard(lock);
        taken = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(taken);
    lock.unlock();
    waiter.join();
    EXPECT_TRUE(taken);
    EXPECT_FALSE(lock.isLocked());
}

long voluntarySwitchesOfThisThread()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

// A waiter that polls gives its core away at every look, to whatever else
// runs there, and comes back late: it must sleep once and wake on the release.
TEST(SpinLock, WaiterSleepsUntilTheReleaseInsteadOfPolling)
{
    SpinLock lock;
    lock.lock();
    std::atomic<bool> started{false};
    long switches = -1;
    std::thread waiter([&] {
        const long before = voluntarySwitchesOfThisThread();
        started = true;
        lock.lock();
        switches = voluntarySwitchesOfThisThread() - before;
        lock.unlock();
    });
    // The lock is already held, so once the waiter has taken its first reading, its lock() call
    // has to wait for the unlock below.
    while (!started)
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    lock.unlock();
    waiter.join();
    EXPECT_LE(switches, 5);
    EXPECT_FALSE(lock.isLocked());
}

TEST(SpinLock, GuardReleasesOnThrowAndNotAfterRelease)
{
    SpinLock lock;
    try {
        SpinLockGuard guard(lock);
        throw std::runtime_error("section failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(lock.isLocked());

    {
        SpinLockGuard guard(lock);
        // After release() the guard's destructor leaves the lock alone, so it stays held past the
        // scope.
        guard.release();
    }
    EXPECT_TRUE(lock.isLocked());
    lock.unlock();
    lock.unlock();
    EXPECT_FALSE(lock.isLocked());
}

} // namespace test_SpinLockTest
