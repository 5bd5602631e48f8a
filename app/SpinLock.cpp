#include "app/SpinLock.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The kernel waits on the word itself.
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free);

// Sections are a few field updates: most waits end within this many polls,
// long before a sleep and a wake would.
constexpr int SpinPolls = 128;

inline void pauseCpu()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield" ::: "memory");
#endif
}

} // namespace

void SpinLock::lockContended()
{
    for (int poll = 0; poll < SpinPolls; ++poll) {
        pauseCpu();
        if ((word_.load(std::memory_order_relaxed) & 1u) == 0
            && (word_.fetch_or(1u, std::memory_order_acquire) & 1u) == 0)
            return;
    }
    // Whoever takes the lock from here on leaves the sleepers bit set, since
    // another waiter may still sleep: one needless wake at worst.
    for (;;) {
        const uint32_t seen = word_.fetch_or(1u | SleepersBit, std::memory_order_acquire);
        if ((seen & 1u) == 0)
            return;
        // Returns at once when the word changed since it was read (a release came between).
        syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word_), FUTEX_WAIT_PRIVATE, 1u | SleepersBit, nullptr,
                nullptr, 0);
    }
}

void SpinLock::wakeOne()
{
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word_), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}
