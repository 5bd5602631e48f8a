#pragma once

#include <atomic>
#include <cstdint>

// The program-wide lock for small shared structures whose critical sections are
// a few field updates or one lookup. Embedded by value in what it guards.
// Not recursive and not fair: a section that holds it must never call code that
// takes the same lock again. A waiter spins briefly, then sleeps in the kernel
// until the holder releases: it never hands its core to other processes while
// the holder still runs, nor wakes again and again to look.
class SpinLock {
public:
    SpinLock() = default;
    SpinLock(const SpinLock&) = delete;
    SpinLock& operator=(const SpinLock&) = delete;

    void lock()
    {
        // The uncontended path is one locked instruction and no system call.
        if ((word_.fetch_or(1u, std::memory_order_acquire) & 1u) == 0)
            return;
        lockContended();
    }
    void unlock()
    {
        if ((word_.exchange(0, std::memory_order_release) & SleepersBit) != 0)
            wakeOne();
    }
    bool isLocked() const { return (word_.load(std::memory_order_relaxed) & 1u) != 0; }
    // Whether a waiter may sleep on the lock: a holder that lets go only to
    // take it again at once should then leave the waiter a moment to get in.
    bool hasSleepers() const { return (word_.load(std::memory_order_relaxed) & SleepersBit) != 0; }

private:
    // Set while a waiter may sleep on the word: the release then wakes one.
    static constexpr uint32_t SleepersBit = 2u;

    void lockContended();
    void wakeOne();

    std::atomic<uint32_t> word_{0};
};

// Takes the lock for its scope; also releases it when the section throws.
class SpinLockGuard {
public:
    explicit SpinLockGuard(SpinLock& lock)
        : lock_(lock)
    {
        lock_.lock();
        owned_ = true;
    }
    ~SpinLockGuard() { unlockIfOwned(); }
    SpinLockGuard(const SpinLockGuard&) = delete;
    SpinLockGuard& operator=(const SpinLockGuard&) = delete;

    void unlockIfOwned()
    {
        if (owned_) {
            owned_ = false;
            lock_.unlock();
        }
    }
    // Hands the release over to someone else: the destructor then releases nothing.
    void release() { owned_ = false; }

private:
    SpinLock& lock_;
    bool owned_ = false;
};
