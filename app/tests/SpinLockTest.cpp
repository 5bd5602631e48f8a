#include "app/SpinLock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace test_SpinLockTest {

TEST(SpinLock, CountsExactlyUnderContention)
{
    SpinLock lock;
    int64_t counter = 0;
    auto work = [&] {
        for (int i = 0; i < 1000000; ++i) {
            SpinLockGuard guard(lock);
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
        guard.release();
    }
    EXPECT_TRUE(lock.isLocked());
    lock.unlock();
    lock.unlock();
    EXPECT_FALSE(lock.isLocked());
}

} // namespace test_SpinLockTest
