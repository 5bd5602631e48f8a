#include "text/storage/HugePages.h"

#include <sys/mman.h>

namespace {
constexpr uintptr_t kHugePage = uintptr_t(2) << 20;
// Below this the faults saved do not pay for the call.
constexpr int64_t kAdviseFrom = int64_t(4) << 20;
} // namespace

void adviseHugePages(void* address, int64_t bytes)
{
#ifdef MADV_HUGEPAGE
    if (!address || bytes < kAdviseFrom)
        return;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(address) + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(address) + static_cast<uintptr_t>(bytes)) & ~(kHugePage - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)address;
    (void)bytes;
#endif
}
