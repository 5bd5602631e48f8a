#include "app/SpinLock.h"

#include <chrono>
#include <thread>

void SpinLock::lockContended()
{
    // Back off in growing steps so that a waiter costs little while the holder
    // is descheduled: two immediate retries, yields, then short and longer sleeps.
    // The counter is never reset, so a long wait keeps sleeping in 10-µs steps.
    for (int failed = 0;; ++failed) {
        if (failed >= 32)
            std::this_thread::sleep_until(std::chrono::system_clock::now() + std::chrono::microseconds(10));
        else if (failed >= 16)
            std::this_thread::sleep_until(std::chrono::system_clock::now() + std::chrono::nanoseconds(100));
        else if (failed >= 2)
            std::this_thread::yield();
        if ((word_.fetch_or(1u, std::memory_order_acquire) & 1u) == 0)
            return;
    }
}
