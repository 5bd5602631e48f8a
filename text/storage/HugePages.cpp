/*
 * Prepares large fresh memory regions for being filled: one function advises the kernel to use
 * huge pages, the other makes it supply the pages early, from several threads. Both return at once
 * for null or small regions and report nothing back.
 */
#include "text/storage/HugePages.h"

#include <sys/mman.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace {
constexpr uintptr_t kHugePage = uintptr_t(2) << 20;
// Below this the faults saved do not pay for the call.
constexpr int64_t kAdviseFrom = int64_t(4) << 20;
// Below this one thread clears the pages about as fast as several start.
constexpr int64_t kPrefaultFrom = int64_t(16) << 20;
constexpr int64_t kPrefaultThreads = 4;
constexpr int64_t kSmallPage = 4096;
} // namespace

void adviseHugePages(void* address, int64_t bytes)
{
#ifdef MADV_HUGEPAGE
    if (!address || bytes < kAdviseFrom)
        return;
    // Rounds the start up and the end down to 2 MiB, so memory outside the region is not advised:
    // 8 MiB at address 3 MiB gives 4 to 10 MiB.
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(address) + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(address) + static_cast<uintptr_t>(bytes)) & ~(kHugePage - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)address;
    (void)bytes;
#endif
}

void prefaultPages(void* address, int64_t bytes)
{
    if (!address || bytes < kPrefaultFrom)
        return;
    // hardware_concurrency() may return 0, which counts as one thread.
    const int64_t threads =
        std::min<int64_t>(kPrefaultThreads, std::max<int64_t>(1, static_cast<int64_t>(std::thread::hardware_concurrency())));
    char* const base = static_cast<char*>(address);
    auto touch = [base, bytes, threads](int64_t part) {
        const int64_t end = bytes * (part + 1) / threads;
        // volatile keeps the compiler from dropping these writes.
        for (int64_t at = bytes * part / threads; at < end; at += kSmallPage)
            *static_cast<volatile char*>(base + at) = 0;
    };
    std::vector<std::thread> helpers;
    for (int64_t part = 1; part < threads; ++part)
        helpers.emplace_back(touch, part);
    // The calling thread takes the first slice itself, and the joins ensure that no helper still
    // writes zeros once the caller fills the region.
    touch(0);
    for (std::thread& helper : helpers)
        helper.join();
}
